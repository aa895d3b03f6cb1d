/*
 * Turns the device list pane's actions into model changes, signals and calls on the transceiver,
 * which is fetched from the hub at each use rather than kept. Row numbers taken and given are the
 * model's own rows; the sort model is consulted only where the shown order matters, in find and in
 * the CSV export. The constructor wires the model so that a selection change, an insertion or a
 * reset each re-emits the summary, and a reset also drops the highlight. Discovery is throttled by
 * a single-shot timer that re-enables the action. Row menu positions run through the three fixed
 * entries first, then the added ones offset by meFixedCount.
 */
#include "uDevListLogic.h"

#include "uDevice.h"
#include "uProvisionSheet.h"
#include "uPublic.h"
#include "uResText.h"
#include "uSendHub.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// Upper-cases the ASCII letters a to z only, as the find box compares.
QString AsciiUpper(QString AsText)
{
    // Only a to z are shifted, so "ab-1" becomes "AB-1" while any non-ASCII letter keeps its case;
    // find is case-blind for ASCII only.
    for (QChar& c : AsText)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return AsText;
}
} // namespace

const QString TDevListLogic::csFirewallWarning = QStringLiteral("请关闭防火墙！\r\nPlease close firewall!");

// The default firewall check builds a new TFirewallCheck at each call, so every upgrade asks
// again.
TDevListLogic::TDevListLogic(TSendHub& AHub, QObject* AOwner)
    : QObject(AOwner), FHub(AHub), FModel(AHub), FFirewallCheck([] { return TFirewallCheck().Check(); })
{
    // Lets TDevice* travel through the meta-type system, which queued connections of ReadRequested
    // and UpgradeRequested need.
    qRegisterMetaType<TDevice*>();
    FSearchPause.setSingleShot(true);
    FSearchPause.setInterval(ciSearchPauseMs);
    connect(&FSearchPause, &QTimer::timeout, this, [this] { SetSearchEnabled(true); });

    // The caption comes from the current transceiver; with none, the summary row gets an empty
    // caption.
    connect(&FModel, &TDevListModel::SelectionChanged, this, [this] {
        ISend* send = Send();
        emit SelectionChanged(send ? send->GetDevsRowCaption() : QString());
        EmitSummary();
    });
    connect(&FModel, &QAbstractItemModel::rowsInserted, this, &TDevListLogic::EmitSummary);
    // A reset removes every row, so a highlighted row no longer exists; setiCurrentRow(-1) signals
    // only if one was highlighted.
    connect(&FModel, &QAbstractItemModel::modelReset, this, [this] {
        setiCurrentRow(-1);
        EmitSummary();
    });
}

ISend* TDevListLogic::Send() const { return FHub.Send(); }

// The last column takes every x at or past its start, so its width is never read. Example: widths
// {38, 100, 50}, AiX 20, AiScrollX 30 gives x 50, which lies in 38..137, so column 1; x 500 gives
// column 2; a negative x or an empty list gives 0.
int TDevListLogic::LvColumnAtX(const QList<int>& AColumnWidths, int AiX, int AiScrollX)
{
    const int x = AiX + AiScrollX;
    const int n = int(AColumnWidths.size());
    int bound = 0;
    for (int i = 0; i < n; ++i) {
        if (i == n - 1)
            return x >= bound ? i : 0;
        const int next = bound + AColumnWidths[i];
        if (bound <= x && x < next)
            return i;
        bound = next;
    }
    return 0;
}

// Rows without a device, -1 included, are ignored. Auto single checks only the clicked row and
// reads it; otherwise the selection column toggles the flag and any other column reads.
void TDevListLogic::LeftClick(int AiRow, int AiColumn)
{
    TDevice* dev = FModel.DevByLvItem(AiRow);
    if (!dev)
        return;
    setiCurrentRow(AiRow);
    if (FbAutoSingle) {
        // Clearing every flag first leaves the clicked row as the only checked one.
        LvItemsCheck(-1);
        FModel.SetChecked(AiRow, true);
        ReadDevice(dev);
    } else if (AiColumn == TDevListModel::lcSel) {
        FModel.SetChecked(AiRow, !FModel.bChecked(AiRow));
    } else {
        ReadDevice(dev);
    }
}

