// The parameter grid on screen, offscreen, over a copy of the shipped command set and a device whose orders
// come from it: the editors by kind, Enter and Tab, the expand button, row colours, the caption column and
// accessibility; the set-all button of the quick-action bar.
#include "uDevice.h"
#include "uDmDatabase.h"
#include "uLanguageKit.h"
#include "uParamEditors.h"
#include "uParamGridModel.h"
#include "uParamGridView.h"
#include "uQuickBar.h"
#include "uResText.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary folder with a copy of the shipped database, one device whose
// orders come from that database, a grid model built for that device, and an 800 by 600 view that
// is already on screen; the helpers below find rows by command word or category name, open editors
// the way a click does, and sample painted pixels.
class ParamGridView : public testing::Test {
protected:
    void SetUp() override
    {
        // The database is copied into the temporary folder first, so edits the tests make through
        // the model leave the shipped file unchanged; a failed ASSERT here ends SetUp, and gtest
        // then skips the test body.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db"))));
        ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
        auto trx = std::make_unique<TUdpTrx>();
        // The device is added while `trx` still holds the transceiver, because the move into the
        // hub below leaves `trx` empty.
        dev = trx->GetDevices()->AddEx(QStringLiteral("10.0.0.5"), QStringLiteral("AABBCCDDEEFF"), QStringLiteral("m"),
                                       QStringLiteral("1"), TrBinding{});
        hub.SetTrx(std::move(trx));
        // The orders are filled before `BuildParamGrid` is called, so the grid's rows are built
        // from the database's default orders.
        db.DefQueryOrders(dev->Orders());
        model.BuildParamGrid(dev);
        view = std::make_unique<TParamGridView>(&model);
        view->resize(800, 600);
        view->show();
        // Clicks, focus waits and grabs in the tests need a window that has been exposed and
        // painted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // The view goes first, while the model it shows and the hub's transceiver still exist; the
    // transceiver is released next, before the fixture's members are destroyed in reverse order.
    void TearDown() override
    {
        view.reset();
        hub.SetTrx(nullptr);
    }
    // Turns a command word such as "UART" into the grid's row name for that command and returns
    // the matching row.
    QModelIndex Cmd(const char* AsWord) { return model.GridRowByName(TQueryOrder::GetCmdRowName(QString::fromUtf8(AsWord))); }
    // Does the same as `Cmd` for a category, using the database's naming of category rows.
    QModelIndex Catg(const char* AsName) { return model.GridRowByName(TDmDatabase::GetCatgRowName(QString::fromUtf8(AsName))); }
    // The first editor cell of a kind that shows without opening a category.
    QModelIndex FirstVisible(TeEditorKind AKind)
    {
        // Walks the rows in display order, skips category rows and command rows that are not
        // visible, and returns the first editor whose `grEditorKind` matches; when no visible
        // editor of that kind exists it returns an invalid index, which the callers assert
        // against.
        for (const QModelIndex& row : model.FlatRows())
            if (model.bIsCommandRow(row) && model.GetCmdRowVisiable(row))
                for (int e = 0; e < model.EditorCount(row); ++e)
                    if (model.EditorIndex(row, e).data(TParamGridModel::grEditorKind).toInt() == AKind)
                        return model.EditorIndex(row, e);
        return {};
    }
    // Opens the cell's editor as a click does and waits until it has the focus.
    QWidget* Open(const QModelIndex& ACell)
    {
        // Scrolling first keeps the cell's rectangle inside the viewport, so the click below lands
        // on the cell.
        view->scrollTo(ACell);
        // A cell already open (the first one opens when the grid takes the focus) is clicked in its editor.
        if (QWidget* open = view->indexWidget(ACell))
            QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
        else
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(ACell).center());
        // The editor is looked up again after the click, because the click may have created it.
        QWidget* editor = view->indexWidget(ACell);
        // Focus may sit on a child of the editor, such as a combo box's line edit or a radio
        // button, so either counts as focused; if the wait times out, `Open` returns nullptr.
        const bool focused =
            editor && QTest::qWaitFor([&] { return editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget()); });
        return focused ? editor : nullptr;
    }
    QColor PixelIn(const QModelIndex& ACell)
    {
        // The grab is in device pixels, while `visualRect` is in logical pixels, hence the scaling
        // below.
        const QImage image = view->viewport()->grab().toImage();
        const QRect r = view->visualRect(ACell);
        // Samples a point inside the cell, 20 pixels in from the right and 3 up from the bottom;
        // for a rectangle whose right edge is 799 and bottom edge 29, that is (779, 26), or (1558,
        // 52) at a pixel ratio of 2.
        return image.pixelColor(QPoint(r.right() - 20, r.bottom() - 3) * view->devicePixelRatio());
    }

    QTemporaryDir dir;
    TDmDatabase db;
    TSendHub hub;
    TDevice* dev = nullptr;
    // Members are initialised in declaration order, so `db` and `hub` must be declared above
    // `model`, which is built from them.
    TParamGridModel model{db, hub};
    // Held by pointer so that TearDown can destroy the view before the transceiver is released.
    std::unique_ptr<TParamGridView> view;
};

} // namespace

