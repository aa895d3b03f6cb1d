#pragma once
// TParamWrite: writing parameters from the grid. A committed edit writes its whole command (every editor's
// value, comma-joined) to every selected device; set-all writes every command row of the grid, open or not,
// read or not, to the current device. Each result is logged as it arrives, and a device whose write failed
// or timed out gets the failure image on its device-list row.
//
// Command rows without editors are never written: they have no command word, and a set order without one
// ("AT+=") is a malformed frame.
#include <QModelIndex>
#include <QObject>

class TDevice;
class TParamGridModel;
class TRichEditCtrl;
class TSaveOrder;
class TSendHub;

class TParamWrite : public QObject {
    Q_OBJECT
public:
    TParamWrite(TParamGridModel& AGrid, TSendHub& AHub, TRichEditCtrl* ALog, QObject* AOwner = nullptr);

public slots:
    // The user committed a value in an editor cell of the grid (the grid's EditorValueCommitted).
    void EditorValueCommitted(const QModelIndex& AEditorCell);
    // The set-all button.
    void SetAll();
    // A set order was queued (osUnExecuted) or has its result.
    void HandleRcvSave(TDevice* ADev, TSaveOrder* AOrder);

signals:
    // The device's row in the device list shows this image (TDevListModel::TeLvImage): selected or not
    // after a queued or successful write, the failure mark after a failed or timed-out one.
    void DevImageRequested(TDevice* ADev, int AiImage);

private:
    // Adds the set order to the device's orders, reports it queued and queues it.
    void QueueSave(TDevice* ADev, const QString& AsCmdWord, const QString& AsParams);

    TParamGridModel& FGrid;
    TSendHub& FHub;
    TRichEditCtrl* FLog;
};