void TDevListLogic::LvItemsCheck(int AiMode)
{
    switch (AiMode) {
    // Each lambda gets the row's current flag and returns the new one.
    case -1: FModel.SetAllChecked([](bool) { return false; }); break;
    case 0: FModel.SetAllChecked([](bool AbOld) { return !AbOld; }); break;
    case 1: FModel.SetAllChecked([](bool) { return true; }); break;
    default: break;
    }
}

void TDevListLogic::Clear()
{
    // Emitted before the rows and the devices go, so the grid can let go of them first.
    emit ClearGridRequested();
    FModel.Clear();
    if (ISend* send = Send()) {
        // The current device is one of those about to be freed.
        send->SetCurrentDev(nullptr);
        send->GetDevices()->Clear();
    }
    EmitSummary();
}

// Out-of-range rows count as none: row 7 of a 5-row list becomes -1. An unchanged row emits
// nothing.
void TDevListLogic::setiCurrentRow(int AiRow)
{
    if (AiRow < -1 || AiRow >= FModel.rowCount())
        AiRow = -1;
    if (AiRow == FiCurrentRow)
        return;
    FiCurrentRow = AiRow;
    emit CurrentRowChanged(AiRow);
}

// The newlines keep a search text from matching across two fields, for example the end of the IP
// and the start of the name. An empty text never matches.
bool TDevListLogic::RowMatches(int AiRow, const QString& AsUpper) const
{
    const TDevice* dev = FModel.DevByLvItem(AiRow);
    if (!dev || AsUpper.isEmpty())
        return false;
    const QString items = dev->DsIp() + QLatin1Char('\n') + dev->DsName() + QLatin1Char('\n') + dev->DsMac() +
                          QLatin1Char('\n') + dev->DsVer() + QLatin1Char('\n');
    return AsciiUpper(items).contains(AsUpper);
}

// Walks positions in the shown order and highlights the model row behind the match; a negative
// start counts as 0.
bool TDevListLogic::FindFrom(int AiFromShown)
{
    const QString upper = AsciiUpper(FsFindText);
    const int count = FSorted.rowCount();
    for (int shown = std::max(AiFromShown, 0); shown < count; ++shown)
        if (const int row = FSorted.SourceRow(shown); RowMatches(row, upper)) {
            setiCurrentRow(row);
            return true;
        }
    return false;
}

void TDevListLogic::FindTextChanged(const QString& AsText)
{
    FsFindText = AsText;
    // The text is still stored for FindNext even when nothing is searched now.
    if (AsText.isEmpty() || FModel.rowCount() == 0)
        return;
    // Clearing the highlight first leaves no row highlighted when nothing matches.
    setiCurrentRow(-1);
    FindFrom(0);
}

// If the current model row 4 is shown at position 2, the search resumes at position 3 and stops at
// the last row shown.
void TDevListLogic::FindNext() { FindFrom(FiCurrentRow < 0 ? 0 : FSorted.ShownRow(FiCurrentRow) + 1); }

// Only these two exact texts act; any other text is ignored.
void TDevListLogic::CommitText(const QString& AsText)
{
    if (AsText == QLatin1String("tolva=in")) {
        gbDebug = true;
        emit UiDebugVisibleChanged(true);
    } else if (AsText == QLatin1String("tolva=out")) {
        gbDebug = false;
        emit UiDebugVisibleChanged(false);
    }
}

std::optional<TrLvMenu> TDevListLogic::OpenRowMenu(int AiRow)
{
    std::optional<TrLvMenu> menu = RowMenu(AiRow);
    if (menu)
        FsMenuTitle = menu->sTitle;
    return menu;
}

std::optional<TrLvMenu> TDevListLogic::RowMenu(int AiRow) const
{
    const TDevice* dev = FModel.DevByLvItem(AiRow);
    if (!dev)
        return std::nullopt;
    TrLvMenu menu;
    menu.sTitle = dev->DsMac();
    // Their order follows meRead, meWeb and meFwUp; added entries follow, at meFixedCount plus the
    // position AddMenuEntry answered.
    menu.Entries = {{LoadResText(resCptLvMenuRead), {}, {}},
                    {LoadResText(resCptLvMenuWeb), {}, {}},
                    {LoadResText(resCptLvMenuFwUp), {}, {}}};
    // A copy, so loading the caption never alters the stored entry.
    for (TrLvMenuEntry entry : FExtraEntries) {
        if (entry.pCaptionText)
            entry.sCaption = LoadResText(*entry.pCaptionText);
        menu.Entries.append(entry);
    }
    return menu;
}

