#pragma once
// Every text the program shows to the user, with its built-in English and Chinese wording.
// X(name, English, Chinese)
#define ZYK_RES_TEXTS(X) \
    X(_Translator, "Official English - ZykCfg team", "简体中文 - ZykCfg team") \
    X(resCANnormal, "normal", "正常") \
    X(resCANoverflow, "overflow", "溢出") \
    X(resConnected, "connected", "已连接") \
    X(resCptActionEnCfg, "Enter Cfg Mode", "进入配置状态") \
    X(resCptActionEntm, "Exit Cfg Mode", "退出配置状态") \
    X(resCptActionExport, "Export", "导出") \
    X(resCptActionFwUp, "Fw Update", "固件升级") \
    X(resCptActionImport, "Import", "导入") \
    X(resCptActionLoadFile, "Execute import", "执行导入") \
    X(resCptActionSaveFile, "Execute export", "执行导出") \
    X(resCptActionSearch, "Search Dev", "刷新设备列表") \
    X(resCptActionSend, "Send(Ctrl+Enter)", "发送（Ctrl+Enter）") \
    X(resCptActionUartClose, "Close Serial", "关闭串口") \
    X(resCptActionUartOpen, "Open Serial", "打开串口") \
    X(resCptActionUartQuery, "Query Params", "读取参数") \
    X(resCptActionUseUart, "By UART", "通过串口操作") \
    X(resCptActionUseUdp, "By UDP", "通过网络操作") \
    X(resCptAutoSingle, "Auto Select Single", "自动单选") \
    X(resCptbtnSet, "[Set all parameters]", "[一键设置所有参数]") \
    X(resCptClear, "Clear", "清空") \
    X(resCptClearLvDevs, "Clear List", "清空列表") \
    X(resCptcxBtnClearAll, "Clear All", "清除所有") \
    X(resCptcxBtnRun, "Run", "运行") \
    X(resCptcxBtnSaveas, "Save as", "导出到文件") \
    X(resCptcxBtnStop, "Stop", "停止") \
    X(resCptcxButtonStartUp, "Start upgrade", "开始升级") \
    X(resCptcxCheckBoxNoChkMac, "Do not veify MAC", "不校验MAC") \
    X(resCptcxdtw_00, "Serial TX buffer", "串口发送缓冲区") \
    X(resCptcxdtw_01, "CAN1 TX buffer", "CAN1发送缓冲区") \
    X(resCptcxdtw_02, "Serial RX buffer", "串口接收缓冲区") \
    X(resCptcxdtw_03, "CAN1 RX buffer", "CAN1接收缓冲区") \
    X(resCptcxdtw_04, "Number of CAN1 receiving filter frames", "CAN1 接收过滤帧数量") \
    X(resCptcxdtw_0B, "Number of CAN1 receiving packet", "CAN1接收包数量") \
    X(resCptcxdtw_0C, "Number of CAN1 transmitting packet", "CAN1发送包数量") \
    X(resCptcxdtw_0D, "Length of serial RXD", "串口接收数据长度") \
    X(resCptcxdtw_0E, "Length of serial TXD", "串口发送数据长度") \
    X(resCptcxdtw_10, "Connect status of CAN1 socketA ", "CAN1 socketA连接状态") \
    X(resCptcxdtw_11, "Connect status of CAN1 socketB", "CAN1 socketB连接状态") \
    X(resCptcxdtw_12, "Connect status of serial socketA ", "串口socketA连接状态 ") \
    X(resCptcxdtw_13, "Connect status of serial socketB", "串口socketB连接状态 ") \
    X(resCptcxdtw_20, "CAN2 TX buffer", "CAN2发送缓冲区") \
    X(resCptcxdtw_21, "CAN2 RX buffer", "CAN2接收缓冲区") \
    X(resCptcxdtw_22, "Number of CAN2 receiving filter frames", "CAN2接收过滤帧数量") \
    X(resCptcxdtw_25, "Number of CAN2 receiving packet", "CAN2接收包数量") \
    X(resCptcxdtw_26, "Number of CAN2 transmitting packet", "CAN2发送包数量") \
    X(resCptcxdtw_27, "Connect status of CAN2 socketA ", "CAN2 socketA连接状态") \
    X(resCptcxdtw_28, "Connect status of CAN2 socketB", "CAN2 socketB连接状态") \
    X(resCptcxGBoxImport, "Import", "导入") \
    X(resCptcxGroupBoxDevs, "Device List", "设备列表") \
    X(resCptcxLabelDevIp, "Device IP:", "设备 IP:") \
    X(resCptcxLabelDevMac, "Device MAC:", "设备 MAC:") \
    X(resCptcxLabelFile, "Firmware:", "固件路径:") \
    X(resCptcxLabelLoIp, "Local IP", "本机 IP") \
    X(resCptcxVGridCateRow_Can, "Status Monitor", "状态监控") \
    X(resCptdxBarLargeButtonLang, "Language", "语言") \
    X(resCptExportFile, "Specify file name:", "指定文件名") \
    X(resCptFwForm, "Firmware upgrade", "固件升级") \
    X(resCptImportFile, "Select the import file:", "选择导入文件") \
    X(resCptLvDevIP, "IP", "IP") \
    X(resCptLvDevMAC, "MAC", "MAC") \
    X(resCptLvDevName, "Name", "名称") \
    X(resCptLvDevSel, "Sel", "选中") \
    X(resCptLvDevVer, "Ver", "版本") \
    X(resCptSelectAll, "Select All", "全选") \
    X(resCptSelectInvert, "Invert", "反选") \
    X(resDevDiffNetwork, "The device is not working in the same network with PC, so it is unable to be operated ", "此设备和PC不在同一网段,无法操作") \
    X(resDevsSelectedNum, "Devices Selected number", "设备选中个数") \
    X(resFailure, "failure", "失败") \
    X(resFwTagNotMatch, "Firmware does not match", "固件标识不匹配") \
    X(resFwUp, "firmware upgrade", "固件升级") \
    X(resFwUp1EnterState, "1. Enter upgrade state", "1. 进入升级状态") \
    X(resFwUp2VerifyInfo, "2. Verify upgrade info", "2. 验证升级信息") \
    X(resFwUp3TransferFile, "3. Transfer the file", "3. 传输固件") \
    X(resFwUpHint, "Please turn off antivirus software and firewall, and then upgrade!", "请先关闭杀毒软件和防火墙，再进行升级！") \
    X(resHintLvDevs, "Right click on the device", "右键点击设备") \
    X(resMacNotMatch, "MAC does not match", "MAC不匹配") \
    X(resNoSelectedHint, "Only send instruction to the selected devices,but none is selected now", "只向选中的设备发送指令,当前无选中的设备") \
    X(resOutTime, "Timeout", "超时") \
    X(resParamArea, "Params", "参数区") \
    X(resParamArea2, "Params -- Please check the parameters to be exported", "参数区 -- 请勾选要导出的参数") \
    X(resParamsQueryFromDevice, "Params request from the device", "从设备读取到的参数") \
    X(resPlsWait, "Please wait patiently...", "请耐心等待") \
    X(resPlsWaitMoment, "Please wait a moment", "请稍等") \
    X(resPortBeOccupied, "Port is occupied", "端口被占用") \
    X(resQueryFail, "Query fail", "查询失败") \
    X(resQuerySuccess, "Query success", "查询成功") \
    X(resRequestFile, "Request file", "请求文件") \
    X(resRequestTimedOut, "Request Timed Out", "请求超时") \
    X(resSelectedEffect, "Operation effect all selected devices.please reboot after operate", "操作会对所有选中的设备生效。修改参数后需重启。") \
    X(resSetFail, "Set fail", "设置失败") \
    X(resSetSuccess, "Set success", "设置成功") \
    X(resSpecifyCorrectFile, "Please specify correct file", "请指定正确的文件") \
    X(resSuccess, "success", "成功") \
    X(resUartEffectDevsHint, "After modify, please reboot to take effect.", "下列参数修改后,需重启才能生效。") \
    X(resununited, "ununited", "未连接")
