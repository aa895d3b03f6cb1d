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
    int ScrollRequests() const;
    int OpenUpdates() const;

private:
    mutable QMutex FMutex;
    std::vector<TLoggedLine> FLines;
    TLoggedLine FNext;
    int FiScrollRequests = 0;
    int FiUpdateDepth = 0;
};
