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

set(VXO_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

function(vxo_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${VXO_SOURCE_ROOT} ${VXO_SOURCE_ROOT}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

function(vxo_test name)
  if(NOT VXO_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT;SHARDS" "SOURCES;DEPS" ${ARGN})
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
    add_executable(${name} ${A_SOURCES} ${VXO_SOURCE_ROOT}/cmake/FuzzReplayMain.cpp)
    add_test(NAME ${name}_corpus COMMAND ${name} ${corpus})
    set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 120)
  else()
    return()
  endif()
  target_include_directories(${name} PRIVATE ${VXO_SOURCE_ROOT} ${VXO_SOURCE_ROOT}/src)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()
