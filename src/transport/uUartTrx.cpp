#include "uUartTrx.h"

#include "uPublic.h"
#include "uResText.h"
#include "uRichEditCtrl.h"

#include <QPointer>
#include <QTimer>

// ---- TSignalJobs ----

QTimer* TSignalJobs::Schedule(int AiMs, TAction AAction)
{
    auto* t = new QTimer(this);
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early: 150 ms off a 3000 ms limit
    FTimers.append(t);
    connect(t, &QTimer::timeout, this, [this, t, action = std::move(AAction)] {
        FTimers.removeOne(t);
        t->deleteLater();
        action();
    });
    t->start(qMax(0, AiMs));
    return t;
}

void TSignalJobs::WaitSignal(const QString& AsName, TAction AAction)
{
    FWaits.insert(AsName, std::move(AAction));
}

void TSignalJobs::StopWait(const QString& AsName)
{
    FWaits.remove(AsName);
}

bool TSignalJobs::Raise(const QString& AsName)
{
    const auto it = FWaits.find(AsName);
    if (it == FWaits.end())
        return false;
    TAction action = std::move(it.value());
    FWaits.erase(it);
    Schedule(0, std::move(action));
    return true;
}

void TSignalJobs::Delay(int AiMs, TAction AAction)
{
    Schedule(AiMs, std::move(AAction));
}

void TSignalJobs::Clear()
{
    FWaits.clear();
    const QList<QTimer*> timers = std::exchange(FTimers, {});
    for (QTimer* t : timers) {
        t->stop();
        t->deleteLater();
    }
}

// ---- TUartTrx ----

const QString TUartTrx::csSignalA = QStringLiteral("终于等到你:a");
const QString TUartTrx::csSignalOk = QStringLiteral("终于等到你:+ok");

TUartTrx::TUartTrx(QObject* AOwner) : TTrx(AOwner)
{
    FComm = new TCommCtrl(this);
    FComm->SetOnMyRcvData([this](TCommCtrl*, const char* ABuffer, quint16 ALength) { CommData(ABuffer, ALength); });
    FJobs = new TSignalJobs(this);
    FtmrRest = new QTimer(this);
    FtmrRest->setSingleShot(true);
    FtmrRest->setTimerType(Qt::PreciseTimer);  // a coarse timer may end the rest early
    connect(FtmrRest, &QTimer::timeout, this, &TUartTrx::LineRested);
    GetCurrentDev();
}

TUartTrx::~TUartTrx()
{
    FtmrRest->stop();
    FWrites.clear();
    FAfterRest = nullptr;
    FJobs->Clear();
    FHsDone = nullptr;
    FComm->SetOnMyRcvData(nullptr);
    FComm->Close();
    delete FComm;
    FComm = nullptr;
}

TDevice* TUartTrx::GetCurrentDev()
{
    if (FDevices.Count() == 0)
        FDevices.Add()->setDbChecked(true);
    return FDevices.GetItem(0);
}

QString TUartTrx::GetDevsRowCaption()
{
    return LoadResText(resUartEffectDevsHint);
}

void TUartTrx::DoSendStr(TDevice*, const QString& AsStr)
{
    QueueWrite(AsStr.toLocal8Bit());
}

bool TUartTrx::LineBusy() const
{
    return FtmrRest->isActive() || !FWrites.isEmpty();
}

void TUartTrx::QueueWrite(const QByteArray& ABytes, TAfterWrite AAfter)
{
    FWrites.append({ABytes, std::move(AAfter)});
    if (!FtmrRest->isActive())
        WriteNext();
}

void TUartTrx::LineRested()
{
    if (TAfterWrite after = std::exchange(FAfterRest, nullptr)) {
        const QPointer<TUartTrx> self(this);
        after();
        if (!self)
            return;
    }
    WriteNext();
}

// Writes the next queued text unless the line rests. A write that fails (port closed) was logged by the port
// control; the line does not rest after it, so its follow-up runs at once and the next write is tried.
void TUartTrx::WriteNext()
{
    const QPointer<TUartTrx> self(this);
    while (self && !FtmrRest->isActive() && !FWrites.isEmpty()) {
        TWrite write = FWrites.takeFirst();
        if (FComm && FComm->SendStr(write.Bytes)) {
            FAfterRest = std::move(write.After);
            FtmrRest->start(qMax(0, FTiming.iSendWaitMs));
        } else if (write.After) {
            write.After();
        }
    }
}

