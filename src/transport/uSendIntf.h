#pragma once
// ISend: what the main window (and the command-line companion) uses of whichever transceiver is current,
// and the reply events a transceiver raises.
#include "uDevice.h"
#include "uOrder.h"

#include <QList>
#include <QString>
#include <any>
#include <functional>

class ILineView;
class TRichEditCtrl;

// Each event holds at most one handler; registering replaces it; an empty one is skipped.
using TNewDevEvent = std::function<void(TDevice* ADev)>;
using TRcvQueryEvent = std::function<void(TDevice* ADev, TQueryOrder* AOrder)>;
using TRcvSaveEvent = std::function<void(TDevice* ADev, TSaveOrder* AOrder)>;
using TRcvStrEvent = std::function<void(TDevice* ADev, const QString& AsStr)>;

class ISend {
public:
    virtual ~ISend() = default;

    // The device whose parameters are shown (network), or the single serial device.
    virtual TDevice* GetCurrentDev() = 0;
    virtual void SetCurrentDev(TDevice* ADev) = 0;
    virtual TDevices* GetDevices() = 0;
    // Caption of the devices row of the parameter grid.
    virtual QString GetDevsRowCaption() = 0;
    // Send interval and resend count; the next tick comes one full interval later.
    virtual void SetQueueParams(quint32 AiTmrIntervalMs, qint32 AiReSendNum) = 0;
    // Transport parameters: a TrUdpTrxParam for the network transceiver; a record of another type is
    // ignored.
    virtual void SetTrxParam(const std::any& ApParam) = 0;
    virtual bool GetIsActive() = 0;
    // Activates or deactivates; true when the new state equals `AbActive`.
    virtual bool SetIsActive(bool AbActive) = 0;
    // Broadcasts the discovery order (network); does nothing on a serial line.
    virtual void Search() = 0;
    // Creates the transport's log controller on a view; the transport owns it.
    virtual TRichEditCtrl* CreatLogCtrl(ILineView* ARichEdit) = 0;

    // Puts `AOrders` at the end of the device's send queue, each unexecuted. On a device with nothing
    // queued the first goes out at once; the resend and time-out count from the coming tick as if it had
    // been sent there. Register the reply handlers before calling it.
    virtual void QueueOrders(TDevice* ADev, const QList<TOrder*>& AOrders) = 0;

    // Direct transmission, without the send queue, status or resend (a serial line still rests after each
    // write before the next).
    virtual void SendStrToDev(TDevice* ADev, const QString& AsStr) = 0;
    // To every selected device, in list order.
    virtual void SendStrToDevs(const QString& AsStr) = 0;
    virtual void SendOrderToDev(TDevice* ADev, TOrder* AOrder) = 0;
    // Every order of `AOrders` in index order, except query orders whose grid row is collapsed.
    // `AiMaxSendCount` and `AiDelayMs` do not change what is sent or when.
    virtual void SendOrdersToDev(TDevice* ADev, TOrders* AOrders, quint16 AiMaxSendCount, qint32 AiDelayMs) = 0;
    virtual void SendOrderToDevs(TOrder* AOrder) = 0;
    virtual void SendOrdersToDevs(TOrders* AOrders, quint16 AiMaxSendCount, qint32 AiDelayMs) = 0;

    virtual void RegisterOnNewDev(TNewDevEvent ANewDev) = 0;
    virtual void RegisterOnRcvQuery(TRcvQueryEvent ARcvQuery) = 0;
    virtual void RegisterOnRcvSave(TRcvSaveEvent ARcvSave) = 0;
    virtual void RegisterOnRcvStr(TRcvStrEvent ARcvStr) = 0;
};
