/*
 * Holds the batch rows and plays the chosen ones on one single-shot precise timer. Run copies the
 * chosen rows into FJobs. SendNext sends one job and arms the timer for the next job's planned
 * time. DelayPassed then either sends the next job or ends the run. Planned times add up the
 * delays from FClock, which starts when Run starts.
 */
#include "uBatchRunner.h"

#include "uDevListLogic.h"
#include "uSendHub.h"

TBatchRunner::TBatchRunner(TSendHub& AHub, TDevListLogic* ADevList, QObject* AOwner) : QObject(AOwner), FHub(AHub)
{
    FtmrDelay.setSingleShot(true);
    // A coarse timer may fire up to 5% early or late: a batch's spacing is what the user asked for.
    FtmrDelay.setTimerType(Qt::PreciseTimer);
    connect(&FtmrDelay, &QTimer::timeout, this, &TBatchRunner::DelayPassed);
    if (ADevList)
        connect(ADevList, &TDevListLogic::SelectionChanged, this, &TBatchRunner::DevsHintChanged);
    connect(&FHub, &TSendHub::SendChanged, this, [this] { emit DevsHintChanged(sDevsHint()); });
}

// at() throws for a key outside 0 to 23.
void TBatchRunner::SetRow(int AiKey, const TrBatchRow& ARow) { FRows.at(size_t(AiKey)) = ARow; }

void TBatchRunner::ClearAll()
{
    FRows = TBatchRows{};
    emit RowsChanged();
}

void TBatchRunner::ChooseAll(bool AbChosen)
{
    for (TrBatchRow& r : FRows)
        r.bChosen = AbChosen;
    emit RowsChanged();
}

void TBatchRunner::EnterAll(bool AbEnter)
{
    for (TrBatchRow& r : FRows)
        r.bEnter = AbEnter;
    emit RowsChanged();
}

bool TBatchRunner::LoadFromFile(const QString& AsFileName, QString* AsError)
{
    if (AsFileName.isEmpty()) {
        ClearAll();
        return true;
    }
    TBatchRows rows = FRows;
    const bool ok = BatchFile::Load(AsFileName, rows, AsError);
    // Load can change some rows before it fails; those changes are kept and announced too.
    if (rows != FRows) {
        FRows = rows;
        emit RowsChanged();
    }
    return ok;
}

bool TBatchRunner::SaveToFile(const QString& AsFileName, QString* AsError) const
{
    return BatchFile::Save(AsFileName, FRows, AsError);
}

QString TBatchRunner::TextToSend(const TrBatchRow& ARow)
{
    QString text = ARow.sCommand;
    if (ARow.bHex) {
        QString hex;
        for (const QChar c : std::as_const(text))
            hex += QString::number(c.unicode(), 16).toUpper().rightJustified(c.unicode() > 255 ? 4 : 2, QLatin1Char('0'));
        text = hex;
    }
    if (ARow.bEnter)
        text += QStringLiteral("\r\n");
    return text;
}

bool TBatchRunner::Run(QString* AsError)
{
    if (FbRunning)
        return false;
    // Copied now: editing the rows during the run does not change what it sends.
    std::vector<TrJob> jobs;
    for (int k = 0; k < ciBatchRows; ++k) {
        const TrBatchRow& r = FRows[size_t(k)];
        if (!r.bChosen)
            continue;
        bool ok = true;
        // "abc" and "1.5" are refused; a negative delay is accepted and counts as 0 in SendNext.
        const int delay = r.sDelay.isEmpty() ? 0 : r.sDelay.toInt(&ok, 10);
        if (!ok) {
            if (AsError)
                *AsError = LoadResText(resBatchBadInt).arg(r.sDelay);
            return false;
        }
        jobs.push_back({k, TextToSend(r), delay});
    }
    if (jobs.empty())
        return true;
    FJobs = std::move(jobs);
    FiNext = 0;
    FiPlannedMs = 0;
    FbStopped = false;
    FClock.start();
    SetRunning(true);
    SendNext();
    return true;
}

void TBatchRunner::Stop()
{
    if (FbRunning)
        FbStopped = true;
}

QString TBatchRunner::sDevsHint() const
{
    ISend* send = FHub.Send();
    return send ? send->GetDevsRowCaption() : QString();
}

void TBatchRunner::SendNext()
{
    // FiNext moves on before the signal, so the number reported starts at 1.
    const TrJob& job = FJobs[FiNext++];
    emit Sending(job.iKey, int(FiNext), int(FJobs.size()));
    // Without a transceiver, or with no device selected, the command goes to nobody and its delay still runs.
    if (ISend* send = FHub.Send())
        send->SendStrToDevs(job.sText);
    // Planned times add up, not the actual ones. With delays of 100 and 100 ms, if the first send
    // took 30 ms the timer is armed for 70 ms; a job that is already late gets a zero timer.
    FiPlannedMs += qMax(0, job.iDelayMs);
    FtmrDelay.start(int(qMax<qint64>(0, FiPlannedMs - FClock.elapsed())));
}

void TBatchRunner::DelayPassed()
{
    if (!FbStopped && FiNext < FJobs.size()) {
        SendNext();
        return;
    }
    // A stop counts only if jobs were left; a Stop during the last delay reports a normal finish.
    const bool stopped = FbStopped && FiNext < FJobs.size();
    FJobs.clear();
    FbStopped = false;
    SetRunning(false);
    emit Finished(stopped);
}

void TBatchRunner::SetRunning(bool AbRunning)
{
    // RunningChanged is emitted only when the state actually changes.
    if (FbRunning == AbRunning)
        return;
    FbRunning = AbRunning;
    emit RunningChanged(AbRunning);
}
