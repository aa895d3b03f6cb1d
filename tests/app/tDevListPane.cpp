// The device list pane offscreen: clicks, buttons and keys reach the logic, what the logic decides reaches
// the screen, and every row, cell and button can be read through QAccessible. An inactive network
// transceiver is fed discovery answers through its own parser, as if they had arrived.
#include "uAppIcons.h"
#include "uDevice.h"
#include "uDevListPane.h"
#include "uLanguageKit.h"
#include "uPublic.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTemporaryDir>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

class DevListPane : public testing::Test {
protected:
    // Declared first, so it is destroyed after the logic and the pane that work on it.
    TSendHub hub;
    // Non-owning pointer to the transceiver the hub owns after SetTrx; it stays valid as long as
    // the hub lives, and the tests use it to feed answers and read the device list.
    TUdpTrx* trx = nullptr;
    std::unique_ptr<TDevListLogic> logic;
    std::unique_ptr<TDevListPane> pane;

    void SetUp() override
    {
        UseIconTheme();
        auto made = std::make_unique<TUdpTrx>();
        trx = made.get();
        // Ownership of the transceiver moves to the hub here, which is why the raw pointer is
        // taken first.
        hub.SetTrx(std::move(made));
        logic = std::make_unique<TDevListLogic>(hub);
        // The pane gets the logic by raw pointer, so the logic has to outlive the pane, the order
        // TearDown keeps.
        pane = std::make_unique<TDevListPane>(logic.get());
        // A fixed size makes the cell rectangles and the point below the last row predictable for
        // the clicks.
        pane->resize(408, 600);
        pane->show();
        // Waits for the window to be exposed so that visualRect and the mouse events work on a
        // laid-out view.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    void TearDown() override
    {
        // The pane goes before the logic it points to.
        pane.reset();
        logic.reset();
        // Puts the texts back to English so that a test that switched to Chinese does not leak
        // into the next one.
        UseChineseTexts(false);
    }
    void Answers(int AiCount)
    {
        for (int i = 0; i < AiCount; ++i) {
            const int no = trx->GetDevices()->Count();
            const QString ip = QStringLiteral("10.1.%1.%2").arg(no / 250).arg(no % 250 + 1);
            const QString mac = QStringLiteral("9CA525%1").arg(no, 6, 16, QLatin1Char('0')).toUpper();
            const QString name = no % 3 ? QStringLiteral("ZL-DEV-%1").arg(no) : QStringLiteral("\"Boiler room %1\"").arg(no);
            trx->PerformParseSearch(ip + QLatin1Char(',') + mac + QLatin1Char(',') + name + QStringLiteral(",V1.0.%1").arg(no % 7),
                                    TrBinding{QStringLiteral("10.1.0.254"), 48899, ip, 48899, 0});
        }
    }
    QTableView* View() { return pane->ListView(); }
    // The point is in viewport coordinates, so it already takes any horizontal scroll into
    // account.
    QPoint CellCentre(int AiRow, int AiColumn)
    {
        return View()->visualRect(View()->model()->index(AiRow, AiColumn)).center();
    }
    void Click(int AiRow, int AiColumn) { QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, CellCentre(AiRow, AiColumn)); }
    // Reads the logic's own model by its row, not the view's row, which can differ once the view
    // is sorted.
    int Image(int AiRow) { return logic->Model()->iImageIndex(AiRow); }
    // Sends the context-menu event straight to the viewport with its local and global positions,
    // so no real pointer is needed.
    void RightClick(const QPoint& APos)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, APos, View()->viewport()->mapToGlobal(APos));
        QApplication::sendEvent(View()->viewport(), &event);
    }
};

} // namespace

// The selection column only toggles the check mark and the device's checked flag. A click on the
// IP column emits ReadRequested for that row's device and leaves its mark unchanged.
TEST_F(DevListPane, ClickInTheFirstColumnTogglesWithoutReadingAndOnTheIpReads)
{
    Answers(2);
    QSignalSpy read(logic.get(), &TDevListLogic::ReadRequested);
    Click(1, TDevListModel::lcSel);
    EXPECT_EQ(Image(1), TDevListModel::liSelected);
    EXPECT_TRUE(trx->GetDevices()->GetItem(1)->DbChecked());
    EXPECT_EQ(read.size(), 0);
    Click(1, TDevListModel::lcSel);
    EXPECT_EQ(Image(1), TDevListModel::liNotSelected);
    EXPECT_EQ(read.size(), 0);

    Click(0, TDevListModel::lcIp);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0][0].value<TDevice*>(), trx->GetDevices()->GetItem(0));
    EXPECT_EQ(Image(0), TDevListModel::liNotSelected);

    // Below the last row nothing happens.
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, QPoint(60, View()->viewport()->height() - 5));
    EXPECT_EQ(read.size(), 1);
}

