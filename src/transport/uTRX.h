#pragma once
// TTrx: the transport-independent half of a transceiver. It owns the devices, drives each device's send
// queue with one send timer (first transmission, resends, time-out, clean-up), hands received texts to the
// reply parser and raises the reply events. Concrete transceivers add DoSendStr, reception and discovery.
#include "uParse.h"
#include "uSendIntf.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <memory>

class TTrx : public QObject, public ISend {
    Q_OBJECT
public:
    explicit TTrx(QObject* AOwner = nullptr);
    // The timer goes first (no tick once destruction began), then the devices, then the parsers.
    ~TTrx() override;

    // Transmits one text to one device; nothing here.
    virtual void DoSendStr(TDevice* ADev, const QString& AsStr);

    void SendStrToDev(TDevice* ADev, const QString& AsStr) override;
    void SendOrderToDev(TDevice* ADev, TOrder* AOrder) override;
    void SendOrdersToDev(TDevice* ADev, TOrders* AOrders, quint16 AiMaxSendCount, qint32 AiDelayMs) override;
    void SendStrToDevs(const QString& AsStr) override;
    void SendOrderToDevs(TOrder* AOrder) override;
    void SendOrdersToDevs(TOrders* AOrders, quint16 AiMaxSendCount, qint32 AiDelayMs) override;
    void RegisterOnNewDev(TNewDevEvent ANewDev) override { OnNewDev = std::move(ANewDev); }
    void RegisterOnRcvQuery(TRcvQueryEvent ARcvQuery) override { OnRcvQuery = std::move(ARcvQuery); }
    void RegisterOnRcvSave(TRcvSaveEvent ARcvSave) override { OnRcvSave = std::move(ARcvSave); }
    void RegisterOnRcvStr(TRcvStrEvent ARcvStr) override { OnRcvStr = std::move(ARcvStr); }

    void QueueOrders(TDevice* ADev, const QList<TOrder*>& AOrders) override;

    // Stops the timer, stores the resend count, sets the interval and starts the timer again.
    void SetQueueParams(quint32 AiTmrIntervalMs, qint32 AiReSendNum) override;

    // A text arrived from a known device: raise OnRcvStr, match it to orders, judge and report them.
    void PerformParseOrder(TDevice* ADev, const QString& AsRcv);
    // A text arrived from an unknown sender: a discovery answer adds a device and raises OnNewDev.
    void PerformParseSearch(const QString& AsRcv, const TrBinding& ABinding);
    // One tick of the send timer.
    void tmrSendTimer();

    QTimer* tmrSend() const { return FtmrSend.get(); }
    qint32 iReSendNum() const { return FiReSendNum; }
    TDevices& Devices() { return FDevices; }
    // True when no device has a queued order.
    bool QueuesEmpty() const;

signals:
    // A text from an unknown sender that is neither a discovery answer the parser can read nor a search
    // request; `ABinding` holds the sender's address and port and the local address it arrived on.
    void SearchAnswerNotUnderstood(const QString& AsText, const TrBinding& ABinding);

protected:
    // True when the text is a search request (ours or another program's), which is no answer at all.
    virtual bool IsSearchRequest(const QString& AsRcv) const;
    // The log that reception notes go to; none here.
    virtual TRichEditCtrl* TrxLogCtrl() const { return nullptr; }

    void setIParseSearch(std::shared_ptr<IParseSearch> AParse) { FIParseSearch = std::move(AParse); }
    void setIParseOrder(std::shared_ptr<IParseOrder> AParse) { FIParseOrder = std::move(AParse); }

    TDevices FDevices;

private:
    // Acts on the head order of one device. On a tick (`AbTick`) everything the timer does; between ticks
    // (right after an answer) only what needs no waiting: first transmissions and clean-up.
    void StepDevice(TDevice* ADev, bool AbTick);
    void StepAll(bool AbTick);
    void QueueStep(TDevice* ADev, TOrder* AOrder, TOrderStatus AStatus);

    std::unique_ptr<QTimer> FtmrSend;
    qint32 FiReSendNum = 3;
    TNewDevEvent OnNewDev;
    TRcvQueryEvent OnRcvQuery;
    TRcvSaveEvent OnRcvSave;
    TRcvStrEvent OnRcvStr;
    std::shared_ptr<IParseOrder> FIParseOrder;
    std::shared_ptr<IParseSearch> FIParseSearch;
    // Timer ticks so far, and per device the tick of its head order's last transmission: an order is sent
    // again, or timed out, only on a tick after that one.
    qint64 FiTick = 0;
    QHash<const TDevice*, qint64> FSentTick;
};