TEST_F(ParamGridView, EveryEditorKindOpensWithItsOptionsAndValue)
{
    // SCOPED_TRACE below labels any failure with the kind's number, so one loop covers all three
    // editor kinds.
    for (const TeEditorKind kind : {ekComboBox, ekRadioGroup, ekTextEdit}) {
        SCOPED_TRACE(int(kind));
        const QModelIndex cell = FirstVisible(kind);
        ASSERT_TRUE(cell.isValid());
        QWidget* editor = Open(cell);
        ASSERT_NE(editor, nullptr);
        const QStringList options = cell.data(TParamGridModel::grOptions).toStringList();
        const QString value = cell.data(Qt::EditRole).toString();
        switch (kind) {
        case ekComboBox: {
            auto* combo = qobject_cast<QComboBox*>(editor);
            ASSERT_NE(combo, nullptr);
            // The drop-down accepts typed text as well as its listed options, and its list matches
            // `grOptions` item for item, in order.
            EXPECT_TRUE(combo->isEditable());
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            EXPECT_EQ(items, options);
            EXPECT_FALSE(options.isEmpty());
            EXPECT_EQ(combo->currentText(), value);
            break;
        }
        case ekRadioGroup: {
            ASSERT_NE(qobject_cast<TRadioGroupEditor*>(editor), nullptr);
            const QList<QRadioButton*> buttons = editor->findChildren<QRadioButton*>();
            QStringList captions;
            for (QRadioButton* b : buttons)
                captions << b->text();
            EXPECT_EQ(captions, options);
            // Two columns: the second button sits beside the first.
            ASSERT_GE(buttons.size(), 2);
            EXPECT_EQ(buttons[0]->y(), buttons[1]->y());
            EXPECT_GT(buttons[1]->x(), buttons[0]->x());
            // The radio group reports its chosen option as text, and that text must equal the
            // cell's edit value.
            EXPECT_EQ(qobject_cast<TRadioGroupEditor*>(editor)->sValue(), value);
            break;
        }
        case ekTextEdit:
            ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
            EXPECT_EQ(qobject_cast<QLineEdit*>(editor)->text(), value);
            break;
        }
        // Every kind of editor is named after the cell's caption, for assistive tools.
        EXPECT_EQ(editor->accessibleName(), cell.data(TParamGridModel::grCaption).toString());
    }
}

