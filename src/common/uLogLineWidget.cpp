/*
 * Keeps the log's lines in memory and paints only the rows in view. Any thread can call
 * AppendLine, SetAttributes, Clear and RequestScrollToEnd. They fill FPending and flags under
 * FMutex and queue one Flush per event-loop turn. On the widget's thread Flush moves the lines
 * into FLines and records each line's top in FTop, computed for FiLayoutCells cells per row.
 * ShowInserted then updates the scroll range and repaints, at most once per frame interval.
 * Painting, hit testing, selection and accessibility all find lines by binary search over FTop, so
 * FTop must always hold one ascending entry per line in FLines.
 */
#include "uLogLineWidget.h"

#include "uLogLineAccessible.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QAccessible>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

namespace {

// Blank space, in pixels, around the text; paint, hit tests and the scroll range all count it.
constexpr int ciMargin = 4;

// East Asian wide characters take two cells of a fixed-pitch font.
int CellsOf(QChar c)
{
    // Characters outside these ranges, surrogate halves included, count as one cell each.
    const ushort u = c.unicode();
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
                      (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                      (u >= 0xFFE0 && u <= 0xFFE6);
    return wide ? 2 : 1;
}

int CellsOf(const QString& text)
{
    int cells = 0;
    for (QChar c : text)
        cells += CellsOf(c);
    return cells;
}

// The text of one visual row: starts at `from`, takes at most `cells` cells; returns the end index.
qsizetype RowEnd(const QString& text, qsizetype from, int cells)
{
    // The first character is always taken even if it is wider than `cells`, so each row holds at
    // least one character and the caller's loop always advances.
    int used = 0;
    qsizetype i = from;
    while (i < text.size()) {
        const int w = CellsOf(text[i]);
        if (used + w > cells && used > 0)
            break;
        used += w;
        ++i;
    }
    return i;
}

// The result is what gets painted and what the row count is taken from, so both see the same
// cells; copied and accessible text stay raw.
QString Printable(const QString& text)
{
    // Line ends and other controls inside a logged frame are shown as escapes, not obeyed.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; }))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\r': shown += QStringLiteral("\\r"); break;
        case '\n': shown += QStringLiteral("\\n"); break;
        case '\t': shown += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                shown += c;
        }
    }
    return shown;
}

} // namespace

TLogLineWidget::TLogLineWidget(QWidget* parent) : QAbstractScrollArea(parent)
{
    TLogLineAccessible::Install();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A refresh rate of 0 or 1 is taken as unknown and replaced by 60 Hz.
    const qreal refreshHz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    // Integer division truncates: 60 Hz gives 16 ms and 144 Hz gives 6 ms, and never less than 1
    // ms.
    FiFrameIntervalMs = std::max(1, int(1000 / refreshHz));
    FFrameEnd.setSingleShot(true);
    connect(&FFrameEnd, &QTimer::timeout, this, &TLogLineWidget::ShowInserted);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical scroll bar counts pixels, so one arrow step moves 16 pixels.
    verticalScrollBar()->setSingleStep(16);
}

qint64 TLogLineWidget::LineCount() const { return FiLineCount.load(); }

// Lines still pending would be thrown away by the flush anyway, so they are dropped now and
// LineCount drops to 0 at once.
void TLogLineWidget::Clear()
{
    QMutexLocker lock(&FMutex);
    FPending.clear();
    FbClearPending = true;
    FiLineCount = 0;
    ScheduleFlushLocked();
}

// The attributes apply to every later AppendLine until they are set again; lines already appended
// keep theirs.
void TLogLineWidget::SetAttributes(TLogColor color, int pointSize, bool bold)
{
    QMutexLocker lock(&FMutex);
    FNext.Color = color;
    FNext.iPointSize = pointSize;
    FNext.bBold = bold;
}

void TLogLineWidget::AppendLine(const QString& text)
{
    QMutexLocker lock(&FMutex);
    // Each line carries a copy of the current attributes, so later SetAttributes calls do not
    // change it.
    TLine line = FNext;
    line.sText = text;
    FPending.push_back(std::move(line));
    ++FiLineCount;
    ScheduleFlushLocked();
}

void TLogLineWidget::RequestScrollToEnd()
{
    QMutexLocker lock(&FMutex);
    FbScrollPending = true;
    ScheduleFlushLocked();
}

