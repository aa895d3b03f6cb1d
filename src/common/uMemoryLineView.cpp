#include "uMemoryLineView.h"

#include <QStringList>

qint64 TMemoryLineView::LineCount() const
{
    QMutexLocker lock(&FMutex);
    return qint64(FLines.size());
}

void TMemoryLineView::Clear()
{
    QMutexLocker lock(&FMutex);
    FLines.clear();
}

void TMemoryLineView::BeginUpdate()
{
    QMutexLocker lock(&FMutex);
    ++FiUpdateDepth;
}

void TMemoryLineView::EndUpdate()
{
    QMutexLocker lock(&FMutex);
    --FiUpdateDepth;
}

void TMemoryLineView::SetAttributes(TLogColor color, int pointSize, bool bold)
{
    QMutexLocker lock(&FMutex);
    FNext.Color = color;
    FNext.iPointSize = pointSize;
    FNext.bBold = bold;
}

void TMemoryLineView::AppendLine(const QString& text)
{
    QMutexLocker lock(&FMutex);
    FNext.sText = text;
    FLines.push_back(FNext);
}

void TMemoryLineView::RequestScrollToEnd()
{
    QMutexLocker lock(&FMutex);
    ++FiScrollRequests;
}

std::vector<TLoggedLine> TMemoryLineView::Lines() const
{
    QMutexLocker lock(&FMutex);
    return FLines;
}

QStringList TMemoryLineView::Texts() const
{
    QMutexLocker lock(&FMutex);
    QStringList texts;
    for (const auto& line : FLines)
        texts.append(line.sText);
    return texts;
}

int TMemoryLineView::ScrollRequests() const
{
    QMutexLocker lock(&FMutex);
    return FiScrollRequests;
}

int TMemoryLineView::OpenUpdates() const
{
    QMutexLocker lock(&FMutex);
    return FiUpdateDepth;
}