TEST_F(ParamGridView, EnterAndTabCommitTheTypedValueAndMoveToTheNextCell)
{
    // UART's editors side by side: the first and the one after it in the same row.
    const QModelIndex row = Cmd("UART");
    ASSERT_GE(model.EditorCount(row), 2);
    // Each round starts again on the row's first editor, even though the previous round moved the
    // current cell to the second editor.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Enter}) {
        SCOPED_TRACE(int(key));
        const QModelIndex cell = model.EditorIndex(row, 0);
        QWidget* editor = Open(cell);
        ASSERT_NE(editor, nullptr);
        QSignalSpy committed(&model, &TParamGridModel::EditorValueCommitted);
        // The typed value is "1" followed by the key code modulo 1000: Return gives "1220", Tab
        // "1217" and Enter "1221". Each round therefore writes a value unlike the one before, so
        // the EditRole check cannot pass on a leftover value.
        const QString typed = QStringLiteral("1%1").arg(int(key) % 1000);
        // A drop-down takes typed text in its inner line edit, while a text cell's editor is the
        // line edit itself; selecting all first makes the typing replace the old value.
        QLineEdit* line = qobject_cast<QComboBox*>(editor) ? qobject_cast<QComboBox*>(editor)->lineEdit() : qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(line, nullptr);
        line->selectAll();
        // Keys go to the focus widget, which for a drop-down is its inner line edit rather than
        // the combo box.
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), key);
        // One key press must give exactly one commit, not a second one when the editor closes.
        ASSERT_EQ(committed.count(), 1);
        EXPECT_EQ(committed.first().first().value<QModelIndex>(), cell);
        EXPECT_EQ(cell.data(Qt::EditRole).toString(), typed);
        // After the commit the current cell moves to the second editor of the same row, and that
        // editor is opened as well.
        EXPECT_EQ(view->currentIndex(), model.EditorIndex(row, 1));
        EXPECT_NE(view->indexWidget(model.EditorIndex(row, 1)), nullptr) << "the next cell is open for editing";
    }
}

TEST_F(ParamGridView, PickingADropDownItemOrARadioButtonCommitsAtOnce)
{
    // One click on a radio button of a cell not yet open chooses it.
    const QModelIndex radios = FirstVisible(ekRadioGroup);
    const QStringList options = radios.data(TParamGridModel::grOptions).toStringList();
    // Picks option 1 when the current value is option 0, and option 0 otherwise, which includes a
    // value not found in the list; either way the click chooses a value different from the current
    // one.
    const int other = options.indexOf(radios.data(Qt::EditRole).toString()) == 0 ? 1 : 0;
    QSignalSpy committed(&model, &TParamGridModel::EditorValueCommitted);
    // The radio cell has no editor widget yet, so the click lands on the painted cell itself.
    ASSERT_EQ(view->indexWidget(radios), nullptr);
    const QRect cell = view->visualRect(radios);
    // Where the button's circle is painted: the left of its half of the cell.
    const QPoint circle(cell.left() + 10 + other * (cell.width() / 2), cell.center().y());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, circle);
    EXPECT_EQ(committed.count(), 1);
    EXPECT_EQ(radios.data(Qt::EditRole).toString(), options[other]);

    const QModelIndex combo = FirstVisible(ekComboBox);
    auto* box = qobject_cast<QComboBox*>(Open(combo));
    ASSERT_NE(box, nullptr);
    committed.clear();
    // Chooses an item other than the current one, which assumes the list has at least two entries.
    const int pick = box->currentIndex() == 1 ? 0 : 1;
    const QString picked = box->itemText(pick);
    box->showPopup();
    QAbstractItemView* list = box->view();
    // The pop-up list lives in its own window, which must be exposed before a click on it can
    // land.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(pick, 0)).center());
    // The commit arrives after the pop-up handles the click, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return committed.count() == 1; }));
    EXPECT_EQ(combo.data(Qt::EditRole).toString(), picked);
    // The list closes (while it shows, it takes every click).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->window()->isVisible(); }));
}

