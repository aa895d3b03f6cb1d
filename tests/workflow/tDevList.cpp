// The device list's model and logic without a screen and without a network: an inactive network
// transceiver is fed discovery answers through its own parser, as if they had arrived.
#include "uDevice.h"
#include "uDevListLogic.h"
#include "uDevListSort.h"
#include "uLanguageKit.h"
#include "uPublic.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class DevList : public testing::Test {
protected:
    // The hub is declared before the logic, so it exists when the logic is built from it.
    TSendHub hub;
    TUdpTrx* trx = nullptr;
    TDevListLogic logic{hub};
    // This refers into the logic, so it must follow the logic in declaration order.
    TDevListModel& model = *logic.Model();
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    void SetUp() override
    {
        // The hub takes ownership of the transceiver. trx is only a raw pointer, valid while the
        // hub still holds it.
        auto made = std::make_unique<TUdpTrx>();
        trx = made.get();
        hub.SetTrx(std::move(made));
    }
    void TearDown() override
    {
        // Language and debug switches are globals, so they are reset here to keep one test's
        // setting out of the next.
        UseChineseTexts(false);
        gbDebug = false;
    }
    // A module answering discovery from 10.1.0.<last>.
    TDevice* Answer(int AiLast, const QString& AsName = QStringLiteral("ZLDEV"), const QString& AsVer = QStringLiteral("V1.2"))
    {
        const QString ip = QStringLiteral("10.1.0.%1").arg(AiLast);
        // The number becomes two upper-case hex digits: 10 gives MAC 9CA525A1B20A and IP
        // 10.1.0.10.
        const QString mac = QStringLiteral("9CA525A1B2%1").arg(AiLast, 2, 16, QLatin1Char('0')).toUpper();
        TrBinding binding{QStringLiteral("10.1.0.1"), 48899, ip, 48899, 0};
        const int before = trx->GetDevices()->Count();
        // The text "ip,mac,name,version" goes through the transceiver's own parser, just as a
        // received discovery answer would.
        trx->PerformParseSearch(ip + QLatin1Char(',') + mac + QLatin1Char(',') + AsName + QLatin1Char(',') + AsVer, binding);
        // Returns the newly added device, or nullptr when the parse did not raise the device
        // count.
        return trx->GetDevices()->Count() > before ? trx->GetDevices()->GetItem(before) : nullptr;
    }
    QString Text(int AiRow, int AiColumn, int AiRole = Qt::DisplayRole)
    {
        return model.data(model.index(AiRow, AiColumn), AiRole).toString();
    }
    int Image(int AiRow) { return model.data(model.index(AiRow, 0), TDevListModel::lrImageIndex).toInt(); }
    QList<int> Images()
    {
        QList<int> images;
        for (int row = 0; row < model.rowCount(); ++row)
            images.append(Image(row));
        return images;
    }
};

} // namespace

TEST_F(DevList, ColumnsHaveTheirCaptionsWidthsAndAlignmentInTheActiveLanguage)
{
    // The designed columns, then the two optional ones.
    const QStringList english{"Sel", "IP", "Name", "MAC", "Ver", "Op", "Local address", "Last seen"};
    const QStringList chinese{"选中", "IP", "名称", "MAC", "版本", "操作", "本机地址", "最近应答"};
    // These are the values the model reports through lrColumnWidth, column by column.
    const int widths[] = {38, 100, -1, 90, 60, 0, 100, 70};
    ASSERT_EQ(model.columnCount(), 8);
    QSignalSpy headerChanged(&model, &QAbstractItemModel::headerDataChanged);
    for (int col = 0; col < 8; ++col) {
        EXPECT_EQ(model.headerData(col, Qt::Horizontal).toString(), english[col]);
        EXPECT_EQ(model.headerData(col, Qt::Horizontal, TDevListModel::lrColumnWidth).toInt(), widths[col]);
        // Only the first column is left-aligned; all the others are centred.
        EXPECT_EQ(TDevListModel::ColumnAlignment(col), col == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    }
    UseChineseTexts(true);
    model.Retranslate();
    // Retranslate reports all the new captions with one headerDataChanged signal, not one per
    // column.
    EXPECT_EQ(headerChanged.size(), 1);
    for (int col = 0; col < 8; ++col)
        EXPECT_EQ(model.headerData(col, Qt::Horizontal).toString(), chinese[col]);
}

TEST_F(DevList, NewDevicesAppendRowsInArrivalOrderWithoutOwningThem)
{
    TDevice* first = Answer(10, QStringLiteral("Gate-A"), QStringLiteral("V2.0.1"));
    TDevice* second = Answer(11);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.DevByLvItem(0), first);
    EXPECT_EQ(model.DevByLvItem(1), second);
    // Rows past either end give nullptr instead of failing.
    EXPECT_EQ(model.DevByLvItem(2), nullptr);
    EXPECT_EQ(model.DevByLvItem(-1), nullptr);
    // The Sel and Op columns show no text; the selection shows only through the image role.
    const QStringList row{"", "10.1.0.10", "Gate-A", first->DsMac(), "V2.0.1", ""};
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(Text(0, col), row[col]) << "column " << col;
    EXPECT_EQ(Image(0), TDevListModel::liNotSelected);
    EXPECT_FALSE(model.bChecked(0));

    // The transceiver keeps its devices when the list is emptied, and a new transceiver empties the list.
    logic.Model()->Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(trx->GetDevices()->Count(), 2);
    Answer(12);
    // Replacing the transceiver empties the list, including the row just added for .12.
    hub.SetTrx(std::make_unique<TUdpTrx>());
    EXPECT_EQ(model.rowCount(), 0);
}

