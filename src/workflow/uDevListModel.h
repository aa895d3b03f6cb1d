#pragma once
// TDevListModel: the device list as a table, one row per device the current transceiver discovered. The
// transceiver's device collection owns the devices; a row only refers to one. Each row keeps its own
// selection flag, mirrored into the device's DbChecked, and an image index (not selected, selected, last
// set failed) that the view maps to its images. Besides the designed columns it has two optional ones, hidden
// at first: the local address the module answered on and when it was last heard.
#include "uResText.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QHash>
#include <QList>
#include <QMap>
#include <functional>

class ISend;
class TDevice;
class TSendHub;


class TDevListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TeLvColumn { lcSel, lcIp, lcName, lcMac, lcVer, lcOp, lcLocal, lcLastSeen, lcCount };
    enum TeLvRole {
        lrImageIndex = Qt::UserRole + 1,  // int: liNotSelected, liSelected or liSetFailed (column 0)
        lrChecked,                        // bool: the row's selection flag (every column)
        lrColumnWidth,                    // int, header data: nominal width in pixels, -1 fills the rest
        lrLastSeen,                       // qint64: when the module was last heard, ms since the epoch
    };
    enum TeLvImage { liNotSelected = 0, liSelected = 1, liSetFailed = 5 };

    explicit TDevListModel(TSendHub& AHub, QObject* AOwner = nullptr);

    // Nominal width in pixels of a column; -1 for the name column, which takes the remaining width.
    static int ColumnWidth(int AiColumn);
    static Qt::Alignment ColumnAlignment(int AiColumn);
    // The columns the user may show or hide ("Local address", "Last seen"); hidden at first.
    static bool IsOptionalColumn(int AiColumn) { return AiColumn == lcLocal || AiColumn == lcLastSeen; }

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int AiRole = Qt::DisplayRole) const override;
    QVariant headerData(int AiSection, Qt::Orientation AOrientation, int AiRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

    // The row's device, or nullptr for a row that does not exist.
    TDevice* DevByLvItem(int AiRow) const;
    // The first row whose device has the same MAC and IP as `ADev` (exact), or -1.
    int LvItemByDev(const TDevice* ADev) const;

    bool bChecked(int AiRow) const;
    int iImageIndex(int AiRow) const;
    // Sets a row's selection flag; when it differs from the device's DbChecked, the device follows, the
    // row's image becomes selected or not selected, and SelectionChanged is emitted.
    void SetChecked(int AiRow, bool AbChecked);
    // Sets every row's flag to AFlag(current flag) with one repaint and at most one SelectionChanged.
    void SetAllChecked(const std::function<bool(bool)>& AFlag);
    // Marks a row's image, for example liSetFailed after a failed set.
    void SetImageIndex(int AiRow, int AiImage);

    // Images shown for the image indexes (Qt::DecorationRole of column 0); none set shows none.
    void SetImages(const QMap<int, QIcon>& AImages);
    // Removes every row; the devices stay with the transceiver.
    void Clear();
    // The column captions follow the active language again.
    void Retranslate();

signals:
    // A row's selection flag changed its device's DbChecked.
    void SelectionChanged();

private:
    struct TrLvRow {
        TDevice* Dev = nullptr;
        bool bChecked = false;
        int iImage = liNotSelected;
        qint64 iLastSeenMs = 0;
    };

    void HandleNewDev(TDevice* ADev);
    // A text came from the device: it was heard now.
    void HandleHeard(TDevice* ADev);
    // Sets one row's flag and lets the device follow; true when the device's flag changed.
    bool ApplyChecked(TrLvRow& ARow, bool AbChecked);

    QList<TrLvRow> FRows;
    QHash<const TDevice*, int> FRowOfDev;  // rows are only appended or all removed
    QMap<int, QIcon> FImages;
};
