#include "uFwRollout.h"

#include "uFwUpLogic.h"
#include "uIniFwUp.h"

#include <algorithm>

// What one module's upgrade shows: its step captions go into its entry.
class TFwRollout::TStepView : public IFwUpView {
public:
    TStepView(TFwRollout& ARollout, int AiIndex) : FRollout(ARollout), FiIndex(AiIndex) {}
    void ShowStep(int, const QString& AsCaption, bool) override
    {
        // A step reset to its bare title says nothing new.
        if (!AsCaption.contains(QLatin1Char('(')))
            return;
        TrRolloutEntry& e = FRollout.FEntries[size_t(FiIndex)];
        if (e.sStep == AsCaption)
            return;
        e.sStep = AsCaption;
        emit FRollout.EntryChanged(FiIndex);
    }
    void EnableChanged(bool) override {}
    void ShowParams(const QString&, const QString&, const QString&, const QString&, bool) override {}

private:
    TFwRollout& FRollout;
    int FiIndex;
};

struct TFwRollout::TRun {
    std::unique_ptr<TStepView> View;
    std::shared_ptr<TFwUpLogic> Logic;
};

TFwRollout::TFwRollout(std::shared_ptr<ISubject_FwUp> AServer, TFwUpConfirm* AConfirm, const TrRolloutOptions& AOptions, QObject* AOwner)
    : QObject(AOwner), FServer(std::move(AServer)), FConfirm(AConfirm), FOptions(AOptions), FIni(std::make_unique<TIniFwUp>())
{
    FOptions.iParallel = qMax(1, FOptions.iParallel);
    FOptions.bConfirm = FOptions.bConfirm && FConfirm;
    FIni->FFwUpChkMac = false;  // the do-not-verify box unticked: several modules may ask at once
    FTick.setInterval(1000);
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
    for (const auto& run : FRuns)
        if (run)
            run->Logic->Close();
}

bool TFwRollout::Start(const QString& AsFileName, const std::vector<TrRolloutModule>& AModules, QString& AsError)
{
    if (!FServer->GetbServerActive() && !FServer->StartServer()) {
        AsError = QStringLiteral("the upgrade server cannot use UDP ports 9, 67 and 69 (root or cap_net_bind_service is needed, "
                                 "and no other program may hold them)");
        return false;
    }
    FsFileName = AsFileName;
    FEntries.clear();
    for (const TrRolloutModule& m : AModules)
        FEntries.push_back({m, rsWaiting, {}, {}, {}});
    FRuns.clear();
    FRuns.resize(FEntries.size());
    FTick.start();
    StartNext();
    CheckFinished();
    return true;
}

void TFwRollout::StopStarting()
{
    FbStopped = true;
    CheckFinished();
}

int TFwRollout::Count(TeRolloutState AState) const
{
    return int(std::count_if(FEntries.begin(), FEntries.end(), [AState](const TrRolloutEntry& e) { return e.State == AState; }));
}

bool TFwRollout::bAllUpgraded() const
{
    const TeRolloutState good = FOptions.bConfirm ? rsConfirmed : rsTransferred;
    return std::all_of(FEntries.begin(), FEntries.end(), [good](const TrRolloutEntry& e) { return e.State == good; });
}

void TFwRollout::StartNext()
{
    while (!FbStopped && FiRunning < FOptions.iParallel && FiNext < int(FEntries.size()))
        StartEntry(FiNext++);
}

