#pragma once
// TOrderRunner: queues orders on one device of the current transceiver and follows them until each has
// a result, so the window and zykcfg-cli send orders the same way. It listens to the TSendHub's signals
// (it never registers the transceiver's own handlers) and tells each order's result, then the run's end.
//
// When an order fails or times out, the transceiver drops the device's remaining orders. By default the
// run ends there and those orders stay osUnExecuted; with setbGoOnAfterFailure(true) the runner queues
// them again, so every order gets its own result.
#include "uOrder.h"

#include <QObject>
#include <vector>

class ISend;
class TDevice;
class TSendHub;

struct TOrderRunResult {
    TOrder* Order = nullptr;
    TOrderStatus Status = osUnExecuted;
    bool bReported = false;  // the transceiver reported an answer or a time-out for it
};

class TOrderRunner : public QObject {
    Q_OBJECT
public:
    explicit TOrderRunner(TSendHub& AHub, QObject* AOwner = nullptr);

    bool bGoOnAfterFailure() const { return FbGoOnAfterFailure; }
    void setbGoOnAfterFailure(bool AbGoOn) { FbGoOnAfterFailure = AbGoOn; }

    // Queues `AOrders` (owned by `ADev`) in their order on the current transceiver. False, and nothing
    // queued, while a run is going on, without a transceiver, or for a device it does not hold.
    bool Run(TDevice* ADev, const QList<TOrder*>& AOrders);
    bool bRunning() const { return FDev != nullptr; }
    // One entry per order of the last run, in its order.
    const std::vector<TOrderRunResult>& Results() const { return FResults; }

signals:
    // An order got its result (emitted from the transceiver's report, as the hub emits it).
    void OrderFinished(TDevice* ADev, TOrder* AOrder, TOrderStatus AStatus);
    // Every order has its result, or the rest were dropped (or the transceiver went away). Emitted from
    // the event loop, never from inside the transceiver's report.
    void Finished();

private:
    void Report(TDevice* ADev, TOrder* AOrder);
    // After a report, once the transceiver is done with it: end the run, queue the dropped orders
    // again, or wait for more.
    void ScheduleCheck();
    void Check();
    void End();

    TSendHub& FHub;
    ISend* FSend = nullptr;
    TDevice* FDev = nullptr;
    std::vector<TOrderRunResult> FResults;
    bool FbGoOnAfterFailure = false;
    bool FbCheckPending = false;
};
