#include "uCfgFile.h"

#include "uResText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

TCfgFile::TCfgFile(const QString& AsFileName, std::vector<TIniSettings*> ASettings)
    : FsFileName(AsFileName), FSettings(std::move(ASettings))
{
}

QString CopyFileAside(const QString& AsFileName, QString& AsError)
{
    const QString stem = AsFileName + QStringLiteral(".") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A second start within the same second must not fail on the first copy's name.
    QString name = stem + QStringLiteral(".bak");
    for (int i = 1; QFileInfo::exists(name) && i < 100; ++i)
        name = stem + QStringLiteral("-%1.bak").arg(i);
    QFile source(AsFileName);
    if (!source.copy(name)) {
        AsError = source.errorString();
        QFile::remove(name);  // a partial copy is no copy
        return QString();
    }
    return name;
}

QStringList TCfgFile::Load()
{
    QStringList messages;
    const TIniFile ini(FsFileName);
    if (ini.IsMalformed()) {
        QString error;
        FsBackupFileName = CopyFileAside(FsFileName, error);
        if (FsBackupFileName.isEmpty()) {
            // Without a copy, rewriting the file would lose what could not be read.
            FbLeaveAlone = true;
            messages.append(LoadResText(resCfgMalformedNoCopy).arg(FsFileName, error));
        } else {
            // What could not be read is kept in the copy; the rewritten file starts from the settings alone.
            FbKeepOldKeys = false;
            messages.append(LoadResText(resCfgMalformed).arg(FsFileName, FsBackupFileName));
        }
    }
    for (TIniSettings* settings : FSettings) {
        settings->LoadSettings(&ini);
        messages.append(settings->LoadWarnings());
    }
    const QFileInfo file(FsFileName);
    const bool writable = file.exists() ? file.isWritable() : QFileInfo(file.absolutePath()).isWritable();
    if (!writable && !FbLeaveAlone)
        messages.append(LoadResText(resCfgNotWritten).arg(FsFileName, QStringLiteral("permission denied")));
    return messages;
}

bool TCfgFile::Save(QString* AsError) const
{
    if (FbLeaveAlone) {
        if (AsError)
            *AsError = LoadResText(resCfgLeftAlone);
        return false;
    }
    TIniFile out(FsFileName);
    if (!FbKeepOldKeys || out.IsMalformed())
        for (const QString& section : out.Sections())
            out.EraseSection(section);
    for (auto it = FSettings.rbegin(); it != FSettings.rend(); ++it)
        (*it)->SaveSettings(&out);
    return out.UpdateFile(AsError);
}