// Why a module is reachable: every cell of its row names the local address its answer came to.
TEST_F(DevList, EachRowTellsTheLocalAddressItsModuleAnsweredOn)
{
    Answer(10);
    trx->PerformParseSearch(QStringLiteral("10.3.0.10,9CA525A1B2FF,ROUTED,V1.2"), TrBinding{QStringLiteral("10.4.0.1"), 48899, QStringLiteral("10.3.0.10"), 48899, 2});
    ASSERT_EQ(model.rowCount(), 2);
    for (int col = 0; col < model.columnCount(); ++col) {
        // Every column of a row gives the same accessible description, built from the binding's
        // local address.
        EXPECT_EQ(Text(0, col, Qt::AccessibleDescriptionRole), QStringLiteral("Answered on this computer's address 10.1.0.1")) << col;
        EXPECT_EQ(Text(1, col, Qt::AccessibleDescriptionRole), QStringLiteral("Answered on this computer's address 10.4.0.1")) << col;
        // The tip over a row keeps the list's own hint.
        EXPECT_EQ(Text(1, col, Qt::ToolTipRole), QStringLiteral("Answered on this computer's address 10.4.0.1\nRight click on the device")) << col;
    }
    UseChineseTexts(true);
    // No Retranslate is called, so the tooltip text takes the language at the moment it is read.
    EXPECT_EQ(Text(1, 1, Qt::ToolTipRole), QStringLiteral("在本机地址 10.4.0.1 上应答\n右键点击设备"));
}

TEST_F(DevList, LvItemByDevComparesMacAndIpExactly)
{
    TDevice* a = Answer(10);
    Answer(11);
    // These devices are not in the list. A row is found when MAC and IP both match, not by
    // pointer, so the copy finds row 0.
    TDevice sameMacOtherIp;
    sameMacOtherIp.setDsMac(a->DsMac());
    sameMacOtherIp.setDsIp(QStringLiteral("10.1.0.99"));
    TDevice copy;
    copy.setDsMac(a->DsMac());
    copy.setDsIp(a->DsIp());
    TDevice lowerMac;
    lowerMac.setDsMac(a->DsMac().toLower());
    lowerMac.setDsIp(a->DsIp());
    EXPECT_EQ(model.LvItemByDev(a), 0);
    EXPECT_EQ(model.LvItemByDev(&copy), 0);
    EXPECT_EQ(model.LvItemByDev(&sameMacOtherIp), -1);
    // MAC text is compared with case, so a lower-case MAC finds no row.
    EXPECT_EQ(model.LvItemByDev(&lowerMac), -1);
    EXPECT_EQ(model.LvItemByDev(nullptr), -1);
}

