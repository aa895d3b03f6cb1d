/*
 * Parses the user's text into sorted, merged address ranges and answers questions about them.
 * Parse splits the text at commas, semicolons and whitespace, and ParseItem turns each item into
 * one range, checking every address with ParseAddr. The ranges are then sorted by start, and
 * overlapping or touching ones are joined and counted against the /16 limit. At and Contains then
 * walk the merged ranges, which only a successful Parse replaces.
 */
#include "uHostList.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

const QString csAddrForm = QStringLiteral("four numbers from 0 to 255 with dots, such as 192.168.1.20");

// A dotted address of exactly four decimal numbers; false with the reason.
bool ParseAddr(const QString& AsText, quint32& AAddr, QString& AsWhy)
{
    const QStringList parts = AsText.split(QLatin1Char('.'));
    // One to three digits only, so "", "+7", " 7" and "1234" are refused before toUInt; leading
    // zeros are allowed, "010" reads as 10.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,3}$"));
    if (parts.size() != 4) {
        AsWhy = QStringLiteral("%1 is no IPv4 address (%2)").arg(AsText, csAddrForm);
        return false;
    }
    quint32 addr = 0;
    for (const QString& part : parts) {
        if (!number.match(part).hasMatch()) {
            AsWhy = QStringLiteral("%1 is no IPv4 address (%2)").arg(AsText, csAddrForm);
            return false;
        }
        const uint value = part.toUInt();
        if (value > 255) {
            AsWhy = QStringLiteral("%1 is no IPv4 address: %2 is above 255").arg(AsText, part);
            return false;
        }
        // The four numbers are packed first number highest, so the value compares in address
        // order.
        addr = (addr << 8) | value;
    }
    const quint32 first = addr >> 24;
    if (first == 0 || first >= 224) {
        AsWhy = QStringLiteral("%1 cannot be a module's address (it is %2)")
                    .arg(AsText, first == 0 ? QStringLiteral("in 0.0.0.0/8, \"this network\"")
                                            : QStringLiteral("a multicast, reserved or broadcast address"));
        return false;
    }
    AAddr = addr;
    return true;
}

// One item of the list: "a.b.c.d", "a.b.c.d-e", "a.b.c.d-a.b.c.e" or "a.b.c.d/n".
bool ParseItem(const QString& AsItem, TrHostRange& ARange, QString& AsError)
{
    QString why;
    // The slash is looked for first, so an item holding both a slash and a dash is read as a
    // network and fails on its address part.
    if (const qsizetype slash = AsItem.indexOf(QLatin1Char('/')); slash >= 0) {
        quint32 addr = 0;
        if (!ParseAddr(AsItem.left(slash), addr, why)) {
            AsError = why;
            return false;
        }
        const QString prefixText = AsItem.mid(slash + 1);
        bool ok = false;
        const int prefix = prefixText.toInt(&ok);
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,2}$"));
        if (!digits.match(prefixText).hasMatch() || !ok || prefix > 32) {
            AsError = QStringLiteral("%1: the network's prefix length must be a number from %2 to 32")
                          .arg(AsItem)
                          .arg(THostList::ciWidestPrefix);
            return false;
        }
        if (prefix < THostList::ciWidestPrefix) {
            AsError = QStringLiteral("%1: a /%2 holds %3 addresses; the widest network searched is a /%4 (%5 addresses)")
                          .arg(AsItem)
                          .arg(prefix)
                          .arg(quint64(1) << (32 - prefix))
                          .arg(THostList::ciWidestPrefix)
                          .arg(THostList::ciMaxAddresses);
            return false;
        }
        const quint32 mask = ~quint32(0) << (32 - prefix);
        ARange.iFirst = addr & mask;
        ARange.iLast = ARange.iFirst | ~mask;
        // The network's own address and its broadcast address are no module's.
        if (prefix <= 30) {
            ++ARange.iFirst;
            --ARange.iLast;
        }
        return true;
    }
    if (const qsizetype dash = AsItem.indexOf(QLatin1Char('-')); dash >= 0) {
        quint32 first = 0;
        if (!ParseAddr(AsItem.left(dash), first, why)) {
            AsError = why;
            return false;
        }
        const QString endText = AsItem.mid(dash + 1);
        quint32 last = 0;
        if (endText.contains(QLatin1Char('.'))) {
            if (!ParseAddr(endText, last, why)) {
                AsError = QStringLiteral("%1: %2").arg(AsItem, why);
                return false;
            }
        } else {
            static const QRegularExpression number(QStringLiteral("^[0-9]{1,3}$"));
            if (!number.match(endText).hasMatch() || endText.toUInt() > 255) {
                AsError = QStringLiteral("%1: the range must end in a number from 0 to 255 (the last number of the address) or a whole address")
                              .arg(AsItem);
                return false;
            }
            last = (first & 0xFFFFFF00u) | endText.toUInt();
        }
        if (last < first) {
            AsError = QStringLiteral("%1: the range runs backwards (from %2 down to %3); write the lower end first")
                          .arg(AsItem, THostList::IpText(first), THostList::IpText(last));
            return false;
        }
        ARange = {first, last};
        return true;
    }
    quint32 addr = 0;
    if (!ParseAddr(AsItem, addr, why)) {
        AsError = why;
        return false;
    }
    ARange = {addr, addr};
    return true;
}

}  // namespace

