/*
 * Runs the program's start and end in a fixed order around two folder paths fixed at construction.
 * Start loads Cfg.ini, creates the main window, writes the folder hint and any earlier problems
 * into that window's log, then opens the command database and hands it to the window. Shutdown
 * frees the window before the database and then saves the settings; a flag makes it run once, so
 * the destructor's call after an explicit one does nothing.
 */
#include "uAppRun.h"

#include "uDmDatabase.h"
#include "uIniOpt.h"
#include "uMain.h"
#include "uProgramSettings.h"
#include "uResText.h"
#include "uRichEditCtrl.h"
#include "uUserFiles.h"

namespace {
// "dir" becomes "dir/", so file names can be appended directly.
QString WithSeparator(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
} // namespace

TAppRun::TAppRun(const QString& AsAppDir, const QString& AsCfgDir)
    : FsAppDir(WithSeparator(AsAppDir)),
      FsCfgDir(AsCfgDir.isEmpty() ? FsAppDir : WithSeparator(AsCfgDir)),
      FCfgFile(ProgramCfgFile(FsCfgDir + QStringLiteral("Cfg.ini")))
{
}

TAppRun::~TAppRun() { Shutdown(); }

void TAppRun::Start()
{
    // One folder for both means files are written into the program folder, so nothing is created
    // or copied.
    const bool perUser = FsCfgDir != FsAppDir;
    QStringList messages;
    if (QString error; perUser && !MakeCfgDir(FsCfgDir, error))
        messages.append(LoadResText(resUserDirNotMade).arg(FsCfgDir, error));
    // Messages are gathered first because the log exists only once the main window is created
    // below.
    messages.append(FCfgFile.Load());

    FMainForm = std::make_unique<TfrmMain>(FsCfgDir + QStringLiteral("Language.ini"));
    gbShowStream = gIniOpt.FATShowStream;
    gbWaitModuleRespond = gIniOpt.FATWaitModuleRespond;
    TRichEditCtrl* log = FMainForm->MainLog();
    log->AddHint(perUser ? LoadResText(resFilesInUserDir).arg(FsAppDir, FsCfgDir)
                         : LoadResText(resFilesInAppDir).arg(FsAppDir));
    for (const QString& message : messages)
        log->AddWarn(message);

    // Without a copy of its own, the user reads the program folder's file, which is never written.
    QString dbDir = FsCfgDir;
    if (QString copied, error; perUser && !TDmDatabase::CopyToUserDir(FsAppDir, FsCfgDir, copied, error)) {
        log->AddWarn(LoadResText(resDbNotCopied).arg(TDmDatabase::ChooseDbFile(FsAppDir), FsCfgDir, error));
        // When the copy fails, the database is opened from the program folder instead.
        dbDir = FsAppDir;
    }
    FDb = std::make_unique<TDmDatabase>();
    if (FDb->Open(dbDir) != TDmDatabase::orOk)
        FMainForm->MainLog()->AddWarn(FDb->sOpenProblem());
    FMainForm->SetDatabase(FDb.get());
    // Plug-in libraries are looked for beside the program's other files.
    if (TMainFlow* flow = FMainForm->Flow())
        flow->setsPluginDir(FsAppDir);
}

bool TAppRun::Shutdown(QString* AsError)
{
    if (FbShutDown)
        return true;
    FbShutDown = true;
    // The window was given the database pointer, so it is freed before the database.
    FMainForm.reset();
    FDb.reset();
    return FCfgFile.Save(AsError);
}