TEST_F(DevList, SelectionFlagIsMirroredIntoTheDeviceAndShownByTheImage)
{
    TDevice* dev = Answer(10);
    QSignalSpy selection(&logic, &TDevListLogic::SelectionChanged);
    // Checking a row stores the flag in the device and switches the image. It also emits
    // SelectionChanged, whose first argument contains the device's MAC.
    model.SetChecked(0, true);
    EXPECT_TRUE(dev->DbChecked());
    EXPECT_EQ(Image(0), TDevListModel::liSelected);
    EXPECT_EQ(Text(0, 0, Qt::AccessibleTextRole), QLatin1String("selected"));
    ASSERT_EQ(selection.size(), 1);
    EXPECT_TRUE(selection[0][0].toString().contains(dev->DsMac()));

    // Setting the same flag again is no change; a failed set's image gives way at the next change.
    model.SetChecked(0, true);
    EXPECT_EQ(selection.size(), 1);
    model.SetImageIndex(0, TDevListModel::liSetFailed);
    EXPECT_EQ(Image(0), TDevListModel::liSetFailed);
    // Unchecking gives liNotSelected, not the failed image set just before.
    model.SetChecked(0, false);
    EXPECT_FALSE(dev->DbChecked());
    EXPECT_EQ(Image(0), TDevListModel::liNotSelected);
    EXPECT_EQ(Text(0, 0, Qt::AccessibleTextRole), QLatin1String("not selected"));
    EXPECT_EQ(selection.size(), 2);
}

TEST_F(DevList, ColumnAtXCountsTheScrollOffset)
{
    // The widths put column starts at 0, 38, 138, 288, 378 and 438. Column 5 has width 0 and
    // begins at 438.
    const QList<int> widths{38, 100, 150, 90, 60, 0};
    struct {
        int x, scroll, column;
    } rows[] = {
        {0, 0, 0},     {37, 0, 0},    {38, 0, 1},   {10, 50, 1},   // scrolled 50 px: x 10 is x 60, the IP column
        {137, 0, 1},   {138, 0, 2},   {437, 0, 4},  {438, 0, 5},   // the hidden last column begins at 438
        {2000, 0, 5},  {-5, 0, 0},    {-60, 50, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TDevListLogic::LvColumnAtX(widths, r.x, r.scroll), r.column) << "x " << r.x << " scroll " << r.scroll;
    // Columns of width 0 give empty ranges; nothing matches before the first boundary.
    EXPECT_EQ(TDevListLogic::LvColumnAtX({0, 0, 50, 10}, 0, 0), 2);
    EXPECT_EQ(TDevListLogic::LvColumnAtX({}, 10, 0), 0);
}

TEST_F(DevList, ClickInTheFirstColumnTogglesAndElsewhereReads)
{
    TDevice* a = Answer(10);
    TDevice* b = Answer(11);
    QSignalSpy read(&logic, &TDevListLogic::ReadRequested);
    // A click on the Sel column only toggles the flag: it requests no read and sets no current
    // device.
    logic.LeftClick(0, TDevListModel::lcSel);
    EXPECT_TRUE(a->DbChecked());
    EXPECT_EQ(read.size(), 0);
    EXPECT_EQ(trx->GetCurrentDev(), nullptr);
    logic.LeftClick(0, TDevListModel::lcSel);
    EXPECT_FALSE(a->DbChecked());

    // A click on any other column emits ReadRequested with that row's device and moves the current
    // row. The flag is left alone.
    logic.LeftClick(1, TDevListModel::lcIp);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0][0].value<TDevice*>(), b);
    EXPECT_EQ(trx->GetCurrentDev(), nullptr) << "the read makes the device current once it accepts it, not the click";
    EXPECT_FALSE(b->DbChecked());
    EXPECT_EQ(logic.iCurrentRow(), 1);

    // A click that ended on no row does nothing.
    logic.LeftClick(-1, TDevListModel::lcIp);
    // Row 2 is past the two rows there are.
    logic.LeftClick(2, TDevListModel::lcSel);
    EXPECT_EQ(read.size(), 1);
}

TEST_F(DevList, AutoSingleSelectionLeavesOnlyTheClickedRowSelectedAndReadsIt)
{
    for (int i = 0; i < 3; ++i)
        Answer(10 + i);
    // Every row is checked first, so auto-single has other selections to clear.
    logic.SelectAll();
    logic.setbAutoSingle(true);
    QSignalSpy read(&logic, &TDevListLogic::ReadRequested);
    // With auto-single, even a click on Sel leaves only the clicked row checked (image 1) and
    // requests a read.
    logic.LeftClick(1, TDevListModel::lcSel);
    EXPECT_EQ(Images(), (QList<int>{0, 1, 0}));
    EXPECT_EQ(trx->GetDevices()->SelectedCount(), 1);
    EXPECT_EQ(read.size(), 1);
    logic.LeftClick(2, TDevListModel::lcName);
    EXPECT_EQ(Images(), (QList<int>{0, 0, 1}));
    EXPECT_EQ(read.size(), 2);
}

