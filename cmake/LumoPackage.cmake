# lumo_fuzz_coverage(TARGET)
#   In a fuzzing tree, the library's own code reports its edges and comparisons to libFuzzer.
function(lumo_fuzz_coverage name)
  if(LUMO_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# lumo_unity(TARGET)
#   Compiles the target's sources LUMO_UNITY_BATCH at a time, as one translation unit each: the
#   headers (the standard library, GoogleTest, nlohmann-json, fmt) are read and their inline code
#   generated once a batch instead of once a file, which is most of a file's compile time. A file
#   that includes X11, GTK, WebKit or EGL headers compiles on its own, since their macros (None,
#   Status, Bool, ...) would reach the files after it. File-local names are unique within a target
#   so that any batching compiles.
set(LUMO_UNITY_BATCH 16 CACHE STRING "Sources per unity unit (0: a target's all in one; 1: no unity build)")
set(lumo_unity_alone_regex "#include [<\"](X11/|gtk/|gdk/|webkit2/|EGL/|GLES|(SDL2/)?SDL_syswm|tools/testing/openbox|tools/testing/x_desktop_client|platform/gpu/egl_handles|frontend/tests/webkit_)")
function(lumo_unity name)
  if(LUMO_UNITY_BATCH EQUAL 1)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUMO_UNITY_BATCH})
  # gcc takes an included .cpp for a header, and a type of its anonymous namespace held by a class
  # of the file for one that every includer would see differently.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(sources ${name} SOURCES)
  foreach(src ${sources})
    if(src MATCHES "\\.cpp$" AND EXISTS ${src})
      file(STRINGS ${src} system_includes REGEX "${lumo_unity_alone_regex}" LIMIT_COUNT 1)
      if(system_includes)
        set_source_files_properties(${src} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

# lumo_package(NAME [DIR dir] [GLOB pattern] [EXCLUDE regex] [DEPS target...] [PRIVATE_DEPS target...])
#   A static library of every .cpp below DIR (or of those GLOB names there), tests/ and the files
#   EXCLUDE matches left out. Headers are included from the repository root
#   ("tarnwick/beatmap.hpp"). Files are found by glob so that adding a module touches no build file.
function(lumo_package name)
  cmake_parse_arguments(P "" "DIR;GLOB;EXCLUDE" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT P_DIR)
    set(P_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT P_GLOB)
    set(P_GLOB *.cpp)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${P_DIR}/${P_GLOB})
  list(FILTER sources EXCLUDE REGEX "/tests/")
  if(P_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${P_EXCLUDE}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    lumo_fuzz_coverage(${name})
    lumo_unity(${name})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${P_DEPS} PRIVATE ${P_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${P_DEPS})
  endif()
endfunction()

# lumo_tests(NAME [DIR dir] DEPS target... [SHARDS n] [SHARD_COST s] [ALONE filter]
#            [OWN_PROCESS filter] [PLAIN_ONLY filter])
#   One GoogleTest executable of every *_test.cpp in DIR. Its cases run in SHARDS processes
#   (default 1), each a ctest test of its own (NAME, or NAME/KofN) holding every SHARDS-th case:
#   a process of a test program costs up to a second to start and end under the sanitizers, more
#   than most cases take, and the program's cases are written to follow one another in one
#   process. A fresh tree knows no test's time, and ctest starts the costlier tests first:
#   SHARD_COST is about a shard's seconds (default 50), so that the longest start first.
#   The cases the GoogleTest filter OWN_PROCESS names each run in a process of their own, as their
#   own ctest test: those that start GTK or WebKit on a private X server, which cannot outlive
#   that server within the process, and long ones that ctest should spread over the cores. The
#   cases ALONE names run one to a process too and carry the label "alone": they listen to real
#   time, and a machine busy with other tests makes them late, so `make test` runs them after the
#   rest, a few at a time (they mostly wait on the clock, so they do not starve one another).
#   The sanitizer tree leaves out the cases PLAIN_ONLY names ("*": the whole program): those whose
#   subject is what the GPU draws, timing, windows, desktops, renderer processes, the sound server
#   or the page in a web view. Their inputs are read by cases that do run under the sanitizers.
function(lumo_tests name)
  if(NOT LUMO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "DIR;ALONE;OWN_PROCESS;SHARDS;SHARD_COST;PLAIN_ONLY" "DEPS" ${ARGN})
  if(LUMO_SANITIZE AND T_PLAIN_ONLY STREQUAL "*")
    return()
  endif()
  if(NOT T_DIR)
    set(T_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  if(NOT T_SHARD_COST)
    set(T_SHARD_COST 50)
  endif()
  set(left_out "")
  if(LUMO_SANITIZE AND T_PLAIN_ONLY)
    set(left_out "${T_PLAIN_ONLY}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  lumo_unity(${name})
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
  # The cases of their own are listed when ctest starts; a sanitizer build on a busy machine can
  # take longer to list them than the default 5 s, and ctest then runs none.
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set(apart "")
  if(T_ALONE)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${T_ALONE}" PROPERTIES TIMEOUT 300 LABELS alone)
    string(APPEND apart ":${T_ALONE}")
  endif()
  if(T_OWN_PROCESS)
    set(own "${T_OWN_PROCESS}")
    if(left_out)
      set(own "${own}-${left_out}")
    endif()
    # ctest starts the costlier tests first; these take a good part of a minute each.
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${own}" PROPERTIES TIMEOUT 300 COST 40)
    string(APPEND apart ":${T_OWN_PROCESS}")
  endif()
  if(left_out)
    string(APPEND apart ":${left_out}")
  endif()
  set(shared_filter "*")
  if(apart)
    string(SUBSTRING "${apart}" 1 -1 apart)
    set(shared_filter "-${apart}")
  endif()
  # A shard's time limit is that of its longest few cases under the sanitizers.
  math(EXPR last "${T_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR k "${index} + 1")
    if(T_SHARDS EQUAL 1)
      set(test ${name})
    else()
      set(test ${name}/${k}of${T_SHARDS})
    endif()
    add_test(NAME ${test} COMMAND ${name} --gtest_filter=${shared_filter} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${test} PROPERTIES TIMEOUT 1200 COST ${T_SHARD_COST}
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
