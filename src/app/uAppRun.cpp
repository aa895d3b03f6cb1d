#include "uAppRun.h"

#include "uDmDatabase.h"
#include "uIniOpt.h"
#include "uMain.h"
#include "uProgramSettings.h"
#include "uRichEditCtrl.h"

namespace {
QString WithSeparator(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
} // namespace

TAppRun::TAppRun(const QString& AsAppDir)
    : FsAppDir(WithSeparator(AsAppDir)),
      FCfgFile(ProgramCfgFile(FsAppDir + QStringLiteral("Cfg.ini")))
{
}

TAppRun::~TAppRun() { Shutdown(); }

void TAppRun::Start()
{
    const QStringList cfgMessages = FCfgFile.Load();

    FMainForm = std::make_unique<TfrmMain>();
    gbShowStream = gIniOpt.FATShowStream;
    gbWaitModuleRespond = gIniOpt.FATWaitModuleRespond;
    for (const QString& message : cfgMessages)
        FMainForm->MainLog()->AddWarn(message);

    FDb = std::make_unique<TDmDatabase>();
    if (FDb->Open(FsAppDir) != TDmDatabase::orOk)
        FMainForm->MainLog()->AddWarn(FDb->sOpenProblem());
    FMainForm->SetDatabase(FDb.get());
}

bool TAppRun::Shutdown(QString* AsError)
{
    if (FbShutDown)
        return true;
    FbShutDown = true;
    FMainForm.reset();
    FDb.reset();
    return FCfgFile.Save(AsError);
}