TEST_F(DevList, ItemsCheckModes)
{
    struct {
        int mode;
        QList<int> images;
    } rows[] = {{1, {1, 1, 1}}, {0, {0, 1, 0}}, {-1, {0, 0, 0}}, {2, {1, 0, 1}}, {-2, {1, 0, 1}}};
    for (const auto& r : rows) {
        model.Clear();
        // Both lists are emptied so that every mode starts from the same three fresh rows.
        trx->GetDevices()->Clear();
        for (int i = 0; i < 3; ++i)
            Answer(10 + i);
        model.SetChecked(0, true);
        model.SetChecked(2, true);
        QSignalSpy summary(&logic, &TDevListLogic::SummaryChanged);
        logic.LvItemsCheck(r.mode);
        EXPECT_EQ(Images(), r.images) << "mode " << r.mode;
        const int selected = int(r.images.count(1));
        EXPECT_EQ(trx->GetDevices()->SelectedCount(), selected) << "mode " << r.mode;
        EXPECT_EQ(logic.iSelectedCount(), selected);
        // A changed selection is summed up once; an unchanged one (rows 0 and 2 stay checked) not at all.
        const bool changed = r.images != QList<int>{1, 0, 1};
        ASSERT_EQ(summary.size(), changed ? 1 : 0) << "mode " << r.mode;
        if (changed) {
            // The second argument of SummaryChanged carries the selected count.
            EXPECT_EQ(summary.last()[1].toInt(), selected) << "mode " << r.mode;
        }
    }
}

