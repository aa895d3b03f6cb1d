# The serial side: port control and serial transceiver on pseudo-terminals made by socat.
zyk_test(zyk_transport_comm_test SOURCES tCommCtrl.cpp LIBS zyk_transport zyk_testsupport MAIN core LABELS serial)

zyk_test(zyk_transport_uart_test SOURCES tUartTrx.cpp LIBS zyk_transport zyk_testsupport MAIN core LABELS serial)
add_dependencies(zyk_transport_uart_test zykcfg-modsim zyk_data_db)
target_compile_definitions(zyk_transport_uart_test PRIVATE
  ZYK_MODSIM="$<TARGET_FILE:zykcfg-modsim>" ZYK_DATA_DB="${ZYK_OUTPUT_DIR}/data.db")

# The transceiver interface suite, run over UDP (in namespaces) and over a pseudo-terminal.
zyk_test(zyk_transport_trx_suite_test SOURCES tTrxSuite.cpp LIBS zyk_transport zyk_testsupport MAIN core LABELS "serial;netns" TIMEOUT 600)
add_dependencies(zyk_transport_trx_suite_test zykcfg-modsim zyk_data_db)
target_compile_definitions(zyk_transport_trx_suite_test PRIVATE
  ZYK_MODSIM="$<TARGET_FILE:zykcfg-modsim>" ZYK_DATA_DB="${ZYK_OUTPUT_DIR}/data.db")
