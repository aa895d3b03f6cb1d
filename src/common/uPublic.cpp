/*
 * Holds the program-wide settings with their defaults and derives each file location from the
 * program folder or from the configuration folder chosen once per run.
 */
#include "uPublic.h"

#include "uProFun.h"
#include "uUserFiles.h"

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
    // Without an application object, the current folder stands in for the program folder.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

namespace {
TrCfgDirChoice CfgDirChoice()
{
    // Before an application exists the choice is made again on each call, so an answer based on
    // the current folder is not kept for the run.
    if (!QCoreApplication::instance())
        return ChooseCfgDir(GetAppDir());
    // One choice per run: a folder that became writable later must not split the files in two.
    static const TrCfgDirChoice choice = ChooseCfgDir(GetAppDir());
    return choice;
}
} // namespace

QString GetCfgDir() { return CfgDirChoice().sDir; }
bool IsCfgDirPerUser() { return CfgDirChoice().bPerUser; }
QString GetCfgFileName() { return GetCfgDir() + QStringLiteral("Cfg.ini"); }
QString GetLangFileName() { return GetCfgDir() + QStringLiteral("Language.ini"); }
QString GetDataDbFileName() { return GetCfgDir() + gsDbFileName; }
QString GetKivvetDbFileName() { return GetCfgDir() + QStringLiteral("Kivvet.db"); }

QString GetProgramVersionText()
{
    return GetFileVersionText(QCoreApplication::applicationFilePath());
}

// The version block that GetFileVersionText finds in the executable file.
extern "C" {
// The used attribute keeps the array in the file although no code refers to it.
__attribute__((used)) const char gZykFileVersion[] = "ZYK-FILE-VERSION:" ZYK_FILE_VERSION;
}