// Must be called with FMutex held. FbFlushScheduled keeps to one queued Flush however many lines
// arrive before it runs, and Flush clears it.
void TLogLineWidget::ScheduleFlushLocked()
{
    if (FbFlushScheduled)
        return;
    FbFlushScheduled = true;
    // The queued call runs Flush on the widget's thread during the next event-loop turn, whatever
    // thread called.
    QMetaObject::invokeMethod(this, &TLogLineWidget::Flush, Qt::QueuedConnection);
}

void TLogLineWidget::Flush()
{
    std::vector<TLine> lines;
    bool clear = false;
    bool scroll = false;
    {
        QMutexLocker lock(&FMutex);
        // Swapping takes the pending state in one step and frees the lock before any layout work,
        // so writers are not blocked by it.
        lines.swap(FPending);
        std::swap(clear, FbClearPending);
        std::swap(scroll, FbScrollPending);
        // Cleared before the lines are processed, so lines appended meanwhile queue another Flush.
        FbFlushScheduled = false;
    }
    // A clear drops every shown line and the selection before the new batch is appended, so lines
    // written after Clear survive it.
    if (clear) {
        FLines.clear();
        FLines.shrink_to_fit();
        FTop.clear();
        FTop.shrink_to_fit();
        FiTotalHeight = 0;
        FiSelAnchor = FiSelCursor = -1;
    }
    // AppendShown lays lines out at FiLayoutCells, so a width that changed since the last layout
    // is applied first.
    if (FiLayoutCells != CellsPerRow())
        Relayout();
    for (TLine& line : lines)
        AppendShown(std::move(line));
    if ((clear || !lines.empty()) && QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
    // The flags add up across flushes: a flush throttled by ShowInserted leaves them set for the
    // timer's ShowInserted.
    FbRangeDue = FbRangeDue || clear || !lines.empty();
    FbScrollDue = FbScrollDue || scroll;
    // A clear is shown at once: the lines painted before may be gone.
    if (clear)
        FLastShown.invalidate();
    if (FbRangeDue || FbScrollDue)
        ShowInserted();
}

// A running timer is restarted with the remainder under the new interval, for example 30 ms when
// 10 ms have passed and the interval becomes 40; negative values count as 0.
void TLogLineWidget::SetFrameIntervalMs(int AiMs)
{
    FiFrameIntervalMs = std::max(0, AiMs);
    if (FFrameEnd.isActive())
        FFrameEnd.start(std::max<qint64>(0, FiFrameIntervalMs - FLastShown.elapsed()));
}

void TLogLineWidget::ShowInserted()
{
    if (!FbRangeDue && !FbScrollDue)
        return;
    // Inside the interval nothing is shown yet; the timer is started for the rest of it, for
    // example 11 ms when the last repaint was 5 ms ago with a 16 ms interval, and a timer already
    // running is left alone.
    if (FLastShown.isValid() && FLastShown.elapsed() < FiFrameIntervalMs) {
        if (!FFrameEnd.isActive())
            FFrameEnd.start(int(FiFrameIntervalMs - FLastShown.elapsed()));
        return;
    }
    FFrameEnd.stop();
    if (FbRangeDue)
        UpdateScrollRange();
    if (FbScrollDue)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // Restarting the clock here opens the next interval in which further batches wait.
    FbRangeDue = FbScrollDue = false;
    viewport()->update();
    FLastShown.start();
}

const TLogLineWidget::TStyle& TLogLineWidget::StyleFor(int pointSize, bool bold) const
{
    // Each size has one even key for regular and one odd key for bold, for example 10 bold is 21
    // and 10 regular is 20.
    const int key = pointSize * 2 + (bold ? 1 : 0);
    auto it = FStyles.find(key);
    if (it != FStyles.end())
        return it->second;
    TStyle style;
    style.Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Lines written before any attributes were set use the widget's own size.
    style.Font.setPointSize(pointSize > 0 ? pointSize : std::max(1, font().pointSize()));
    style.Font.setBold(bold);
    const QFontMetrics metrics(style.Font);
    style.iLineHeight = std::max(1, metrics.lineSpacing());
    style.iAscent = metrics.ascent();
    style.iCellWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    // The reference stays valid until FStyles is cleared on a font change, because std::map does
    // not move its elements when others are inserted.
    return FStyles.emplace(key, style).first->second;
}

int TLogLineWidget::CellsPerRow() const
{
    // Rows are counted in cells of the widest style in use, so every style fits.
    const int width = std::max(1, viewport()->width() - 2 * ciMargin);
    // For example a viewport 808 pixels wide leaves 800, and a 10-pixel cell gives 80 cells; at
    // least 8 cells are used however narrow the view.
    return std::max(8, width / StyleFor(12, true).iCellWidth);
}

int TLogLineWidget::RowsFor(const TLine& line, int cellsPerRow) const
{
    const int cells = CellsOf(Printable(line.sText));
    // Rounds up and gives at least one row: 170 cells at 80 per row make 3 rows, and an empty line
    // makes 1.
    return std::max(1, (cells + cellsPerRow - 1) / cellsPerRow);
}

int TLogLineWidget::RowsOf(qint64 index) const { return RowsFor(FLines[size_t(index)], CellsPerRow()); }

void TLogLineWidget::AppendShown(TLine&& line)
{
    // The new line's top is the height of all lines before it, which keeps FTop ascending.
    const int rows = RowsFor(line, FiLayoutCells);
    FTop.push_back(FiTotalHeight);
    FiTotalHeight += qint64(rows) * StyleFor(line.iPointSize, line.bBold).iLineHeight;
    FLines.push_back(std::move(line));
}

// Recomputes every top at the current width and resizes the scroll range to match; FTop already
// has one entry per line.
void TLogLineWidget::Relayout()
{
    FiLayoutCells = CellsPerRow();
    FiTotalHeight = 0;
    for (size_t i = 0; i < FLines.size(); ++i) {
        FTop[i] = FiTotalHeight;
        FiTotalHeight += qint64(RowsFor(FLines[i], FiLayoutCells)) * StyleFor(FLines[i].iPointSize, FLines[i].bBold).iLineHeight;
    }
    UpdateScrollRange();
}

void TLogLineWidget::UpdateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    // For example 1000 pixels of lines in a 600-pixel viewport give a maximum of 1000 + 8 - 600 =
    // 408; content that fits gives 0.
    const qint64 range = std::max<qint64>(0, FiTotalHeight + 2 * ciMargin - viewport()->height());
    // QScrollBar takes int, so the range is capped at INT_MAX.
    bar->setRange(0, int(std::min<qint64>(range, INT_MAX)));
    bar->setPageStep(viewport()->height());
}

