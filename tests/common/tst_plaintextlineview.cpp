/*
 * Tests TPlainTextLineView, which feeds a QPlainTextEdit from TRichEditCtrl. Lines are counted as
 * soon as they are appended but reach the document on a later event-loop turn, so each test calls
 * Pump before reading the editor; the tests cover formats, clearing, following the newest line and
 * lines written from another thread.
 */
#include "uPlainTextLineView.h"
#include "uRichEditCtrl.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>
#include <gtest/gtest.h>

namespace {
// Runs one pass of pending events, which is when queued lines are inserted.
void Pump() { QCoreApplication::processEvents(); }
} // namespace

TEST(PlainTextLineView, InsertsBatchedLinesWithTheirFormats)
{
    QPlainTextEdit edit;
    TPlainTextLineView view(&edit);
    TRichEditCtrl log(&view, QString());
    log.setMsgFontSize(12);
    log.setHeadFilter({htLineType});
    log.AddRxErr("bad");
    // An empty hint still writes its head and an empty message block, giving four lines in all.
    log.AddHint("");
    EXPECT_EQ(view.LineCount(), 4);  // counted at once, inserted on the next event-loop turn
    Pump();
    const QTextDocument* doc = edit.document();
    ASSERT_EQ(doc->blockCount(), 4);
    EXPECT_EQ(doc->findBlockByNumber(0).text(), ">[Rx <-]");
    EXPECT_EQ(doc->findBlockByNumber(1).text(), "bad");
    EXPECT_EQ(doc->findBlockByNumber(3).text(), "");
    const QTextCharFormat format = doc->findBlockByNumber(1).begin().fragment().charFormat();
    EXPECT_EQ(format.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    EXPECT_EQ(format.fontPointSize(), 12);
    const QTextCharFormat head = doc->findBlockByNumber(0).begin().fragment().charFormat();
    EXPECT_EQ(head.fontPointSize(), 8);
}

TEST(PlainTextLineView, ClearEmptiesTheViewAndLinesAfterItStayInOrder)
{
    QPlainTextEdit edit;
    TPlainTextLineView view(&edit);
    view.AppendLine("a");
    // Clear also drops lines still waiting, so "a" never reaches the editor.
    view.Clear();
    view.AppendLine("b");
    EXPECT_EQ(view.LineCount(), 1);
    Pump();
    EXPECT_EQ(edit.toPlainText(), "b");
    view.AppendLine("c");
    Pump();
    EXPECT_EQ(edit.toPlainText(), "b\nc");
}

TEST(PlainTextLineView, FollowsTheNewestLine)
{
    QPlainTextEdit edit;
    // Small and shown, so 500 lines overflow it and the scroll bar gets a range.
    edit.resize(200, 100);
    edit.show();
    TPlainTextLineView view(&edit);
    for (int i = 0; i < 500; ++i)
        view.AppendLine(QString::number(i));
    view.RequestScrollToEnd();
    Pump();
    EXPECT_GT(edit.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(edit.verticalScrollBar()->value(), edit.verticalScrollBar()->maximum());
}

TEST(PlainTextLineView, LinesFromAWorkerThreadArriveOnTheWindowsThread)
{
    QPlainTextEdit edit;
    TPlainTextLineView view(&edit);
    TRichEditCtrl log(&view, QString());
    // htNull drops the head, so each entry is one line.
    log.setHeadFilter({htNull});
    std::unique_ptr<QThread> worker(QThread::create([&log] {
        for (int i = 0; i < 100; ++i)
            log.AddOk(QString::number(i));
    }));
    worker->start();
    worker->wait();
    // All lines are queued by the worker before Pump, and they must come out in the order they
    // were written.
    Pump();
    const QStringList lines = edit.toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 100);
    EXPECT_EQ(lines.front(), "0");
    EXPECT_EQ(lines.back(), "99");
}