TEST_F(ParamGridView, APressOnADropDownsButtonOpensItsListAndAPressOnItsTextDoesNot)
{
    const QModelIndex cell = FirstVisible(ekComboBox);
    view->scrollTo(cell);
    const QRect rect = view->visualRect(cell);
    // Ten pixels in from the left edge is on the text part of the drop-down, so the cell opens
    // without its list.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
    auto* box = qobject_cast<QComboBox*>(view->indexWidget(cell));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->view()->isVisible());
    // Moving the current cell to VER's editor closes the drop-down's editor; the next click
    // therefore hits the painted cell again, not an open widget.
    view->setCurrentIndex(model.EditorIndex(Cmd("VER"), 0));
    ASSERT_EQ(view->indexWidget(cell), nullptr);
    // Eight pixels from the right edge is where the drop-down's button sits, so this press both
    // opens the cell and shows its list.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 8, rect.center().y()));
    box = qobject_cast<QComboBox*>(view->indexWidget(cell));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->view()->isVisible(); }));
    // The list is closed so that the pop-up does not outlive the test.
    box->hidePopup();
}

TEST_F(ParamGridView, TheLastEditorOfARowMovesOnToTheNextVisibleRowsFirstEditor)
{
    const QModelIndex row = Cmd("VER");
    const QModelIndex below = view->indexBelow(row);
    // This test only holds where the next visible row is a command row; a category row below would
    // have no first editor to move to.
    ASSERT_TRUE(model.bIsCommandRow(below));
    // Tab is pressed in the row's last editor, so the move has to cross into the next row.
    QWidget* editor = Open(model.EditorIndex(row, model.EditorCount(row) - 1));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(view->currentIndex(), model.EditorIndex(below, 0));
}

TEST_F(ParamGridView, OnlyAClickOnACategorysExpandButtonAsksForItsCommands)
{
    const QModelIndex catg = Catg("SocketB");
    ASSERT_FALSE(model.bExpanded(catg));
    view->scrollTo(catg);
    QSignalSpy clicked(view.get(), &TParamGridView::CategoryExpandClicked);
    // A click on the caption and a double click elsewhere on the row: no read asked for.
    const QRect caption = view->visualRect(catg);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, caption.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, caption.center());
    EXPECT_EQ(clicked.count(), 0);
    // The row is collapsed in the view in case the double click opened it, so the button click
    // below starts from a closed category.
    view->collapse(catg);
    ASSERT_FALSE(model.bExpanded(catg));
    // The expand button: opened, the model told first, and the read asked for.
    const QRect button = view->ExpandButtonRect(catg);
    ASSERT_TRUE(button.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.first().first().value<QModelIndex>(), catg);
    EXPECT_TRUE(view->isExpanded(catg));
    EXPECT_TRUE(model.bExpanded(catg));
    // The model marks SocketB's command rows visible once the category is expanded.
    EXPECT_TRUE(model.GetCmdRowVisiable(Cmd("SOCKB")));
    // Clicked again: collapsed, and reported too (the read then finds nothing visible).
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->ExpandButtonRect(catg).center());
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_FALSE(model.bExpanded(catg));
}

TEST_F(ParamGridView, TheViewFollowsTheModelsExpandedStateAndEnabledState)
{
    const QModelIndex catg = Catg("Can");
    EXPECT_FALSE(view->isExpanded(catg));
    // The model drives the view here: neither expanding nor enabling is done on the view itself.
    model.SetExpanded(catg, true);
    EXPECT_TRUE(view->isExpanded(catg));
    model.setbEnabled(false);
    EXPECT_FALSE(view->isEnabled());
    model.setbEnabled(true);
    EXPECT_TRUE(view->isEnabled());
    // A rebuild keeps the database's states: collapsed again.
    model.BuildParamGrid(dev);
    EXPECT_FALSE(view->isExpanded(Catg("Can")));
    EXPECT_TRUE(view->isExpanded(Catg("Network")));
}

