# The simulator's serial protocol, without a device.
zyk_test(zyk_modsim_serial_test SOURCES tSimSerial.cpp LIBS zyk_modsim_core MAIN core LABELS serial)
