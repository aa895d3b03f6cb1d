#pragma once
// TBatchRunner: the batch sender without widgets. It holds the 24 command rows, loads and saves them as a
// batch file, and runs them: the chosen rows, in row order, go to every selected device of the current
// transceiver, each followed by its delay. Delays run on a timer on the event loop, never by sleeping.
//
// Timing: the delays are added up from the moment "Run" was pressed, and each command goes out at its
// planned time (start + the delays of the commands before it); the time a send itself takes (to many
// devices) is part of the following delay, so it never pushes the rest of the batch back.
//
// "Run" during a run is refused: the rows are not queued a second time behind the running batch. "Stop"
// drops the commands still waiting; the delay of the command already sent still runs out before the
// batch counts as finished, so the next run keeps the spacing the rows asked for.
#include "uBatchFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

class TDevListLogic;
class TSendHub;

class TBatchRunner : public QObject {
    Q_OBJECT
public:
    // `ADevList` (optional) gives the selected devices' caption for the panel's hint.
    explicit TBatchRunner(TSendHub& AHub, TDevListLogic* ADevList = nullptr, QObject* AOwner = nullptr);

    const TBatchRows& Rows() const { return FRows; }
    const TrBatchRow& Row(int AiKey) const { return FRows.at(size_t(AiKey)); }
    // An edit of one row (the view's own change: no RowsChanged follows).
    void SetRow(int AiKey, const TrBatchRow& ARow);
    // Every row unchosen, emptied and both options off.
    void ClearAll();
    void ChooseAll(bool AbChosen);
    void EnterAll(bool AbEnter);

    // An empty name clears every row. Otherwise as BatchFile::Load; false with the message to show.
    bool LoadFromFile(const QString& AsFileName, QString* AsError = nullptr);
    bool SaveToFile(const QString& AsFileName, QString* AsError = nullptr) const;

    // The text a row sends: its command, in hex form when asked (each character's code in upper-case
    // hex, two digits, four above 255), then CR LF when asked.
    static QString TextToSend(const TrBatchRow& ARow);

    // Starts a run of the chosen rows. False, with nothing sent, during a run or when a chosen row's
    // delay is not an integer (with the message to show). With no row chosen, true and nothing is sent.
    bool Run(QString* AsError = nullptr);
    // Drops the commands still waiting; nothing more is sent in this run.
    void Stop();
    bool bRunning() const { return FbRunning; }
    bool bStopping() const { return FbRunning && FbStopped; }

    // The selected devices' caption (empty without a transceiver).
    QString sDevsHint() const;

signals:
    // Rows were replaced as a whole (load, clear, choose all, Enter for all).
    void RowsChanged();
    // Row `AiKey` is being sent, command `AiNumber` (from 1) of `AiCount` in this run.
    void Sending(int AiKey, int AiNumber, int AiCount);
    void RunningChanged(bool AbRunning);
    // The run ended: its last delay passed, or it was stopped and the running delay passed.
    void Finished(bool AbStopped);
    void DevsHintChanged(const QString& AsHint);

private:
    struct TrJob {
        int iKey = 0;
        QString sText;
        int iDelayMs = 0;
    };
    void SendNext();
    void DelayPassed();
    void SetRunning(bool AbRunning);

    TSendHub& FHub;
    TBatchRows FRows;
    std::vector<TrJob> FJobs;
    size_t FiNext = 0;
    qint64 FiPlannedMs = 0;
    bool FbRunning = false;
    bool FbStopped = false;
    QElapsedTimer FClock;
    QTimer FtmrDelay;
};
