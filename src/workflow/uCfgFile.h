#pragma once
// Cfg.ini as a whole: read once before the main window exists, written once after it is gone.
#include "uIniSettings.h"

#include <QStringList>
#include <vector>

// Copies a file to a name not yet taken beside it ("<name>.<date-time>.bak"): the copy's name, or empty
// with the reason in `AsError`.
QString CopyFileAside(const QString& AsFileName, QString& AsError);

class TCfgFile {
public:
    // The settings objects in start-up order; they are saved in the reverse order.
    TCfgFile(const QString& AsFileName, std::vector<TIniSettings*> ASettings);

    // Loads every settings object. Returns messages for the user: a malformed file is copied aside
    // before anything can overwrite it (and left alone when no copy can be made), every value that gave
    // way to its default is named, and a file that cannot be written is reported early.
    QStringList Load();
    // Writes the whole file: the keys read at start-up that no settings object owns stay as they were.
    // A malformed file that could not be copied aside is not written (false, with the reason).
    bool Save(QString* AsError = nullptr) const;

    QString FileName() const { return FsFileName; }
    // Empty unless a malformed file was copied aside.
    QString BackupFileName() const { return FsBackupFileName; }

private:
    QString FsFileName;
    QString FsBackupFileName;
    std::vector<TIniSettings*> FSettings;
    bool FbKeepOldKeys = true;
    bool FbLeaveAlone = false;
};
