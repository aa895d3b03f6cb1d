#pragma once
// TProfileApply: writes profile entries to many modules at once, then reads every written command back and
// tells per module and command what became of it. Each module has its own order queue on the transceiver,
// so the modules are served side by side; within one module the writes go in their order, each getting its
// own result (a refused write does not stop the next), then the read-back of those the module accepted.
//
// Results are taken from the transceiver's reports as they come, so a device whose orders are rebuilt or
// which leaves the transceiver meanwhile only ends its run early (its remaining commands "not sent").
#include "uProfile.h"

#include <QObject>
#include <memory>
#include <vector>

class TDevice;
class TOrder;
class TOrderRunner;
class TSendHub;

enum TeApplyOutcome : quint8 {
    aoConfirmed = 0,   // written, and reads back as written
    aoReadsBack,       // written, but reads back otherwise
    aoFailed,          // the module refused the write (or the read-back)
    aoTimedOut,        // no answer to the write (or the read-back)
    aoNotSent          // never sent: the run ended before
};

struct TApplyCmdResult {
    QString sCmd;
    QString sWritten;
    QString sReadBack;       // what the module answered to the read-back
    QString sAnswer;         // the module's answer when it refused
    TeApplyOutcome Outcome = aoNotSent;
    bool bWritten = false;   // the module accepted the write (the outcome then concerns the read-back)
};

struct TApplyModuleResult {
    QString sMac;
    QString sIp;
    std::vector<TApplyCmdResult> Cmds;
    bool bDone = false;
    // Every command confirmed.
    bool bAllConfirmed() const;
};

struct TApplyJob {
    TDevice* Dev = nullptr;
    QList<TProfileEntry> Entries;
};

class TTrx;
// True when there are jobs and every job's device is one of `ATrx`'s: a run reaches only modules the current
// transceiver still holds.
bool bJobsOnTrx(const QList<TApplyJob>& AJobs, TTrx* ATrx);

class TProfileApply : public QObject {
    Q_OBJECT
public:
    explicit TProfileApply(TSendHub& AHub, QObject* AOwner = nullptr);
    ~TProfileApply() override;

    // Starts one run per job, all at once. False, and nothing sent, while a run goes on, without jobs, or
    // when a job's device is not on the current transceiver.
    bool Start(const QList<TApplyJob>& AJobs);
    bool bRunning() const { return FiOpen > 0; }
    // One entry per job, in the jobs' order; complete once Finished() came.
    const std::vector<TApplyModuleResult>& Results() const { return FResults; }

    static QString OutcomeText(const TApplyCmdResult& AResult);

signals:
    // One module's commands all have their result.
    void ModuleFinished(int AiJob);
    // Every module is done (emitted from the event loop).
    void Finished();

private:
    struct TRun;
    void WritesDone(int AiJob);
    void ReadBackDone(int AiJob);
    void Close(int AiJob);

    TSendHub& FHub;
    std::vector<std::unique_ptr<TRun>> FRuns;
    std::vector<TApplyModuleResult> FResults;
    int FiOpen = 0;
};
