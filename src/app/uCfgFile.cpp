/*
 * Reads and writes the whole settings file by handing one ini object to a list of settings
 * objects. Load reads the file once. If the file is malformed, Load copies it to a backup named
 * with the current time and clears FbKeepOldKeys. It then lets each settings object load in list
 * order and checks whether the file can be written. Save reopens the file and erases every section
 * when old keys must not be kept or the file is malformed, then lets the settings objects write in
 * reverse order.
 */
#include "uCfgFile.h"

#include "uResText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

TCfgFile::TCfgFile(const QString& AsFileName, std::vector<TIniSettings*> ASettings)
    : FsFileName(AsFileName), FSettings(std::move(ASettings))
{
}

QStringList TCfgFile::Load()
{
    QStringList messages;
    const TIniFile ini(FsFileName);
    if (ini.IsMalformed()) {
        FsBackupFileName = FsFileName + QStringLiteral(".") +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".bak");
        QFile::copy(FsFileName, FsBackupFileName);
        // What could not be read is kept in the copy; the rewritten file starts from the settings alone.
        FbKeepOldKeys = false;
        messages.append(LoadResText(resCfgMalformed).arg(FsFileName, FsBackupFileName));
    }
    for (TIniSettings* settings : FSettings)
        settings->LoadSettings(&ini);
    const QFileInfo file(FsFileName);
    // A file that does not exist yet is judged by its folder, since that is where the file would
    // be created.
    const bool writable = file.exists() ? file.isWritable() : QFileInfo(file.absolutePath()).isWritable();
    if (!writable)
        messages.append(LoadResText(resCfgNotWritten).arg(FsFileName, QStringLiteral("permission denied")));
    return messages;
}

bool TCfgFile::Save(QString* AsError) const
{
    TIniFile out(FsFileName);
    if (!FbKeepOldKeys || out.IsMalformed())
        for (const QString& section : out.Sections())
            out.EraseSection(section);
    for (auto it = FSettings.rbegin(); it != FSettings.rend(); ++it)
        (*it)->SaveSettings(&out);
    return out.UpdateFile(AsError);
}
