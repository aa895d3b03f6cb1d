/*
 * Runs each job's writes and then its read-backs through that job's own order runner, filling
 * FResults as each phase ends. Start makes one run and one result per job, with every command at
 * first "not sent". The runner's Finished goes to WritesDone or ReadBackDone, chosen by
 * bReadingBack; WritesDone queues the read-back of the accepted writes on the same runner. Close
 * marks a module done once and emits ModuleFinished; when FiOpen reaches zero it queues Finished.
 * Answers are copied at each OrderFinished, keyed by order pointer, and CmdOf maps those pointers
 * back to command indices.
 */
#include "uProfileApply.h"

#include "uDevice.h"
#include "uOrder.h"
#include "uOrderRunner.h"
#include "uSendHub.h"
#include "uTRX.h"

// One module's run: its writes, then its read-back, each through its own order runner.
struct TProfileApply::TRun {
    TDevice* Dev = nullptr;
    std::unique_ptr<TOrderRunner> Runner;
    QHash<TOrder*, int> CmdOf;  // order -> index into the module's commands
    QHash<TOrder*, QString> Answers;
    bool bReadingBack = false;
};

bool TApplyModuleResult::bAllConfirmed() const
{
    // An empty command list counts as all confirmed.
    return std::all_of(Cmds.begin(), Cmds.end(), [](const TApplyCmdResult& c) { return c.Outcome == aoConfirmed; });
}

bool bJobsOnTrx(const QList<TApplyJob>& AJobs, TTrx* ATrx)
{
    if (AJobs.isEmpty() || !ATrx)
        return false;
    // One job without a device, or with a device the transceiver no longer lists, makes the whole
    // check fail.
    return std::all_of(AJobs.begin(), AJobs.end(), [ATrx](const TApplyJob& AJob) { return AJob.Dev && ATrx->Devices().IndexOf(AJob.Dev) >= 0; });
}

TProfileApply::TProfileApply(TSendHub& AHub, QObject* AOwner) : QObject(AOwner), FHub(AHub) {}

TProfileApply::~TProfileApply() = default;

bool TProfileApply::Start(const QList<TApplyJob>& AJobs)
{
    if (bRunning() || !bJobsOnTrx(AJobs, FHub.Trx()))
        return false;
    FRuns.clear();
    FResults.clear();
    for (const TApplyJob& job : AJobs) {
        TApplyModuleResult result;
        result.sMac = job.Dev->DsMac();
        result.sIp = job.Dev->DsIp();
        for (const TProfileEntry& e : job.Entries)
            result.Cmds.push_back(TApplyCmdResult{e.sCmd, e.sValues, {}, {}, aoNotSent, false});
        FResults.push_back(result);
        auto run = std::make_unique<TRun>();
        run->Dev = job.Dev;
        FRuns.push_back(std::move(run));
    }
    // FiOpen is counted before any runner starts, so each Close, however early, finds its run
    // among the open ones.
    FiOpen = int(FRuns.size());
    for (int i = 0; i < int(FRuns.size()); ++i) {
        TRun& run = *FRuns[size_t(i)];
        QList<TOrder*> writes;
        for (const TApplyCmdResult& c : FResults[size_t(i)].Cmds) {
            TOrder* o = run.Dev->Orders().AddSave(c.sCmd, c.sWritten);
            run.CmdOf.insert(o, int(writes.size()));
            writes << o;
        }
        // The lambdas below capture run by reference; TRun lives on the heap behind its
        // unique_ptr, so the reference does not move with the vector.
        run.Runner = std::make_unique<TOrderRunner>(FHub);
        run.Runner->setbGoOnAfterFailure(true);
        // The answer is taken while the order surely exists: the device may rebuild its orders later.
        connect(run.Runner.get(), &TOrderRunner::OrderFinished, this,
                [&run](TDevice*, TOrder* AOrder, TOrderStatus) { run.Answers.insert(AOrder, AOrder->sNewRcv()); });
        // One runner and one connection serve both phases; bReadingBack, set in WritesDone before
        // the second Run, picks the handler.
        connect(run.Runner.get(), &TOrderRunner::Finished, this, [this, i] {
            if (FRuns[size_t(i)]->bReadingBack)
                ReadBackDone(i);
            else
                WritesDone(i);
        });
        // When a runner cannot start, the module is closed from the event loop, after Start has
        // returned true, with all its commands "not sent".
        if (!run.Runner->Run(run.Dev, writes))
            QMetaObject::invokeMethod(this, [this, i] { Close(i); }, Qt::QueuedConnection);
    }
    return true;
}

