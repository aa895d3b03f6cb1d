# The serial side: port control and serial transceiver on pseudo-terminals made by socat.
zyk_test(zyk_transport_comm_test SOURCES tCommCtrl.cpp LIBS zyk_transport zyk_testsupport MAIN core LABELS serial)

zyk_test(zyk_transport_uart_test SOURCES tUartTrx.cpp LIBS zyk_transport zyk_testsupport MAIN core LABELS serial SIM)

# The transceiver interface suite, run over UDP (in namespaces) and over a pseudo-terminal.
zyk_test(zyk_transport_trx_suite_test SOURCES tTrxSuite.cpp LIBS zyk_transport zyk_testsupport MAIN core LABELS "serial;netns" TIMEOUT 600 SIM)
