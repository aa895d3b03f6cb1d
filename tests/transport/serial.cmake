# The serial side: port control and serial transceiver on pseudo-terminals made by socat.
zyk_test(zyk_transport_comm_test SOURCES tCommCtrl.cpp LIBS zyk_transport MAIN core LABELS serial)
