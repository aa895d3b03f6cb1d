/*
 * Holds one row per device the hub announces, appended in arrival order, and a hash from device to
 * row so a received text updates that row's last-seen time without a search. Rows only point into
 * the transceiver's collection, so the hub's SendChanged empties the model before those devices
 * go. Captions, widths and alignments come from one static table indexed by column. Each change of
 * selection passes through ApplyChecked, which mirrors the row flag into the device and reports
 * whether the device changed, and that report alone decides whether SelectionChanged is emitted.
 */
#include "uDevListModel.h"

#include "uSendHub.h"

#include <QDateTime>

namespace {
struct TrColumnLook {
    const TResText* Caption;
    int iWidth;
    Qt::Alignment Align;
};
// Entries must follow TeLvColumn order. A caption is held as a resource, so headerData loads it in
// the active language each time.
const TrColumnLook cColumns[TDevListModel::lcCount] = {
    {&resCptLvDevSel, 38, Qt::AlignLeft | Qt::AlignVCenter},
    {&resCptLvDevIP, 100, Qt::AlignCenter},
    {&resCptLvDevName, -1, Qt::AlignCenter},
    {&resCptLvDevMAC, 90, Qt::AlignCenter},
    {&resCptLvDevVer, 60, Qt::AlignCenter},
    {&resCptLvDevOp, 0, Qt::AlignCenter},
    {&resCptLvDevLocal, 100, Qt::AlignCenter},
    {&resCptLvDevLastSeen, 70, Qt::AlignCenter},
};
// Guards every lookup in cColumns.
bool IsColumn(int AiColumn) { return AiColumn >= 0 && AiColumn < TDevListModel::lcCount; }
} // namespace

TDevListModel::TDevListModel(TSendHub& AHub, QObject* AOwner) : QAbstractTableModel(AOwner)
{
    connect(&AHub, &TSendHub::NewDev, this, &TDevListModel::HandleNewDev);
    connect(&AHub, &TSendHub::RcvStr, this, &TDevListModel::HandleHeard);
    // The previous transceiver's devices are about to go: no row may keep pointing at them.
    connect(&AHub, &TSendHub::SendChanged, this, &TDevListModel::Clear);
}

int TDevListModel::ColumnWidth(int AiColumn) { return IsColumn(AiColumn) ? cColumns[AiColumn].iWidth : 0; }

Qt::Alignment TDevListModel::ColumnAlignment(int AiColumn)
{
    // Columns outside the table fall back to centered.
    return IsColumn(AiColumn) ? cColumns[AiColumn].Align : Qt::Alignment(Qt::AlignCenter);
}

int TDevListModel::rowCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : int(FRows.size()); }

int TDevListModel::columnCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : lcCount; }