qint64 TLogLineWidget::LineAtY(qint64 y) const
{
    if (FTop.empty())
        return -1;
    const auto it = std::upper_bound(FTop.begin(), FTop.end(), y);
    return std::max<qint64>(0, qint64(it - FTop.begin()) - 1);
}

void TLogLineWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& pal = palette();
    painter.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    if (FLines.empty())
        return;
    // Subtracting the margin from the scroll value puts every line ciMargin pixels lower than its
    // top in FTop.
    const qint64 offset = verticalScrollBar()->value() - ciMargin;
    const qint64 height = viewport()->height();
    const qint64 selFirst = std::min(FiSelAnchor, FiSelCursor);
    const qint64 selLast = std::max(FiSelAnchor, FiSelCursor);
    for (qint64 i = LineAtY(offset); i >= 0 && i < qint64(FLines.size()); ++i) {
        const qint64 top = FTop[size_t(i)] - offset;
        // Tops only grow, so the first line that starts below the viewport ends the loop.
        if (top >= height)
            break;
        const TLine& line = FLines[size_t(i)];
        const TStyle& style = StyleFor(line.iPointSize, line.bBold);
        const int rows = RowsFor(line, FiLayoutCells);
        const bool selected = FiSelAnchor >= 0 && i >= selFirst && i <= selLast;
        // The highlight spans the viewport's whole width and all of the line's rows.
        if (selected)
            painter.fillRect(QRect(0, int(top), viewport()->width(), rows * style.iLineHeight), pal.color(QPalette::Highlight));
        painter.setFont(style.Font);
        painter.setPen(selected ? pal.color(QPalette::HighlightedText)
                       : line.Color.bWindowText ? pal.color(QPalette::Text)
                                                : QColor(line.Color.r, line.Color.g, line.Color.b));
        const QString text = Printable(line.sText);
        qsizetype from = 0;
        // Each row is cut from the escaped text by RowEnd at the layout's width and drawn at its
        // baseline, ascent pixels below its top.
        for (int r = 0; r < rows; ++r) {
            const qsizetype end = RowEnd(text, from, FiLayoutCells);
            painter.drawText(ciMargin, int(top) + r * style.iLineHeight + style.iAscent, text.mid(from, end - from));
            from = end;
        }
    }
}

void TLogLineWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Taken before the layout changes, so a view that was following the last line keeps following
    // it at the new size.
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    // Only a change in cells per row moves line tops; a change of height alone changes only the
    // scroll range.
    if (FiLayoutCells != CellsPerRow())
        Relayout();
    else
        UpdateScrollRange();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogLineWidget::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Cached styles use the old font, and lines without a point size take the widget's size,
        // so all styles and tops are rebuilt.
        FStyles.clear();
        Relayout();
    }
}

void TLogLineWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    // The same mapping as in painting turns the click into a content y; a click below the last
    // line selects the last line, and in an empty view -1 clears the selection.
    const qint64 line = LineAtY(qint64(event->position().y()) + verticalScrollBar()->value() - ciMargin);
    // Shift extends from the existing anchor; without an anchor it starts a new selection.
    if (event->modifiers() & Qt::ShiftModifier && FiSelAnchor >= 0)
        FiSelCursor = line;
    else
        FiSelAnchor = FiSelCursor = line;
    viewport()->update();
}

void TLogLineWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Drags only change the selection while the left button is held and a press set an anchor.
    if (!(event->buttons() & Qt::LeftButton) || FiSelAnchor < 0)
        return;
    FiSelCursor = LineAtY(qint64(event->position().y()) + verticalScrollBar()->value() - ciMargin);
    viewport()->update();
}

void TLogLineWidget::keyPressEvent(QKeyEvent* event)
{
    // Keys other than copy and select-all go to the scroll area, so arrows and page keys still
    // scroll.
    if (event->matches(QKeySequence::Copy))
        CopySelection();
    else if (event->matches(QKeySequence::SelectAll))
        SelectAll();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void TLogLineWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copy"), this, &TLogLineWidget::CopySelection);
    // Copy is offered only when there is a selection; Select All always is.
    copy->setEnabled(FiSelAnchor >= 0);
    menu.addAction(tr("Select All"), this, &TLogLineWidget::SelectAll);
    menu.exec(event->globalPos());
}

QRect TLogLineWidget::LineRect(qint64 index) const
{
    if (index < 0 || index >= qint64(FLines.size()))
        return {};
    const TLine& line = FLines[size_t(index)];
    const qint64 top = FTop[size_t(index)] - verticalScrollBar()->value() + ciMargin;
    const int height = RowsFor(line, FiLayoutCells) * StyleFor(line.iPointSize, line.bBold).iLineHeight;
    // The top is clamped to half the int range, so converting it and adding the height cannot
    // overflow int.
    return QRect(0, int(std::clamp<qint64>(top, INT_MIN / 2, INT_MAX / 2)), viewport()->width(), height);
}

qint64 TLogLineWidget::LineAt(const QPoint& viewportPos) const
{
    const qint64 y = qint64(viewportPos.y()) + verticalScrollBar()->value() - ciMargin;
    // Unlike LineAtY, points in the top margin or below the last line give -1.
    if (y < 0 || y >= FiTotalHeight)
        return -1;
    return LineAtY(y);
}

bool TLogLineWidget::IsLineSelected(qint64 index) const
{
    return FiSelAnchor >= 0 && index >= std::min(FiSelAnchor, FiSelCursor) && index <= std::max(FiSelAnchor, FiSelCursor);
}

void TLogLineWidget::SelectAll() { SelectLines(0, qint64(FLines.size()) - 1); }

// The anchor is `first` and the cursor is `last`, each clamped to the shown lines; an empty view
// or last < first clears the selection, so SelectAll on an empty view clears it.
void TLogLineWidget::SelectLines(qint64 first, qint64 last)
{
    if (FLines.empty() || last < first) {
        FiSelAnchor = FiSelCursor = -1;
    } else {
        FiSelAnchor = std::clamp<qint64>(first, 0, qint64(FLines.size()) - 1);
        FiSelCursor = std::clamp<qint64>(last, 0, qint64(FLines.size()) - 1);
    }
    viewport()->update();
}

QString TLogLineWidget::SelectedText() const
{
    if (FiSelAnchor < 0)
        return {};
    QStringList texts;
    for (qint64 i = std::min(FiSelAnchor, FiSelCursor); i <= std::max(FiSelAnchor, FiSelCursor); ++i)
        texts.append(FLines[size_t(i)].sText);
    // Lines are joined with '\n' in their raw form, without the escapes that are painted.
    return texts.join(QLatin1Char('\n'));
}

void TLogLineWidget::CopySelection() const
{
    if (FiSelAnchor >= 0)
        QApplication::clipboard()->setText(SelectedText());
}

QString TLogLineWidget::Text() const
{
    QStringList texts;
    texts.reserve(qsizetype(FLines.size()));
    for (const TLine& line : FLines)
        texts.append(line.sText);
    return texts.join(QLatin1Char('\n'));
}
