/*
 * Keeps appended lines and their attributes in memory, one mutex guarding every member, so any
 * thread can write and read. SetAttributes fills FNext and each AppendLine stores a copy of it
 * with the new text. Scroll requests and BeginUpdate/EndUpdate nesting are only counted. Entries
 * reads the stored lines back as head and message pairs.
 */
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
    // EndUpdate has no lower bound, so unbalanced calls show as a negative OpenUpdates.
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

std::vector<TLogEntry> TMemoryLineView::Entries() const
{
    // Works on a copy, so the lock is held only while copying.
    const std::vector<TLoggedLine> lines = Lines();
    std::vector<TLogEntry> entries;
    for (size_t i = 0; i < lines.size(); ++i) {
        // For example ">H", "m", "x" give {">H", "m"} and {"", "x"}; a head line that is the last
        // line becomes an entry with no head whose message is the head's text.
        if (lines[i].sText.startsWith(QLatin1Char('>')) && i + 1 < lines.size()) {
            // Colour and weight of an entry come from its message line.
            entries.push_back({lines[i].sText, lines[i + 1].sText, lines[i + 1].Color, lines[i + 1].bBold});
            ++i;
        } else {
            entries.push_back({QString(), lines[i].sText, lines[i].Color, lines[i].bBold});
        }
    }
    return entries;
}

int TMemoryLineView::CountEntries(const QString& AsHeadPart, const QString& AsMsgPart) const
{
    int n = 0;
    // QString::contains of an empty string is true, so an empty part matches every entry.
    for (const TLogEntry& e : Entries())
        if (e.sHead.contains(AsHeadPart) && e.sMsg.contains(AsMsgPart))
            ++n;
    return n;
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
