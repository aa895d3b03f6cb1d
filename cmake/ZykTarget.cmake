# Warnings are errors in our own code; Qt's and GoogleTest's headers are system headers.
function(zyk_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations)
endfunction()

# A library of ours: zyk_library(name SOURCES ... LIBS ...)
function(zyk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  zyk_strict(${name})
endfunction()

# A GoogleTest executable registered with ctest:
#   zyk_test(name SOURCES ... LIBS ... [MAIN core|gui] [LABELS ...] [TIMEOUT s] [SIM])
# MAIN core gives the tests a QCoreApplication, MAIN gui a QApplication; without it, a main without Qt's.
# SIM: the tests start zykcfg-modsim (ZYK_MODSIM) with the shipped command database (ZYK_DATA_DB).
# A program whose tests skipped (and none failed) ends with ZYK_TEST_SKIPPED_EXIT, which ctest reports as
# skipped; under ZYK_REQUIRE_LABS=1 (CI) a skip fails instead. Matching GoogleTest's "[  SKIPPED ]" line
# instead would report a program as skipped even when another of its tests failed.
# In a sanitized build the sanitizers end a program with ZYK_SANITIZER_EXIT, a status none of the programs
# uses, so a memory error or leak never passes for an expected exit status; the programs a test starts (the
# CLI, the simulator) inherit the setting through the environment.
set(ZYK_TEST_SKIPPED_EXIT 77)
set(ZYK_SANITIZER_EXIT 86)
function(zyk_test name)
  cmake_parse_arguments(ARG "SIM" "TIMEOUT;MAIN" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_MAIN)
    set(test_main zyk_test_main_${ARG_MAIN})
  else()
    set(test_main zyk_test_main_plain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${test_main} Qt6::Test)
  # Every test may skip through uTestSkip.h (header only).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  zyk_strict(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env QT_QPA_PLATFORM=offscreen)
  if(ZYK_SANITIZE)
    list(APPEND env
      ASAN_OPTIONS=detect_leaks=1:exitcode=${ZYK_SANITIZER_EXIT}
      LSAN_OPTIONS=exitcode=${ZYK_SANITIZER_EXIT}
      UBSAN_OPTIONS=halt_on_error=1:exitcode=${ZYK_SANITIZER_EXIT}:print_stacktrace=1)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env}"
    SKIP_RETURN_CODE ${ZYK_TEST_SKIPPED_EXIT}
    TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_SIM)
    add_dependencies(${name} zykcfg-modsim zyk_data_db)
    target_compile_definitions(${name} PRIVATE
      ZYK_MODSIM="$<TARGET_FILE:zykcfg-modsim>" ZYK_DATA_DB="${ZYK_OUTPUT_DIR}/data.db")
  endif()
endfunction()