QVariant TDevListModel::data(const QModelIndex& AIndex, int AiRole) const
{
    // Rejects invalid indexes and indexes of another model, row or column out of range, or with a
    // parent.
    if (!checkIndex(AIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TrLvRow& row = FRows[AIndex.row()];
    const int col = AIndex.column();
    switch (AiRole) {
    case Qt::DisplayRole:
        switch (col) {
        // Values are read from the device at each call, so the cells show its current data.
        case lcIp: return row.Dev->DsIp();
        case lcName: return row.Dev->DsName();
        case lcMac: return row.Dev->DsMac();
        case lcVer: return row.Dev->DsVer();
        case lcLocal: return row.Dev->BindIP();
        // Shown as local hours, minutes and seconds; lcSel and lcOp have no text.
        case lcLastSeen: return QDateTime::fromMSecsSinceEpoch(row.iLastSeenMs).toString(QStringLiteral("HH:mm:ss"));
        default: return QString();
        }
    case Qt::AccessibleDescriptionRole:
        // Why the module is reachable: the local address its answer came to, which its orders leave from.
        return LoadResText(resLvDevAnsweredOn).arg(row.Dev->BindIP());
    case Qt::ToolTipRole:
        // A row's own tip takes the place of the list's, so it carries the list's hint on.
        return LoadResText(resLvDevAnsweredOn).arg(row.Dev->BindIP()) + QLatin1Char('\n') + LoadResText(resHintLvDevs);
    case Qt::AccessibleTextRole:
        // The first column shows only an image: say in words what it shows.
        if (col == lcSel)
            return LoadResText(row.bChecked ? resLvDevSelected : resLvDevNotSelected);
        return {};
    case Qt::DecorationRole:
        // Only an index SetImages supplied shows an image; without one, liSetFailed (5) shows
        // nothing.
        if (col == lcSel && FImages.contains(row.iImage))
            return FImages.value(row.iImage);
        return {};
    case Qt::TextAlignmentRole: return QVariant::fromValue(ColumnAlignment(col));
    case lrImageIndex: return col == lcSel ? QVariant(row.iImage) : QVariant();
    case lrChecked: return row.bChecked;
    case lrLastSeen: return row.iLastSeenMs;
    default: return {};
    }
}

QVariant TDevListModel::headerData(int AiSection, Qt::Orientation AOrientation, int AiRole) const
{
    // Vertical headers and unknown sections use the base class.
    if (AOrientation != Qt::Horizontal || !IsColumn(AiSection))
        return QAbstractTableModel::headerData(AiSection, AOrientation, AiRole);
    switch (AiRole) {
    case Qt::DisplayRole: return LoadResText(*cColumns[AiSection].Caption);
    case Qt::TextAlignmentRole: return QVariant::fromValue(ColumnAlignment(AiSection));
    case lrColumnWidth: return ColumnWidth(AiSection);
    default: return {};
    }
}

Qt::ItemFlags TDevListModel::flags(const QModelIndex& AIndex) const
{
    if (!AIndex.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

TDevice* TDevListModel::DevByLvItem(int AiRow) const
{
    return AiRow >= 0 && AiRow < FRows.size() ? FRows[AiRow].Dev : nullptr;
}

// Compares MAC and IP rather than pointers, so another object for the same module still finds its
// row.
int TDevListModel::LvItemByDev(const TDevice* ADev) const
{
    if (!ADev)
        return -1;
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].Dev->DsMac() == ADev->DsMac() && FRows[i].Dev->DsIp() == ADev->DsIp())
            return i;
    return -1;
}

bool TDevListModel::bChecked(int AiRow) const { return AiRow >= 0 && AiRow < FRows.size() && FRows[AiRow].bChecked; }

int TDevListModel::iImageIndex(int AiRow) const
{
    return AiRow >= 0 && AiRow < FRows.size() ? FRows[AiRow].iImage : liNotSelected;
}

// The row flag is always set; the device and the row's image change only when the device's flag
// differs.
bool TDevListModel::ApplyChecked(TrLvRow& ARow, bool AbChecked)
{
    ARow.bChecked = AbChecked;
    if (ARow.Dev->DbChecked() == AbChecked)
        return false;
    ARow.Dev->setDbChecked(AbChecked);
    ARow.iImage = AbChecked ? liSelected : liNotSelected;
    return true;
}

void TDevListModel::SetChecked(int AiRow, bool AbChecked)
{
    if (AiRow < 0 || AiRow >= FRows.size())
        return;
    const bool wasChecked = FRows[AiRow].bChecked;
    const bool devChanged = ApplyChecked(FRows[AiRow], AbChecked);
    if (wasChecked != AbChecked || devChanged)
        emit dataChanged(index(AiRow, 0), index(AiRow, lcCount - 1));
    if (devChanged)
        emit SelectionChanged();
}

void TDevListModel::SetAllChecked(const std::function<bool(bool)>& AFlag)
{
    bool anyDevChanged = false;
    for (TrLvRow& row : FRows)
        anyDevChanged = ApplyChecked(row, AFlag(row.bChecked)) || anyDevChanged;
    // With no rows nothing is emitted, as index(-1, …) would be invalid.
    if (FRows.isEmpty())
        return;
    emit dataChanged(index(0, 0), index(int(FRows.size()) - 1, lcCount - 1));
    if (anyDevChanged)
        emit SelectionChanged();
}

void TDevListModel::SetImageIndex(int AiRow, int AiImage)
{
    if (AiRow < 0 || AiRow >= FRows.size() || FRows[AiRow].iImage == AiImage)
        return;
    FRows[AiRow].iImage = AiImage;
    emit dataChanged(index(AiRow, lcSel), index(AiRow, lcSel));
}

void TDevListModel::SetImages(const QMap<int, QIcon>& AImages)
{
    FImages = AImages;
    // Only column 0's decoration is announced, since only it shows images.
    if (!FRows.isEmpty())
        emit dataChanged(index(0, lcSel), index(int(FRows.size()) - 1, lcSel), {Qt::DecorationRole});
}

void TDevListModel::Clear()
{
    // An empty model skips the reset, so no modelReset reaches the views.
    if (FRows.isEmpty())
        return;
    beginResetModel();
    FRows.clear();
    // The hash empties too, so a device pointer from before cannot map to a row.
    FRowOfDev.clear();
    endResetModel();
}

void TDevListModel::Retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, lcCount - 1);
    // Column 0's spoken text comes from resources, so it is announced again.
    if (!FRows.isEmpty())
        emit dataChanged(index(0, lcSel), index(int(FRows.size()) - 1, lcSel), {Qt::AccessibleTextRole});
}

void TDevListModel::HandleNewDev(TDevice* ADev)
{
    if (!ADev)
        return;
    // The new row's index is the old count; the hash entry stays right because rows are only
    // appended or all removed.
    const int row = int(FRows.size());
    beginInsertRows({}, row, row);
    // A new row starts unchecked with the not-selected image, whatever the device's DbChecked, and
    // is stamped as heard now.
    FRows.append(TrLvRow{ADev, false, liNotSelected, QDateTime::currentMSecsSinceEpoch()});
    FRowOfDev.insert(ADev, row);
    endInsertRows();
}

void TDevListModel::HandleHeard(TDevice* ADev)
{
    const int row = FRowOfDev.value(ADev, -1);
    // Texts from devices without a row are ignored.
    if (row < 0)
        return;
    FRows[row].iLastSeenMs = QDateTime::currentMSecsSinceEpoch();
    emit dataChanged(index(row, lcLastSeen), index(row, lcLastSeen), {Qt::DisplayRole, lrLastSeen});
}
