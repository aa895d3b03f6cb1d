/*
 * Writes grid values to devices as set orders. The constructor connects the grid's committed edits
 * to a write to every checked device, and the hub's RcvSave to HandleRcvSave. SetAll writes each
 * command row to the current device. QueueSave adds the order and first passes it through
 * HandleRcvSave as unexecuted, so the device's list image is reset before the order is queued.
 */
#include "uParamWrite.h"

#include "uDevListModel.h"
#include "uDevice.h"
#include "uParamGridModel.h"
#include "uResText.h"
#include "uRichEditCtrl.h"
#include "uSendHub.h"

TParamWrite::TParamWrite(TParamGridModel& AGrid, TSendHub& AHub, TRichEditCtrl* ALog, QObject* AOwner)
    : QObject(AOwner), FGrid(AGrid), FHub(AHub), FLog(ALog)
{
    connect(&FGrid, &TParamGridModel::EditorValueCommitted, this, &TParamWrite::EditorValueCommitted);
    connect(&FHub, &TSendHub::RcvSave, this, &TParamWrite::HandleRcvSave);
}

void TParamWrite::EditorValueCommitted(const QModelIndex& AEditorCell)
{
    // Editor i sits in column 1 + i. For example, a commit in column 3 is editor 2 of the row at
    // column 0.
    const QModelIndex row = AEditorCell.siblingAtColumn(0);
    const int editor = AEditorCell.column() - 1;
    TOdrParam* param = FGrid.EditorParam(row, editor);
    ISend* send = FHub.Send();
    if (!param || !send)
        return;
    const QString queried = param->sParamQueried();
    const QVariant value = FGrid.EditorValue(row, editor);
    // A null value (an unset editor) falls back to the queried text, so the changed text equals
    // the queried one.
    const QString changed = value.isNull() ? queried : value.toString();
    param->setsParamChanged(changed);
    if (FLog)
        FLog->AddHint(QStringLiteral("%1[%2]:%3 -> %4")
                          .arg(AEditorCell.data(TParamGridModel::grCaption).toString(), param->sParamOwnCmd(), queried, changed));
    // With zero selected devices, the changed text stays stored in the parameter but nothing is
    // queued.
    TDevices* devs = send->GetDevices();
    if (devs->SelectedCount() == 0) {
        if (FLog)
            FLog->AddWarn(LoadResText(resNoSelectedHint));
        return;
    }
    // The whole row's values are sent, not only the edited one. The same text goes to each checked
    // device under the edited parameter's command.
    const QString params = FGrid.GetsParamsByGridRow(row);
    for (int i = 0; i < devs->Count(); ++i)
        if (TDevice* dev = devs->GetItem(i); dev->DbChecked())
            QueueSave(dev, param->sParamOwnCmd(), params);
}

void TParamWrite::SetAll()
{
    ISend* send = FHub.Send();
    TDevice* dev = send ? send->GetCurrentDev() : nullptr;
    if (!dev)
        return;
    for (const QModelIndex& row : FGrid.FlatRows()) {
        if (!FGrid.bIsCommandRow(row))
            continue;
        const QString cmd = FGrid.GetsCmdWordByGridRow(row);
        if (cmd.isEmpty())
            continue;
        QueueSave(dev, cmd, FGrid.GetsParamsByGridRow(row));
    }
}

void TParamWrite::QueueSave(TDevice* ADev, const QString& AsCmdWord, const QString& AsParams)
{
    TSaveOrder* order = ADev->Orders().AddSave(AsCmdWord, AsParams);
    order->setOrderStatus(osUnExecuted);
    // Passing the fresh osUnExecuted order through HandleRcvSave emits the selected or
    // not-selected image. This clears an earlier failure mark before the result arrives.
    HandleRcvSave(ADev, order);
    if (ISend* send = FHub.Send())
        send->QueueOrders(ADev, {order});
}

void TParamWrite::HandleRcvSave(TDevice* ADev, TSaveOrder* AOrder)
{
    if (!ADev || !AOrder)
        return;
    const QString line = QStringLiteral("%1-%2-[%3]");
    // On success or when queued, the image follows the device's check state at that moment.
    const int unmarked = ADev->DbChecked() ? TDevListModel::liSelected : TDevListModel::liNotSelected;
    switch (AOrder->OrderStatus()) {
    case osUnExecuted: emit DevImageRequested(ADev, unmarked); break;
    case osFailure:
        if (FLog)
            FLog->AddWarn(line.arg(LoadResText(resSetFail), ADev->DsMac(), AOrder->sCmdWord()));
        emit DevImageRequested(ADev, TDevListModel::liSetFailed);
        break;
    case osSuccess:
        if (FLog)
            FLog->AddOk(line.arg(LoadResText(resSetSuccess), ADev->DsMac(), AOrder->sCmdWord()));
        emit DevImageRequested(ADev, unmarked);
        break;
    case osRequestTimedOut:
        if (FLog)
            FLog->AddWarn(line.arg(LoadResText(resRequestTimedOut), ADev->DsMac(), AOrder->sCmdWord()));
        emit DevImageRequested(ADev, TDevListModel::liSetFailed);
        break;
    // osWaitResult leaves the image and log unchanged.
    case osWaitResult: break;
    }
}