QString THostList::IpText(quint32 AiAddr)
{
    return QStringLiteral("%1.%2.%3.%4").arg(AiAddr >> 24).arg((AiAddr >> 16) & 0xFF).arg((AiAddr >> 8) & 0xFF).arg(AiAddr & 0xFF);
}

bool THostList::Parse(const QString& AsText, QString& AsError)
{
    // Cleared first, so every failure below leaves an empty list with Count 0.
    FRanges.clear();
    FiCount = 0;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QList<TrHostRange> ranges;
    for (const QString& item : AsText.split(separators, Qt::SkipEmptyParts)) {
        TrHostRange range;
        if (!ParseItem(item, range, AsError))
            return false;
        ranges << range;
    }
    std::sort(ranges.begin(), ranges.end(), [](const TrHostRange& a, const TrHostRange& b) { return a.iFirst < b.iFirst; });
    QList<TrHostRange> merged;
    for (const TrHostRange& r : ranges) {
        if (!merged.isEmpty() && quint64(r.iFirst) <= quint64(merged.last().iLast) + 1)
            merged.last().iLast = qMax(merged.last().iLast, r.iLast);
        else
            merged << r;
    }
    // Summed in 64 bits so a list of many ranges cannot wrap before the limit check.
    quint64 count = 0;
    for (const TrHostRange& r : merged)
        count += quint64(r.iLast) - r.iFirst + 1;
    if (count > ciMaxAddresses) {
        AsError = QStringLiteral("the list names %1 addresses; at most %2 (a /%3) are searched at once")
                      .arg(count)
                      .arg(ciMaxAddresses)
                      .arg(ciWidestPrefix);
        return false;
    }
    FRanges = merged;
    FiCount = quint32(count);
    return true;
}

quint32 THostList::At(quint32 AiPos) const
{
    for (const TrHostRange& r : FRanges) {
        const quint32 size = r.iLast - r.iFirst + 1;
        if (AiPos < size)
            return r.iFirst + AiPos;
        AiPos -= size;
    }
    return 0;
}

bool THostList::Contains(const QString& AsIp) const
{
    quint32 addr = 0;
    QString why;
    // Text ParseAddr refuses, including 0.x.x.x and addresses from 224 up, is never contained.
    if (!ParseAddr(AsIp, addr, why))
        return false;
    for (const TrHostRange& r : FRanges)
        if (addr >= r.iFirst && addr <= r.iLast)
            return true;
    return false;
}
