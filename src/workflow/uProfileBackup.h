#pragma once
// TProfileBackup: before a profile is written, reads from each module the commands it is about to get and
// keeps them as a profile per module, so that applying that file to the module puts it back as it was.
// The modules are read side by side, each on its own order queue; a backup counts only when every command
// answered, and it is saved before anything is written.
#include "uProfileApply.h"

#include <QDateTime>
#include <QObject>
#include <memory>
#include <vector>

struct TBackupResult {
    TDevice* Dev = nullptr;
    QString sMac;
    QString sIp;
    TProfile Profile;     // what the module holds of the commands it is about to get
    QStringList Unread;   // "CMD: why", one per command the module did not answer
    QString sFile;        // where Save() put it
    bool bDone = false;
    bool bComplete() const { return bDone && Unread.isEmpty(); }
};

class TProfileBackup : public QObject {
    Q_OBJECT
public:
    explicit TProfileBackup(TSendHub& AHub, QObject* AOwner = nullptr);
    ~TProfileBackup() override;

    // Reads each job's commands from its module, all modules at once. False, and nothing sent, while a
    // backup goes on, without jobs, or when a job's device is not on the current transceiver.
    bool Start(const QList<TApplyJob>& AJobs);
    bool bRunning() const { return FiOpen > 0; }
    // One entry per job, in the jobs' order; complete once Finished() came.
    const std::vector<TBackupResult>& Results() const { return FResults; }

    // Writes every complete backup into `AsDir` (made when missing) as "<MAC>-<yyyyMMdd-HHmmss>.profile"
    // (a number added when that name is taken), its comments naming the module, `AsAbout` and the time.
    // False with one message per module whose backup was incomplete or could not be written.
    bool Save(const QString& AsDir, const QString& AsAbout, const QDateTime& ATime, QStringList& AProblems);

    // The file name of a module's backup taken at `ATime` (UTC).
    static QString FileName(const QString& AsMac, const QDateTime& ATime);

signals:
    // Every module is done (emitted from the event loop).
    void Finished();

private:
    struct TRead;
    void ReadDone(int AiJob);

    TSendHub& FHub;
    std::vector<std::unique_ptr<TRead>> FReads;
    std::vector<TBackupResult> FResults;
    int FiOpen = 0;
};