TEST_F(DevList, SelectAllOnAnEmptyListChangesNothing)
{
    QSignalSpy selection(&logic, &TDevListLogic::SelectionChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // With no rows, neither call emits a selection or data change.
    logic.SelectAll();
    logic.Invert();
    EXPECT_EQ(selection.size(), 0);
    EXPECT_EQ(changed.size(), 0);
}

TEST_F(DevList, ClearEmptiesTheGridFirstThenTheListAndTheDevices)
{
    trx->SetCurrentDev(Answer(10));  // as an accepted read leaves it
    ASSERT_NE(trx->GetCurrentDev(), nullptr);
    int rowsWhenGridCleared = -1;
    // The handler records the row count when ClearGridRequested fires. This proves the signal
    // comes while the row still exists.
    QObject::connect(&logic, &TDevListLogic::ClearGridRequested, [&] { rowsWhenGridCleared = model.rowCount(); });
    QSignalSpy summary(&logic, &TDevListLogic::SummaryChanged);
    logic.Clear();
    EXPECT_EQ(rowsWhenGridCleared, 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(trx->GetDevices()->Count(), 0);
    EXPECT_EQ(trx->GetCurrentDev(), nullptr);
    EXPECT_EQ(logic.iCurrentRow(), -1);
    ASSERT_FALSE(summary.isEmpty());
    // Once everything is cleared, the first argument of the last summary is 0.
    EXPECT_EQ(summary.last()[0].toInt(), 0);
    // A click on what was a row does nothing now.
    QSignalSpy read(&logic, &TDevListLogic::ReadRequested);
    logic.LeftClick(0, TDevListModel::lcIp);
    EXPECT_EQ(read.size(), 0);
}

TEST_F(DevList, FindHighlightsTheFirstMatchAndFindNextMovesOnWithoutWrapping)
{
    // The numbers are hex, so the IPs end .16, .33, .18 and .19 and the MACs end 10, 21, 12 and
    // 13.
    Answer(0x10, QStringLiteral("north"));
    Answer(0x21, QStringLiteral("south"));
    Answer(0x12, QStringLiteral("Northgate"));
    Answer(0x13, QStringLiteral("west"));
    logic.FindTextChanged(QStringLiteral("a1b221"));  // lower-case part of the second row's MAC
    EXPECT_EQ(logic.iCurrentRow(), 1);
    // Matching ignores case, so "nOrTh" matches "north" and "Northgate", and the first of them,
    // row 0, is chosen.
    logic.FindTextChanged(QStringLiteral("nOrTh"));
    EXPECT_EQ(logic.iCurrentRow(), 0);
    logic.FindNext();
    EXPECT_EQ(logic.iCurrentRow(), 2);
    logic.FindNext();  // no later row matches: nothing changes
    EXPECT_EQ(logic.iCurrentRow(), 2);

    // Every item is searched, each ended by a line break; no match leaves no row highlighted.
    logic.FindTextChanged(QStringLiteral("V1.2"));
    // Every row has version V1.2, so the first row wins.
    EXPECT_EQ(logic.iCurrentRow(), 0);
    logic.FindTextChanged(QStringLiteral("10.1.0.19"));
    // 0x13 is 19, so the IP match lands on the fourth row.
    EXPECT_EQ(logic.iCurrentRow(), 3);
    logic.FindTextChanged(QStringLiteral("nowhere"));
    EXPECT_EQ(logic.iCurrentRow(), -1);
    // An emptied box keeps the highlight; find-next with nothing to find stays put.
    logic.setiCurrentRow(1);
    logic.FindTextChanged(QString());
    EXPECT_EQ(logic.iCurrentRow(), 1);
    logic.FindNext();
    EXPECT_EQ(logic.iCurrentRow(), 1);
}

TEST_F(DevList, DebugSwitchWordsAreExact)
{
    QSignalSpy visible(&logic, &TDevListLogic::UiDebugVisibleChanged);
    struct {
        const char* text;
        bool debugAfter;
        int emitted;
    } rows[] = {{"Tolva=in", false, 0}, {"tolva=in ", false, 0}, {"tolva=in", true, 1},
                {"TOLVA=OUT", true, 1}, {"tolva=out", false, 2}, {"", false, 2}};
    for (const auto& r : rows) {
        // Only the exact lower-case words switch the flag. A capital letter or a trailing space
        // changes nothing, and each real switch emits the new state once.
        logic.CommitText(QString::fromUtf8(r.text));
        EXPECT_EQ(gbDebug, r.debugAfter) << r.text;
        EXPECT_EQ(visible.size(), r.emitted) << r.text;
    }
    EXPECT_TRUE(visible[0][0].toBool());
    EXPECT_FALSE(visible[1][0].toBool());
}

TEST_F(DevList, RowMenuIsTitledWithTheMacAndItsEntriesActOnThatDevice)
{
    Answer(10);
    TDevice* b = Answer(11);
    // No menu is given for row -1 or for a row past the end.
    EXPECT_FALSE(logic.RowMenu(-1).has_value());
    EXPECT_FALSE(logic.RowMenu(2).has_value());
    TDevice* quickTarget = nullptr;
    // The added entry comes after the fixed ones. With four entries in all, it is index 3.
    logic.AddMenuEntry({QStringLiteral("Reboot"), QStringLiteral("AT+Z\r\n"), [&](TDevice* d) { quickTarget = d; }});
    const std::optional<TrLvMenu> menu = logic.RowMenu(1);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->sTitle, b->DsMac());
    ASSERT_EQ(menu->Entries.size(), 4);
    EXPECT_EQ(menu->Entries[TDevListLogic::meRead].sCaption, QLatin1String("Read parameters"));
    // The entry's second field becomes the hint.
    EXPECT_EQ(menu->Entries[3].sHint, QLatin1String("AT+Z\r\n"));

    QSignalSpy read(&logic, &TDevListLogic::ReadRequested);
    QSignalSpy url(&logic, &TDevListLogic::OpenUrlRequested);
    // The device is found by its MAC, not by its row.
    logic.MenuEntryClicked(b->DsMac(), TDevListLogic::meRead);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0][0].value<TDevice*>(), b);
    logic.MenuEntryClicked(b->DsMac(), TDevListLogic::meWeb);
    ASSERT_EQ(url.size(), 1);
    // The web entry opens an http URL with the device's IP.
    EXPECT_EQ(url[0][0].toUrl(), QUrl(QStringLiteral("http://10.1.0.11")));
    logic.MenuEntryClicked(b->DsMac(), 3);
    EXPECT_EQ(quickTarget, b);
    // A MAC no device has (the comparison is exact) and an entry that does not exist do nothing.
    logic.MenuEntryClicked(b->DsMac().toLower(), TDevListLogic::meRead);
    logic.MenuEntryClicked(b->DsMac(), 9);
    EXPECT_EQ(read.size(), 1);
}

