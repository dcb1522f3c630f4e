# Helpers that keep every test, fuzz target and benchmark declared the same way.

# vx_add_test(<name> SOURCES <files...> LIBS <targets...> [HOST] [TIMEOUT <s>] [GUI])
#   Adds a GoogleTest program and registers it with CTest. In the Windows build it runs under Wine
#   through the wrapper; HOST also builds it in the host build (platform-free code only).
#   GUI marks tests that open windows (they need a display, which scripts/test provides).
function(vx_add_test name)
  cmake_parse_arguments(T "HOST;GUI" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT VX_WINDOWS AND NOT T_HOST)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 150)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(VX_WINDOWS)
    # The wrapper's own limit must fire before CTest's, so the output is kept.
    math(EXPR wine_limit "${T_TIMEOUT} - 20")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "WINE_RUN_TIMEOUT=${wine_limit}")
    # One test program at a time on the shared prefix and display: when two Wine programs create and
    # destroy windows side by side, winex11 can die on an X error (BadWindow) about a window it never
    # made. The end-to-end tests run beside these, each on a display and prefix of its own.
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK wine-display)
  endif()
endfunction()

# vx_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
#   Host build only. Builds a libFuzzer target and a CTest test that runs it for a short, bounded
#   time over its seed corpus tests/fuzz/corpus/<name> (new inputs go to a scratch folder, never
#   into the tree).
set(VX_FUZZ_SECONDS 15 CACHE STRING "Seconds each fuzz target runs during the tests")
function(vx_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(VX_WINDOWS OR NOT VX_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  add_test(NAME ${name}
    COMMAND ${CMAKE_SOURCE_DIR}/tools/run-fuzzer $<TARGET_FILE:${name}> ${seeds} ${VX_FUZZ_SECONDS})
  math(EXPR limit "${VX_FUZZ_SECONDS} * 4 + 60")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} LABELS fuzz)
endfunction()
