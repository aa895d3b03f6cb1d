#include "uPublic.h"

#include "uProFun.h"

#include <QCoreApplication>
#include <QDir>

QString gsDbFileName = QStringLiteral("data.db");
bool gbDebug = false;
bool gbShowStream = true;
bool gbWaitModuleRespond = true;
QString gsCompanyShortName = QStringLiteral("ZYK");
QString gsProductName = QStringLiteral("VX");
qint32 giSendIntervalMs = 1000;

QString GetAppDir()
{
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString GetCfgFileName() { return GetAppDir() + QStringLiteral("Cfg.ini"); }
QString GetLangFileName() { return GetAppDir() + QStringLiteral("Language.ini"); }
QString GetDataDbFileName() { return GetAppDir() + gsDbFileName; }
QString GetKivvetDbFileName() { return GetAppDir() + QStringLiteral("Kivvet.db"); }

QString GetProgramVersionText()
{
    return GetFileVersionText(QCoreApplication::applicationFilePath());
}

// The version block that GetFileVersionText finds in the executable file.
extern "C" {
__attribute__((used)) const char gZykFileVersion[] = "ZYK-FILE-VERSION:" ZYK_FILE_VERSION;
}