TEST_F(ParamGridView, ARowsColourFollowsItsContentStyle)
{
    const QModelIndex row = Cmd("WANN");
    const QModelIndex cell = model.EditorIndex(row, model.EditorCount(row) - 1);
    const QColor base = view->palette().color(QPalette::Base);
    struct TCase {
        TeContentStyle Style;
        QColor Colour;
    };
    // A waiting row is painted yellow, a failed one red, and a row that succeeded or has not been
    // run shows the palette's base colour; each case sets the style and then grabs the view
    // afresh.
    for (const TCase& c : {TCase{csWaitQueryResult, QColor(255, 255, 128)}, TCase{csQueryResultFailure, QColor(Qt::red)},
                           TCase{csQueryResultSuccess, base}, TCase{csUnExecuted, base}}) {
        SCOPED_TRACE(int(c.Style));
        model.SetContentStyle(row, c.Style);
        EXPECT_EQ(PixelIn(cell), c.Colour);
        // The style colours the whole row, so the caption cell shows the same colour as the editor
        // cell.
        EXPECT_EQ(PixelIn(row), c.Colour) << "the caption cell too";
    }
}

TEST_F(ParamGridView, TheCaptionColumnTakesHalfTheWidthAndARowsEditorsShareTheRest)
{
    // The caption width is half the widget width with integer division, so 641 gives 320; the
    // three widths cover an odd width as well as a narrower and a wider one.
    for (const int width : {800, 641, 1200}) {
        view->resize(width, 500);
        EXPECT_EQ(view->CaptionWidth(), width / 2);
        EXPECT_EQ(view->columnWidth(0), width / 2);
        // WANN's editors side by side from the caption column's end to the right edge.
        const QModelIndex row = Cmd("WANN");
        const int count = model.EditorCount(row);
        EXPECT_EQ(view->visualRect(model.EditorIndex(row, 0)).left(), width / 2);
        // The last editor ends at the viewport's edge rather than the widget's, because a frame or
        // scroll bar can make the viewport narrower.
        EXPECT_EQ(view->visualRect(model.EditorIndex(row, count - 1)).right(), view->viewport()->width() - 1);
        // A one-editor row's editor takes all of it.
        EXPECT_EQ(view->visualRect(model.EditorIndex(Cmd("VER"), 0)).width(), view->viewport()->width() - width / 2);
    }
}

TEST_F(ParamGridView, AClickMarksTheEditorUnderTheMouse)
{
    const QModelIndex row = Cmd("WANN");
    const QModelIndex second = model.EditorIndex(row, 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
    // The model records both the editor that was clicked and its command row.
    EXPECT_EQ(model.PrevHitEditor(), second);
    EXPECT_EQ(model.PrevHitCmdRow(), row);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(Catg("Basic")).center());
    // A click on a category row clears the last-hit editor and records the category instead.
    EXPECT_FALSE(model.PrevHitEditor().isValid());
    EXPECT_EQ(model.PrevHitCatgRow(), Catg("Basic"));
}

