# Helpers shared by every folder's CMakeLists.txt.
#
#   vxo_library(NAME SOURCES a.cpp b.cpp ... DEPS other_lib ...)
#     one static library; headers are included from the tree's root or
#     from src/ ("platform/core/CoreTypes.h", "framework/KDXString.h").
#
#   vxo_test(NAME SOURCES t1.cpp ... DEPS lib ...)
#     one GoogleTest program in bin/, registered with CTest, linked with
#     the shared test helpers (tests/support: temporary folders, fresh homes,
#     the main that finds the source tree outside CTest too).
#     TIMEOUT seconds (300 unless given); SHARDS n registers the program as
#     n CTest entries NAME_0 ... that each run a share of its tests.
#     SERIAL pattern ...: the tests those GoogleTest patterns name run as
#     one more entry, NAME_serial, while no other test runs (they stream
#     audio in real time, which a machine busy with other tests starves).
#
#   vxo_optimised_sources(a.cpp ...)
#     in the sanitized tree, these files of the folder are compiled
#     optimised (still sanitized): the per-packet work of the emulated
#     boxes, the bus and the driver, which at -O0 under the sanitizers
#     keeps no stream in real time on a loaded machine, and what every
#     snapshot and its checks go through.

set(VXO_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

function(vxo_optimised_sources)
  if(VXO_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    # Without the precompiled headers, which were made at -O0.
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O2 SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# pkg-config hands -D_REENTRANT with some libraries (SDL, Avahi). It
# changes nothing here: glibc's interfaces are all thread-safe, and every
# C++ compile defines _GNU_SOURCE, which outranks it. It would only make
# the files of whatever links them differ from the shared precompiled
# headers, which are then not used. Run in the folder that found the
# libraries (their imported targets are seen there only).
function(vxo_drop_reentrant)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      get_target_property(opts ${lib} INTERFACE_COMPILE_OPTIONS)
      if(imported AND opts)
        list(REMOVE_ITEM opts -D_REENTRANT)
        set_target_properties(${lib} PROPERTIES INTERFACE_COMPILE_OPTIONS "${opts}")
      endif()
    endif()
  endforeach()
endfunction()

function(vxo_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  vxo_drop_reentrant(${A_DEPS} ${A_PRIVATE_DEPS})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${VXO_SOURCE_ROOT} ${VXO_SOURCE_ROOT}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(VXO_LIBRARY_PCH)
    # Once every folder has set its libraries' properties (position-independent
    # code, their own options and those of what they link), which decide
    # whether a shared header fits.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vxo_library_pch ${name})")
  endif()
endfunction()

# The standard headers most of the system's files include, parsed once per
# tree: they are two thirds of a library file's compile time otherwise. One
# header for position-dependent code and one for position-independent, as
# a precompiled header is used only with the options it was made with; a
# library with options or definitions of its own parses its headers itself.
set(VXO_STD_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint>
  <cstdio> <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <limits> <map>
  <memory> <mutex> <new> <set> <sstream> <string> <thread> <utility> <vector>)

# The two owners, made by the top folder (vxo_std_pch_targets()).
function(vxo_std_pch_targets)
  if(VXO_LIBRARY_PCH)
    vxo_std_pch_target(vxo_std_pch OFF)
    vxo_std_pch_target(vxo_std_pch_pic ON)
  endif()
endfunction()

function(vxo_std_pch_target name pic)
  add_library(${name} STATIC ${VXO_SOURCE_ROOT}/cmake/StdPch.cpp)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ${pic})
  target_precompile_headers(${name} PRIVATE ${VXO_STD_PCH_HEADERS})
  if(VXO_PCH_LAUNCHER)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${VXO_PCH_LAUNCHER}")
  endif()
endfunction()

# Whether a target, or what it links, hands options to what links it
# (JUCE's own optimisation flags).
function(vxo_hands_options target out)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(opts ${target} INTERFACE_COMPILE_OPTIONS)
  if(opts)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT libs)
    return()
  endif()
  foreach(lib IN LISTS libs)
    if(lib MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(lib ${CMAKE_MATCH_1})
    endif()
    if(TARGET ${lib})
      vxo_hands_options(${lib} handed)
      if(handed)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

function(vxo_library_pch name)
  get_target_property(defs ${name} COMPILE_DEFINITIONS)
  get_target_property(opts ${name} COMPILE_OPTIONS)
  get_target_property(ownerOpts vxo_std_pch COMPILE_OPTIONS)
  if(defs OR NOT opts STREQUAL ownerOpts)
    return()
  endif()
  get_target_property(libs ${name} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(TARGET ${lib})
      vxo_hands_options(${lib} handed)
      if(handed)
        return()
      endif()
    endif()
  endforeach()
  get_target_property(pic ${name} POSITION_INDEPENDENT_CODE)
  if(pic)
    set(owner vxo_std_pch_pic)
  else()
    set(owner vxo_std_pch)
  endif()
  target_precompile_headers(${name} REUSE_FROM ${owner})
  if(VXO_PCH_LAUNCHER)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${VXO_PCH_LAUNCHER}")
  endif()
endfunction()

function(vxo_test name)
  if(NOT VXO_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT;SHARDS" "SOURCES;DEPS;SERIAL" ${ARGN})
  vxo_drop_reentrant(${A_DEPS})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${VXO_SOURCE_ROOT} ${VXO_SOURCE_ROOT}/src)
  target_link_libraries(${name} PRIVATE ${A_DEPS} vxo_test_support GTest::gtest)
  if(VXO_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM vxo_test_support)
    if(VXO_PCH_LAUNCHER)
      set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${VXO_PCH_LAUNCHER}")
    endif()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # The machine's MIDI ports stay away from every test but the sequencer's own.
  set(env "VXO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;VXO_SOURCE_ROOT=${VXO_SOURCE_ROOT};VXO_MIDI=none")
  if(A_SERIAL)
    list(JOIN A_SERIAL ":" serial)
    add_test(NAME ${name}_serial COMMAND ${name})
    set_tests_properties(${name}_serial PROPERTIES TIMEOUT ${A_TIMEOUT} RUN_SERIAL TRUE
      ENVIRONMENT "${env};GTEST_FILTER=${serial}")
    list(APPEND env "GTEST_FILTER=-${serial}")
  endif()
  if(A_SHARDS AND A_SHARDS GREATER 1)
    # A long program runs as several CTest entries, each a share of its
    # tests, so ctest -j spreads it over the cores.
    math(EXPR last "${A_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_${i} COMMAND ${name})
      set_tests_properties(${name}_${i} PROPERTIES TIMEOUT ${A_TIMEOUT}
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}")
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}")
  endif()
endfunction()

#   vxo_fuzz(NAME SOURCES f.cpp ... DEPS lib ...)
#     a libFuzzer target (LLVMFuzzerTestOneInput) over one reader of outside
#     bytes, with its seed corpus in corpus/NAME beside it. With VXO_FUZZ
#     (clang, every library built with fuzzer coverage; scripts/fuzz.sh) it
#     is the fuzzer. Otherwise, with the tests, the same entry is linked to
#     a replayer that runs every seed once, registered with CTest as
#     NAME_corpus, so that the normal (sanitized) build replays each corpus.
function(vxo_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(VXO_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(vxo_fuzz_targets ${name})
  elseif(VXO_TESTS)
    # The replayer's main, compiled once for every target.
    if(NOT TARGET vxo_fuzz_replay_main)
      add_library(vxo_fuzz_replay_main OBJECT ${VXO_SOURCE_ROOT}/cmake/FuzzReplayMain.cpp)
      if(VXO_LIBRARY_PCH)
        cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vxo_library_pch vxo_fuzz_replay_main)
      endif()
    endif()
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE vxo_fuzz_replay_main)
    add_test(NAME ${name}_corpus COMMAND ${name} ${corpus})
    set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 120)
  else()
    return()
  endif()
  target_include_directories(${name} PRIVATE ${VXO_SOURCE_ROOT} ${VXO_SOURCE_ROOT}/src)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(VXO_LIBRARY_PCH)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vxo_library_pch ${name})")
  endif()
endfunction()
