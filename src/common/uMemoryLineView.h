#pragma once
// A line view that keeps its lines in memory: for headless use and tests.
#include "uLineView.h"

#include <QMutex>
#include <vector>

struct TLoggedLine {
    QString sText;
    TLogColor Color;
    int iPointSize = 0;
    bool bBold = false;
};

// One entry as the log controller writes it: a head line (kind, source, time, format; it begins with '>')
// followed by the message line. A line without a head before it is an entry of its own.
struct TLogEntry {
    QString sHead;
    QString sMsg;
    TLogColor Color;
    bool bBold = false;
};

class TMemoryLineView : public ILineView {
public:
    qint64 LineCount() const override;
    void Clear() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void SetAttributes(TLogColor color, int pointSize, bool bold) override;
    void AppendLine(const QString& text) override;
    void RequestScrollToEnd() override;

    std::vector<TLoggedLine> Lines() const;
    QStringList Texts() const;
    // The lines read back as entries, in order.
    std::vector<TLogEntry> Entries() const;
    // Entries whose head contains `AsHeadPart` and whose message contains `AsMsgPart`.
    int CountEntries(const QString& AsHeadPart, const QString& AsMsgPart = QString()) const;
    int ScrollRequests() const;
    int OpenUpdates() const;

private:
    mutable QMutex FMutex;
    std::vector<TLoggedLine> FLines;
    TLoggedLine FNext;
    int FiScrollRequests = 0;
    int FiUpdateDepth = 0;
};
