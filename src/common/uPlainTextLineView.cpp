/*
 * Puts log lines into a QPlainTextEdit while letting any thread append. Writers queue text with a
 * QTextCharFormat under FMutex and queue one Flush per event-loop turn. The view is a child
 * QObject of the edit, so it lives on the edit's thread and is destroyed with it, and the queued
 * Flush runs there. Flush inserts the batch as blocks at the end of the document and, when asked,
 * scrolls to the bottom.
 */
#include "uPlainTextLineView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

TPlainTextLineView::TPlainTextLineView(QPlainTextEdit* edit) : QObject(edit), FEdit(edit)
{
    FEdit->setReadOnly(true);
    // With undo on, every append would stay on the undo stack.
    FEdit->setUndoRedoEnabled(false);
    FEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    FEdit->setCenterOnScroll(false);
    // An empty document still has one block, so emptiness, not blockCount, decides whether text is
    // already there.
    FbDocHasLines = !FEdit->document()->isEmpty();
    FiLineCount = FbDocHasLines ? FEdit->document()->blockCount() : 0;
}

qint64 TPlainTextLineView::LineCount() const { return FiLineCount.load(); }

void TPlainTextLineView::Clear()
{
    QMutexLocker lock(&FMutex);
    FPending.clear();
    FbClearPending = true;
    FiLineCount = 0;
    ScheduleFlushLocked();
}

void TPlainTextLineView::SetAttributes(TLogColor color, int pointSize, bool bold)
{
    QMutexLocker lock(&FMutex);
    QTextCharFormat format;
    // The format is built once here and shared by every line appended until the next
    // SetAttributes.
    if (color.bWindowText)
        format.setForeground(FEdit->palette().color(QPalette::WindowText));
    else
        format.setForeground(QColor(color.r, color.g, color.b));
    format.setFontPointSize(pointSize);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    FNextFormat = format;
}

void TPlainTextLineView::AppendLine(const QString& text)
{
    QMutexLocker lock(&FMutex);
    FPending.push_back({text, FNextFormat});
    ++FiLineCount;
    ScheduleFlushLocked();
}

void TPlainTextLineView::RequestScrollToEnd()
{
    QMutexLocker lock(&FMutex);
    FbScrollPending = true;
    ScheduleFlushLocked();
}

void TPlainTextLineView::ScheduleFlushLocked()
{
    if (FbFlushScheduled)
        return;
    FbFlushScheduled = true;
    QMetaObject::invokeMethod(this, &TPlainTextLineView::Flush, Qt::QueuedConnection);
}

void TPlainTextLineView::Flush()
{
    std::vector<TPendingLine> lines;
    bool clear = false;
    bool scroll = false;
    {
        QMutexLocker lock(&FMutex);
        // The batch and flags are taken under the lock and processed without it.
        lines.swap(FPending);
        std::swap(clear, FbClearPending);
        std::swap(scroll, FbScrollPending);
        FbFlushScheduled = false;
    }
    QTextDocument* doc = FEdit->document();
    if (clear) {
        FEdit->clear();
        FbDocHasLines = false;
    }
    if (!lines.empty()) {
        QTextCursor cursor(doc);
        // The whole batch is inserted as one edit operation.
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        for (const TPendingLine& line : lines) {
            // The first line of an empty document goes into its existing empty block; each later
            // one starts a new block, so no blank first line appears.
            if (FbDocHasLines)
                cursor.insertBlock();
            FbDocHasLines = true;
            cursor.insertText(line.sText, line.Format);
        }
        cursor.endEditBlock();
    }
    // The scroll comes after the insert so that the maximum includes the new lines.
    if (scroll)
        FEdit->verticalScrollBar()->setValue(FEdit->verticalScrollBar()->maximum());
}