void TFwRollout::StartEntry(int AiIndex)
{
    TrRolloutEntry& e = FEntries[size_t(AiIndex)];
    auto run = std::make_unique<TRun>();
    run->View = std::make_unique<TStepView>(*this, AiIndex);
    run->Logic = TFwUpLogic::Create(FServer, FIni.get(), run->View.get());
    run->Logic->ParamInit(FsFileName, e.Module.sMac, e.Module.sDevIp, e.Module.sLoIp, e.Module.iBindingIndex);
    connect(run->Logic.get(), &TFwUpLogic::Ended, this, [this, AiIndex](bool AbTransferred) { UpgradeEnded(AiIndex, AbTransferred); });
    e.State = rsUpgrading;
    ++FiRunning;
    TFwUpLogic* logic = run->Logic.get();
    FRuns[size_t(AiIndex)] = std::move(run);
    emit EntryChanged(AiIndex);
    if (!logic->StartPressed(FsFileName, e.Module.sMac, e.Module.sDevIp, e.Module.sLoIp)) {
        logic->Close();
        FRuns[size_t(AiIndex)].reset();
        --FiRunning;
        SetEnd(AiIndex, rsFailed, QStringLiteral("could not start (the upgrade server stopped, or another upgrade holds its address)"));
        return;
    }
    logic->Tick();  // the count-down shows at once
}

void TFwRollout::UpgradeEnded(int AiIndex, bool AbTransferred)
{
    TrRolloutEntry& e = FEntries[size_t(AiIndex)];
    if (e.State != rsUpgrading)
        return;
    --FiRunning;
    // The logic is in the middle of its signal: it leaves the server now and goes once the loop is back.
    if (std::unique_ptr<TRun> run = std::move(FRuns[size_t(AiIndex)])) {
        run->Logic->Close();
        QMetaObject::invokeMethod(this, [done = std::shared_ptr<TRun>(std::move(run))] {}, Qt::QueuedConnection);
    }
    if (!AbTransferred) {
        SetEnd(AiIndex, rsFailed, QStringLiteral("failed: %1").arg(e.sStep));
    } else if (FOptions.bConfirm) {
        e.State = rsConfirming;
        emit EntryChanged(AiIndex);
        FConfirm->Watch(e.Module.sMac, e.Module.sLoIp, e.Module.sOldVer, FOptions.sExpectVer, FOptions.iRebootWaitMs);
    } else {
        SetEnd(AiIndex, rsTransferred, QStringLiteral("transferred (not confirmed)"));
    }
    StartNext();
    CheckFinished();
}

void TFwRollout::ConfirmDone(const QString& AsMac, TeFwUpConfirm AResult, const QString& AsVer)
{
    for (size_t i = 0; i < FEntries.size(); ++i) {
        TrRolloutEntry& e = FEntries[i];
        if (e.State != rsConfirming || e.Module.sMac.compare(AsMac, Qt::CaseInsensitive) != 0)
            continue;
        e.sNewVer = AsVer;
        const QString text = TFwUpConfirm::ResultText(AResult, AsVer, e.Module.sOldVer, FOptions.sExpectVer, FOptions.iRebootWaitMs / 1000);
        SetEnd(int(i), AResult == fcConfirmed ? rsConfirmed : rsFailed, text);
    }
    StartNext();
    CheckFinished();
}

void TFwRollout::SetEnd(int AiIndex, TeRolloutState AState, const QString& AsResult)
{
    TrRolloutEntry& e = FEntries[size_t(AiIndex)];
    e.State = AState;
    e.sResult = AsResult;
    if (AState == rsFailed && ++FiFailures >= FOptions.iMaxFailures && FOptions.iMaxFailures > 0)
        FbStopped = true;
    emit EntryChanged(AiIndex);
}

void TFwRollout::CheckFinished()
{
    if (FbFinished || FiRunning > 0)
        return;
    if (std::any_of(FEntries.begin(), FEntries.end(), [](const TrRolloutEntry& e) { return e.State == rsConfirming; }))
        return;
    if (!FbStopped && FiNext < int(FEntries.size()))
        return;
    for (size_t i = size_t(FiNext); i < FEntries.size(); ++i) {
        FEntries[i].State = rsNotStarted;
        FEntries[i].sResult = QStringLiteral("not started: %1 modules failed").arg(FiFailures);
        emit EntryChanged(int(i));
    }
    FiNext = int(FEntries.size());
    FTick.stop();
    FbFinished = true;
    emit Finished();
}
