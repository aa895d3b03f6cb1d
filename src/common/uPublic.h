#pragma once
// Program-wide values and the locations of the program's files.
#include <QString>
#include <QtGlobal>

// Constants
inline const QString gsBroadcastIp = QStringLiteral("255.255.255.255");
inline const QString gsSvcUartFwUp = QStringLiteral("/Services/Forms/Uart/FwUp");
inline const QString gsSvcDevPopupMenu = QStringLiteral("/Services/Form/DevPopupMenu");
inline const QString gsSvcDevParamToolBar = QStringLiteral("/Services/Form/DevParamToolBar");
inline constexpr qint32 giDefUartSendIntervalMs = 1200;
inline constexpr qint32 giDefUdpSendIntervalMs = 1000;
inline constexpr quint16 gwDefSearchPort = 48899;
inline const QString gsDefSearchWord = QStringLiteral("ZYK-SEARCH");  // ten ASCII characters

// Values read and written on the user-interface thread while the program runs.
extern QString gsDbFileName;       // "data.db"
extern bool gbDebug;               // false
extern bool gbShowStream;          // true
extern bool gbWaitModuleRespond;   // true
extern QString gsCompanyShortName; // "ZYK"
extern QString gsProductName;      // "VX"
extern qint32 giSendIntervalMs;    // 1000

// File locations; the program folder always ends in a path separator.
QString GetAppDir();
QString GetCfgFileName();
QString GetLangFileName();
QString GetDataDbFileName();
QString GetKivvetDbFileName();

// The program's own version, "major.minor.release", read from its executable file.
QString GetProgramVersionText();
