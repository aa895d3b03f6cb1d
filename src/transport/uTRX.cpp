#include "uTRX.h"

#include "uParseImpl.h"
#include "uPublic.h"
#include "uRichEditCtrl.h"

TTrx::TTrx(QObject* AOwner) : QObject(AOwner)
{
    FIParseOrder = std::make_shared<TMultiOrderParse>(gsDefSearchWord);
    FIParseSearch = std::make_shared<TMultiOrderParse>(gsDefSearchWord);
    FtmrSend = std::make_unique<QTimer>();
    FtmrSend->setInterval(1000);
    connect(FtmrSend.get(), &QTimer::timeout, this, &TTrx::tmrSendTimer);
    FtmrSend->start();
}

TTrx::~TTrx()
{
    FtmrSend.reset();
    FDevices.Clear();
    FIParseOrder.reset();
    FIParseSearch.reset();
}

void TTrx::DoSendStr(TDevice*, const QString&) {}

void TTrx::SendStrToDev(TDevice* ADev, const QString& AsStr)
{
    if (ADev)
        DoSendStr(ADev, AsStr);
}

void TTrx::SendOrderToDev(TDevice* ADev, TOrder* AOrder)
{
    if (AOrder)
        SendStrToDev(ADev, AOrder->sToSendText());
}

void TTrx::SendOrdersToDev(TDevice* ADev, TOrders* AOrders, quint16, qint32)
{
    if (!AOrders)
        return;
    for (int i = 0; i < AOrders->Count(); ++i) {
        TOrder* order = AOrders->GetItem(i);
        if (TQueryOrder* q = order->AsQueryOrder(); q && !q->bExpand())
            continue;
        SendOrderToDev(ADev, order);
    }
}

void TTrx::SendStrToDevs(const QString& AsStr)
{
    for (int i = 0; i < FDevices.Count(); ++i)
        if (TDevice* dev = FDevices.GetItem(i); dev && dev->DbChecked())
            SendStrToDev(dev, AsStr);
}

void TTrx::SendOrderToDevs(TOrder* AOrder)
{
    if (AOrder)
        SendStrToDevs(AOrder->sToSendText());
}

void TTrx::SendOrdersToDevs(TOrders* AOrders, quint16 AiMaxSendCount, qint32 AiDelayMs)
{
    for (int i = 0; i < FDevices.Count(); ++i)
        if (TDevice* dev = FDevices.GetItem(i); dev && dev->DbChecked())
            SendOrdersToDev(dev, AOrders, AiMaxSendCount, AiDelayMs);
}

void TTrx::SetQueueParams(quint32 AiTmrIntervalMs, qint32 AiReSendNum)
{
    FtmrSend->stop();
    FiReSendNum = AiReSendNum;
    FtmrSend->setInterval(int(qMin<quint32>(AiTmrIntervalMs, quint32(INT_MAX))));
    FtmrSend->start();
}

void TTrx::QueueOrders(TDevice* ADev, const QList<TOrder*>& AOrders)
{
    if (!ADev || AOrders.isEmpty() || FDevices.IndexOf(ADev) < 0)
        return;
    const bool idle = ADev->Queue().isEmpty();
    for (TOrder* order : AOrders) {
        if (!order)
            continue;
        order->setOrderStatus(osUnExecuted);
        ADev->Queue().enqueue(order);
    }
    // An idle device need not wait up to a whole interval for its first order. Only this device is
    // stepped: the others keep their clocks.
    if (idle)
        StepDevice(ADev, false);
}

bool TTrx::QueuesEmpty() const
{
    for (int i = 0; i < FDevices.Count(); ++i)
        if (!FDevices.GetItem(i)->Queue().isEmpty())
            return false;
    return true;
}

void TTrx::tmrSendTimer()
{
    FtmrSend->stop();
    ++FiTick;
    StepAll(true);
    // The timer may be gone if a handler destroyed the transceiver's timer owner; it never is otherwise.
    if (FtmrSend)
        FtmrSend->start();
}

void TTrx::StepAll(bool AbTick)
{
    const int count = FDevices.Count();
    for (int i = 0; i < count && i < FDevices.Count(); ++i)
        StepDevice(FDevices.GetItem(i), AbTick);
}

