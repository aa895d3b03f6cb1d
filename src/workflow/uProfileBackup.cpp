/*
 * Reads each job's commands from its module, one order runner per module, all modules side by
 * side, and turns the answers into one backup profile per module. Start queues one query per
 * entry. ReadDone pairs the runner's results with the commands by position, putting answered
 * values into the profile and every other outcome into Unread; the last module to finish queues
 * Finished. Save then writes each complete result as a UTF-8 file with an export header, and an
 * existing file is never overwritten.
 */
#include "uProfileBackup.h"

#include "uDevice.h"
#include "uOrder.h"
#include "uOrderRunner.h"
#include "uSendHub.h"
#include "uTRX.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

struct TProfileBackup::TRead {
    TDevice* Dev = nullptr;
    std::unique_ptr<TOrderRunner> Runner;
    QStringList Cmds;
    QHash<TOrder*, QString> Answers;
};

TProfileBackup::TProfileBackup(TSendHub& AHub, QObject* AOwner) : QObject(AOwner), FHub(AHub) {}

TProfileBackup::~TProfileBackup() = default;

bool TProfileBackup::Start(const QList<TApplyJob>& AJobs)
{
    if (bRunning() || !bJobsOnTrx(AJobs, FHub.Trx()))
        return false;
    FReads.clear();
    FResults.clear();
    for (const TApplyJob& job : AJobs) {
        TBackupResult result;
        result.Dev = job.Dev;
        result.sMac = job.Dev->DsMac();
        result.sIp = job.Dev->DsIp();
        FResults.push_back(result);
        auto read = std::make_unique<TRead>();
        read->Dev = job.Dev;
        for (const TProfileEntry& e : job.Entries)
            read->Cmds << e.sCmd;
        FReads.push_back(std::move(read));
    }
    FiOpen = int(FReads.size());
    for (int i = 0; i < int(FReads.size()); ++i) {
        TRead& read = *FReads[size_t(i)];
        QList<TOrder*> queries;
        for (const QString& cmd : read.Cmds)
            queries << read.Dev->Orders().AddQuery(cmd);
        read.Runner = std::make_unique<TOrderRunner>(FHub);
        read.Runner->setbGoOnAfterFailure(true);
        // The answer is taken while the order surely exists: the device may rebuild its orders later.
        connect(read.Runner.get(), &TOrderRunner::OrderFinished, this,
                [&read](TDevice*, TOrder* AOrder, TOrderStatus) { read.Answers.insert(AOrder, AOrder->sNewRcv()); });
        connect(read.Runner.get(), &TOrderRunner::Finished, this, [this, i] { ReadDone(i); });
        // A module with no commands, or whose runner cannot start, is finished from the event
        // loop, so Start returns first.
        if (queries.isEmpty() || !read.Runner->Run(read.Dev, queries))
            QMetaObject::invokeMethod(this, [this, i] { ReadDone(i); }, Qt::QueuedConnection);
    }
    return true;
}

void TProfileBackup::ReadDone(int AiJob)
{
    TRead& read = *FReads[size_t(AiJob)];
    TBackupResult& result = FResults[size_t(AiJob)];
    // ReadDone can be reached both from the runner's Finished and from a queued call; only the
    // first call counts.
    if (result.bDone)
        return;
    const std::vector<TOrderRunResult>& runs = read.Runner->Results();
    for (int i = 0; i < int(read.Cmds.size()); ++i) {
        const QString& cmd = read.Cmds[i];
        // Results are matched to commands by index, and a command beyond the runner's results
        // reads as "not sent".
        const TOrderStatus status = i < int(runs.size()) ? runs[size_t(i)].Status : osUnExecuted;
        const QString answer = i < int(runs.size()) ? read.Answers.value(runs[size_t(i)].Order) : QString();
        switch (status) {
        case osSuccess: result.Profile.Entries << TProfileEntry{cmd, TProfile::AnswerValues(cmd, answer), 0}; break;
        case osFailure: result.Unread << QStringLiteral("%1: refused (%2)").arg(cmd, TProfile::AnswerValues(cmd, answer)); break;
        case osRequestTimedOut:
        case osWaitResult: result.Unread << QStringLiteral("%1: timed out").arg(cmd); break;
        case osUnExecuted: result.Unread << QStringLiteral("%1: not sent").arg(cmd); break;
        }
    }
    result.bDone = true;
    if (--FiOpen == 0)
        QMetaObject::invokeMethod(this, &TProfileBackup::Finished, Qt::QueuedConnection);
}

QString TProfileBackup::FileName(const QString& AsMac, const QDateTime& ATime)
{
    // The stamp is taken in UTC, giving names of the form "<MAC>-yyyyMMdd-HHmmss.profile" that do
    // not depend on the local time zone.
    return QStringLiteral("%1-%2.profile").arg(AsMac, ATime.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

bool TProfileBackup::Save(const QString& AsDir, const QString& AsAbout, const QDateTime& ATime, QStringList& AProblems)
{
    AProblems.clear();
    if (!QDir().mkpath(AsDir)) {
        AProblems << QStringLiteral("the backup folder %1 cannot be made").arg(AsDir);
        return false;
    }
    const QDir dir(AsDir);
    for (TBackupResult& r : FResults) {
        const QString module = QStringLiteral("%1 (%2)").arg(r.sMac, r.sIp);
        // A result that bComplete() rejects gets no file. Its message lists the unread commands
        // when the read ended, or says "not read" when it never did.
        if (!r.bComplete()) {
            AProblems << QStringLiteral("no backup of module %1: %2").arg(module, r.bDone ? r.Unread.join(QStringLiteral(", ")) : QStringLiteral("not read"));
            continue;
        }
        TProfile profile = r.Profile;
        profile.Comments = TProfile::HeaderFor(*r.Dev, ATime);
        // The "backup before" line goes right after the first header line.
        profile.Comments.insert(1, QStringLiteral("backup before %1").arg(AsAbout));
        QString path = dir.filePath(FileName(r.sMac, ATime));
        // An existing name gets "-2", "-3" and so on before ".profile" until the name is free.
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = dir.filePath(FileName(r.sMac, ATime).replace(QStringLiteral(".profile"), QStringLiteral("-%1.profile").arg(n)));
        // QSaveFile writes to a temporary file that only commit() puts in place, so a failed write
        // leaves no partial backup at path.
        QSaveFile file(path);
        const QByteArray text = profile.ToText();
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
            AProblems << QStringLiteral("the backup of module %1 cannot be written to %2: %3").arg(module, path, file.errorString());
            continue;
        }
        // The path is recorded only once the file is written.
        r.sFile = path;
    }
    // True only when every module got its file.
    return AProblems.isEmpty();
}