TEST_F(DevListPane, SpaceTogglesTheCurrentRowAndEnterReadsIt)
{
    Answers(2);
    View()->setFocus();
    // The current cell is in the IP column, yet Space still toggles the row, while Return reads
    // it.
    View()->setCurrentIndex(View()->model()->index(1, TDevListModel::lcIp));
    QSignalSpy read(logic.get(), &TDevListLogic::ReadRequested);
    QTest::keyClick(View(), Qt::Key_Space);
    EXPECT_EQ(Image(1), TDevListModel::liSelected);
    EXPECT_EQ(read.size(), 0);
    QTest::keyClick(View(), Qt::Key_Return);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0][0].value<TDevice*>(), trx->GetDevices()->GetItem(1));
}

TEST_F(DevListPane, AClickOnTheScrolledListCountsTheScrollOffset)
{
    Answers(1);
    // At 200 pixels the columns no longer fit, so a horizontal scroll bar appears. qWait(0) lets
    // the layout update the bar's maximum before it is checked.
    View()->setFixedWidth(200);
    QTest::qWait(0);
    QScrollBar* bar = View()->horizontalScrollBar();
    ASSERT_GE(bar->maximum(), 50) << "the list must be scrollable for this case";
    bar->setValue(50);
    // x 10 of the viewport is x 60 of the row: inside the IP column, so the device is read.
    QSignalSpy read(logic.get(), &TDevListLogic::ReadRequested);
    // The y comes from row 0, and x 10 plus the offset of 50 lands at x 60 of the row.
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, QPoint(10, CellCentre(0, 1).y()));
    EXPECT_EQ(read.size(), 1);
    // Reading does not toggle the row, so its mark stays unselected.
    EXPECT_EQ(Image(0), TDevListModel::liNotSelected);
}

TEST_F(DevListPane, AutoSingleSelectionAndTheButtons)
{
    Answers(3);
    // Select all checks all three rows.
    QTest::mouseClick(pane->SelectAllButton(), Qt::LeftButton);
    EXPECT_EQ(trx->GetDevices()->SelectedCount(), 3);
    QTest::mouseClick(pane->AutoSingleBox(), Qt::LeftButton);
    ASSERT_TRUE(logic->bAutoSingle());
    QSignalSpy read(logic.get(), &TDevListLogic::ReadRequested);
    // With auto single on, a click on row 1's name clears the other two rows, checks row 1 and
    // reads it once. The expected list compares the image indices with 0 and 1 as plain numbers.
    Click(1, TDevListModel::lcName);
    EXPECT_EQ((QList<int>{Image(0), Image(1), Image(2)}), (QList<int>{0, 1, 0}));
    EXPECT_EQ(read.size(), 1);
    // Invert flips every row: {0,1,0} becomes {1,0,1}.
    QTest::mouseClick(pane->InvertButton(), Qt::LeftButton);
    EXPECT_EQ((QList<int>{Image(0), Image(1), Image(2)}), (QList<int>{1, 0, 1}));

    QSignalSpy grid(logic.get(), &TDevListLogic::ClearGridRequested);
    // Clear empties the view and the transceiver's device list, and emits ClearGridRequested once.
    QTest::mouseClick(pane->ClearButton(), Qt::LeftButton);
    EXPECT_EQ(grid.size(), 1);
    EXPECT_EQ(View()->model()->rowCount(), 0);
    EXPECT_EQ(trx->GetDevices()->Count(), 0);
    EXPECT_TRUE(pane->ClearButton()->font().bold());
}

