# Helpers shared by every folder's CMakeLists.txt.

# corvane_test(NAME name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s]
#              [CONFINED] [NAMESPACES net mount])
# A GoogleTest program registered with CTest; runs headless with the build's
# program folder and media folder in its environment. Its main
# (tests/test_main.cpp) ends it with the skip code 77 when a test skipped
# itself and none failed, so ctest reports it as skipped, and writes each
# skip's reason where scripts/check lists them (tests/support/skips.h).
# NAMESPACES: ctest starts it in namespaces of its own
# (scripts/lib/namespaces), directly as root, inside a user namespace for
# any other user: net, a network namespace holding loopback alone; mount, a
# mount namespace where it may mount what it needs.
# CONFINED: a socket test, NAMESPACES net; the program refuses to run (a
# skip) wherever it sees an interface other than loopback.
function(corvane_test)
  cmake_parse_arguments(T "CONFINED" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;NAMESPACES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  corvane_test_main_target()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} corvane_test_main GTest::gtest Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    CORVANE_MEDIA_DIR="${CORVANE_MEDIA_DIR}"
    CORVANE_BIN_DIR="${CORVANE_BIN_DIR}"
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_CONFINED)
    list(APPEND T_NAMESPACES net)
  endif()
  list(REMOVE_DUPLICATES T_NAMESPACES)
  if("net" IN_LIST T_NAMESPACES)
    if(NOT TARGET corvane_confined_guard)
      add_library(corvane_confined_guard OBJECT ${CMAKE_SOURCE_DIR}/tests/confined_guard.cpp)
    endif()
    target_link_libraries(${T_NAME} PRIVATE corvane_confined_guard)
    list(APPEND T_LABELS confined)
  endif()
  if(T_NAMESPACES)
    string(REPLACE ";" "," _kinds "${T_NAMESPACES}")
    add_test(NAME ${T_NAME} COMMAND ${CMAKE_SOURCE_DIR}/scripts/lib/namespaces ${_kinds} $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    # What Qt keeps between runs goes to the test's own folder, never to
    # the user's config or to another test.
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVANE_MEDIA_DIR=${CORVANE_MEDIA_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${T_NAME};CORVANE_TEST=${T_NAME}")
  if(TARGET corvane_media)
    add_dependencies(${T_NAME} corvane_media)
  endif()
endfunction()

# The main every test program links (tests/test_main.cpp). Made once, where
# the tests' folder makes it (outside any folder's link_libraries()).
function(corvane_test_main_target)
  if(NOT TARGET corvane_test_main)
    add_library(corvane_test_main OBJECT ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
    target_link_libraries(corvane_test_main PRIVATE GTest::gtest)
  endif()
endfunction()

# corvane_fuzzer(NAME name SOURCES ... LIBS ...)
# Built only with -DCORVANE_FUZZ=ON under clang; scripts/check smoke-runs each
# target listed in ${CMAKE_BINARY_DIR}/fuzzers.txt and scripts/fuzz runs them
# deep. Seeds live in tests/fuzz/corpus/<name>, a dictionary in
# tests/fuzz/dict/<name>.dict.
function(corvane_fuzzer)
  if(NOT CORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-bin)
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  # Helpers shared by the targets (fuzz_folder.h, reply_fuzz.h).
  target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  add_dependencies(fuzzers ${F_NAME})
  file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt "${F_NAME}\n")
endfunction()
