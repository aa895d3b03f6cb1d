/*
 * Tests TLogLineWidget on its own and fed by TRichEditCtrl. Lines are counted as soon as they are
 * appended but are shown only after the event loop turns, which Pump provides. The tests also
 * cover wrapping and reflow at the widget's width, following the newest line versus keeping the
 * user's scroll position, paints batched per frame, selection and copying, appends from another
 * thread, and the accessibility tree. Most tests call show() and resize(), because row counts,
 * scroll ranges and visibility depend on a real viewport.
 */
#include "uLogLineWidget.h"
#include "uRichEditCtrl.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {
// One pass of the event loop, which these tests expect to be enough to show queued lines,
// including lines posted from another thread.
void Pump() { QCoreApplication::processEvents(); }
} // namespace

TEST(LogLineWidget, ShowsBatchedEntriesWithTheirAttributes)
{
    TLogLineWidget view;
    TRichEditCtrl log(&view, QString());
    log.setMsgFontSize(12);
    // With the htLineType header, each entry adds a header line before its text. AddRxErr gives a
    // header and "bad", and AddHint("") gives a header and an empty line, which makes 4 lines.
    log.setHeadFilter({htLineType});
    log.AddRxErr("bad");
    log.AddHint("");
    EXPECT_EQ(view.LineCount(), 4);      // counted at once,
    EXPECT_EQ(view.ShownLineCount(), 0); // shown on the next event-loop turn
    Pump();
    ASSERT_EQ(view.ShownLineCount(), 4);
    // The header line keeps 8 pt and is not bold. The message takes the 12 pt set on the control
    // and is red and bold for an error.
    EXPECT_EQ(view.ShownLine(0).sText, ">[Rx <-]");
    EXPECT_EQ(view.ShownLine(0).iPointSize, 8);
    EXPECT_FALSE(view.ShownLine(0).bBold);
    EXPECT_EQ(view.ShownLine(1).sText, "bad");
    EXPECT_EQ(view.ShownLine(1).Color, TLogColor::Rgb(255, 0, 0));
    EXPECT_TRUE(view.ShownLine(1).bBold);
    EXPECT_EQ(view.ShownLine(1).iPointSize, 12);
    EXPECT_EQ(view.ShownLine(3).sText, "");
}

TEST(LogLineWidget, AFrameWithLineEndsStaysOneLine)
{
    TLogLineWidget view;
    view.AppendLine("AT+VER\r\n");
    view.AppendLine("next");
    Pump();
    EXPECT_EQ(view.ShownLineCount(), 2);
    // A CR LF inside one appended string does not split it. Text() joins the lines with "\n", so
    // the result is the frame, then "\n", then "next".
    EXPECT_EQ(view.Text(), "AT+VER\r\n\nnext");
}

TEST(LogLineWidget, ClearEmptiesTheViewAndLaterLinesStayInOrder)
{
    TLogLineWidget view;
    view.AppendLine("a");
    // Clear also drops the line still waiting to be shown, so only "b" is counted afterwards.
    view.Clear();
    view.AppendLine("b");
    EXPECT_EQ(view.LineCount(), 1);
    Pump();
    EXPECT_EQ(view.Text(), "b");
    view.AppendLine("c");
    Pump();
    EXPECT_EQ(view.Text(), "b\nc");
}

TEST(LogLineWidget, LongLinesWrapAtTheWidthAndReflowWhenResized)
{
    TLogLineWidget view;
    view.resize(300, 200);
    view.show();
    // At 300 px, 2000 characters wrap into more than five rows. At 900 px they still wrap, but
    // into fewer rows.
    view.AppendLine(QString(2000, 'A'));
    view.AppendLine("short");
    Pump();
    const int narrowRows = view.RowsOf(0);
    EXPECT_GT(narrowRows, 5);
    EXPECT_EQ(view.RowsOf(1), 1);
    view.resize(900, 200);
    Pump();
    EXPECT_LT(view.RowsOf(0), narrowRows);
    EXPECT_GT(view.RowsOf(0), 1);
    // wide characters take two cells
    view.AppendLine(QString(500, QChar(0x4E2D)));
    view.AppendLine(QString(1000, 'x'));
    Pump();
    EXPECT_EQ(view.RowsOf(2), view.RowsOf(3));
}

TEST(LogLineWidget, FollowsTheNewestLineButStaysWhereTheUserScrolledOtherwise)
{
    TLogLineWidget view;
    view.resize(300, 120);
    view.show();
    // 500 lines overflow the 120 px view, so the scroll range is above 0 and the request moves the
    // view to the bottom. Once the user scrolls back to 0, a new line that comes without a request
    // leaves the position where it is.
    for (int i = 0; i < 500; ++i)
        view.AppendLine(QString::number(i));
    view.RequestScrollToEnd();
    Pump();
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    view.AppendLine("quiet");
    Pump();
    EXPECT_EQ(bar->value(), 0);
    QTest::qWait(20);  // paints without trouble at any position
}

