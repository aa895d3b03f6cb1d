#pragma once
// Cfg.ini as a whole: read once before the main window exists, written once after it is gone.
#include "uIniSettings.h"

#include <QStringList>
#include <vector>

class TCfgFile {
public:
    // The settings objects in start-up order; they are saved in the reverse order.
    TCfgFile(const QString& AsFileName, std::vector<TIniSettings*> ASettings);

    // Loads every settings object. Returns messages for the user: a malformed file is copied aside
    // before anything can overwrite it, and a file that cannot be written is reported early.
    QStringList Load();
    // Writes the whole file: the keys read at start-up that no settings object owns stay as they were.
    bool Save(QString* AsError = nullptr) const;

    QString FileName() const { return FsFileName; }
    QString BackupFileName() const { return FsBackupFileName; }

private:
    QString FsFileName;
    QString FsBackupFileName;
    std::vector<TIniSettings*> FSettings;
    bool FbKeepOldKeys = true;
};