TEST_F(ParamGridView, RowsEditorsAndStatesAreReadableThroughAccessibility)
{
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(grid, nullptr);
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    QStringList names;
    QStringList descriptions;
    // Every cell the accessible table reports is gathered; cells for which `cellAt` returns null
    // are skipped.
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (QAccessibleInterface* cell = table->cellAt(r, c)) {
                names << cell->text(QAccessible::Name);
                descriptions << cell->text(QAccessible::Description);
            }
    EXPECT_TRUE(names.contains(QStringLiteral("Network"))) << "a category";
    const QModelIndex echo = model.EditorIndex(Cmd("E"), 0);
    const QString echoName = echo.data(TParamGridModel::grCaption).toString() + QStringLiteral(": ") + echo.data().toString();
    // An editor cell's accessible name is its caption, ": ", then its displayed value.
    EXPECT_TRUE(names.contains(echoName)) << echoName.toStdString() << " in " << names.join(QLatin1Char('|')).toStdString();
    // Rows not yet read carry the waiting text as their description.
    EXPECT_TRUE(descriptions.contains(LoadResText(resGridRowWaiting)));
    model.SetContentStyle(Cmd("E"), csQueryResultFailure);
    // Once the row has failed, the editor's description becomes the failure text.
    EXPECT_EQ(echo.data(Qt::AccessibleDescriptionRole).toString(), LoadResText(resQueryFail));

    // A value edited as a UI test tool would: through the open editor's text interface, then Enter.
    const QModelIndex cell = FirstVisible(ekTextEdit);
    QWidget* editor = Open(cell);
    ASSERT_NE(editor, nullptr);
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(editor);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(QAccessible::Name), cell.data(TParamGridModel::grCaption).toString());
    ASSERT_NE(edit->editableTextInterface(), nullptr);
    // The whole current text, from 0 up to its character count, is replaced in one call, and the
    // Enter that follows commits it as a typed value would be.
    edit->editableTextInterface()->replaceText(0, edit->textInterface()->characterCount(), QStringLiteral("from a tool"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(cell.data(Qt::EditRole).toString(), QStringLiteral("from a tool"));
}

TEST(QuickBar, TheSetAllButtonComesFirstInBoldAndAddedButtonsFollow)
{
    TQuickBar bar;
    QSignalSpy setAll(&bar, &TQuickBar::SetAllClicked);
    QAction first(QStringLiteral("Reboot"));
    // `AddButton` returns the tool button it creates for the action, which the test later compares
    // by position.
    QToolButton* added = bar.AddButton(&first);
    ASSERT_NE(added, nullptr);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_TRUE(bar.SetAllButton()->font().bold());
    EXPECT_EQ(bar.SetAllButton()->text(), LoadResText(resCptbtnSet));
    // The set-all button is laid out before any added button.
    EXPECT_LT(bar.SetAllButton()->x(), added->x());
    QTest::mouseClick(bar.SetAllButton(), Qt::LeftButton);
    EXPECT_EQ(setAll.count(), 1);
    bar.ClearButtons();
    // Clearing removes only the added buttons; the bar's items are left holding just the set-all
    // button.
    EXPECT_EQ(bar.Items(), QList<QWidget*>{bar.SetAllButton()}) << "the set-all button stays";
}

// Buttons that do not fit the bar's width go onto further rows, starting at the left margin; a 6-pixel gap
// fits at the end of a row but never indents the next one; the bar asks for the height of all its rows.
TEST(QuickBar, ButtonsWrapOntoFurtherRowsAndAGapNeverIndentsARow)
{
    struct TCase {
        const char* sWhat;
        int iContentWidth;       // the bar's width inside its margins
        QList<int> ButtonRows;   // the row of each of the two added buttons (the set-all button is on row 0)
    };
    // The set-all button is 100 pixels wide; each added button 100 pixels after a 6-pixel gap: 312 in one row.
    const QList<TCase> cases{
        {"room to spare", 400, {0, 0}},
        {"an exact fit", 312, {0, 0}},
        {"one pixel short: the last button wraps, its gap stays behind", 311, {0, 1}},
        {"the second gap would start a row", 206, {0, 1}},
        {"narrower than a button: one button a row", 50, {1, 2}},
    };
    // Each case builds a new bar, so the layout of one case cannot affect the next.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sWhat);
        TQuickBar bar;
        // Fixed widths make the row arithmetic independent of font and style: 100 + 6 + 100 + 6 +
        // 100 = 312. At 206 the first added button fits exactly, and the second gap would begin
        // the next row.
        bar.SetAllButton()->setFixedWidth(100);
        QList<QToolButton*> buttons;
        for (const char* caption : {"Restart", "Factory"}) {
            // The gaps are added straight to the bar before each button, so the items run set-all,
            // gap, button, gap, button.
            auto* gap = new QWidget;
            gap->setFixedWidth(6);
            bar.addWidget(gap);
            buttons << bar.AddButton(new QAction(QString::fromLatin1(caption), &bar));
            buttons.back()->setFixedWidth(100);
        }
        const QMargins margins = bar.layout()->contentsMargins();
        // The requested content width is widened by the layout's margins, so that the layout sees
        // exactly `iContentWidth` inside them.
        const int width = c.iContentWidth + margins.left() + margins.right();
        // The height comes from `heightForWidth`, so the bar is tall enough for every row it asks
        // for.
        bar.resize(width, bar.heightForWidth(width));
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        const int rowHeight = bar.SetAllButton()->height();
        const int left = bar.SetAllButton()->x();
        EXPECT_EQ(left, margins.left());
        int lastRow = 0;
        for (int i = 0; i < buttons.size(); ++i) {
            SCOPED_TRACE(buttons[i]->text().toStdString());
            // Rows are one button height plus `ciRowGap` apart, counted from the top margin; a
            // button on row 2 sits at the top margin plus twice that step.
            const int row = (buttons[i]->y() - margins.top()) / (rowHeight + TQuickBar::ciRowGap);
            EXPECT_EQ(row, c.ButtonRows[i]);
            EXPECT_TRUE(bar.rect().contains(buttons[i]->geometry()));
            // Whenever a button starts a later row than the one before it (for the first added
            // button, the set-all button's row 0), it must sit at the left margin, not after a
            // leftover gap.
            if (row > (i == 0 ? 0 : c.ButtonRows[i - 1])) {
                EXPECT_EQ(buttons[i]->x(), left) << "a row starts at the left margin";
            }
            lastRow = row;
        }
        // The height asked for is the margins plus one button height per row and one row gap
        // between each pair of rows; with `lastRow` equal to 2, that is three heights and two
        // gaps.
        EXPECT_EQ(bar.heightForWidth(width),
                  margins.top() + (lastRow + 1) * rowHeight + lastRow * TQuickBar::ciRowGap + margins.bottom());
    }
}

