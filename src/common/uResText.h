/*
 * Declares each user-visible text as a constant holding its key and both built-in wordings,
 * generated from two X-macro lists that both use X(name, english, chinese). ZYK_RES_TEXTS comes
 * from uResTextTable.h and ZYK_EXTRA_TEXTS is defined here. Expanding the lists with
 * ZYK_DECLARE_RES_TEXT makes the constants, and uResText.cpp expands them again to build
 * RegisteredResTexts and BuiltInResTexts in the same order. Callers pass a constant to LoadResText
 * and fill its numbered placeholders with QString::arg. Adding a text means adding one X entry,
 * and its constant, list membership and lookup key all follow from it.
 */
#pragma once
// Translatable user texts: one constant per text, fetched in the active language with LoadResText.
#include "uResTextTable.h"

#include <QString>
#include <vector>

// A plain aggregate of three pointers to string literals, which last for the whole run, so a
// TResText can be copied freely and its pointers stay valid. Being a literal type is what lets the
// constants be constexpr.
struct TResText {
    // The key looked up in the translation store, after UTF-8 decoding in LoadResText. It is the
    // stringized constant name, so resDbError has the key "resDbError". Renaming a constant
    // changes its key, and a translation stored under the old key is then no longer found.
    const char* sName;
    // Used when the store has no translation and locale 2052 is not active. Placeholders are
    // filled by chained arg calls: resDevListSaved with arg(3) and then a path gives "3 modules
    // saved to" followed by that path.
    const char* sEnglish;  // built-in wording
    // Decoded as UTF-8, so these literals' bytes must be UTF-8. A wording may place the
    // placeholders in another order than the English one, as resProfileModuleBad does, because arg
    // fills by number rather than by position. A number may also appear twice, as %1 does in
    // resProfileReadOnly, because arg replaces every occurrence of the lowest number.
    const char* sChinese;  // built-in Chinese translation
};

