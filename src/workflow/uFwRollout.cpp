/*
 * Drives one firmware image to many modules. Start builds one entry per module, marks canaries and
 * resumed modules, then StartNext triggers waiting entries while MayStartAnother allows. Each
 * started entry owns a TRun: its TFwUpLogic reports step captions through TStepView and its end
 * through Ended, which UpgradeEnded turns into a final state or a confirmation watch that
 * ConfirmDone closes. Every state change goes through SetEnd or SetState, which emit the signals,
 * and each path that frees a slot calls StartNext and then CheckFinished, which emits Finished
 * once nothing runs or waits. FTick drives the count-downs of all live logics once a second.
 */
#include "uFwRollout.h"

#include "uFwUpLogic.h"
#include "uIniFwUp.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

// What one module's upgrade shows: its step captions go into its entry; the transfer's first caption
// moves the entry on to rsTransferring.
class TFwRollout::TStepView : public IFwUpView {
public:
    TStepView(TFwRollout& ARollout, int AiIndex) : FRollout(ARollout), FiIndex(AiIndex) {}
    void ShowStep(int AiStep, const QString& AsCaption, bool AbError) override;
    void EnableChanged(bool) override {}
    void ShowParams(const QString&, const QString&, const QString&, const QString&, bool) override {}

private:
    TFwRollout& FRollout;
    int FiIndex;
};

struct TFwRollout::TRun {
    std::unique_ptr<TStepView> View;
    std::shared_ptr<TFwUpLogic> Logic;
    bool bAnswered = false;  // its BOOTP request was answered: the module will fetch the image
};

void TFwRollout::TStepView::ShowStep(int AiStep, const QString& AsCaption, bool AbError)
{
    // A step reset to its bare title says nothing new.
    if (!AsCaption.contains(QLatin1Char('(')))
        return;
    TrRolloutEntry& e = FRollout.FEntries[size_t(FiIndex)];
    // An unchanged caption emits nothing.
    if (e.sStep == AsCaption)
        return;
    e.sStep = AsCaption;
    // Past the count-down for its BOOTP request the module has been answered: its transfer is under way.
    static const QRegularExpression countDown(QStringLiteral("\\(\\d+s,"));
    // The run is null once EndRun has taken it. From step 2 on, or at step 0 or 1 when the caption
    // has no "(<digits>s," count-down, the request counts as answered; for example, "(12s," at
    // step 1 keeps bAnswered false. Stop reads this flag to decide whether to let a transfer
    // finish.
    if (const auto& run = FRollout.FRuns[size_t(FiIndex)]; run && !AbError && (AiStep >= 2 || !countDown.match(AsCaption).hasMatch()))
        run->bAnswered = true;
    // Only an entry still in rsUpgrading moves to rsTransferring, so a repeated step-3 caption, or
    // one arriving after the entry has ended, changes no state.
    if (AiStep == 3 && e.State == rsUpgrading)
        FRollout.SetState(FiIndex, rsTransferring);
    emit FRollout.EntryChanged(FiIndex);
}

TFwRollout::TFwRollout(std::shared_ptr<ISubject_FwUp> AServer, TFwUpConfirm* AConfirm, const TrRolloutOptions& AOptions, QObject* AOwner)
    : QObject(AOwner), FServer(std::move(AServer)), FConfirm(AConfirm), FOptions(AOptions), FIni(std::make_unique<TIniFwUp>())
{
    // iParallel 0 or below still lets one upgrade run at a time.
    FOptions.iParallel = qMax(1, FOptions.iParallel);
    // Confirmation is asked only when there is a TFwUpConfirm to ask. Start, UpgradeEnded and
    // bAllUpgraded all read this adjusted flag.
    FOptions.bConfirm = FOptions.bConfirm && FConfirm;
    FIni->FFwUpChkMac = false;  // the do-not-verify box unticked: several modules may ask at once
    FTick.setInterval(1000);
    // One shared timer ticks every live logic. Empty slots are runs that have already ended.
    connect(&FTick, &QTimer::timeout, this, [this] {
        for (const auto& run : FRuns)
            if (run)
                run->Logic->Tick();
    });
    if (FConfirm)
        connect(FConfirm, &TFwUpConfirm::Done, this, &TFwRollout::ConfirmDone);
}

TFwRollout::~TFwRollout()
{
    // Each live logic leaves the shared server before FRuns frees its TRun.
    for (const auto& run : FRuns)
        if (run)
            run->Logic->Close();
}

