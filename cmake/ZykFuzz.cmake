# A libFuzzer target of a fuzz folder (built on its own with clang; the main build uses g++):
#   zyk_fuzz_target(name SOURCES ... INCLUDES ... [LIBS ...])
# It compiles the sources it names directly, with the common helpers (texts, their translation store and the file
# locations they use), under address and undefined-behaviour sanitizers. Program sources that several targets of a
# folder share are compiled once as zyk_fuzz_objects(name SOURCES ... INCLUDES ...) and given to each as LIBS.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network SerialPort)
get_filename_component(ZYK_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(ZYK_FUZZ_FLAGS -g -O1 -fno-omit-frame-pointer -fno-sanitize-recover=all)

function(zyk_fuzz_objects name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC ${ARG_INCLUDES} ${ZYK_ROOT}/src/common)
  target_compile_options(${name} PRIVATE ${ZYK_FUZZ_FLAGS} -fsanitize=fuzzer-no-link,address,undefined)
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Network Qt6::SerialPort)
endfunction()

function(zyk_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;LIBS" ${ARGN})
  set(common ${ZYK_ROOT}/src/common)
  add_executable(${name} ${ARG_SOURCES} ${common}/uProFun.cpp ${common}/uPublic.cpp ${common}/uResText.cpp
    ${common}/uUserFiles.cpp ${common}/uLangStore.cpp ${common}/uLocaleIds.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES} ${common})
  target_compile_definitions(${name} PRIVATE ZYK_FILE_VERSION="0.0.0.0")
  target_compile_options(${name} PRIVATE ${ZYK_FUZZ_FLAGS} -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE Qt6::Core Qt6::Network ${ARG_LIBS})
endfunction()