// Messages of this program that the translation file does not carry; they have both wordings built in.
#define ZYK_EXTRA_TEXTS(X) \
    X(resDbNotDatabase, "The command database %1 is not an SQLite database; it was left untouched and no command set is loaded.", "命令数据库 %1 不是 SQLite 数据库；文件未被改动，未加载指令集。") \
    X(resDbReadOnly, "The command database %1 is read-only; it is used as it is and nothing is written to it.", "命令数据库 %1 是只读的；按原样使用，不写入任何内容。") \
    X(resDbCannotOpen, "The command database %1 cannot be opened or created (%2); the program runs without a command set.", "无法打开或创建命令数据库 %1（%2）；程序在没有指令集的情况下运行。") \
    X(resDbError, "Command database error: %1", "命令数据库错误：%1") \
    X(resCfgMalformed, "The settings file %1 could not be read; defaults apply and a copy of it was kept as %2.", "设置文件 %1 无法读取；使用默认值，原文件已另存为 %2。") \
    X(resCfgNotWritten, "The settings file %1 could not be written: %2", "无法写入设置文件 %1：%2") \
    X(resCfgValueNotNumber, "%1: [%2] %3=%4 is no whole number; the default %5 is used.", "%1：[%2] %3=%4 不是整数；使用默认值 %5。") \
    X(resCfgValueOutOfRange, "%1: [%2] %3=%4 is outside %5 to %6; the default %7 is used.", "%1：[%2] %3=%4 超出 %5 至 %6 的范围；使用默认值 %7。") \
    X(resCfgValueNotText, "%1: [%2] %3=%4 is not %5; the default %6 is used.", "%1：[%2] %3=%4 不是%5；使用默认值 %6。") \
    X(resCfgAsciiWord, "a word of printable 7-bit ASCII characters", "由可打印的 7 位 ASCII 字符组成的词") \
    X(resCfgMacText, "a MAC address", "MAC 地址") \
    X(resCfgIpText, "an IPv4 address", "IPv4 地址") \
    X(resCfgMalformedNoCopy, "The settings file %1 could not be read and no copy of it could be made (%2); defaults apply and the file is left as it is.", "设置文件 %1 无法读取，且无法另存副本（%2）；使用默认值，原文件保持不变。") \
    X(resStatusNetwork, "Network · %1 modules listed, %2 selected", "网络 · 已列出 %1 个模块，选中 %2 个") \
    X(resStatusSerialOpen, "Serial port %1 (%2) · open", "串口 %1（%2）· 已打开") \
    X(resStatusSerialClosed, "Serial port %1 (%2) · closed", "串口 %1（%2）· 已关闭") \
    X(resLineDataBits, "%1 data bits", "%1 位数据位") \
    X(resLineStopBit, "%1 stop bit", "%1 位停止位") \
    X(resLineStopBits, "%1 stop bits", "%1 位停止位") \
    X(resLineParityNone, "None", "无校验") \
    X(resLineParityOdd, "Odd", "奇校验") \
    X(resLineParityEven, "Even", "偶校验") \
    X(resLineParityMark, "Mark", "标记校验") \
    X(resLineParitySpace, "Space", "空格校验") \
    X(resLineNoFlowControl, "no flow control", "无流控") \
    X(resLineFlowControl, "flow control", "流控") \
    X(resCptLvDevLocal, "Local address", "本机地址") \
    X(resCptLvDevLastSeen, "Last seen", "最近应答") \
    X(resCptLvMenuExportList, "Export device list…", "导出设备列表…") \
    X(resDevListFileFilter, "Device lists (*.csv);;All files (*)", "设备列表 (*.csv);;所有文件 (*)") \
    X(resDevListSaved, "%1 modules saved to %2", "已将 %1 个模块保存到 %2") \
    X(resDevListNotSaved, "The device list could not be saved to %1: %2", "设备列表无法保存到 %1：%2") \
    X(resDevListIsFolder, "a folder of that name is there", "该位置是一个文件夹") \
    X(resCfgLeftAlone, "it could not be read and no copy of it was made, so it is left as it was", "该文件无法读取且未能另存副本，因此保持原样") \
    X(resFilesInAppDir, "Settings, translations and the command database are kept in the program folder %1.", "设置、翻译和命令数据库保存在程序文件夹 %1。") \
    X(resFilesInUserDir, "The program folder %1 cannot be written: settings, translations and the command database are kept in %2.", "程序文件夹 %1 不可写：设置、翻译和命令数据库保存在 %2。") \
    X(resUserDirNotMade, "The folder %1 cannot be created (%2); settings and translations will not be saved.", "无法创建文件夹 %1（%2）；设置和翻译将不会被保存。") \
    X(resDbNotCopied, "The command database %1 could not be copied to %2 (%3); it is used where it is, read-only.", "无法将命令数据库 %1 复制到 %2（%3）；以只读方式在原位置使用。") \
    X(resPluginSkipped, "Plug-in %1 skipped: %2", "已跳过插件 %1：%2") \
    X(resPluginNotAPlugin, "it is not a plug-in (%1)", "它不是插件（%1）") \
    X(resPluginOtherVersion, "it was built for the plug-in interface \"%1\" and this program offers \"%2\"", "它是为插件接口“%1”构建的，本程序提供的是“%2”") \
    X(resPluginNoLibrary, "its root object does not offer the plug-in library interface", "它的根对象没有提供插件库接口") \
    X(resPluginCannotLoad, "it cannot be loaded (%1)", "无法加载（%1）") \
    X(resCptSearchParams, "Search settings", "设置搜索参数") \
    X(resCptSearchWord, "Search word", "搜索字") \
    X(resCptSearchPort, "Port", "端口号") \
    X(resCptSearchHosts, "Also search these addresses", "同时搜索这些地址") \
    X(resHintSearchHostsExample, "e.g. 10.3.0.0/22, 192.168.9.20-40", "例如 10.3.0.0/22, 192.168.9.20-40") \
    X(resHintSearchHosts, "Modules behind a router do not hear the broadcast: list their addresses, ranges (a.b.c.d-e) or networks (a.b.c.d/n, at most a /16), separated by commas. Each is sent the search word by unicast.", "路由器后面的模块收不到广播：请列出它们的地址、范围 (a.b.c.d-e) 或网段 (a.b.c.d/n，最大 /16)，以逗号分隔。搜索字将以单播发送到每个地址。") \
    X(resSearchHostsRefused, "Nothing is searched until this is corrected: %1", "改正之前不会进行搜索：%1") \
    X(resLvDevAnsweredOn, "Answered on this computer's address %1", "在本机地址 %1 上应答") \
    X(resCptSerialParams, "Serial settings", "设置串口参数") \
    X(resHintSerialParams, "The serial settings must match the module's.", "串口参数应该和模块保持一致") \
    X(resCptComName, "Serial port", "串口号") \
    X(resCptBaud, "Baud rate", "波特率") \
    X(resCptParity, "Parity", "校验位") \
    X(resCptByteSize, "Data bits", "数据位") \
    X(resCptStopBits, "Stop bits", "停止位") \
    X(resCptFc, "Flow control", "流   控") \
    X(resCptSendBox, "Text to send", "发送内容") \
    X(resBatchOpenTitle, "Open", "打开") \
    X(resBatchSaveTitle, "Save", "保存") \
    X(resBatchProgress, "Progress", "进度") \
    X(resBatchDevsHint, "Selected devices", "选中的设备") \
    X(resBatchColCommand, "Command", "命令") \
    X(resBatchColChooseAll, "Choose all command", "选择所有命令") \
    X(resBatchColHex, "Hex", "十六进制") \
    X(resBatchColEnter, "Enter", "回车换行") \
    X(resBatchColDelay, "Delay(ms)", "延时(ms)") \
    X(resBatchColChoose, "Choose", "选择") \
    X(resBatchColNo, "Row", "行号") \
    X(resBatchBadBool, "'%1' is not a valid boolean value", "'%1' 不是有效的布尔值") \
    X(resBatchBadInt, "'%1' is not a valid integer value", "'%1' 不是有效的整数值") \
    X(resBatchNoFile, "The batch file %1 does not exist; the rows are left as they were.", "批处理文件 %1 不存在；各行保持不变。") \
    X(resBatchCannotRead, "The batch file %1 cannot be read (%2); the rows are left as they were.", "无法读取批处理文件 %1（%2）；各行保持不变。") \
    X(resBatchCannotWrite, "The batch file %1 cannot be written (%2); nothing was saved.", "无法写入批处理文件 %1（%2）；未保存任何内容。") \
    X(resCptLvDevOp, "Op", "操作") \
    X(resLvDevSelected, "selected", "已选中") \
    X(resLvDevNotSelected, "not selected", "未选中") \
    X(resCptLvMenuRead, "Read parameters", "读取参数") \
    X(resCptLvMenuWeb, "Open web page", "打开网页") \
    X(resCptLvMenuFwUp, "Upgrade firmware", "升级固件") \
    X(resCptLvFindHint, "Find device ...", "Find device ...") \
    X(resCptLvFindNext, "Find next", "查找下一个") \
    X(resHintbtnSet, "Press this button and every parameter on the screen, including those not expanded, is sent to the connected device", "点击此按钮，界面上所有的参数(包括未展开的参数)都将发送到连接的设备") \
    X(resGridRowWaiting, "Waiting for the answer", "等待应答") \
    X(resGridRowNotRead, "Not read", "未读取") \
    X(resLangMalformed, "The translation file %1 could not be read (%2); what could be read is used, and a copy of the file was kept as %3.", "翻译文件 %1 无法读取（%2）；使用能读取的部分，原文件已另存为 %3。") \
    X(resLangMalformedNoCopy, "The translation file %1 could not be read (%2) and no copy of it could be made (%3); what could be read is used and the file is left as it is.", "翻译文件 %1 无法读取（%2），且无法另存副本（%3）；使用能读取的部分，原文件保持不变。") \
    X(resLangLine, "line %1: %2", "第 %1 行：%2") \
    X(resLangNotWritten, "The translation file %1 could not be written: %2", "无法写入翻译文件 %1：%2") \
    X(resLangMenuEnglish, "English", "English") \
    X(resCptUiDebug, "UI debug", "UI debug") \
    X(resInspTitle, "UI components", "界面组件") \
    X(resInspFilter, "Filter by name or class ...", "按名称或类筛选 ...") \
    X(resInspColName, "Object name", "对象名") \
    X(resInspColClass, "Class", "类") \
    X(resInspColProperty, "Property", "属性") \
    X(resInspColValue, "Value", "值") \
    X(resInspComponents, "Components", "组件") \
    X(resInspProperties, "Properties", "属性列表") \
    X(resFwUpBackNewVer, "%1 answers again after the upgrade with the new version %2 (was %3)", "%1 升级后重新应答，新版本 %2（原版本 %3）") \
    X(resFwUpBackVer, "%1 answers again after the upgrade with version %2", "%1 升级后重新应答，版本 %2") \
    X(resFwUpBackOldVer, "%1 came back after the upgrade with the old version %2: the new firmware was not taken", "%1 升级后仍为旧版本 %2：新固件未生效") \
    X(resFwUpNotBack, "%1 did not answer a search within %2 s after the upgrade", "%1 升级后 %2 秒内未应答搜索") \
    X(resFwUpHistoryNotSaved, "The upgrade history %1 could not be written: %2", "无法写入升级记录 %1：%2") \
    X(resCptLvMenuExportProfile, "Export parameters…", "导出参数…") \
    X(resCptLvMenuApplyProfile, "Apply profile…", "应用参数配置…") \
    X(resProfileFileFilter, "Parameter profiles (*.profile *.txt);;All files (*)", "参数配置文件 (*.profile *.txt);;所有文件 (*)") \
    X(resProfileReadFirst, "Read module %1 first: the grid shows no answered parameters of it.", "请先读取模块 %1：参数表中没有它已应答的参数。") \
    X(resProfileNotRead, "Not read, so left out of the profile: %1", "未读取，因此未写入参数配置：%1") \
    X(resProfileSaved, "The parameters of %1 were saved to %2.", "模块 %1 的参数已保存到 %2。") \
    X(resProfileNotSaved, "%1 could not be written (%2); nothing was saved.", "无法写入 %1（%2）；未保存任何内容。") \
    X(resProfileTitle, "Apply profile", "应用参数配置") \
    X(resProfileHead, "Profile %1 · modules: %2", "参数配置 %1 · 模块数：%2") \
    X(resProfileRefused, "%1 was not used and nothing was sent:", "未使用 %1，未发送任何内容：") \
    X(resProfileUnsendable, "%1: \"%2\" cannot be sent over the network, which carries 7-bit ASCII only", "%1：网络只能传送 7 位 ASCII 字符，无法发送“%2”") \
    X(resProfileColModule, "Module / command", "模块 / 命令") \
    X(resProfileColResult, "Result", "结果") \
    X(resProfileColWritten, "Written", "写入值") \
    X(resProfileColReadBack, "Read back", "读回值") \
    X(resProfileProgress, "%1 of %2 modules done", "已完成 %1 / %2 个模块") \
    X(resProfileWriting, "Writing…", "正在写入…") \
    X(resProfileModuleOk, "All %1 commands confirmed", "%1 条命令全部确认") \
    X(resProfileModuleBad, "%1 of %2 commands not confirmed", "%2 条命令中有 %1 条未确认") \
    X(resProfileClose, "Close", "关闭") \
    X(resApplyConfirmed, "Confirmed", "已确认") \
    X(resApplyReadsBack, "Reads back otherwise", "读回值不同") \
    X(resApplyFailed, "Failed", "失败") \
    X(resApplyTimedOut, "Timed out", "超时") \
    X(resApplyNotSent, "Not sent", "未发送") \
    X(resApplyReadBackFailed, "Written, read-back refused", "已写入，读回失败") \
    X(resApplyReadBackTimedOut, "Written, read-back timed out", "已写入，读回超时") \
    X(resProfileLineProblem, "line %1: %2", "第 %1 行：%2") \
    X(resProfileNotUtf8, "not UTF-8 text (save the profile as UTF-8)", "不是 UTF-8 文本（请将参数配置保存为 UTF-8）") \
    X(resProfileNotCmdValues, "\"%1\" is not COMMAND=VALUES", "“%1”不是 命令=参数值 的格式") \
    X(resProfileIdentity, "%1 is the module's own identity and is never written from a profile", "%1 是模块自身的标识，不会从参数配置写入") \
    X(resProfileReadOnly, "%1 is read-only: a module only reports it (as a comment, \"# read-only: %1=…\", it documents the module)", "%1 是只读的：模块只报告它（写成注释“# read-only: %1=…”可用于记录模块）") \
    X(resProfileClonedAddress, "%1 would give %3 modules the same static address %2: %4", "%1 会让 %3 个模块使用同一个静态地址 %2：%4") \
    X(resProfileUnknownCmd, "unknown command %1 (the command set has no setting of that name)", "未知命令 %1（指令集中没有这个名称的设置）") \
    X(resProfileTwice, "%1 is given twice (first on line %2)", "%1 出现了两次（第一次在第 %2 行）") \
    X(resProfileLineBreak, "%1's values hold a line break", "%1 的参数值含有换行") \
    X(resProfileFrameTooLong, "%1's values make a frame of %2 bytes; a module takes at most %3", "%1 的参数值使一帧达到 %2 字节；模块最多接收 %3 字节") \
    X(resProfileCannotRead, "%1 cannot be read: %2", "无法读取 %1：%2")

