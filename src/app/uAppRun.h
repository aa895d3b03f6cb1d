#pragma once
// Brings the program up and down in its fixed order: settings, main window, command database;
// at the end the window, the database and then the settings in reverse order.
#include "uCfgFile.h"

#include <QString>
#include <memory>

class TDmDatabase;
class TfrmMain;

class TAppRun {
public:
    // `AsAppDir` holds the shipped command database; the files the program writes go to `AsCfgDir`
    // (the program folder when empty or the same).
    explicit TAppRun(const QString& AsAppDir, const QString& AsCfgDir = {});
    ~TAppRun();

    // Loads the settings, creates the main window, says in its log where the files are and opens the command
    // database (in a settings folder of its own, a copy of the program folder's made on first start). The
    // caller shows the window.
    void Start();
    // Frees the window, closes the database and writes Cfg.ini; false (with the reason) when it could not be written.
    bool Shutdown(QString* AsError = nullptr);

    TfrmMain* MainForm() const { return FMainForm.get(); }
    TDmDatabase* Database() const { return FDb.get(); }
    QString sAppDir() const { return FsAppDir; }
    QString sCfgDir() const { return FsCfgDir; }

private:
    QString FsAppDir;
    QString FsCfgDir;
    TCfgFile FCfgFile;
    std::unique_ptr<TfrmMain> FMainForm;
    std::unique_ptr<TDmDatabase> FDb;
    bool FbShutDown = false;
};