TEST_F(DevListPane, FindBoxHighlightsAndEnterOrTheButtonFindsTheNext)
{
    // Six answers: names of rows 0 and 3 are "Boiler room …", and the other rows are ZL-DEV-n.
    Answers(6);
    QLineEdit* find = pane->FindEdit();
    EXPECT_TRUE(find->text().isEmpty());
    EXPECT_EQ(find->placeholderText(), QLatin1String("Find device ..."));
    QTest::keyClicks(find, QStringLiteral("zl-dev"));  // rows 1, 2, 4, 5
    // Typing moves to the first match; the lowercase "zl-dev" finds the uppercase names, so the
    // match ignores case.
    EXPECT_EQ(View()->currentIndex().row(), 1);
    EXPECT_TRUE(View()->selectionModel()->isRowSelected(1, {}));
    // Return in the box moves on to the next match, the same as the button does.
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(View()->currentIndex().row(), 2);
    QTest::mouseClick(pane->FindNextButton(), Qt::LeftButton);
    EXPECT_EQ(View()->currentIndex().row(), 4);
    QTest::mouseClick(pane->FindNextButton(), Qt::LeftButton);
    QTest::mouseClick(pane->FindNextButton(), Qt::LeftButton);  // no wrap-around
    EXPECT_EQ(View()->currentIndex().row(), 5);

    // A click into the box selects its whole text, ready to be typed over.
    QTest::mouseClick(find, Qt::LeftButton, {}, QPoint(5, find->height() / 2));
    // The selection is polled instead of checked once right after the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return find->selectedText() == find->text(); }));
}

TEST_F(DevListPane, DebugWordCommittedInTheFindBoxShowsTheDebugAction)
{
    QSignalSpy visible(logic.get(), &TDevListLogic::UiDebugVisibleChanged);
    // The word is typed in and then committed with Return, which emits UiDebugVisibleChanged once
    // with true.
    QTest::keyClicks(pane->FindEdit(), QStringLiteral("tolva=in"));
    QTest::keyClick(pane->FindEdit(), Qt::Key_Return);
    ASSERT_EQ(visible.size(), 1);
    EXPECT_TRUE(visible[0][0].toBool());
    // The global flag is switched off here so that the tests after this one start without it.
    gbDebug = false;
}

TEST_F(DevListPane, RowMenuIsTitledWithTheRowsMacAndOpensOnlyOnARow)
{
    Answers(2);
    // A right click below the rows leaves the row menu with no actions.
    RightClick(QPoint(60, View()->viewport()->height() - 5));
    EXPECT_TRUE(pane->RowMenu()->actions().isEmpty());

    // The added entry appears after the fixed entries of the row menu.
    logic->AddMenuEntry({QStringLiteral("Restart"), QStringLiteral("AT+Z\r\n"), {}});
    RightClick(CellCentre(1, TDevListModel::lcName));
    QMenu* menu = pane->RowMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts.append(a->text());
    // Separators are skipped, so the list holds the row's MAC as the title, three fixed entries
    // and the added "Restart".
    EXPECT_EQ(texts, (QStringList{trx->GetDevices()->GetItem(1)->DsMac(), "Read parameters", "Open web page",
                                  "Upgrade firmware", "Restart"}));

    // The upgrade entry with a blocking firewall shows the firewall message and starts nothing.
    logic->SetFirewallCheck([] { return fsBlocked; });
    QSignalSpy upgrade(logic.get(), &TDevListLogic::UpgradeRequested);
    menu->actions()[2 + TDevListLogic::meFwUp]->trigger();
    menu->close();
    // The warning is found by its object name as a child of the pane; it gives the Chinese and the
    // English line together.
    QMessageBox* box = pane->findChild<QMessageBox*>(QStringLiteral("DevListWarning"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("请关闭防火墙！\r\nPlease close firewall!"));
    // No UpgradeRequested is emitted while the firewall reads as blocked.
    EXPECT_EQ(upgrade.size(), 0);
    box->close();
}

TEST_F(DevListPane, RowsCellsAndButtonsAreReadableThroughAccessibility)
{
    Answers(3);
    // Only row 2 is toggled, so only its first cell reads "selected".
    Click(2, TDevListModel::lcSel);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(View());
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const TDevice* dev = trx->GetDevices()->GetItem(row);
        // The five cells of a row read in column order: the state of the mark, IP, name, MAC and
        // version.
        const QStringList expected{row == 2 ? "selected" : "not selected", dev->DsIp(), dev->DsName(), dev->DsMac(), dev->DsVer()};
        for (int col = 0; col < 5; ++col) {
            QAccessibleInterface* cell = table->cellAt(row, col);
            ASSERT_NE(cell, nullptr) << row << "," << col;
            EXPECT_EQ(cell->text(QAccessible::Name), expected[col]) << row << "," << col;
            // Every cell's description gives the local address from the answer's binding.
            EXPECT_EQ(cell->text(QAccessible::Description), QStringLiteral("Answered on this computer's address 10.1.0.254")) << row << "," << col;
        }
    }
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{pane->ClearButton(), pane->SelectAllButton(),
                                                                            pane->InvertButton(), pane->AutoSingleBox()})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), button->text());
    // The find-next button and the find box are checked separately, under "Find next" and the
    // placeholder text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pane->FindNextButton())->text(QAccessible::Name), QLatin1String("Find next"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pane->AutoSingleBox())->state().checked, false);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pane->FindEdit())->text(QAccessible::Name), QLatin1String("Find device ..."));
}

