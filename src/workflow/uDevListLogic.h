#pragma once
// TDevListLogic: what the device list pane decides, without widgets: clicks on rows, select all, invert,
// clear, the find box, the debug switch words, the row menu, discovery and the list's summary. The pane
// shows the model and forwards the user's actions here; what the window must do (open a web page, show a
// warning, hide or show an action) comes back as signals or through IDevListView.
#include "uDevListModel.h"
#include "uDevListSort.h"
#include "uFirewallCheck.h"
#include "uResText.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

class ISend;
class TDevice;
class TSendHub;

// What the window shows on the logic's request.
class IDevListView {
public:
    virtual ~IDevListView() = default;
    // A warning the user must acknowledge (the firewall message before an upgrade).
    virtual void ShowWarning(const QString& AsText) = 0;
};

// One entry of the row menu. Entries added later (quick actions, plug-ins) carry their command text as the
// hint; without a callback a click sends the hint to the device.
struct TrLvMenuEntry {
    QString sCaption;
    QString sHint;
    std::function<void(TDevice*)> OnClick;
    // The program's own entries name their text, so their caption follows the active language; entries made from
    // the database or by plug-ins keep the caption they were given.
    const TResText* pCaptionText = nullptr;
};

// The row menu for one row: its title (the row's MAC) and its entries, fixed ones first.
struct TrLvMenu {
    QString sTitle;
    QList<TrLvMenuEntry> Entries;
};

class TDevListLogic : public QObject {
    Q_OBJECT
public:
    // Positions of the fixed row menu entries.
    enum TeLvMenuEntry { meRead, meWeb, meFwUp, meFixedCount };
    // The firewall message shown instead of an upgrade.
    static const QString csFirewallWarning;
    // How long the search action stays disabled after a discovery.
    static constexpr int ciSearchPauseMs = 500;

    explicit TDevListLogic(TSendHub& AHub, QObject* AOwner = nullptr);

    TDevListModel* Model() { return &FModel; }
    // The rows in the order shown (a header click sorts them); rows of the logic are the model's rows.
    TDevListSortModel* SortedModel() { return &FSorted; }
    ISend* Send() const;
    void SetView(IDevListView* AView) { FView = AView; }
    // Replaces the firewall check asked before an upgrade (tests give a fixed answer).
    void SetFirewallCheck(std::function<TeFirewallState()> ACheck) { FFirewallCheck = std::move(ACheck); }

    // Automatic single selection ("自动单选"); initially off.
    bool bAutoSingle() const { return FbAutoSingle; }
    void setbAutoSingle(bool v) { FbAutoSingle = v; }

    // Index of the column under a client x position, the view scrolled by AiScrollX; 0 when none matches.
    static int LvColumnAtX(const QList<int>& AColumnWidths, int AiX, int AiScrollX);

    // A left click that ended on row AiRow in column AiColumn (from LvColumnAtX); -1 for no row.
    void LeftClick(int AiRow, int AiColumn);
    // -1 clears every row's flag, 0 inverts each, 1 sets each; other values do nothing.
    void LvItemsCheck(int AiMode);
    void SelectAll() { LvItemsCheck(1); }
    void Invert() { LvItemsCheck(0); }
    // Empties the grid (by signal), the list and the transceiver's devices.
    void Clear();

    // The find box: a text change searches from the first row shown, FindNext from the row shown after the
    // current one to the last, without wrapping around.
    void FindTextChanged(const QString& AsText);
    void FindNext();
    // The highlighted row, -1 for none.
    int iCurrentRow() const { return FiCurrentRow; }
    // The view's highlight moved (a click or the keyboard).
    void setiCurrentRow(int AiRow);

    // A value committed in the find box or the send box: the debug switch words, exact.
    void CommitText(const QString& AsText);

    // The row menu for a row, or nothing for a row without a device.
    std::optional<TrLvMenu> RowMenu(int AiRow) const;
    // The same as the menu opens: its title is kept, as the plug-in bar's buttons act on the module the
    // last row menu named.
    std::optional<TrLvMenu> OpenRowMenu(int AiRow);
    // The title of the last row menu opened (a MAC); empty before the first.
    QString sMenuTitle() const { return FsMenuTitle; }
    // Entries after the fixed ones (quick actions, plug-ins), in order; answers the entry's position among
    // them, for SetMenuEntryCaption.
    int AddMenuEntry(const TrLvMenuEntry& AEntry)
    {
        FExtraEntries.append(AEntry);
        return int(FExtraEntries.size()) - 1;
    }
    void SetMenuEntryCaption(int AiAdded, const QString& AsCaption)
    {
        if (AiAdded >= 0 && AiAdded < FExtraEntries.size())
            FExtraEntries[AiAdded].sCaption = AsCaption;
    }
    void ClearMenuEntries() { FExtraEntries.clear(); }
    // Entry AiEntry of the menu titled AsMac was clicked.
    void MenuEntryClicked(const QString& AsMac, int AiEntry);

    // Discovery; the action is disabled for ciSearchPauseMs afterwards.
    void Search();
    bool bSearchEnabled() const { return FbSearchEnabled; }

    int iListedCount() const { return FModel.rowCount(); }
    int iSelectedCount() const;

    // Every row, in the shown order, as CSV: mac, ip, name, version, local_ip.
    QByteArray ListCsv() const;
    // Saves ListCsv to AsFile (replaced whole or not at all); false with the reason in AsError.
    bool SaveList(const QString& AsFile, QString& AsError) const;

signals:
    // Read the device's parameters (the read workflow connects to it and makes the device current when it
    // accepts the read).
    void ReadRequested(TDevice* ADev);
    void OpenUrlRequested(const QUrl& AUrl);
    // Upgrade the device's firmware; the firewall check has passed.
    void UpgradeRequested(TDevice* ADev);
    // Clear was pressed: the parameter grid empties before the devices go.
    void ClearGridRequested();
    // Selected devices changed: the grid's summary row and the import hint show AsDevsRowCaption.
    void SelectionChanged(const QString& AsDevsRowCaption);
    void CurrentRowChanged(int AiRow);
    // Debug mode switched: show or hide the "UI debug" action.
    void UiDebugVisibleChanged(bool AbVisible);
    void SearchEnabledChanged(bool AbEnabled);
    // For the status bar.
    void SummaryChanged(int AiListed, int AiSelected);

private:
    void ReadDevice(TDevice* ADev);
    void UpgradeDevice(TDevice* ADev);
    bool RowMatches(int AiRow, const QString& AsUpper) const;
    // Highlights the first matching row shown at AiFromShown or after; false when none matches.
    bool FindFrom(int AiFromShown);
    void SetSearchEnabled(bool AbEnabled);
    void EmitSummary();

    TSendHub& FHub;
    TDevListModel FModel;
    TDevListSortModel FSorted{&FModel};
    IDevListView* FView = nullptr;
    std::function<TeFirewallState()> FFirewallCheck;
    QList<TrLvMenuEntry> FExtraEntries;
    QString FsFindText;
    QString FsMenuTitle;
    int FiCurrentRow = -1;
    bool FbAutoSingle = false;
    bool FbSearchEnabled = true;
    QTimer FSearchPause;
};