namespace {
} // namespace

// The grid as a user sees it after a read, in Chinese and in English; saved as PNG files when ZYK_SHOT_DIR
// names a folder.
TEST_F(ParamGridView, TheGridRendersADevicesValuesInBothLanguages)
{
    for (const bool chinese : {true, false}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        // Both the text resources and the model's language are switched, and the orders are then
        // queried again and the grid rebuilt, so that the captions appear in the chosen language.
        UseChineseTexts(chinese);
        model.setiLanguage(chinese ? ciLangChinese : ciLangEnglish);
        db.DefQueryOrders(dev->Orders());
        model.BuildParamGrid(dev);
        // A read that answered the first rows, failed on one and still waits for the rest.
        const QStringList answered{"VER", "MID", "MAC", "E", "WEBU", "WANN", "DNS"};
        const QList<QStringList> values{{"V1.0.7"}, {"ZK-200"}, {"AABBCCDDEEFF"}, {"on"}, {"admin", "admin"},
                                        {"static", "10.0.0.5", "255.255.255.0", "10.0.0.1"}, {"10.0.0.1"}};
        for (int i = 0; i < answered.size(); ++i) {
            const QModelIndex row = Cmd(answered[i].toLatin1().constData());
            model.SetRowValues(row, values[i]);
            model.SetContentStyle(row, csQueryResultSuccess);
        }
        // WEBPORT is the failed row: red, with its values cleared.
        model.SetContentStyle(Cmd("WEBPORT"), csQueryResultFailure);
        model.SetRowValues(Cmd("WEBPORT"), {});
        model.RowClicked(Cmd("WANN"), 1);
        view->resize(760, 900);
        const QImage image = view->grab().toImage();
        if (const QString dir = qEnvironmentVariable("ZYK_SHOT_DIR"); !dir.isEmpty())
            image.save(QDir(dir).filePath(QStringLiteral("grid-%1.png").arg(chinese ? "zh" : "en")));
        // A grab is in device pixels, so its size is the view's logical size times the pixel
        // ratio.
        EXPECT_EQ(image.size(), QSize(760, 900) * view->devicePixelRatio());
        EXPECT_EQ(Catg("Network").data().toString(), chinese ? QStringLiteral("网络设置") : QStringLiteral("Network"));
    }
    // English texts are restored after the loop, so whatever runs next starts in English.
    UseChineseTexts(false);
}
