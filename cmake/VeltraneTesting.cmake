# veltrane_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [LOCKS <resources...>])
# Builds one GoogleTest program and registers it with CTest.
# Without LOCKS each test case is a CTest test of its own. LOCKS names resources (e.g. "port8000",
# "display") that the program's tests hold exclusively; such a program runs as one CTest test, since
# list-valued properties do not survive gtest_discover_tests' forwarding (a second lock or label would
# silently turn into a property name).
include(GoogleTest)
function(veltrane_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_LOCKS)
    add_test(NAME ${name} COMMAND ${name} --gtest_output=xml:${CMAKE_CURRENT_BINARY_DIR}/${name}-results.xml)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" RESOURCE_LOCK "${ARG_LOCKS}" TIMEOUT 300)
  else()
    set(props)
    if(ARG_LABELS)
      list(GET ARG_LABELS 0 first_label)
      set(props PROPERTIES LABELS ${first_label})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 ${props})
  endif()
endfunction()
