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
# MAIN core gives the tests a QCoreApplication, MAIN gui a QApplication; without it, GoogleTest's own main.
# SIM: the tests start zykcfg-modsim (ZYK_MODSIM) with the shipped command database (ZYK_DATA_DB).
function(zyk_test name)
  cmake_parse_arguments(ARG "SIM" "TIMEOUT;MAIN" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_MAIN)
    set(test_main zyk_test_main_${ARG_MAIN})
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${test_main} Qt6::Test)
  zyk_strict(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1"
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
