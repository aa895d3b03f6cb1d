#pragma once
// TSendHub: the window's current transceiver. It owns it through ISend, registers the transceiver's
// single event handlers once, and re-emits every event as a Qt signal, so the device list, the grid, the
// plug-in bridge, the log and the order runner can each listen. Signals are emitted synchronously from
// within the transceiver's own handler call: a listener sees the device and order in the state the
// transceiver reported them, and may change the device list as a registered handler could.
#include "uSendIntf.h"
#include "uTRX.h"

#include <QObject>
#include <memory>

class TSendHub : public QObject {
    Q_OBJECT
public:
    explicit TSendHub(QObject* AOwner = nullptr);
    ~TSendHub() override;

    // Takes `ATrx` as the current transceiver: the previous one is destroyed at once, after
    // SendChanged(nullptr) told listeners to let go of it (so a new one can bind its ports), then
    // SendChanged(ATrx) follows; nullptr leaves no transceiver. Never called from one of its signals.
    void SetTrx(std::unique_ptr<TTrx> ATrx);
    ISend* Send() const;
    TTrx* Trx() const { return FTrx.get(); }

signals:
    // The current transceiver changed; listeners drop every device pointer of the previous one.
    void SendChanged(ISend* ASend);
    void NewDev(TDevice* ADev);
    void RcvQuery(TDevice* ADev, TQueryOrder* AOrder);
    void RcvSave(TDevice* ADev, TSaveOrder* AOrder);
    void RcvStr(TDevice* ADev, const QString& AsStr);
    // A text from an unknown sender that is no discovery answer the parser could read.
    void SearchAnswerNotUnderstood(const QString& AsText, const TrBinding& ABinding);

private:
    void Unwire();

    std::unique_ptr<TTrx> FTrx;
};