// Lines that come turn after turn (a module answering command after command) are inserted at once but
// painted, and followed, once a frame: the frame here only ends when the test shortens it.
TEST(LogLineWidget, LinesArrivingWithinAFrameArePaintedTogetherWhenItEnds)
{
    TLogLineWidget view;
    view.resize(300, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Counts paint events on the viewport. Returning false lets each paint go ahead.
    struct TPaintCounter : QObject {
        int iPaints = 0;
        bool eventFilter(QObject*, QEvent* AEvent) override
        {
            iPaints += AEvent->type() == QEvent::Paint;
            return false;
        }
    } counter;
    view.viewport()->installEventFilter(&counter);
    // A one-hour frame never ends by itself, so any later paint is caused by the test.
    view.SetFrameIntervalMs(3600 * 1000);
    QScrollBar* bar = view.verticalScrollBar();

    for (int i = 0; i < 50; ++i)
        view.AppendLine(QString::number(i));
    view.RequestScrollToEnd();
    Pump();
    EXPECT_GT(bar->maximum(), 0) << "the first lines of a frame are shown at once";
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.iPaints > 0; }));
    const int paints = counter.iPaints;
    const int maximum = bar->maximum();

    // Each turn inserts its line at once, which the count of 55 shows. The scroll range and the
    // number of paints stay where they were until the frame ends.
    for (int turn = 0; turn < 5; ++turn) {
        view.AppendLine(QStringLiteral("later %1").arg(turn));
        view.RequestScrollToEnd();
        Pump();
    }
    EXPECT_EQ(view.ShownLineCount(), 55) << "inserted turn by turn";
    EXPECT_TRUE(view.Text().endsWith(QStringLiteral("later 4")));
    EXPECT_EQ(bar->maximum(), maximum) << "not shown before the frame ends";
    EXPECT_EQ(counter.iPaints, paints);

    // A zero interval ends the frame. The five held turns must produce exactly one repaint and the
    // held request to follow the newest line.
    view.SetFrameIntervalMs(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.iPaints > paints; }));
    Pump();
    EXPECT_EQ(counter.iPaints, paints + 1) << "one repaint for the five turns";
    EXPECT_GT(bar->maximum(), maximum);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the view follows the newest line";

    // A clear is shown at once, whatever is left of the frame.
    view.SetFrameIntervalMs(3600 * 1000);
    view.Clear();
    Pump();
    EXPECT_EQ(view.ShownLineCount(), 0);
    EXPECT_EQ(bar->maximum(), 0);
}

TEST(LogLineWidget, SelectedLinesAreCopiedAsText)
{
    TLogLineWidget view;
    view.resize(300, 200);
    view.show();
    for (const char* t : {"one", "two", "three"})
        view.AppendLine(t);
    Pump();
    EXPECT_EQ(view.SelectedText(), "");
    // The indices are inclusive, so 1..2 selects the second and third lines. Ctrl+A and then
    // Ctrl+C puts every line, joined by "\n", on the clipboard.
    view.SelectLines(1, 2);
    EXPECT_EQ(view.SelectedText(), "two\nthree");
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "one\ntwo\nthree");
    // a click on the first line selects it alone
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(10, 6));
    EXPECT_EQ(view.SelectedText(), "one");
    view.Clear();
    Pump();
    EXPECT_EQ(view.SelectedText(), "");
}

TEST(LogLineWidget, LinesFromWorkerThreadsArriveOnTheWidgetsThreadInOrder)
{
    TLogLineWidget view;
    TRichEditCtrl log(&view, QString());
    // htNull adds no header line, so the 100 calls give exactly 100 lines.
    log.setHeadFilter({htNull});
    std::unique_ptr<QThread> worker(QThread::create([&log] {
        for (int i = 0; i < 100; ++i)
            log.AddOk(QString::number(i));
    }));
    worker->start();
    // The worker is joined before the pump, so all 100 posted lines are delivered in one pass, in
    // the order they were sent.
    worker->wait();
    Pump();
    const QStringList lines = view.Text().split('\n');
    ASSERT_EQ(lines.size(), 100);
    EXPECT_EQ(lines.front(), "0");
    EXPECT_EQ(lines.back(), "99");
}

TEST(LogLineWidget, ControlCharactersCountAsTheEscapesShownForThem)
{
    TLogLineWidget view;
    view.resize(300, 200);
    view.show();
    // Each LF is counted as two characters, so 200 of them take as many rows as 400 'x'.
    view.AppendLine(QString(200, '\n'));
    view.AppendLine(QString(400, 'x'));
    Pump();
    EXPECT_EQ(view.RowsOf(0), view.RowsOf(1));  // each LF is shown as the two characters \n
}

TEST(LogLineWidget, ScreenReadersSeeEveryLineByItsTextWithItsSelection)
{
    TLogLineWidget view;
    view.setAccessibleName(QStringLiteral("LOG"));
    view.resize(400, 120);
    view.show();
    for (int i = 0; i < 50; ++i)
        view.AppendLine(QStringLiteral("line %1").arg(i));
    view.RequestScrollToEnd();
    Pump();
    // The widget is presented as a list named by its accessible name, with one item per line.
    // Asking for the same child twice returns the same interface.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "LOG");
    ASSERT_EQ(list->childCount(), 50);
    QAccessibleInterface* first = list->child(0);
    QAccessibleInterface* last = list->child(49);
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_EQ(first->text(QAccessible::Name), "line 0");
    EXPECT_EQ(last->text(QAccessible::Name), "line 49");
    EXPECT_EQ(list->child(0), first) << "the same line keeps its interface";
    EXPECT_EQ(list->indexOfChild(last), 49);
    // Scrolled to the end: the newest line is on screen, the first is not; a point on the newest finds it.
    EXPECT_FALSE(last->state().invisible);
    EXPECT_TRUE(first->state().invisible);
    EXPECT_EQ(list->childAt(last->rect().center().x(), last->rect().center().y()), last);
    view.SelectLines(48, 49);
    EXPECT_TRUE(last->state().selected);
    EXPECT_FALSE(first->state().selected);

    // After Clear the list has no children, and interfaces handed out before it are no longer
    // valid.
    view.Clear();
    Pump();
    EXPECT_EQ(list->childCount(), 0);
    EXPECT_FALSE(last->isValid()) << "a cleared line is gone for readers too";
}
