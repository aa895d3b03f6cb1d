/*
 * Queues a list of orders on one device of the hub's current transceiver and follows the hub's
 * query and save reports until each order has a result or the run is given up. Run makes one
 * result slot per order, Report fills the slot of the matching order, and every report or change
 * of transceiver schedules one queued Check. Check then waits, queues the dropped orders again, or
 * ends. End marks the orders still without a report as unexecuted and emits Finished.
 */
#include "uOrderRunner.h"

#include "uSendHub.h"
#include "uTRX.h"

TOrderRunner::TOrderRunner(TSendHub& AHub, QObject* AOwner) : QObject(AOwner), FHub(AHub)
{
    connect(&FHub, &TSendHub::RcvQuery, this, [this](TDevice* ADev, TQueryOrder* AOrder) { Report(ADev, AOrder); });
    connect(&FHub, &TSendHub::RcvSave, this, [this](TDevice* ADev, TSaveOrder* AOrder) { Report(ADev, AOrder); });
    // The devices of the previous transceiver are gone with it: the run cannot go on.
    connect(&FHub, &TSendHub::SendChanged, this, [this] {
        if (bRunning()) {
            FSend = nullptr;
            // Without FSend the next Check always ends the run, because the old transceiver's
            // devices can no longer be asked.
            ScheduleCheck();
        }
    });
}

bool TOrderRunner::Run(TDevice* ADev, const QList<TOrder*>& AOrders)
{
    TTrx* trx = FHub.Trx();
    // The device must belong to the current transceiver's device list, or nothing is recorded and
    // nothing is queued.
    if (bRunning() || !trx || !ADev || trx->Devices().IndexOf(ADev) < 0)
        return false;
    FSend = trx;
    FDev = ADev;
    FResults.clear();
    for (TOrder* o : AOrders)
        FResults.push_back({o, osUnExecuted, false});
    if (FResults.empty()) {
        // An empty list still ends through a queued Check, so Finished comes from the event loop
        // here too.
        ScheduleCheck();
        return true;
    }
    FSend->QueueOrders(ADev, AOrders);
    return true;
}

void TOrderRunner::Report(TDevice* ADev, TOrder* AOrder)
{
    if (ADev != FDev || !FDev)
        return;
    for (TOrderRunResult& r : FResults)
        if (r.Order == AOrder && !r.bReported) {
            r.bReported = true;
            r.Status = AOrder->OrderStatus();
            emit OrderFinished(ADev, AOrder, r.Status);
            // After a failure or time-out the transceiver clears the queue once this report returns.
            ScheduleCheck();
            return;
        }
}

void TOrderRunner::ScheduleCheck()
{
    if (FbCheckPending)
        return;
    FbCheckPending = true;
    // Queued so that Check runs after the transceiver's report has returned and its queue is
    // settled. FbCheckPending folds several reports of one pass into a single Check.
    QMetaObject::invokeMethod(this, &TOrderRunner::Check, Qt::QueuedConnection);
}

void TOrderRunner::Check()
{
    FbCheckPending = false;
    if (!bRunning())
        return;
    TTrx* trx = FHub.Trx();
    if (!FSend || trx != FSend || trx->Devices().IndexOf(FDev) < 0) {
        End();
        return;
    }
    QList<TOrder*> dropped;
    for (const TOrderRunResult& r : FResults)
        if (!r.bReported) {
            // An unreported order that is still in the device's queue has not been dropped, so the
            // run keeps waiting.
            if (FDev->Queue().contains(r.Order))
                return;  // still on its way
            dropped << r.Order;
        }
    // With nothing dropped every order has reported. Without the go-on option the dropped orders
    // stay unexecuted.
    if (dropped.isEmpty() || !FbGoOnAfterFailure) {
        End();
        return;
    }
    FSend->QueueOrders(FDev, dropped);
}

void TOrderRunner::End()
{
    for (TOrderRunResult& r : FResults)
        if (!r.bReported)
            r.Status = osUnExecuted;
    FDev = nullptr;
    FSend = nullptr;
    emit Finished();
}
