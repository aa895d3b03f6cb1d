/*
 * Keeps, in an INI file, the firmware tag each module announced and the size of each tag's last
 * accepted image, and judges a new image against them. MAC addresses become keys with separators
 * removed and letters upper-cased, and tags become upper-case hex, so the same module or tag
 * always maps to one key. The Note methods record values, Save writes the file, and TagProblem and
 * SizeProblem read back through TagOf and SizeFor.
 */
#include "uFwUpHistory.h"

#include "uIniFile.h"

#include <algorithm>

namespace {
const QString csTags = QStringLiteral("Tags");
const QString csSizes = QStringLiteral("Sizes");

QString TagKey(const QByteArray& ATag) { return QString::fromLatin1(ATag.toHex().toUpper()); }
// For example, "aa:bb-cc:dd:ee:ff" becomes "AABBCCDDEEFF", so either separator style finds the
// same entry.
QString MacKey(QString AsMac)
{
    AsMac.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    return AsMac.toUpper();
}
} // namespace

TFwUpHistory::TFwUpHistory(const QString& AsFileName) : FIni(new TIniFile(AsFileName)) {}

TFwUpHistory::~TFwUpHistory() { delete FIni; }

QString TFwUpHistory::FileName() const { return FIni->FileName(); }

QByteArray TFwUpHistory::TagOf(const QString& AsMac) const
{
    const QByteArray tag = QByteArray::fromHex(FIni->ReadString(csTags, MacKey(AsMac), QString()).toLatin1());
    // Anything but exactly 4 bytes after hex decoding, a missing key included, counts as unknown.
    return tag.size() == 4 ? tag : QByteArray();
}

qint64 TFwUpHistory::SizeFor(const QByteArray& ATag) const
{
    bool ok = false;
    const qint64 size = FIni->ReadString(csSizes, TagKey(ATag), QString()).toLongLong(&ok);
    // A missing, non-numeric or negative entry all give -1.
    return ok && size >= 0 ? size : -1;
}

void TFwUpHistory::NoteTag(const QString& AsMac, const QByteArray& ATag) { FIni->WriteString(csTags, MacKey(AsMac), TagKey(ATag)); }

void TFwUpHistory::NoteSize(const QByteArray& ATag, qint64 AiSize) { FIni->WriteString(csSizes, TagKey(ATag), QString::number(AiSize)); }

bool TFwUpHistory::Save(QString& AsError) { return FIni->UpdateFile(&AsError); }

QString TFwUpHistory::TagText(const QByteArray& ATag)
{
    // Only bytes 0x21 to 0x7E count as printable. A space, or a byte at or above 0x80 (negative as
    // a char), forces the hex form.
    const bool printable = std::all_of(ATag.begin(), ATag.end(), [](char c) { return c > 0x20 && c < 0x7F; });
    return printable ? QString::fromLatin1(ATag) : QStringLiteral("0x") + QString::fromLatin1(ATag.toHex().toUpper());
}

QString TFwUpHistory::TagProblem(const QString& AsMac, const QByteArray& ATag) const
{
    const QByteArray known = TagOf(AsMac);
    if (known.isEmpty() || known == ATag)
        return {};
    return QStringLiteral("the image's tag %1 is not the tag %2 that %3 announced when it last asked for an image")
        .arg(TagText(ATag), TagText(known), MacKey(AsMac));
}

QString TFwUpHistory::SizeProblem(const QByteArray& ATag, qint64 AiSize) const
{
    const qint64 last = SizeFor(ATag);
    // With factor 2 and a last size of 1000: 500 bytes passes (500*2 >= 1000), 499 fails as less
    // than half, 2000 passes and 2001 fails as more than twice. An unknown or zero last size
    // accepts any image.
    if (last <= 0 || (AiSize * ciSizeFactor >= last && AiSize <= last * ciSizeFactor))
        return {};
    return QStringLiteral("the image has %1 bytes, %2 the %3 bytes of the last image with tag %4 (a whole flash dump, or a cut-off file?)")
        .arg(AiSize)
        .arg(AiSize < last ? QStringLiteral("less than half") : QStringLiteral("more than twice"))
        .arg(last)
        .arg(TagText(ATag));
}
