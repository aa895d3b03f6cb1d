# zykcfg-cli over a serial line: the simulator on one end of a socat pseudo-terminal pair.
zyk_test(zyk_cli_serial_test SOURCES tCliSerial.cpp LIBS zyk_testsupport zyk_common MAIN core LABELS serial SIM)
add_dependencies(zyk_cli_serial_test zykcfg-cli)
target_compile_definitions(zyk_cli_serial_test PRIVATE ZYK_CLI="$<TARGET_FILE:zykcfg-cli>")
