#pragma once
// The log's view: an append-only list of coloured lines painted straight from memory.
// Appending costs the same however many lines the view holds (nothing is laid out but the visible
// lines), lines written from any thread are inserted in one batch per event-loop turn, and long lines
// wrap at the view's width. The view repaints for new lines at most once a display frame: a module answering
// command after command would otherwise cost a repaint of the log and its scroll bar per answer, faster than
// any screen shows them. Lines can be selected with the mouse or Ctrl+A and copied with Ctrl+C.
#include "uLineView.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QMutex>
#include <QTimer>
#include <atomic>
#include <map>
#include <vector>

class TLogLineWidget : public QAbstractScrollArea, public ILineView {
    Q_OBJECT
public:
    struct TLine {
        QString sText;
        TLogColor Color;
        int iPointSize = 0;
        bool bBold = false;
    };

    explicit TLogLineWidget(QWidget* parent = nullptr);

    // ILineView; callable from any thread.
    qint64 LineCount() const override;
    void Clear() override;
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void SetAttributes(TLogColor color, int pointSize, bool bold) override;
    void AppendLine(const QString& text) override;
    void RequestScrollToEnd() override;

    // Inserts what is pending now; the event loop does this once per turn. The new lines are painted, and
    // the view follows them, at once when the last repaint is a frame interval ago, otherwise when it is.
    void Flush();
    // The shortest time between two repaints for new lines; one display frame unless set.
    int FrameIntervalMs() const { return FiFrameIntervalMs; }
    void SetFrameIntervalMs(int AiMs);

    // What the view shows (after Flush), for the window's own use and for tests.
    qint64 ShownLineCount() const { return qint64(FLines.size()); }
    const TLine& ShownLine(qint64 index) const { return FLines[size_t(index)]; }
    QString Text() const;
    // Visual rows the line takes at the current width.
    int RowsOf(qint64 index) const;

    // Where a shown line is in the viewport (it may lie outside it), and whether it is selected.
    QRect LineRect(qint64 index) const;
    // The line at a point of the viewport; -1 below the last line or when there is none.
    qint64 LineAt(const QPoint& viewportPos) const;
    bool IsLineSelected(qint64 index) const;

    void SelectAll();
    void SelectLines(qint64 first, qint64 last);
    QString SelectedText() const;
    void CopySelection() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TStyle {
        QFont Font;
        int iLineHeight = 0;
        int iAscent = 0;
        int iCellWidth = 1;
    };
    const TStyle& StyleFor(int pointSize, bool bold) const;
    int CellsPerRow() const;
    int RowsFor(const TLine& line, int cellsPerRow) const;
    void AppendShown(TLine&& line);
    void Relayout();
    void UpdateScrollRange();
    qint64 LineAtY(qint64 y) const;
    void ScheduleFlushLocked();
    // Brings the scroll bar and the painted lines up to the inserted ones, or schedules that for the end of
    // the current frame interval.
    void ShowInserted();

    // Written by any thread under FMutex, moved to the shown lines on the widget's thread.
    mutable QMutex FMutex;
    TLine FNext;
    std::vector<TLine> FPending;
    bool FbClearPending = false;
    bool FbScrollPending = false;
    bool FbFlushScheduled = false;
    std::atomic<qint64> FiLineCount{0};

    // The widget's thread only.
    std::vector<TLine> FLines;
    std::vector<qint64> FTop;  // y of each line's first row
    qint64 FiTotalHeight = 0;
    int FiLayoutCells = 0;     // cells per row the tops were computed for
    mutable std::map<int, TStyle> FStyles;
    // Inserted lines not shown yet, and a scroll to the end not done yet.
    bool FbRangeDue = false;
    bool FbScrollDue = false;
    int FiFrameIntervalMs;
    QElapsedTimer FLastShown;
    QTimer FFrameEnd;
    qint64 FiSelAnchor = -1;
    qint64 FiSelCursor = -1;
};