TEST_F(DevList, EntriesNamingTheirTextFollowTheLanguageAndOthersKeepTheirCaption)
{
    Answer(10);
    // This entry has no caption but points to a text resource. Its caption is taken from that
    // resource each time the menu is built, while a fixed caption stays as given.
    logic.AddMenuEntry({{}, {}, [](TDevice*) {}, &resCptLvMenuExportProfile});
    logic.AddMenuEntry({QStringLiteral("Terminal"), {}, [](TDevice*) {}});
    for (const bool chinese : {false, true, false}) {
        UseChineseTexts(chinese);
        const std::optional<TrLvMenu> menu = logic.RowMenu(0);
        ASSERT_TRUE(menu.has_value());
        ASSERT_EQ(menu->Entries.size(), TDevListLogic::meFixedCount + 2);
        EXPECT_EQ(menu->Entries[TDevListLogic::meFixedCount].sCaption,
                  chinese ? QStringLiteral("导出参数…") : QStringLiteral("Export parameters…"));
        EXPECT_EQ(menu->Entries[TDevListLogic::meFixedCount + 1].sCaption, QLatin1String("Terminal"));
    }
}

TEST_F(DevList, UpgradeEntryShowsTheFirewallMessageOnlyWhenBlocked)
{
    struct TView : IDevListView {
        QStringList shown;
        void ShowWarning(const QString& AsText) override { shown.append(AsText); }
    } view;
    logic.SetView(&view);
    TDevice* dev = Answer(10);
    QSignalSpy upgrade(&logic, &TDevListLogic::UpgradeRequested);
    for (TeFirewallState state : {fsBlocked, fsOpen, fsUnknown}) {
        // The check is asked on each click. Only fsBlocked shows the warning and holds the upgrade
        // back; fsOpen and fsUnknown both emit UpgradeRequested.
        logic.SetFirewallCheck([state] { return state; });
        logic.MenuEntryClicked(dev->DsMac(), TDevListLogic::meFwUp);
    }
    EXPECT_EQ(view.shown, QStringList{QStringLiteral("请关闭防火墙！\r\nPlease close firewall!")});
    ASSERT_EQ(upgrade.size(), 2);
    EXPECT_EQ(upgrade[0][0].value<TDevice*>(), dev);
}

// --- sorting, the optional columns and the export ----------------------------------------------------------

TEST(DevListSort, NaturalOrderAndAddressesAsNumbers)
{
    struct TRow {
        const char* sLeft;
        const char* sRight;
        int iSign;
    };
    // Digit runs compare as numbers (V1.9 < V1.10) and letter case is ignored (v1.2 < V1.3). When
    // values are equal, the form with a leading zero comes first (V1.02 < V1.2). A prefix comes
    // before anything longer. Runs wider than 64 bits still compare, with 20 nines below 1
    // followed by 20 zeros.
    const TRow rows[] = {
        {"V1.9", "V1.10", -1},     {"V1.10", "V1.9", 1},        {"V2.0.1", "V2.0.1", 0}, {"v1.2", "V1.3", -1},
        {"Pump 2", "pump 10", -1}, {"V1.02", "V1.2", -1},       {"V1.2", "V1.2a", -1},   {"", "A", -1},
        {"ZL-DEV-99", "ZL-DEV-100", -1}, {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(std::string(r.sLeft) + " | " + r.sRight);
        const int c = NaturalCompare(QString::fromLatin1(r.sLeft), QString::fromLatin1(r.sRight));
        // Only the sign of the result is checked, not its size.
        EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, r.iSign);
    }
    EXPECT_EQ(Ipv4Number(QStringLiteral("10.1.0.9")), std::optional<quint32>(0x0A010009));
    // Rejected cases: too few or too many parts, an octet over 255, letters, and an empty part.
    for (const char* notAddress : {"", "10.1.0", "10.1.0.256", "10.1.0.9.1", "a.b.c.d", "10..0.1"})
        EXPECT_FALSE(Ipv4Number(QString::fromLatin1(notAddress)).has_value()) << notAddress;
}