void TDevListLogic::MenuEntryClicked(const QString& AsMac, int AiEntry)
{
    ISend* send = Send();
    if (!send)
        return;
    // The device is found by the menu's MAC, not by row.
    TDevice* dev = send->GetDevices()->GetDevByMac(AsMac);
    if (!dev)
        return;
    switch (AiEntry) {
    case meRead: ReadDevice(dev); return;
    case meWeb: emit OpenUrlRequested(QUrl(QStringLiteral("http://") + dev->DsIp())); return;
    case meFwUp: UpgradeDevice(dev); return;
    default: break;
    }
    // For example, entry 4 is the second added entry, extra 1.
    const int extra = AiEntry - meFixedCount;
    if (extra < 0 || extra >= FExtraEntries.size())
        return;
    const TrLvMenuEntry& entry = FExtraEntries[extra];
    if (entry.OnClick)
        entry.OnClick(dev);
    else
        send->SendStrToDev(dev, entry.sHint);
}

void TDevListLogic::ReadDevice(TDevice* ADev)
{
    // The read makes the device current once it accepts it: a refused read leaves the module the grid shows
    // current, so set-all never writes one module's values to another.
    emit ReadRequested(ADev);
}

void TDevListLogic::UpgradeDevice(TDevice* ADev)
{
    // Only a blocked answer stops the upgrade, and no check lets it through; without a view the
    // upgrade is still refused, only without the warning.
    if (FFirewallCheck && FFirewallCheck() == fsBlocked) {
        if (FView)
            FView->ShowWarning(csFirewallWarning);
        return;
    }
    emit UpgradeRequested(ADev);
}

void TDevListLogic::Search()
{
    if (!FbSearchEnabled)
        return;
    SetSearchEnabled(false);
    // Enabled again after the pause whatever the search does.
    FSearchPause.start();
    if (ISend* send = Send())
        send->Search();
}

void TDevListLogic::SetSearchEnabled(bool AbEnabled)
{
    if (FbSearchEnabled == AbEnabled)
        return;
    FbSearchEnabled = AbEnabled;
    emit SearchEnabledChanged(AbEnabled);
}

// Counts the rows' own flags.
int TDevListLogic::iSelectedCount() const
{
    int n = 0;
    for (int row = 0; row < FModel.rowCount(); ++row)
        n += FModel.bChecked(row) ? 1 : 0;
    return n;
}

QByteArray TDevListLogic::ListCsv() const
{
    QString csv = QStringLiteral("mac,ip,name,version,local_ip\n");
    // Rows are written in the shown order, each field passed through CsvField; rows without a
    // device are skipped.
    for (int shown = 0; shown < FSorted.rowCount(); ++shown) {
        const TDevice* dev = FModel.DevByLvItem(FSorted.SourceRow(shown));
        if (!dev)
            continue;
        csv += QStringList{TProvisionSheet::CsvField(dev->DsMac()), TProvisionSheet::CsvField(dev->DsIp()),
                           TProvisionSheet::CsvField(dev->DsName()), TProvisionSheet::CsvField(dev->DsVer()),
                           TProvisionSheet::CsvField(dev->BindIP())}
                   .join(QLatin1Char(','))
               + QLatin1Char('\n');
    }
    return csv.toUtf8();
}

bool TDevListLogic::SaveList(const QString& AsFile, QString& AsError) const
{
    const QString shownName = QDir::toNativeSeparators(AsFile);
    // A folder gets its own message instead of the open error.
    if (QFileInfo(AsFile).isDir()) {
        AsError = LoadResText(resDevListNotSaved).arg(shownName, LoadResText(resDevListIsFolder));
        return false;
    }
    QSaveFile out(AsFile);
    const QByteArray csv = ListCsv();
    // QSaveFile writes aside and replaces the target only on commit, so a failed or short write
    // leaves the old file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(csv) != csv.size() || !out.commit()) {
        AsError = LoadResText(resDevListNotSaved).arg(shownName, out.errorString());
        return false;
    }
    return true;
}

void TDevListLogic::EmitSummary() { emit SummaryChanged(iListedCount(), iSelectedCount()); }
