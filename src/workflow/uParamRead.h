#pragma once
// TParamRead: reading a device's parameters into the grid. A read rebuilds the device's query orders and the
// grid, makes the device current and queues one query order per visible command row, top to bottom;
// commands of collapsed categories are read when the user opens the category with its expand button. Each
// answer, failure or time-out is written into its command's row with a log line.
#include <QModelIndex>
#include <QObject>

class TDevice;
class TDmDatabase;
class TParamGridModel;
class TQueryOrder;
class TRichEditCtrl;
class TSendHub;

class TParamRead : public QObject {
    Q_OBJECT
public:
    // The hint logged when a read is asked for while the device still has orders queued.
    static const QString csPleaseWait;

    TParamRead(TParamGridModel& AGrid, TSendHub& AHub, TDmDatabase& ADb, TRichEditCtrl* ALog, QObject* AOwner = nullptr);

public slots:
    // The read workflow for one device (a click in the device list, its menu).
    void QueryDevParams(TDevice* ADev);
    // The serial toolbar's read action: the current (the serial) device.
    void QueryCurrentDev();
    // The user opened a category with its expand button: its visible commands are read on the current
    // device. The view tells the model the new expanded state first.
    void QueryCatgRowParams(const QModelIndex& ACatgRow);
    // An answer, failure or time-out of a query order.
    void HandleRcvQuery(TDevice* ADev, TQueryOrder* AOrder);

signals:
    // The grid was rebuilt for `ADev` (quick actions and plug-in entries refresh on it).
    void GridRebuilt(TDevice* ADev);
    // An answer was written into this command row: the view focuses its first cell and scrolls to it.
    void RowAnswered(const QModelIndex& ACmdRow);

private:
    TParamGridModel& FGrid;
    TSendHub& FHub;
    TDmDatabase& FDb;
    TRichEditCtrl* FLog;
};
