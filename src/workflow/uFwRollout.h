#pragma once
// TFwRollout: one firmware image to many modules. At most iParallel upgrades run at once, each by its own
// TFwUpLogic on the one upgrade server (MACs verified); a module whose transfer ended well is then watched
// by TFwUpConfirm until it answers discovery with its new version.
//
// The failure limit bounds the damage as a rolling update's "max unavailable" does: a module counts against
// it from its trigger until it is confirmed, and for good once it failed, so with iMaxFailures = N no
// upgrade starts while N modules are failed or not yet back. Canaries (the first iCanary modules still to
// do) go first; the rest start only once every canary is confirmed. Stop() starts nothing new and ends what
// runs without cutting a transfer short (unless told to). Window-less: zykcfg-cli drives it and prints
// what it reports; a window shows the same signals.
#include "uFwUpConfirm.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class ISubject_FwUp;
class TFwUpLogic;
class TIniFwUp;

enum TeRolloutState {
    rsWaiting,         // queued: not started yet
    rsUpgrading,       // triggered: waiting for its BOOTP request
    rsTransferring,    // the image is going over
    rsConfirming,      // transferred; waiting for it to answer again
    rsConfirmed,       // answers with the new version
    rsTransferred,     // transferred, not confirmed (no confirmation asked for)
    rsFailed,          // the upgrade failed, could not start, or the module did not come back as hoped
    rsNotStarted,      // left out: the failure limit, a failed canary, or a stop
    rsAlreadyCurrent,  // not flashed: already on the version wanted (an earlier run confirmed it, or a search saw it)
    rsInterrupted,     // stopped after its trigger (bImageSent says whether the image went over)
};

// One module of a rollout: its MAC, its address, the local address it reaches and that address's binding
// index, and its version before the upgrade (empty when unknown; kept from the first attempt when resumed). A resumed rollout may start a module as
// rsAlreadyCurrent (sStartNote says why) or as rsConfirming (its image went over in an earlier run: only
// its return is awaited); every other module starts as rsWaiting.
struct TrRolloutModule {
    QString sMac;
    QString sDevIp;
    QString sLoIp;
    int iBindingIndex = -1;
    QString sOldVer;
    TeRolloutState StartState = rsWaiting;
    QString sStartNote;
    QString sNowVer;  // the version a search saw before the start (empty: none)
};

struct TrRolloutOptions {
    int iParallel = 4;
    int iMaxFailures = 0;    // 0: every module is tried
    bool bConfirm = true;    // wait for each module to answer again after its transfer
    int iRebootWaitMs = TFwUpConfirm::ciDefaultWaitS * 1000;
    QString sExpectVer;      // empty: any version other than before
    int iCanary = 0;         // 0: no canaries
};

struct TrRolloutEntry {
    TrRolloutModule Module;
    TeRolloutState State = rsWaiting;
    QString sStep;      // the upgrade's last step caption
    QString sResult;    // what became of it, in words
    QString sNewVer;    // the version it answered with after the upgrade
    bool bCanary = false;
    bool bImageSent = false;  // its transfer ended well (in this run or, when resumed so, an earlier one)
};

class TFwRollout : public QObject {
    Q_OBJECT
public:
    // AConfirm may be null when AOptions.bConfirm is false.
    TFwRollout(std::shared_ptr<ISubject_FwUp> AServer, TFwUpConfirm* AConfirm, const TrRolloutOptions& AOptions, QObject* AOwner = nullptr);
    ~TFwRollout() override;

    // Starts the server if need be and the first upgrades; false with a message when the server cannot
    // start (nothing was triggered then).
    bool Start(const QString& AsFileName, const std::vector<TrRolloutModule>& AModules, QString& AsError);

    const std::vector<TrRolloutEntry>& Entries() const { return FEntries; }
    bool bFinished() const { return FbFinished; }
    bool bStopped() const { return FbStopped; }
    // Stop() was called (not merely the failure limit or a canary).
    bool bHalted() const { return FbHalted; }
    // Why the modules left waiting were not started; empty while nothing stopped the rollout.
    QString sStopWhy() const { return FsStopWhy; }
    int iFailures() const { return Count(rsFailed); }
    int Count(TeRolloutState AState) const;
    // Modules that count against the failure limit now: failed, or triggered and not yet confirmed.
    int iUnavailable() const;
    // Only confirmed modules (or, without confirmation, transferred ones) and those already current count as upgraded.
    bool bAllUpgraded() const;
    static bool IsEnd(TeRolloutState AState) { return AState >= rsConfirmed; }
    static bool IsRunning(TeRolloutState AState) { return AState == rsUpgrading || AState == rsTransferring || AState == rsConfirming; }

public slots:
    // Starts no further upgrade. Modules waiting for their BOOTP request and modules waiting to come back
    // are let go at once (interrupted); transfers in progress finish, or with AbEndTransfers end now.
    void Stop(bool AbEndTransfers = false);

signals:
    // An entry's state or step changed.
    void EntryChanged(int AiIndex);
    // An entry's state changed (a step caption alone does not).
    void StateChanged(int AiIndex, TeRolloutState AState);
    // Every module has its result.
    void Finished();

private:
    class TStepView;
    struct TRun;

    void StartNext();
    bool MayStartAnother(const TrRolloutEntry& AEntry) const;
    void StartEntry(int AiIndex);
    void UpgradeEnded(int AiIndex, bool AbTransferred);
    void ConfirmDone(const QString& AsMac, TeFwUpConfirm AResult, const QString& AsVer);
    void SetState(int AiIndex, TeRolloutState AState);
    void SetEnd(int AiIndex, TeRolloutState AState, const QString& AsResult);
    void EndRun(int AiIndex);
    void StopStarting(const QString& AsWhy);
    void CheckFinished();

    std::shared_ptr<ISubject_FwUp> FServer;
    TFwUpConfirm* FConfirm;
    TrRolloutOptions FOptions;
    std::unique_ptr<TIniFwUp> FIni;  // the logics' remembered values: MACs verified, nothing saved
    QString FsFileName;
    std::vector<TrRolloutEntry> FEntries;
    std::vector<std::unique_ptr<TRun>> FRuns;  // per entry while its upgrade runs
    QTimer FTick;                               // the logics' one-second count-downs
    int FiRunning = 0;                          // upgrades between trigger and transfer end
    bool FbStopped = false;                     // no further upgrade starts
    bool FbHalted = false;                      // Stop() was called: no further wait begins either
    QString FsStopWhy;                          // why the modules left waiting were not started
    bool FbFinished = false;
};
