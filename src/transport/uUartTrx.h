#pragma once
// TUartTrx: the serial transceiver. One port, one module behind it: exactly one device, every received
// block belongs to it and every order is written to the port. Also runs the handshake that switches the
// module from transparent mode into configuration mode ("+++", "a", "+ok").
#include "uCommCtrl.h"
#include "uTRX.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

// Named signals with one-shot waits, and delayed actions; every action runs on the owner's thread from the
// event loop (never inside the code that raised the signal). Clear() stops every pending wait and action.
// A signal raised while nobody waits is lost.
class TSignalJobs : public QObject {
    Q_OBJECT
public:
    using TAction = std::function<void()>;

    explicit TSignalJobs(QObject* AOwner = nullptr) : QObject(AOwner) {}

    // Runs `AAction` once, the next time `AsName` is raised; replaces an earlier wait for the same name.
    void WaitSignal(const QString& AsName, TAction AAction);
    void StopWait(const QString& AsName);
    bool IsWaiting(const QString& AsName) const { return FWaits.contains(AsName); }
    // True when somebody waited for it.
    bool Raise(const QString& AsName);
    // Runs `AAction` once, `AiMs` milliseconds from now.
    void Delay(int AiMs, TAction AAction);
    void Clear();
    int PendingCount() const { return int(FWaits.size() + FTimers.size()); }

private:
    QTimer* Schedule(int AiMs, TAction AAction);

    QHash<QString, TAction> FWaits;
    QList<QTimer*> FTimers;
};

// The serial line's timing; tests shorten it.
struct TUartTiming {
    // The line rests this long after each write before the next one goes out.
    int iSendWaitMs = 200;
    // From the end of the rest after "+++" to "+ok".
    int iHandshakeLimitMs = 3000;
};

class TUartTrx : public TTrx {
    Q_OBJECT
public:
    // The names of the handshake's signals, raised by a received block that is exactly "a" or "+ok".
    static const QString csSignalA;
    static const QString csSignalOk;
    // The default timing.
    static constexpr int ciSendWaitMs = TUartTiming().iSendWaitMs;
    static constexpr int ciHandshakeLimitMs = TUartTiming().iHandshakeLimitMs;

    enum THandshakeState { hsIdle, hsWaitA, hsWaitOk };
    enum THandshakeResult { hrSucceed, hrFailure, hrCancelled };
    using THandshakeDone = std::function<void(THandshakeResult AResult)>;

    explicit TUartTrx(QObject* AOwner = nullptr);
    // Closes the port control and destroys it, then the transceiver core.
    ~TUartTrx() override;

    // Writes the text (8-bit, system code page) to the port, at once when the line rests, else after the
    // writes before it, each followed by its rest. Returns at once. The device is ignored.
    void DoSendStr(TDevice* ADev, const QString& AsStr) override;
    // Writes queued behind the rest of an earlier one.
    int PendingWrites() const { return int(FWrites.size()); }
    // True while a write is followed by its rest or writes wait for the line.
    bool LineBusy() const;

    TUartTiming Timing() const { return FTiming; }
    // Takes effect from the next write and the next handshake.
    void setTiming(const TUartTiming& ATiming) { FTiming = ATiming; }

    // The single device; made again (and selected) when the list was emptied.
    TDevice* GetCurrentDev() override;
    void SetCurrentDev(TDevice*) override {}
    TDevices* GetDevices() override { return &FDevices; }
    QString GetDevsRowCaption() override;
    // Takes a TrOpenCom or a pointer to one; anything else (or a null pointer) changes nothing.
    void SetTrxParam(const std::any& ApParam) override;
    bool GetIsActive() override;
    bool SetIsActive(bool AbActive) override;
    void Search() override {}
    void RegisterOnNewDev(TNewDevEvent) override {}
    // The port control's log; hex and ASCII lines for every block when debug mode is on.
    TRichEditCtrl* CreatLogCtrl(ILineView* ARichEdit) override;

    // The configuration-mode handshake. Cancels an earlier one (whose `ADone` gets hrCancelled), sends "+++",
    // answers "a" with "a" and ends at "+ok" with the success notice in `ALog`, or with the failure warning
    // the handshake limit after the rest that follows "+++". Returns at once; the rest runs from the event
    // loop. A null `ALog` means the port's own log.
    void EnterCfgMode(TRichEditCtrl* ALog, THandshakeDone ADone = {});
    // Stops a running handshake without a notice (its `ADone` gets hrCancelled).
    void CancelCfgMode();
    THandshakeState HandshakeState() const { return FHsState; }
    // Back to transparent mode: "AT+ENTM\r\n" to the device; no answer is awaited.
    void LeaveCfgMode();

    TCommCtrl* Comm() const { return FComm; }

private:
    // What to do once a write's rest is over (or at once, when the write failed).
    using TAfterWrite = std::function<void()>;
    struct TWrite {
        QByteArray Bytes;
        TAfterWrite After;
    };

    void QueueWrite(const QByteArray& ABytes, TAfterWrite AAfter = {});
    // The rest is over: the last write's follow-up, then the next write.
    void LineRested();
    void WriteNext();
    void CommData(const char* ABuffer, quint16 ABufferLength);
    void HsGotA(quint64 AiRun);
    void HsGotOk();
    void HsTimeOut();
    void HsFinish(THandshakeResult AResult);

    TCommCtrl* FComm = nullptr;
    TSignalJobs* FJobs = nullptr;
    TUartTiming FTiming;
    QList<TWrite> FWrites;
    // Runs while the line rests after a write.
    QTimer* FtmrRest = nullptr;
    TAfterWrite FAfterRest;
    THandshakeState FHsState = hsIdle;
    quint64 FiHsRun = 0;
    TRichEditCtrl* FHsLog = nullptr;
    THandshakeDone FHsDone;
};
