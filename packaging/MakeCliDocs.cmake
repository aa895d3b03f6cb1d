# Run with cmake -P: writes zykcfg-cli's bash completion and, with HELP2MAN, its manual page and
# zykcfg-modsim's, from the programs' own help, into OUT_DIR.
#   -DCLI=... -DMODSIM=... [-DHELP2MAN=...] -DVERSION=... -DOUT_DIR=...
set(ENV{ASAN_OPTIONS} detect_leaks=0)

function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${rc} ${err}")
  endif()
endfunction()

run_checked(${CLI} completion OUTPUT_FILE ${OUT_DIR}/zykcfg-cli)
if(NOT HELP2MAN)
  return()
endif()

# Each command's help page becomes a subsection of COMMANDS, kept as printed.
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE usage RESULT_VARIABLE rc)
string(REGEX MATCH "Commands:\n(.*)\n\nOptions of every command:" section "${usage}")
string(REPLACE "\n" ";" lines "${CMAKE_MATCH_1}")
set(include "[COMMANDS]\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^  ([a-z-]+)" found "${line}")
  if(NOT found)
    continue()
  endif()
  set(command ${CMAKE_MATCH_1})
  execute_process(COMMAND ${CLI} ${command} --help OUTPUT_VARIABLE page RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CLI} ${command} --help: ${rc}")
  endif()
  # roff: a backslash is written \e, and a line must not begin with a control character.
  string(REPLACE "\\" "\\e" page "${page}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" page "${page}")
  string(APPEND include ".SS ${command}\n.nf\n${page}.fi\n")
endforeach()
file(WRITE ${OUT_DIR}/zykcfg-cli.h2m "${include}")

run_checked(${HELP2MAN} --no-info --no-discard-stderr --version-string=${VERSION}
  "--name=headless companion of zykcfg: discover, read, write and upgrade network device servers"
  --include=${OUT_DIR}/zykcfg-cli.h2m --output=${OUT_DIR}/zykcfg-cli.1 ${CLI})
run_checked(${HELP2MAN} --no-info --no-discard-stderr --version-string=${VERSION}
  "--name=plays network device servers for tests and demonstrations without hardware"
  --output=${OUT_DIR}/zykcfg-modsim.1 ${MODSIM})
# Installed manual pages are compressed; -n keeps the file's time out of it.
run_checked(gzip -9nf ${OUT_DIR}/zykcfg-cli.1 ${OUT_DIR}/zykcfg-modsim.1)