TEST_F(DevList, AHeaderClickSortsTheShownRowsAndTheListKeepsArrivalOrder)
{
    TDevice* a = Answer(10, QStringLiteral("pump-10"), QStringLiteral("V1.10"));
    TDevice* b = Answer(9, QStringLiteral("Pump-9"), QStringLiteral("V1.9"));
    TDevice* c = Answer(100, QStringLiteral("gate"), QStringLiteral("V2.0"));
    TDevListSortModel& shown = *logic.SortedModel();
    auto order = [&] {
        QList<TDevice*> devs;
        for (int row = 0; row < shown.rowCount(); ++row)
            devs << model.DevByLvItem(shown.SourceRow(row));
        return devs;
    };
    EXPECT_EQ(order(), (QList<TDevice*>{a, b, c})) << "arrival order until a header is clicked";
    struct TSort {
        int iColumn;
        Qt::SortOrder Order;
        QList<TDevice*> Expected;
    };
    // IP sorts numerically, giving .9, .10, .100; as plain text, .10 would come before .9. Names
    // ignore case, so gate < Pump-9 < pump-10. The MACs end 09, 0A and 64.
    for (const TSort& s : {TSort{TDevListModel::lcIp, Qt::AscendingOrder, {b, a, c}}, TSort{TDevListModel::lcIp, Qt::DescendingOrder, {c, a, b}},
                           TSort{TDevListModel::lcVer, Qt::AscendingOrder, {b, a, c}}, TSort{TDevListModel::lcName, Qt::AscendingOrder, {c, b, a}},
                           TSort{TDevListModel::lcMac, Qt::AscendingOrder, {b, a, c}}}) {
        SCOPED_TRACE(s.iColumn);
        // Only the proxy is sorted; the source rows keep arrival order.
        shown.sort(s.iColumn, s.Order);
        EXPECT_EQ(order(), s.Expected);
    }
    EXPECT_EQ(model.DevByLvItem(0), a) << "the list itself keeps arrival order";

    // A module that answers later takes its place in the shown order; the selection column sorts by the flag.
    shown.sort(TDevListModel::lcIp, Qt::AscendingOrder);
    TDevice* d = Answer(50);
    // The new answer from .50 takes its place between .10 and .100 with no new sort call.
    EXPECT_EQ(order(), (QList<TDevice*>{b, a, d, c}));
    // LvItemByDev turns the device into its source row. A descending sort on Sel then puts the
    // checked device first.
    logic.LeftClick(model.LvItemByDev(c), TDevListModel::lcSel);
    shown.sort(TDevListModel::lcSel, Qt::DescendingOrder);
    EXPECT_EQ(order().first(), c);
}

TEST_F(DevList, FindScansTheRowsInTheShownOrder)
{
    Answer(12, QStringLiteral("tank"));
    Answer(11, QStringLiteral("tank"));
    Answer(10, QStringLiteral("tank"));
    logic.SortedModel()->sort(TDevListModel::lcIp, Qt::AscendingOrder);
    QStringList found;
    logic.FindTextChanged(QStringLiteral("TANK"));
    for (int i = 0; i < 4; ++i) {
        // iCurrentRow is a source row, yet the walk follows the shown order .10, .11, .12 even
        // though the rows arrived in reverse.
        found << model.DevByLvItem(logic.iCurrentRow())->DsIp();
        logic.FindNext();
    }
    EXPECT_EQ(found, (QStringList{"10.1.0.10", "10.1.0.11", "10.1.0.12", "10.1.0.12"})) << "no wrap-around at the last shown row";
}

