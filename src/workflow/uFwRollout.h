#pragma once
// TFwRollout: one firmware image to many modules. At most iParallel upgrades run at once, each by its own
// TFwUpLogic on the one upgrade server (MACs verified); a module whose transfer ended well is then watched
// by TFwUpConfirm until it answers discovery with its new version. After iMaxFailures failed modules no
// further upgrade starts. Window-less: zykcfg-cli drives it and prints what it reports.
#include "uFwUpConfirm.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class ISubject_FwUp;
class TFwUpLogic;
class TIniFwUp;

// One module of a rollout: its MAC, its address, the local address it reaches and that address's binding
// index, and its version before the upgrade (empty when unknown).
struct TrRolloutModule {
    QString sMac;
    QString sDevIp;
    QString sLoIp;
    int iBindingIndex = -1;
    QString sOldVer;
};

struct TrRolloutOptions {
    int iParallel = 4;
    int iMaxFailures = 0;    // 0: every module is tried
    bool bConfirm = true;    // wait for each module to answer again after its transfer
    int iRebootWaitMs = TFwUpConfirm::ciDefaultWaitS * 1000;
    QString sExpectVer;      // empty: any version other than before
};

enum TeRolloutState {
    rsWaiting,      // not started yet
    rsUpgrading,    // its upgrade runs (trigger, BOOTP, TFTP)
    rsConfirming,   // transferred; waiting for it to answer again
    rsConfirmed,    // answers with the new version
    rsTransferred,  // transferred, not confirmed (no confirmation asked for)
    rsFailed,       // the upgrade failed, could not start, or the module did not come back as hoped
    rsNotStarted,   // left out after too many failures
};

struct TrRolloutEntry {
    TrRolloutModule Module;
    TeRolloutState State = rsWaiting;
    QString sStep;      // the upgrade's last step caption
    QString sResult;    // what became of it, in words
    QString sNewVer;    // the version it answered with after the upgrade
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
    // Stops starting new upgrades; those running go on to their end.
    void StopStarting();

    const std::vector<TrRolloutEntry>& Entries() const { return FEntries; }
    bool bFinished() const { return FbFinished; }
    int iFailures() const { return FiFailures; }
    int Count(TeRolloutState AState) const;
    // Only confirmed modules (or, without confirmation, transferred ones) count as upgraded.
    bool bAllUpgraded() const;
    static bool IsEnd(TeRolloutState AState) { return AState >= rsConfirmed; }

signals:
    // An entry's state or step changed.
    void EntryChanged(int AiIndex);
    // Every module has its result.
    void Finished();

private:
    class TStepView;
    struct TRun;

    void StartNext();
    void StartEntry(int AiIndex);
    void UpgradeEnded(int AiIndex, bool AbTransferred);
    void ConfirmDone(const QString& AsMac, TeFwUpConfirm AResult, const QString& AsVer);
    void SetEnd(int AiIndex, TeRolloutState AState, const QString& AsResult);
    void CheckFinished();

    std::shared_ptr<ISubject_FwUp> FServer;
    TFwUpConfirm* FConfirm;
    TrRolloutOptions FOptions;
    std::unique_ptr<TIniFwUp> FIni;  // the logics' remembered values: MACs verified, nothing saved
    QString FsFileName;
    std::vector<TrRolloutEntry> FEntries;
    std::vector<std::unique_ptr<TRun>> FRuns;  // per entry while its upgrade runs
    QTimer FTick;                               // the logics' one-second count-downs
    int FiNext = 0;
    int FiRunning = 0;
    int FiFailures = 0;
    bool FbStopped = false;
    bool FbFinished = false;
};
