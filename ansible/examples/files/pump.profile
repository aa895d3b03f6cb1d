# Pump controllers: serial side and heartbeat. One COMMAND=VALUES line per command, values as the module
# answers them (zykcfg-cli export writes such a file from a module).
UART=115200,8,1,NONE,NFC
UARTFT=100
HEARTEN=on
HEARTTM=45
HEARTDT=pump
