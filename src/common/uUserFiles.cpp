#include "uUserFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString WithSeparator(QString AsDir)
{
    if (!AsDir.endsWith(QLatin1Char('/')))
        AsDir += QLatin1Char('/');
    return AsDir;
}
} // namespace

TrCfgDirChoice ChooseCfgDir(const QString& AsAppDir)
{
    const QFileInfo appDir(AsAppDir);
    if (appDir.isDir() && appDir.isWritable())
        return {WithSeparator(AsAppDir), false};
    // XDG_CONFIG_HOME when set, else ~/.config.
    const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {WithSeparator(userConfig + QStringLiteral("/zykcfg")), true};
}

bool MakeCfgDir(const QString& AsDir, QString& AsError)
{
    if (QFileInfo(AsDir).isDir())
        return true;
    if (QDir().mkpath(AsDir))
        return true;
    // QDir says no more than that; the closest existing parent is what the user has to look at.
    QString parent = QDir::cleanPath(AsDir);
    while (!parent.isEmpty() && !QFileInfo::exists(parent) && parent != QLatin1String("/"))
        parent = QFileInfo(parent).path();
    AsError = QFileInfo(parent).isWritable() ? QStringLiteral("cannot create the folder")
                                             : QStringLiteral("%1 cannot be written").arg(parent);
    return false;
}