void TUartTrx::SetTrxParam(const std::any& ApParam)
{
    const TrOpenCom* p = std::any_cast<TrOpenCom>(&ApParam);
    if (!p) {
        if (const auto* pp = std::any_cast<const TrOpenCom*>(&ApParam))
            p = *pp;
        else if (const auto* mp = std::any_cast<TrOpenCom*>(&ApParam))
            p = *mp;
    }
    if (!p)
        return;
    FComm->setsComName(QString::fromLocal8Bit(p->sComName));
    FComm->setBaudRate(p->BaudRate);
    FComm->setParity(p->Parity);
    FComm->setByteSize(p->ByteSize);
    FComm->setStopBits(p->StopBits);
    // XON/XOFF is a choice the user can make, but it sets the port up like no flow control.
    if (p->FcType == ftRtcCts) {
        FComm->setbOutxCtsFlow(true);
        FComm->setRtsControl(TRtsControl::RtsEnable);
    } else {
        FComm->setbOutxCtsFlow(false);
        FComm->setRtsControl(TRtsControl::RtsDisable);
    }
    FComm->setiReadIntervalTimeout(p->iReadIntervalTimeout);
}

bool TUartTrx::GetIsActive()
{
    return FComm->OpenStatus();
}

bool TUartTrx::SetIsActive(bool AbActive)
{
    if (AbActive)
        FComm->Open();
    else
        FComm->Close();
    return FComm->OpenStatus() == AbActive;
}

TRichEditCtrl* TUartTrx::CreatLogCtrl(ILineView* ARichEdit)
{
    TRichEditCtrl* log = FComm->CreatLogCtrl(ARichEdit);
    if (gbDebug)
        log->setDataHexAscType(haUnknow);
    return log;
}

void TUartTrx::CommData(const char* ABuffer, quint16 ABufferLength)
{
    const QByteArray block(ABuffer, ABufferLength);
    const QPointer<TUartTrx> self(this);
    PerformParseOrder(GetCurrentDev(), TCommCtrl::DecodeBlock(block));
    if (!self)
        return;
    if (block == "a")
        FJobs->Raise(csSignalA);
    else if (block == "+ok")
        FJobs->Raise(csSignalOk);
}

// The handshake. Each run has a number; a step of an earlier run that still comes back (at the end of the
// rest after a write) finds a newer number and does nothing.
void TUartTrx::EnterCfgMode(TRichEditCtrl* ALog, THandshakeDone ADone)
{
    CancelCfgMode();
    const quint64 run = ++FiHsRun;
    FHsLog = ALog;
    FHsDone = std::move(ADone);
    FHsState = hsWaitA;
    FJobs->WaitSignal(csSignalA, [this, run] { HsGotA(run); });
    // The limit starts when the line has rested after "+++". By then the answer may have come and the
    // handshake ended, or another one started.
    QueueWrite(QByteArrayLiteral("+++"), [this, run] {
        if (run == FiHsRun && FHsState != hsIdle)
            FJobs->Delay(FTiming.iHandshakeLimitMs, [this] { HsTimeOut(); });
    });
}

void TUartTrx::CancelCfgMode()
{
    FJobs->Clear();
    if (FHsState == hsIdle)
        return;
    ++FiHsRun;
    HsFinish(hrCancelled);
}

void TUartTrx::HsGotA(quint64 AiRun)
{
    if (AiRun != FiHsRun || FHsState != hsWaitA)
        return;
    FJobs->StopWait(csSignalA);
    FHsState = hsWaitOk;
    FJobs->WaitSignal(csSignalOk, [this] { HsGotOk(); });
    SendStrToDev(GetCurrentDev(), QStringLiteral("a"));
}

void TUartTrx::HsGotOk()
{
    if (FHsState != hsWaitOk)
        return;
    FJobs->Clear();
    if (TRichEditCtrl* log = FHsLog ? FHsLog : FComm->LogCtrl())
        log->AddOk(QStringLiteral("Enter config mode Succeed   (^_^) "));
    HsFinish(hrSucceed);
}

void TUartTrx::HsTimeOut()
{
    if (FHsState == hsIdle)
        return;
    if (TRichEditCtrl* log = FHsLog ? FHsLog : FComm->LogCtrl())
        log->AddWarn(QStringLiteral("Enter config mode Failure!   T_T "));
    FJobs->Clear();
    HsFinish(hrFailure);
}

void TUartTrx::HsFinish(THandshakeResult AResult)
{
    FHsState = hsIdle;
    FHsLog = nullptr;
    if (THandshakeDone done = std::exchange(FHsDone, nullptr))
        done(AResult);
}

void TUartTrx::LeaveCfgMode()
{
    SendStrToDev(GetCurrentDev(), QStringLiteral("AT+ENTM\r\n"));
}