TEST_F(DevListPane, CaptionsFollowTheLanguage)
{
    Answers(1);
    // Switching the texts alone changes nothing on screen; Retranslate carries the new captions to
    // the pane.
    UseChineseTexts(true);
    pane->Retranslate();
    EXPECT_EQ(pane->title(), QStringLiteral("设备列表"));
    EXPECT_EQ(pane->ClearButton()->text(), QStringLiteral("清空列表"));
    EXPECT_EQ(pane->SelectAllButton()->text(), QStringLiteral("全选"));
    EXPECT_EQ(pane->InvertButton()->text(), QStringLiteral("反选"));
    EXPECT_EQ(pane->AutoSingleBox()->text(), QStringLiteral("自动单选"));
    EXPECT_EQ(View()->toolTip(), QStringLiteral("右键点击设备"));
    EXPECT_EQ(View()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("选中"));
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(View())->tableInterface()->cellAt(0, 0);
    // The accessible name of the first cell follows the language too, giving the Chinese for "not
    // selected".
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("未选中"));
    // The lcOp column stays hidden in either language.
    EXPECT_TRUE(View()->isColumnHidden(TDevListModel::lcOp));
}

// Hovering a row shows where its module answered, with the list's own hint, in either language; the tip is
// pictured too (ZYK_PANE_PNG_DIR).
TEST_F(DevListPane, ARowsTipNamesTheLocalAddressItsModuleAnsweredOn)
{
    Answers(2);
    const QString dir = qEnvironmentVariable("ZYK_PANE_PNG_DIR");
    for (bool chinese : {false, true}) {
        UseChineseTexts(chinese);
        pane->Retranslate();
        const QPoint at = CellCentre(1, TDevListModel::lcName);
        // A ToolTip help event sent to the viewport at row 1's name stands in for hovering.
        QHelpEvent help(QEvent::ToolTip, at, View()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(View()->viewport(), &help);
        // The tip is the row's local address line, then a newline, then the list's own hint; both
        // parts follow the language.
        const QString expected = chinese ? QStringLiteral("在本机地址 10.1.0.254 上应答\n右键点击设备")
                                         : QStringLiteral("Answered on this computer's address 10.1.0.254\nRight click on the device");
        // The tip is polled for up to 5000 ms, and on failure the text that was actually shown is
        // printed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == expected; }, 5000)) << QToolTip::text().toStdString();
        if (!dir.isEmpty())
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->inherits("QLabel"))  // the tip's own label window
                    w->grab().save(QDir(dir).filePath(QStringLiteral("devlist-tip-%1.png").arg(chinese ? "zh" : "en")));
        // The tip is hidden before the next language so that the next poll cannot see the old
        // text.
        QToolTip::hideText();
    }
}

