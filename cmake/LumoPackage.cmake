# lumo_fuzz_coverage(TARGET)
#   In a fuzzing tree, the library's own code reports its edges and comparisons to libFuzzer.
function(lumo_fuzz_coverage name)
  if(LUMO_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# lumo_package(NAME DIR dir [DEPS target...])
#   A static library of every .cpp below DIR, tests/ excluded. Headers are included from the
#   repository root ("tarnwick/beatmap.hpp"). Files are found by glob so that adding a module
#   touches no build file.
function(lumo_package name)
  cmake_parse_arguments(P "" "DIR" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT P_DIR)
    set(P_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${P_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  if(sources)
    add_library(${name} STATIC ${sources})
    lumo_fuzz_coverage(${name})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${P_DEPS} PRIVATE ${P_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${P_DEPS})
  endif()
endfunction()

# lumo_tests(NAME DIR dir DEPS target... [ALONE filter])
#   One GoogleTest executable of every *_test.cpp in DIR; each case is its own ctest test. The cases
#   the GoogleTest filter ALONE names carry the label "alone": they listen to real time, and a
#   machine busy with other tests makes them late, so `make test` runs them after the rest, a few
#   at a time (they mostly wait on the clock, so they do not starve one another).
function(lumo_tests name)
  if(NOT LUMO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "DIR;ALONE" "DEPS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # A test file's own code is set-up, calls and comparisons; the code under test keeps the tree's
  # optimisation. The test files are half of each tree's compile time, and compiled lighter they
  # take a fifth less (gcc, -O1 instead of -O2) or two fifths less (clang with ASan, -O0 instead
  # of -O1). The last -O on the command line wins.
  if(LUMO_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  else()
    target_compile_options(${name} PRIVATE -O1)
  endif()
  target_link_libraries(${name} PRIVATE ${T_DEPS} lumo_testing GTest::gmock GTest::gtest_main)
  # The cases are listed when ctest starts; a sanitizer build on a busy machine can take longer
  # to list them than the default 5 s, and ctest then runs none.
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  if(T_ALONE)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "-${T_ALONE}" PROPERTIES TIMEOUT 300)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${T_ALONE}" PROPERTIES TIMEOUT 300 LABELS alone)
  else()
    gtest_discover_tests(${name} ${discovery} PROPERTIES TIMEOUT 300)
  endif()
endfunction()