bool TFwRollout::Start(const QString& AsFileName, const std::vector<TrRolloutModule>& AModules, QString& AsError)
{
    // When the server cannot start, FEntries and FRuns are left as they were.
    if (!FServer->GetbServerActive() && !FServer->StartServer()) {
        AsError = QStringLiteral("the upgrade server cannot use UDP ports 9, 67 and 69 (root or cap_net_bind_service is needed, "
                                 "and no other program may hold them)");
        return false;
    }
    FsFileName = AsFileName;
    FEntries.clear();
    // Canaries are the first iCanary modules that are neither already current nor resumed into
    // confirming. For example, with iCanary 2 over A (already current), B, C and D, B and C become
    // canaries.
    int canaries = FOptions.iCanary;
    for (const TrRolloutModule& m : AModules) {
        TrRolloutEntry e;
        e.Module = m;
        e.State = rsWaiting;
        if (m.StartState == rsAlreadyCurrent) {
            e.State = rsAlreadyCurrent;
            e.sResult = m.sStartNote;
            e.sNewVer = m.sNowVer;
        } else if (m.StartState == rsConfirming && FOptions.bConfirm) {
            e.bImageSent = true;
        } else if (canaries > 0) {
            e.bCanary = true;
            --canaries;
        }
        FEntries.push_back(e);
    }
    FRuns.clear();
    // FRuns parallels FEntries by index. An empty slot means no upgrade runs for that entry.
    FRuns.resize(FEntries.size());
    FTick.start();
    // Modules whose image went over before: only their return is awaited (they count against the limit).
    for (size_t i = 0; i < FEntries.size(); ++i) {
        TrRolloutEntry& e = FEntries[i];
        if (!e.bImageSent)
            continue;
        SetState(int(i), rsConfirming);
        // FConfirm is non-null here: bImageSent was set only under bConfirm, which requires
        // FConfirm.
        FConfirm->Watch(e.Module.sMac, e.Module.sLoIp, e.Module.sOldVer, FOptions.sExpectVer, FOptions.iRebootWaitMs);
    }
    // If nothing can start, for example when every module is already current, CheckFinished emits
    // Finished before Start returns.
    StartNext();
    CheckFinished();
    return true;
}

void TFwRollout::Stop(bool AbEndTransfers)
{
    if (FbFinished)
        return;
    // Unlike FbStopped, FbHalted also keeps UpgradeEnded from beginning a confirmation wait.
    FbHalted = true;
    StopStarting(QStringLiteral("the rollout was stopped"));
    // What the server's thread reported before the stop counts: a transfer that ended, or a module answered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // The queued calls just delivered may already have run UpgradeEnded, ConfirmDone or
    // CheckFinished, hence the FbFinished test.
    for (size_t i = 0; i < FEntries.size() && !FbFinished; ++i) {
        TrRolloutEntry& e = FEntries[i];
        const TRun* run = FRuns[i].get();
        // A module not yet answered is let go; one answered fetches its image, so its transfer is let finish.
        const bool underWay = e.State == rsTransferring || (e.State == rsUpgrading && run && run->bAnswered);
        // A triggered but unanswered module is always interrupted; an answered or transferring one
        // is interrupted only with AbEndTransfers. Otherwise it is left to finish, and
        // UpgradeEnded settles it later.
        if ((e.State == rsUpgrading && !underWay) || (AbEndTransfers && underWay)) {
            const QString why = underWay ? QStringLiteral("stopped in the middle of its transfer")
                                         : QStringLiteral("stopped after its trigger, before its transfer (%1)").arg(e.sStep);
            EndRun(int(i));
            SetEnd(int(i), rsInterrupted, why);
        } else if (e.State == rsConfirming) {
            // A module awaiting its return is dropped from the watch whatever AbEndTransfers says.
            FConfirm->Unwatch(e.Module.sMac);
            SetEnd(int(i), rsInterrupted, QStringLiteral("transferred; stopped while waiting for it to answer with its new version"));
        }
    }
    // While any transfer was left running, this returns early and the last UpgradeEnded emits
    // Finished.
    CheckFinished();
}

int TFwRollout::Count(TeRolloutState AState) const
{
    return int(std::count_if(FEntries.begin(), FEntries.end(), [AState](const TrRolloutEntry& e) { return e.State == AState; }));
}