// Pictures of the pane for a look by eye: ZYK_PANE_PNG_DIR names the folder they go to.
TEST_F(DevListPane, RendersWithOneAndAThousandRowsInBothLanguages)
{
    const QString dir = qEnvironmentVariable("ZYK_PANE_PNG_DIR");
    for (int rows : {1, 1000}) {
        // Adds only the missing answers: one in the first round, then 999 more, up to 1000 rows.
        Answers(rows - View()->model()->rowCount());
        if (rows > 1) {
            // In the large list, row 3 is set to the failed image, and row 1 goes through
            // LvItemsCheck and a click in the selection column, so the pictures show more than one
            // mark.
            logic->LvItemsCheck(1);
            logic->Model()->SetImageIndex(3, TDevListModel::liSetFailed);
            Click(1, TDevListModel::lcSel);
        }
        for (bool chinese : {false, true}) {
            UseChineseTexts(chinese);
            pane->Retranslate();
            // The picture is grabbed in every run, so the rendering is checked even when no folder
            // is given.
            const QPixmap picture = pane->grab();
            ASSERT_FALSE(picture.isNull());
            if (!dir.isEmpty())
                picture.save(QDir(dir).filePath(QStringLiteral("devlist-%1-%2.png").arg(rows).arg(chinese ? "zh" : "en")));
        }
    }
    EXPECT_EQ(View()->model()->rowCount(), 1000);

    // Sorted by version through the view, both optional columns shown, and the row menu with its export entry.
    pane->AddExportEntry();
    View()->sortByColumn(TDevListModel::lcVer, Qt::DescendingOrder);
    pane->SetColumnShown(TDevListModel::lcLocal, true);
    pane->SetColumnShown(TDevListModel::lcLastSeen, true);
    // The pane is widened to 700 pixels to leave room for the two extra columns.
    pane->resize(700, 600);
    for (bool chinese : {false, true}) {
        UseChineseTexts(chinese);
        pane->Retranslate();
        RightClick(CellCentre(0, TDevListModel::lcName));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->RowMenu()->isVisible(); }));
        const QPixmap list = pane->grab();
        const QPixmap menu = pane->RowMenu()->grab();
        // The menu is closed before the next language so that each round opens its own menu.
        pane->RowMenu()->close();
        ASSERT_FALSE(list.isNull());
        ASSERT_FALSE(menu.isNull());
        if (!dir.isEmpty()) {
            list.save(QDir(dir).filePath(QStringLiteral("devlist-1000-sorted-%1.png").arg(chinese ? "zh" : "en")));
            menu.save(QDir(dir).filePath(QStringLiteral("devlist-rowmenu-%1.png").arg(chinese ? "zh" : "en")));
        }
    }
}

TEST_F(DevListPane, AHeaderClickSortsAndClicksStillReachTheModuleOfTheirRow)
{
    Answers(12);  // 10.1.0.1 … 10.1.0.12, arriving in that order
    QHeaderView* header = View()->horizontalHeader();
    auto shownIps = [&] {
        QStringList ips;
        for (int row = 0; row < View()->model()->rowCount(); ++row)
            ips << View()->model()->index(row, TDevListModel::lcIp).data().toString();
        return ips;
    };
    EXPECT_EQ(shownIps().first(), QStringLiteral("10.1.0.1"));
    EXPECT_EQ(shownIps().last(), QStringLiteral("10.1.0.12"));
    // First click ascending by number, the second descending, the third back to arrival order.
    const QPoint ipHeader(header->sectionViewportPosition(TDevListModel::lcIp) + header->sectionSize(TDevListModel::lcIp) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, ipHeader);
    EXPECT_EQ(shownIps().mid(0, 3), (QStringList{"10.1.0.1", "10.1.0.2", "10.1.0.3"}));
    EXPECT_EQ(shownIps().last(), QStringLiteral("10.1.0.12"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, ipHeader);
    EXPECT_EQ(shownIps().mid(0, 3), (QStringList{"10.1.0.12", "10.1.0.11", "10.1.0.10"}));

    // Sorted this way, a click on the first shown row reads that row's module, the first column toggles it,
    // and its menu is titled with its MAC.
    QSignalSpy read(logic.get(), &TDevListLogic::ReadRequested);
    Click(0, TDevListModel::lcIp);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0][0].value<TDevice*>()->DsIp(), QStringLiteral("10.1.0.12"));
    Click(1, TDevListModel::lcSel);
    EXPECT_EQ(logic->Model()->DevByLvItem(10)->DbChecked(), true) << "10.1.0.11 arrived eleventh";
    RightClick(CellCentre(0, TDevListModel::lcName));
    EXPECT_EQ(pane->RowMenu()->actions().first()->text(), logic->Model()->DevByLvItem(11)->DsMac());
    pane->RowMenu()->close();
    // The find box highlights in the shown order.
    pane->FindEdit()->setText(QStringLiteral("10.1.0.1"));
    EXPECT_EQ(View()->currentIndex().row(), 0) << "10.1.0.12 is shown first and matches";

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, ipHeader);
    EXPECT_EQ(shownIps().mid(0, 3), (QStringList{"10.1.0.1", "10.1.0.2", "10.1.0.3"})) << "arrival order again";
    // Back in arrival order, the header shows no sort indicator.
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

