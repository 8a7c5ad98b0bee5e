# Helpers shared by every folder's CMakeLists.txt.
#
#   vxo_library(NAME SOURCES a.cpp b.cpp ... DEPS other_lib ...)
#     one static library; headers are included from the tree's root or
#     from src/ ("platform/core/CoreTypes.h", "framework/KDXString.h").
#
#   vxo_test(NAME SOURCES t1.cpp ... DEPS lib ...)
#     one GoogleTest program in bin/, registered with CTest, linked with
#     the shared test helpers (tests/support: temporary folders, fresh homes).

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
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${VXO_SOURCE_ROOT} ${VXO_SOURCE_ROOT}/src)
  target_link_libraries(${name} PRIVATE ${A_DEPS} vxo_test_support GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "VXO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;VXO_SOURCE_ROOT=${VXO_SOURCE_ROOT}")
endfunction()
