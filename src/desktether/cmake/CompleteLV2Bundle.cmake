# Completes the TTL files that JUCE's LV2 wrapper writes into the bundle,
# so that they pass the LV2 validator and name the maker
# as a DAW shows it. Run after each link of the LV2 target (the wrapper
# writes the files afresh then): cmake -DBUNDLE=DIR -DEMAIL=ADDRESS -P this.
if(NOT BUNDLE OR NOT EMAIL)
  message(FATAL_ERROR "BUNDLE and EMAIL are needed")
endif()

function(rewrite file)
  set(path ${BUNDLE}/${file})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} was not written")
  endif()
  file(READ ${path} text)
  set(before "${text}")
  if(file STREQUAL "dsp.ttl")
    # The plug-in is also the project that carries the maintainer and the
    # release; the mail box is a mailto: address, not a relative one.
    string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , doap:Project ;\n" text "${text}")
    string(REPLACE "foaf:mbox <${EMAIL}>" "foaf:mbox <mailto:${EMAIL}>" text "${text}")
    # Port properties belong to ports: the parameters' copies (one tab in)
    # go; their scale points stay.
    string(REGEX REPLACE "\n\tlv2:portProperty [^\n]*;" "" text "${text}")
  elseif(file STREQUAL "ui.ttl")
    # "No user resize" is a feature, the options interface extension data.
    string(REGEX REPLACE "(lv2:extensionData[^;]*)\n\t\tui:noUserResize ,"
      "\\1" text "${text}")
    string(REGEX REPLACE "(lv2:optionalFeature[^;]*)\n\t\topts:interface ,"
      "\\1" text "${text}")
  elseif(file STREQUAL "manifest.ttl")
    # The one program has no name and no state of its own: no preset.
    string(REGEX REPLACE "\n<[^>\n]*:preset1>\n(\t[^\n]*\n)*" "" text "${text}")
  endif()
  if(NOT text STREQUAL before)
    file(WRITE ${path} "${text}")
  endif()
endfunction()

foreach(file dsp.ttl ui.ttl manifest.ttl)
  rewrite(${file})
endforeach()
