# veltrane_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [LOCKS <resources...>])
# Builds one GoogleTest program and registers each of its test cases with CTest.
# LOCKS names resources (e.g. "port8000", "display") that tests of this program hold exclusively.
include(GoogleTest)
function(veltrane_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(props LABELS "${ARG_LABELS}")
  if(ARG_LOCKS)
    list(APPEND props RESOURCE_LOCK "${ARG_LOCKS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES ${props})
endfunction()
