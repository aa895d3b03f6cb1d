/*
 * Reads one device's parameters into the grid. QueryDevParams rebuilds the device's query orders
 * and the grid, makes the device current and queues a query order for each command row whose
 * ancestors are all expanded. QueryCatgRowParams does the same for the visible command rows below
 * one category. Answers come through the hub's RcvQuery signal, connected in the constructor.
 * HandleRcvQuery finds the answered command's row by name, sets its content style from the order's
 * status, writes the queried values and logs the outcome. The grid stays disabled from the rebuild
 * until the orders are queued.
 */
#include "uParamRead.h"

#include "uDevice.h"
#include "uDmDatabase.h"
#include "uParamGridModel.h"
#include "uPublic.h"
#include "uResText.h"
#include "uRichEditCtrl.h"
#include "uSendHub.h"

#include <QTimer>

const QString TParamRead::csPleaseWait = QStringLiteral("Please wait a moment !");

TParamRead::TParamRead(TParamGridModel& AGrid, TSendHub& AHub, TDmDatabase& ADb, TRichEditCtrl* ALog, QObject* AOwner)
    : QObject(AOwner), FGrid(AGrid), FHub(AHub), FDb(ADb), FLog(ALog)
{
    connect(&FHub, &TSendHub::RcvQuery, this, &TParamRead::HandleRcvQuery);
}

void TParamRead::QueryCurrentDev()
{
    // Nothing happens when there is no sender or no current device.
    if (ISend* send = FHub.Send())
        if (TDevice* dev = send->GetCurrentDev())
            QueryDevParams(dev);
}

void TParamRead::QueryDevParams(TDevice* ADev)
{
    ISend* send = FHub.Send();
    if (!ADev || !send)
        return;
    // A read is refused while the device still has queued orders. Only the hint is logged, and
    // neither the grid nor the orders are touched.
    if (!ADev->Queue().isEmpty()) {
        if (FLog)
            FLog->AddHint(csPleaseWait);
        return;
    }
    // The order matters here. The grid is disabled before anything changes, so no edit lands in
    // rows being replaced. The query orders are rebuilt before BuildParamGrid, which builds its
    // rows from them.
    FGrid.setbEnabled(false);
    FDb.DefQueryOrders(ADev->Orders());
    FGrid.BuildParamGrid(ADev);
    emit GridRebuilt(ADev);
    send->SetCurrentDev(ADev);

    // Queues the visible commands top to bottom and remembers which were visible.
    auto queueVisible = [this, ADev] {
        QList<TOrder*> orders;
        for (const QModelIndex& row : FGrid.FlatRows()) {
            if (!FGrid.bIsCommandRow(row))
                continue;
            // A row whose command word has no query order is skipped and keeps its style. For the
            // others, bExpand records whether the row is visible, and only visible rows are reset
            // and queued.
            TQueryOrder* order = ADev->Orders().FindQueryCmd(FGrid.GetsCmdWordByGridRow(row));
            if (!order)
                continue;
            order->setbExpand(FGrid.GetCmdRowVisiable(row));
            if (order->bExpand()) {
                FGrid.SetContentStyle(row, csWaitQueryResult);
                order->setOrderStatus(osUnExecuted);
                orders << order;
            }
        }
        if (ISend* s = FHub.Send())
            s->QueueOrders(ADev, orders);
        FGrid.setbEnabled(true);
    };

    // A module that does not wait for its answers to be read gets its echo switched on first, and a send
    // interval to take it in; the grid stays disabled meanwhile.
    if (!gbWaitModuleRespond && FDb.QueryOptBool(QStringLiteral("auto_send_e"))) {
        send->SendStrToDev(ADev, QStringLiteral("AT+E=ON\r\n"));
        // After giSendIntervalMs the device may have been removed or another device made current.
        // Then nothing is queued and the grid is only re-enabled, so it is not left disabled.
        QTimer::singleShot(giSendIntervalMs, this, [this, ADev, queueVisible] {
            ISend* s = FHub.Send();
            if (s && s->GetDevices()->IndexOf(ADev) >= 0 && s->GetCurrentDev() == ADev)
                queueVisible();
            else
                FGrid.setbEnabled(true);
        });
        return;
    }
    queueVisible();
}

void TParamRead::QueryCatgRowParams(const QModelIndex& ACatgRow)
{
    ISend* send = FHub.Send();
    if (!send || !ACatgRow.isValid())
        return;
    TDevice* dev = send->GetCurrentDev();
    if (!dev)
        return;
    QList<TOrder*> orders;
    for (const QModelIndex& row : FGrid.FlatRows()) {
        if (!FGrid.bIsCommandRow(row))
            continue;
        // This walks every ancestor, so commands in nested sub-categories count as below the
        // category.
        bool below = false;
        for (QModelIndex p = row.parent(); p.isValid() && !below; p = p.parent())
            below = p == ACatgRow;
        if (!below || !FGrid.GetCmdRowVisiable(row))
            continue;
        if (TQueryOrder* order = dev->Orders().FindQueryCmd(FGrid.GetsCmdWordByGridRow(row))) {
            FGrid.SetContentStyle(row, csWaitQueryResult);
            order->setOrderStatus(osUnExecuted);
            orders << order;
        }
    }
    // Unlike QueryDevParams, nothing here checks for orders still queued, and the grid stays
    // enabled.
    send->QueueOrders(dev, orders);
}

void TParamRead::HandleRcvQuery(TDevice* ADev, TQueryOrder* AOrder)
{
    if (!ADev || !AOrder)
        return;
    // The row is looked up by its name, because the grid may have been rebuilt since the order was
    // queued. An answer whose command has no row in the current grid is dropped.
    const QModelIndex row = FGrid.GridRowByName(TQueryOrder::GetCmdRowName(AOrder->sCmdWord()));
    if (!row.isValid())
        return;
    const QString line = QStringLiteral("%1-%2-[%3]");
    // osUnExecuted keeps csUnExecuted and logs nothing.
    TeContentStyle style = csUnExecuted;
    switch (AOrder->OrderStatus()) {
    case osUnExecuted: break;
    case osWaitResult: style = csWaitQueryResult; break;
    case osSuccess:
        style = csQueryResultSuccess;
        if (FLog)
            FLog->AddOk(line.arg(LoadResText(resQuerySuccess), ADev->DsMac(), AOrder->sCmdWord()));
        break;
    case osFailure:
        style = csQueryResultFailure;
        if (FLog)
            FLog->AddWarn(line.arg(LoadResText(resQueryFail), ADev->DsMac(), AOrder->sCmdWord()));
        break;
    case osRequestTimedOut:
        style = csQueryResultFailure;
        if (FLog)
            FLog->AddWarn(line.arg(LoadResText(resRequestTimedOut), ADev->DsMac(), AOrder->sCmdWord()));
        break;
    }
    FGrid.SetContentStyle(row, style);
    // Each parameter's queried text is written in order, even after a failure or time-out. A
    // failed row therefore shows whatever was last stored as queried.
    QStringList values;
    for (int i = 0; i < AOrder->Params().Count(); ++i)
        values << AOrder->Params().GetItem(i)->sParamQueried();
    FGrid.SetRowValues(row, values);
    emit RowAnswered(row);
}