// #name stringizes the identifier into the key. Each entry becomes an inline constexpr object, so
// every file that includes this header shares one definition without breaking the one-definition
// rule. A name given twice, within one list or across both, fails to compile as a redefinition.
#define ZYK_DECLARE_RES_TEXT(name, english, chinese) inline constexpr TResText name{#name, english, chinese};
// The registered list is expanded first and the extras after it, the same order BuiltInResTexts
// keeps. The extras are left out of RegisteredResTexts, and LoadResText gives them their built-in
// wordings when the store has no translation. For example, resApplyFailed yields its Chinese
// wording while 2052 is active and "Failed" otherwise.
ZYK_RES_TEXTS(ZYK_DECLARE_RES_TEXT)
ZYK_EXTRA_TEXTS(ZYK_DECLARE_RES_TEXT)
#undef ZYK_DECLARE_RES_TEXT

// The registered texts, in table order (what the translation file holds per language).
const std::vector<TResText>& RegisteredResTexts();
// Every text with both wordings built in: the registered ones, then the program's own messages.
const std::vector<TResText>& BuiltInResTexts();

// The text in the active language of the program's translation store (gLanguageStore): its translation;
// else, while Chinese (2052) is active, the built-in Chinese wording; else the built-in English wording.
QString LoadResText(const TResText& text);