int TFwRollout::iUnavailable() const
{
    return int(std::count_if(FEntries.begin(), FEntries.end(), [](const TrRolloutEntry& e) { return e.State == rsFailed || IsRunning(e.State); }));
}

bool TFwRollout::bAllUpgraded() const
{
    const TeRolloutState good = FOptions.bConfirm ? rsConfirmed : rsTransferred;
    return std::all_of(FEntries.begin(), FEntries.end(), [good](const TrRolloutEntry& e) { return e.State == good || e.State == rsAlreadyCurrent; });
}

bool TFwRollout::MayStartAnother(const TrRolloutEntry& AEntry) const
{
    // FiRunning counts only logics between trigger and transfer end. A module in rsConfirming
    // therefore frees its parallel slot, yet iUnavailable still counts it against the failure
    // limit.
    if (FiRunning >= FOptions.iParallel)
        return false;
    if (FOptions.iMaxFailures > 0 && iUnavailable() >= FOptions.iMaxFailures)
        return false;
    // The rest wait until every canary is back with its new version.
    return AEntry.bCanary
           || std::none_of(FEntries.begin(), FEntries.end(), [](const TrRolloutEntry& e) { return e.bCanary && !IsEnd(e.State); });
}

void TFwRollout::StartNext()
{
    // The first waiting entry that is refused ends the pass, so entries start in their order and
    // none jumps ahead.
    for (size_t i = 0; i < FEntries.size() && !FbStopped; ++i) {
        if (FEntries[i].State != rsWaiting)
            continue;
        if (!MayStartAnother(FEntries[i]))
            return;
        StartEntry(int(i));
    }
}

void TFwRollout::StartEntry(int AiIndex)
{
    TrRolloutEntry& e = FEntries[size_t(AiIndex)];
    auto run = std::make_unique<TRun>();
    run->View = std::make_unique<TStepView>(*this, AiIndex);
    // All logics share the server and FIni. The view pointer stays valid because the same TRun
    // owns both the view and the logic.
    run->Logic = TFwUpLogic::Create(FServer, FIni.get(), run->View.get());
    run->Logic->ParamInit(FsFileName, e.Module.sMac, e.Module.sDevIp, e.Module.sLoIp, e.Module.iBindingIndex);
    connect(run->Logic.get(), &TFwUpLogic::Ended, this, [this, AiIndex](bool AbTransferred) { UpgradeEnded(AiIndex, AbTransferred); });
    // FiRunning is raised before StartPressed, so the EndRun of a failed start balances it.
    ++FiRunning;
    TFwUpLogic* logic = run->Logic.get();
    FRuns[size_t(AiIndex)] = std::move(run);
    SetState(AiIndex, rsUpgrading);
    // StartPressed runs only after the run is stored and the entry is rsUpgrading, so captions it
    // shows at once already find both.
    if (!logic->StartPressed(FsFileName, e.Module.sMac, e.Module.sDevIp, e.Module.sLoIp)) {
        EndRun(AiIndex);
        SetEnd(AiIndex, rsFailed, QStringLiteral("could not start (the upgrade server stopped, or another upgrade holds its address)"));
        return;
    }
    logic->Tick();  // the count-down shows at once
}

void TFwRollout::EndRun(int AiIndex)
{
    // The logic may be in the middle of its signal: it leaves the server now and goes once the loop is back.
    if (std::unique_ptr<TRun> run = std::move(FRuns[size_t(AiIndex)])) {
        --FiRunning;
        run->Logic->Close();
        // The TRun is moved into a shared_ptr held by a queued no-op lambda. The logic and its
        // view are therefore destroyed on a later event-loop pass, not inside the signal that
        // called here.
        QMetaObject::invokeMethod(this, [done = std::shared_ptr<TRun>(std::move(run))] {}, Qt::QueuedConnection);
    }
}