TEST_F(DevListPane, TheHeaderMenuShowsAndHidesTheOptionalColumns)
{
    Answers(2);
    // At start, the lcOp column and every optional column are hidden.
    for (int col = 0; col < TDevListModel::lcCount; ++col)
        EXPECT_EQ(View()->isColumnHidden(col), col == TDevListModel::lcOp || TDevListModel::IsOptionalColumn(col)) << col;
    for (bool chinese : {false, true}) {
        SCOPED_TRACE(chinese);
        UseChineseTexts(chinese);
        pane->Retranslate();
        QHeaderView* header = View()->horizontalHeader();
        // The signal is emitted directly instead of right-clicking the header, so the pane's own
        // handler opens the header menu.
        emit header->customContextMenuRequested(QPoint(10, header->height() / 2));
        QMenu* menu = pane->HeaderMenu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        QStringList captions;
        for (QAction* a : menu->actions())
            captions << a->text();
        // The menu lists only the two optional columns, by their captions in the current language.
        const QStringList expected = chinese ? QStringList{"本机地址", "最近应答"} : QStringList{"Local address", "Last seen"};
        EXPECT_EQ(captions, expected);
        // Reachable under its caption, and a press shows the column.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(face, nullptr);
        ASSERT_EQ(face->childCount(), 2);
        EXPECT_EQ(face->child(0)->text(QAccessible::Name), captions[0]);
        // The first entry toggles the local-address column. The state carries over between rounds,
        // so the first round shows the column and the second round hides it.
        menu->actions()[0]->trigger();
        menu->close();
        EXPECT_EQ(View()->isColumnHidden(TDevListModel::lcLocal), chinese) << "the second round hides it again";
        if (!chinese) {
            // A shown column is at least as wide as the model's width for it, and it shows the
            // local address from the binding.
            EXPECT_GE(View()->columnWidth(TDevListModel::lcLocal), TDevListModel::ColumnWidth(TDevListModel::lcLocal));
            EXPECT_EQ(View()->model()->index(0, TDevListModel::lcLocal).data().toString(), QStringLiteral("10.1.0.254"));
        }
    }
    // A click in the first column still toggles with optional columns shown.
    pane->SetColumnShown(TDevListModel::lcLastSeen, true);
    Click(0, TDevListModel::lcSel);
    EXPECT_EQ(Image(0), TDevListModel::liSelected);
}

TEST_F(DevListPane, ExportDeviceListSavesTheShownRowsOrSaysWhyNot)
{
    Answers(3);
    pane->AddExportEntry();
    QTemporaryDir dir;
    QString chosen = dir.filePath(QStringLiteral("list.csv"));
    // The file chooser is replaced. Because `chosen` is captured by reference, each change to it
    // below changes what the next export gets.
    pane->setFileChooser([&](const QString&, const QString&) { return chosen; });
    logic->SortedModel()->sort(TDevListModel::lcIp, Qt::DescendingOrder);
    QSignalSpy finished(pane.get(), &TDevListPane::ExportFinished);
    auto exportFromRowMenu = [&] {
        RightClick(CellCentre(0, TDevListModel::lcName));
        QAction* entry = nullptr;
        for (QAction* a : pane->RowMenu()->actions())
            if (a->text() == LoadResText(resCptLvMenuExportList))
                entry = a;
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        pane->RowMenu()->close();
    };
    exportFromRowMenu();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_EQ(finished[0][1].toString(), QStringLiteral("3 modules saved to ") + QDir::toNativeSeparators(chosen));
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    // Five pieces: the header, three rows and the empty piece after the last newline.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "mac,ip,name,version,local_ip");
    EXPECT_TRUE(lines[1].startsWith("9CA525000002,10.1.0.3,")) << lines[1].toStdString();

    // A folder where the file should go: said in a warning, nothing saved.
    chosen = dir.path();
    exportFromRowMenu();
    ASSERT_EQ(finished.size(), 2);
    EXPECT_FALSE(finished[1][0].toBool());
    const QMessageBox* warning = pane->findChild<QMessageBox*>(QStringLiteral("DevListWarning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), finished[1][1].toString());
    // Cancelled: nothing happens.
    chosen.clear();
    exportFromRowMenu();
    EXPECT_EQ(finished.size(), 2);
}
