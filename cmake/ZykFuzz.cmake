# A libFuzzer target of a fuzz folder (built on its own with clang; the main build uses g++):
#   zyk_fuzz_target(name SOURCES ... INCLUDES ...)
# It compiles the sources it names directly, with the common helpers (texts, their translation store and the file
# locations they use), under address and undefined-behaviour sanitizers.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network)
get_filename_component(ZYK_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(zyk_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES" ${ARGN})
  set(common ${ZYK_ROOT}/src/common)
  add_executable(${name} ${ARG_SOURCES} ${common}/uProFun.cpp ${common}/uPublic.cpp ${common}/uResText.cpp
    ${common}/uUserFiles.cpp ${common}/uLangStore.cpp ${common}/uLocaleIds.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES} ${common})
  target_compile_definitions(${name} PRIVATE ZYK_FILE_VERSION="0.0.0.0")
  target_compile_options(${name} PRIVATE -g -O1 -fno-omit-frame-pointer
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE Qt6::Core Qt6::Network)
endfunction()