void TFwRollout::UpgradeEnded(int AiIndex, bool AbTransferred)
{
    TrRolloutEntry& e = FEntries[size_t(AiIndex)];
    // An Ended arriving for an entry that Stop has already interrupted is ignored.
    if (e.State != rsUpgrading && e.State != rsTransferring)
        return;
    EndRun(AiIndex);
    // bImageSent keeps the outcome even if the entry is later interrupted, so the journal can tell
    // whether the image went over.
    e.bImageSent = AbTransferred;
    if (!AbTransferred) {
        SetEnd(AiIndex, rsFailed, QStringLiteral("failed: %1").arg(e.sStep));
    } else if (!FOptions.bConfirm) {
        SetEnd(AiIndex, rsTransferred, QStringLiteral("transferred (not confirmed)"));
    } else if (FbHalted) {
        // Stopped while its transfer ran: the transfer finished, the wait for its return is not begun.
        SetEnd(AiIndex, rsInterrupted, QStringLiteral("transferred; stopped before it answered with its new version"));
    } else {
        SetState(AiIndex, rsConfirming);
        FConfirm->Watch(e.Module.sMac, e.Module.sLoIp, e.Module.sOldVer, FOptions.sExpectVer, FOptions.iRebootWaitMs);
    }
    // The slot just freed by EndRun may let another module start before the finish check.
    StartNext();
    CheckFinished();
}

void TFwRollout::ConfirmDone(const QString& AsMac, TeFwUpConfirm AResult, const QString& AsVer)
{
    for (size_t i = 0; i < FEntries.size(); ++i) {
        TrRolloutEntry& e = FEntries[i];
        // A Done for a module not in rsConfirming, for example one that Stop already interrupted,
        // changes nothing.
        if (e.State != rsConfirming || e.Module.sMac.compare(AsMac, Qt::CaseInsensitive) != 0)
            continue;
        e.sNewVer = AsVer;
        // The wait is reported in whole seconds: 90000 ms becomes 90.
        const QString text = TFwUpConfirm::ResultText(AResult, AsVer, e.Module.sOldVer, FOptions.sExpectVer, FOptions.iRebootWaitMs / 1000);
        // Every result other than fcConfirmed, fcReappeared included, ends the entry as rsFailed.
        SetEnd(int(i), AResult == fcConfirmed ? rsConfirmed : rsFailed, text);
    }
    StartNext();
    CheckFinished();
}

void TFwRollout::SetState(int AiIndex, TeRolloutState AState)
{
    TrRolloutEntry& e = FEntries[size_t(AiIndex)];
    // Setting the same state again emits nothing.
    if (e.State == AState)
        return;
    e.State = AState;
    emit StateChanged(AiIndex, AState);
    emit EntryChanged(AiIndex);
}

void TFwRollout::SetEnd(int AiIndex, TeRolloutState AState, const QString& AsResult)
{
    TrRolloutEntry& e = FEntries[size_t(AiIndex)];
    e.sResult = AsResult;
    // The entry is not yet rsFailed, hence the + 1. With iMaxFailures 3 and two modules already
    // failed, this third failure stops further starts.
    if (AState == rsFailed) {
        if (e.bCanary)
            StopStarting(QStringLiteral("the canary %1 (%2) failed").arg(e.Module.sMac, e.Module.sDevIp));
        else if (FOptions.iMaxFailures > 0 && iFailures() + 1 >= FOptions.iMaxFailures)
            StopStarting(QStringLiteral("%1 module(s) failed (--max-failures %2)").arg(iFailures() + 1).arg(FOptions.iMaxFailures));
    }
    // The state is set last, so StateChanged listeners already see sResult and FsStopWhy.
    SetState(AiIndex, AState);
}

void TFwRollout::StopStarting(const QString& AsWhy)
{
    // Only the first reason is kept.
    if (FbStopped)
        return;
    FbStopped = true;
    FsStopWhy = AsWhy;
}

void TFwRollout::CheckFinished()
{
    // Finished is emitted once, and only when no logic runs, no entry is triggered, transferring
    // or confirming, and no entry waits unless starting was stopped.
    if (FbFinished || FiRunning > 0)
        return;
    if (std::any_of(FEntries.begin(), FEntries.end(), [](const TrRolloutEntry& e) { return IsRunning(e.State); }))
        return;
    if (!FbStopped && std::any_of(FEntries.begin(), FEntries.end(), [](const TrRolloutEntry& e) { return e.State == rsWaiting; }))
        return;
    // Entries still waiting after a stop become rsNotStarted, with the first stop reason.
    for (size_t i = 0; i < FEntries.size(); ++i) {
        if (FEntries[i].State != rsWaiting)
            continue;
        FEntries[i].sResult = QStringLiteral("not started: %1").arg(FsStopWhy);
        SetState(int(i), rsNotStarted);
    }
    FTick.stop();
    FbFinished = true;
    emit Finished();
}