void TTrx::StepDevice(TDevice* ADev, bool AbTick)
{
    if (!ADev || ADev->Queue().isEmpty())
        return;
    TOrder* order = ADev->Queue().head();
    if (!order)
        return;
    switch (order->OrderStatus()) {
    case osUnExecuted:
        order->ResetSendNum();
        order->setOrderStatus(osWaitResult);
        // Sent between ticks (right after an answer), it counts as sent at the coming tick, so that
        // its first resend waits at least one full interval.
        FSentTick[ADev] = AbTick ? FiTick : FiTick + 1;
        SendOrderToDev(ADev, order);
        break;
    case osWaitResult:
        if (!AbTick || FiTick <= FSentTick.value(ADev, 0))
            break;
        if (order->iSendedNum() < FiReSendNum) {
            order->IncSendNum();
            FSentTick[ADev] = FiTick;
            SendOrderToDev(ADev, order);
        } else {
            order->setOrderStatus(osRequestTimedOut);
        }
        break;
    case osRequestTimedOut:
        if (!AbTick)
            break;
        if (TQueryOrder* q = order->AsQueryOrder()) {
            if (OnRcvQuery)
                OnRcvQuery(ADev, q);
        } else if (TSaveOrder* s = order->AsSaveOrder()) {
            if (OnRcvSave)
                OnRcvSave(ADev, s);
        }
        if (FDevices.IndexOf(ADev) >= 0)
            ADev->Queue().clear();
        break;
    case osFailure:
        ADev->Queue().clear();
        break;
    case osSuccess:
        ADev->Queue().dequeue();
        break;
    }
}

void TTrx::PerformParseOrder(TDevice* ADev, const QString& AsRcv)
{
    if (!ADev)
        return;
    const QString text = QString::fromLocal8Bit(AsRcv.toLocal8Bit());
    if (OnRcvStr)
        OnRcvStr(ADev, text);
    if (FDevices.IndexOf(ADev) < 0 || !FIParseOrder)
        return;
    const QList<TOrder*> orders = FIParseOrder->GetArrOrder(ADev, text);
    for (TOrder* order : orders) {
        // A handler may have removed the device (for example by clearing the device list).
        if (FDevices.IndexOf(ADev) < 0)
            return;
        if (TQueryOrder* q = order->AsQueryOrder()) {
            const TOrderStatus status = FIParseOrder->GetQueryOrder(q, &q->Params(), q->sNewRcv());
            if (OnRcvQuery)
                OnRcvQuery(ADev, q);
            QueueStep(ADev, order, status);
        } else if (TSaveOrder* s = order->AsSaveOrder()) {
            const TOrderStatus status = FIParseOrder->GetSaveOrder(s, s->sNewRcv());
            if (OnRcvSave)
                OnRcvSave(ADev, s);
            QueueStep(ADev, order, status);
        }
    }
}

void TTrx::QueueStep(TDevice* ADev, TOrder* AOrder, TOrderStatus AStatus)
{
    if (FDevices.IndexOf(ADev) < 0)
        return;
    if (AStatus == osFailure) {
        ADev->Queue().clear();
    } else if (AStatus == osSuccess) {
        if (!ADev->Queue().isEmpty() && ADev->Queue().head() == AOrder)
            ADev->Queue().dequeue();
        // The next queued orders go out now instead of at the next tick. Waiting orders of other devices
        // are left to the timer: an answer from one module is no reason to resend to another.
        StepAll(false);
    }
}

bool TTrx::IsSearchRequest(const QString&) const
{
    return false;
}

void TTrx::PerformParseSearch(const QString& AsRcv, const TrBinding& ABinding)
{
    if (!FIParseSearch)
        return;
    if (TDevice* dev = FIParseSearch->AddNewDev(&FDevices, AsRcv, ABinding)) {
        if (OnNewDev)
            OnNewDev(dev);
        return;
    }
    if (IsSearchRequest(AsRcv))
        return;
    // Said here, or a module whose answer cannot be read would look like one that never answered.
    if (gbDebug)
        if (TRichEditCtrl* log = TrxLogCtrl())
            log->AddWarn(QStringLiteral("Discovery answer from %1:%2 (received on %3:%4) not understood: %5")
                             .arg(ABinding._sPeerIP)
                             .arg(ABinding._wPeerPort)
                             .arg(ABinding._sIP)
                             .arg(ABinding._wPort)
                             .arg(AsRcv));
    emit SearchAnswerNotUnderstood(AsRcv, ABinding);
}