TEST_F(DevList, OptionalColumnsShowTheLocalAddressAndWhenTheModuleWasLastHeard)
{
    // The time is taken before the answer, so the stamp must be at or after it.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    TDevice* dev = Answer(10);
    // lrLastSeen gives milliseconds since the epoch, and the cell shows that time as HH:mm:ss.
    const qint64 firstSeen = model.data(model.index(0, TDevListModel::lcLastSeen), TDevListModel::lrLastSeen).toLongLong();
    EXPECT_GE(firstSeen, before);
    EXPECT_EQ(Text(0, TDevListModel::lcLocal), QStringLiteral("10.1.0.1"));
    EXPECT_EQ(Text(0, TDevListModel::lcLastSeen), QDateTime::fromMSecsSinceEpoch(firstSeen).toString(QStringLiteral("HH:mm:ss")));
    for (int col : {int(TDevListModel::lcLocal), int(TDevListModel::lcLastSeen)})
        EXPECT_TRUE(TDevListModel::IsOptionalColumn(col));
    for (int col = 0; col <= TDevListModel::lcOp; ++col)
        EXPECT_FALSE(TDevListModel::IsOptionalColumn(col));
    // Any text from the module counts as hearing it; only its own row changes.
    Answer(11);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Any received text counts as hearing the module. Exactly one dataChanged covers row 0's
    // last-seen cell, and row 1 is left untouched.
    emit hub.RcvStr(dev, QStringLiteral("+VER:V1.2\r\n"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(0, TDevListModel::lcLastSeen));
    EXPECT_GE(model.data(model.index(0, TDevListModel::lcLastSeen), TDevListModel::lrLastSeen).toLongLong(), firstSeen);
}

TEST_F(DevList, TheExportSavesEveryRowInTheShownOrderAsCsv)
{
    Answer(11, QStringLiteral("Boiler;east"), QStringLiteral("V1.10"));  // a separator of sheets: quoted
    Answer(10, QStringLiteral("泵站"), QStringLiteral("V1.9"));
    // Sorting by version puts V1.9 before V1.10, so the file follows the shown order and not
    // arrival order.
    logic.SortedModel()->sort(TDevListModel::lcVer, Qt::AscendingOrder);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("modules.csv"));
    QString error;
    ASSERT_TRUE(logic.SaveList(file, error)) << error.toStdString();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Fields holding ';' are quoted, the UTF-8 name is written unchanged, and every line, the last
    // too, ends with a line break.
    EXPECT_EQ(saved.readAll().toStdString(), std::string("mac,ip,name,version,local_ip\n"
                                                         "9CA525A1B20A,10.1.0.10,泵站,V1.9,10.1.0.1\n"
                                                         "9CA525A1B20B,10.1.0.11,\"Boiler;east\",V1.10,10.1.0.1\n"));

    // A folder where the file should go, or a folder that is not there: said, and nothing else is touched.
    for (const QString& bad : {dir.path(), dir.filePath(QStringLiteral("gone/modules.csv"))}) {
        SCOPED_TRACE(bad.toStdString());
        error.clear();
        EXPECT_FALSE(logic.SaveList(bad, error));
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(bad))) << error.toStdString();
    }
    // Only the earlier good file is in the folder, so the failed saves left nothing behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("modules.csv")});
}

TEST(DevListFleet, AThousandRowsSortAndExportInTheShownOrder)
{
    TSendHub hub;
    auto made = std::make_unique<TUdpTrx>();
    TUdpTrx* trx = made.get();
    hub.SetTrx(std::move(made));
    TDevListLogic logic{hub};
    TDevListModel& model = *logic.Model();
    // Modules answering in a shuffled order, on addresses across several /24 networks.
    QList<int> numbers;
    for (int i = 0; i < 1000; ++i)
        numbers << (i * 379) % 1000;
    for (int no : numbers) {
        // For example, no 379 gives 379/250 = 1 and 379%250+1 = 130, which is 10.1.1.130.
        const QString ip = QStringLiteral("10.%1.%2.%3").arg(1 + no / 250 / 4).arg(no / 250).arg(no % 250 + 1);
        // Six hex digits of the number keep every MAC different.
        const QString mac = QStringLiteral("9CA525%1").arg(no, 6, 16, QLatin1Char('0')).toUpper();
        trx->PerformParseSearch(ip + QLatin1Char(',') + mac + QStringLiteral(",Line-%1,V1.%2").arg(no).arg(no % 12),
                                TrBinding{QStringLiteral("10.1.0.1"), 48899, ip, 48899, 0});
    }
    ASSERT_EQ(model.rowCount(), 1000);
    TDevListSortModel& shown = *logic.SortedModel();
    shown.sort(TDevListModel::lcIp, Qt::AscendingOrder);
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(logic.SaveList(dir.filePath(QStringLiteral("all.csv")), error));
    QFile saved(dir.filePath(QStringLiteral("all.csv")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    ASSERT_EQ(lines.size(), 1 + 1000 + 1);  // header, rows, nothing after the last line break
    quint32 previous = 0;
    for (int row = 0; row < 1000; ++row) {
        // The second field is the IP; the generated names and versions hold no commas, so a plain
        // split finds it.
        const QString ip = QString::fromUtf8(lines[row + 1].split(',').at(1));
        EXPECT_EQ(ip, model.DevByLvItem(shown.SourceRow(row))->DsIp());
        const quint32 number = *Ipv4Number(ip);
        // Each address must be above the one before, which also proves no address repeats.
        EXPECT_GT(number, previous) << "row " << row;
        previous = number;
    }
}
