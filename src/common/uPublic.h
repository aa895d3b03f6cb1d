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

// File locations; folders always end in a path separator.
// The program folder: the executable, the shipped data.db and the plug-ins.
QString GetAppDir();
// The folder of the files the program writes: the program folder when it can be written, else the user's
// configuration folder (uUserFiles.h). Chosen on the first call and kept for the run.
QString GetCfgDir();
bool IsCfgDirPerUser();
QString GetCfgFileName();
QString GetLangFileName();
// The command database in use, in GetCfgDir(); an installed program's per-user copy is made from the one
// in the program folder.
QString GetDataDbFileName();
QString GetKivvetDbFileName();

// The program's own version, "major.minor.release", read from its executable file.
QString GetProgramVersionText();