void TProfileApply::WritesDone(int AiJob)
{
    TRun& run = *FRuns[size_t(AiJob)];
    TApplyModuleResult& result = FResults[size_t(AiJob)];
    for (const TOrderRunResult& r : run.Runner->Results()) {
        TApplyCmdResult& c = result.Cmds[size_t(run.CmdOf.value(r.Order))];
        switch (r.Status) {
        // Success only marks the write as accepted; the outcome stays aoNotSent until the
        // read-back decides it.
        case osSuccess: c.bWritten = true; break;
        case osFailure:
            c.Outcome = aoFailed;
            c.sAnswer = TProfile::AnswerValues(c.sCmd, run.Answers.value(r.Order));
            break;
        case osRequestTimedOut:
        case osWaitResult: c.Outcome = aoTimedOut; break;
        case osUnExecuted: c.Outcome = aoNotSent; break;
        }
    }
    // The run may have ended because the device left the transceiver: then nothing more is sent.
    TTrx* trx = FHub.Trx();
    QList<TOrder*> reads;
    run.CmdOf.clear();
    run.Answers.clear();
    // Only accepted writes are read back, and only while the device is still on the transceiver.
    // CmdOf and Answers were emptied above, so the read orders map to their own command indices.
    if (trx && trx->Devices().IndexOf(run.Dev) >= 0)
        for (int i = 0; i < int(result.Cmds.size()); ++i)
            if (result.Cmds[size_t(i)].bWritten) {
                TOrder* q = run.Dev->Orders().AddQuery(result.Cmds[size_t(i)].sCmd);
                run.CmdOf.insert(q, i);
                reads << q;
            }
    run.bReadingBack = true;
    // With nothing to read, the module closes at once, and its written commands show "written, not
    // read back".
    if (reads.isEmpty() || !run.Runner->Run(run.Dev, reads))
        Close(AiJob);
}

void TProfileApply::ReadBackDone(int AiJob)
{
    TRun& run = *FRuns[size_t(AiJob)];
    TApplyModuleResult& result = FResults[size_t(AiJob)];
    for (const TOrderRunResult& r : run.Runner->Results()) {
        TApplyCmdResult& c = result.Cmds[size_t(run.CmdOf.value(r.Order))];
        const QString answer = TProfile::AnswerValues(c.sCmd, run.Answers.value(r.Order));
        switch (r.Status) {
        case osSuccess:
            c.sReadBack = answer;
            // The strings are compared exactly: writing "1,2" and reading back "1, 2" gives
            // aoReadsBack.
            c.Outcome = answer == c.sWritten ? aoConfirmed : aoReadsBack;
            break;
        case osFailure:
            c.Outcome = aoFailed;
            c.sAnswer = answer;
            break;
        case osRequestTimedOut:
        case osWaitResult: c.Outcome = aoTimedOut; break;
        case osUnExecuted: c.Outcome = aoNotSent; break;
        }
    }
    Close(AiJob);
}

void TProfileApply::Close(int AiJob)
{
    TApplyModuleResult& result = FResults[size_t(AiJob)];
    // A second close of the same module is ignored, so ModuleFinished and the FiOpen decrement
    // happen once per module.
    if (result.bDone)
        return;
    result.bDone = true;
    emit ModuleFinished(AiJob);
    if (--FiOpen == 0)
        QMetaObject::invokeMethod(this, &TProfileApply::Finished, Qt::QueuedConnection);
}

QString TProfileApply::OutcomeText(const TApplyCmdResult& AResult)
{
    switch (AResult.Outcome) {
    case aoConfirmed: return QStringLiteral("confirmed");
    case aoReadsBack: return QStringLiteral("reads back otherwise");
    // bWritten tells a refused or timed-out read-back apart from a refused or timed-out write.
    case aoFailed: return AResult.bWritten ? QStringLiteral("written, read-back refused") : QStringLiteral("failed");
    case aoTimedOut: return AResult.bWritten ? QStringLiteral("written, read-back timed out") : QStringLiteral("timed out");
    case aoNotSent: break;
    }
    return AResult.bWritten ? QStringLiteral("written, not read back") : QStringLiteral("not sent");
}
