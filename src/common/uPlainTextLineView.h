#pragma once
// The log's line view on a QPlainTextEdit. Lines are collected and inserted in one batch per
// event-loop turn, so bursts of traffic cost one layout pass, and any thread may write.
#include "uLineView.h"

#include <QMutex>
#include <QObject>
#include <QTextCharFormat>
#include <atomic>
#include <vector>

class QPlainTextEdit;

class TPlainTextLineView : public QObject, public ILineView {
    Q_OBJECT
public:
    explicit TPlainTextLineView(QPlainTextEdit* edit);

    qint64 LineCount() const override;
    void Clear() override;
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void SetAttributes(TLogColor color, int pointSize, bool bold) override;
    void AppendLine(const QString& text) override;
    void RequestScrollToEnd() override;

    QPlainTextEdit* Edit() const { return FEdit; }
    // Inserts what is pending now; normally the event loop does this.
    void Flush();

private:
    struct TPendingLine {
        QString sText;
        QTextCharFormat Format;
    };
    void ScheduleFlushLocked();

    QPlainTextEdit* FEdit;
    mutable QMutex FMutex;
    QTextCharFormat FNextFormat;
    std::vector<TPendingLine> FPending;
    bool FbClearPending = false;
    bool FbScrollPending = false;
    bool FbFlushScheduled = false;
    bool FbDocHasLines = false;  // touched on the view's thread only
    std::atomic<qint64> FiLineCount{0};
};
