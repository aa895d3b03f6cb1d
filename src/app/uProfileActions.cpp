/*
 * Adds two entries to the device list's row menu and carries them out: one saves the grid's values
 * of the current module as a profile file, the other loads a profile file and hands it to a
 * TFrmProfileApply window that writes it to one or more modules. Every file name comes from
 * FChooser, which a caller can replace. Outcomes go to FLog as hints, warnings or confirmations,
 * and are skipped when FLog is null.
 */
#include "uProfileActions.h"

#include "uDevice.h"
#include "uGridProfile.h"
#include "uMainFlow.h"
#include "uProfileApplyDlg.h"
#include "uResText.h"
#include "uRichEditCtrl.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

TProfileActions::TProfileActions(TMainFlow& AFlow, TDmDatabase& ADb, TRichEditCtrl* ALog, QWidget* AWindow)
    : QObject(AWindow), FFlow(AFlow), FDb(ADb), FLog(ALog), FWindow(AWindow)
{
    // The default chooser opens the standard file dialogs on FWindow; an empty result (cancel)
    // ends either action before anything is written or loaded.
    FChooser = [this](bool AbSave, const QString& AsTitle, const QString& AsFilter) {
        return AbSave ? QFileDialog::getSaveFileName(FWindow, AsTitle, QString(), AsFilter)
                      : QFileDialog::getOpenFileName(FWindow, AsTitle, QString(), AsFilter);
    };
    TDevListLogic& devs = FFlow.DevList();
    devs.AddMenuEntry({{}, {}, [this](TDevice* ADev) { ExportParams(ADev); }, &resCptLvMenuExportProfile});
    devs.AddMenuEntry({{}, {}, [this](TDevice* ADev) { ApplyProfile(ADev); }, &resCptLvMenuApplyProfile});
}

TFrmProfileApply* TProfileActions::LastDialog() const { return FLastDialog; }

void TProfileActions::ExportParams(TDevice* ADev)
{
    ISend* send = FFlow.Hub().Send();
    if (!ADev || !send)
        return;
    QStringList notRead;
    // Grid values are only exported for the module that is the send's current device; for any
    // other module the profile stays empty and the user is told to read it first.
    const TProfile profile = send->GetCurrentDev() == ADev
                                 ? GridProfile(FFlow.Grid(), TProfileCommandSet::FromDb(FDb), *ADev, QDateTime::currentDateTimeUtc(), notRead)
                                 : TProfile();
    if (profile.Entries.isEmpty()) {
        if (FLog)
            FLog->AddHint(LoadResText(resProfileReadFirst).arg(ADev->DsMac()));
        return;
    }
    const QString file = FChooser(true, LoadResText(resCptLvMenuExportProfile), LoadResText(resProfileFileFilter));
    if (file.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any existing file as it was.
    QSaveFile out(file);
    const QByteArray text = profile.ToText();
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        if (FLog)
            FLog->AddWarn(LoadResText(resProfileNotSaved).arg(QDir::toNativeSeparators(file), out.errorString()));
        return;
    }
    // Without a log a successful save ends here silently, and the not-read list is dropped.
    if (!FLog)
        return;
    FLog->AddOk(LoadResText(resProfileSaved).arg(ADev->DsMac(), QDir::toNativeSeparators(file)));
    // Commands that GridProfile put into notRead were left out of the file; they are listed after
    // the success message.
    if (!notRead.isEmpty())
        FLog->AddHint(LoadResText(resProfileNotRead).arg(notRead.join(QStringLiteral(", "))));
}

void TProfileActions::ApplyProfile(TDevice* ADev)
{
    ISend* send = FFlow.Hub().Send();
    if (!ADev || !send)
        return;
    const QString file = FChooser(false, LoadResText(resCptLvMenuApplyProfile), LoadResText(resProfileFileFilter));
    if (file.isEmpty())
        return;
    // The selected modules, as grid edits go; the row's module when none is selected.
    QList<TDevice*> targets;
    // Only modules marked with DbChecked are targets; ADev is used alone only when none is marked.
    for (int i = 0; i < send->GetDevices()->Count(); ++i)
        if (TDevice* d = send->GetDevices()->GetItem(i); d->DbChecked())
            targets << d;
    if (targets.isEmpty())
        targets << ADev;

    TProfile profile;
    QStringList problems;
    // The character scan runs only when loading succeeded and the switch is in network mode; each
    // entry adds at most one problem, for its first character above 0x7F.
    if (TProfile::Load(file, TProfileCommandSet::FromDb(FDb), profile, problems) && FFlow.Switch().bNetwork())
        for (const TProfileEntry& e : profile.Entries)
            for (const QChar c : e.sValues)
                if (c.unicode() > 0x7F) {
                    problems << TProfile::LineProblem(e.iLineNo, LoadResText(resProfileUnsendable).arg(e.sCmd, QString(c)));
                    break;
                }
    // The window is created even when there are problems, since it is also where they are shown;
    // FLastDialog is a QPointer, so it becomes null once the window deletes itself.
    auto* dialog = new TFrmProfileApply(FFlow.Hub(), FWindow);
    FLastDialog = dialog;
    QList<TApplyJob> jobs;
    for (TDevice* d : targets)
        jobs << TApplyJob{d, profile.Entries};
    // Any problem keeps the window from writing anything; a refused Start shows the refusal with
    // an empty list.
    if (!problems.isEmpty())
        dialog->ShowProblems(file, problems);
    else if (!dialog->Start(file, jobs))
        dialog->ShowProblems(file, {});  // a module left the list meanwhile
    dialog->show();
    emit DialogOpened(dialog);
}
