/*
 * Sorts the device list for display as a proxy over the list model. The proxy starts unsorted and,
 * once a column is chosen, orders rows by a key that depends on the column. NaturalCompare orders
 * text with digit runs by their value, and Ipv4Number turns a dotted address into one 32-bit
 * number. SourceRow and ShownRow translate between the row the user sees and the row in the list
 * model, so callers can act on the row shown.
 */
#include "uDevListSort.h"

#include "uDevListModel.h"

#include <optional>

// Keeps separate cursors i and j because digit runs of different lengths advance each side by a
// different amount. For example, in "V1.9" against "V1.10", the characters "V", "1" and "." match;
// the runs "9" and "10" then have lengths 1 and 2, so the result is -1.
int NaturalCompare(const QString& AsLeft, const QString& AsRight)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < AsLeft.size() && j < AsRight.size()) {
        const bool leftDigit = AsLeft[i].isDigit();
        const bool rightDigit = AsRight[j].isDigit();
        if (leftDigit && rightDigit) {
            // Two numbers: without their leading zeros the longer is larger, else the first differing digit.
            qsizetype iEnd = i;
            qsizetype jEnd = j;
            while (iEnd < AsLeft.size() && AsLeft[iEnd].isDigit())
                ++iEnd;
            while (jEnd < AsRight.size() && AsRight[jEnd].isDigit())
                ++jEnd;
            qsizetype iStart = i;
            qsizetype jStart = j;
            // Stripping stops one digit before the run's end, so "000" keeps a single "0" and
            // counts as length 1, like "0".
            while (iStart + 1 < iEnd && AsLeft[iStart] == QLatin1Char('0'))
                ++iStart;
            while (jStart + 1 < jEnd && AsRight[jStart] == QLatin1Char('0'))
                ++jStart;
            if (iEnd - iStart != jEnd - jStart)
                return iEnd - iStart < jEnd - jStart ? -1 : 1;
            // Runs of the same length without leading zeros compare digit by digit, which matches
            // numeric order: "19" against "21" decides at "1" < "2".
            const int digits = QStringView(AsLeft).mid(iStart, iEnd - iStart).compare(QStringView(AsRight).mid(jStart, jEnd - jStart));
            if (digits != 0)
                return digits;
            i = iEnd;
            j = jEnd;
            continue;
        }
        const int c = QStringView(AsLeft).mid(i, 1).compare(QStringView(AsRight).mid(j, 1), Qt::CaseInsensitive);
        if (c != 0)
            return c;
        ++i;
        ++j;
    }
    // One text ran out first, so the one that is a prefix of the other sorts first: "ab" before
    // "abc".
    if (i < AsLeft.size() || j < AsRight.size())
        return i < AsLeft.size() ? 1 : -1;
    // Equal but for case or leading zeros: still a fixed order.
    return AsLeft.compare(AsRight);
}

std::optional<quint32> Ipv4Number(const QString& AsText)
{
    const QStringList parts = AsText.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 number = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint byte = part.toUInt(&ok);
        // The length check rejects parts such as "0001" and the range check rejects "256"; an
        // empty part like in "10..0.1" fails too.
        if (!ok || part.isEmpty() || part.size() > 3 || byte > 255)
            return std::nullopt;
        number = number << 8 | byte;
    }
    return number;
}

TDevListSortModel::TDevListSortModel(TDevListModel* ASource, QObject* AOwner) : QSortFilterProxyModel(AOwner)
{
    setSourceModel(ASource);
    // Rows stay in arrival order until a header is clicked.
    sort(-1);
}

// index() is invalid for a row outside the shown range, and that case gives -1.
int TDevListSortModel::SourceRow(int AiShown) const
{
    const QModelIndex shown = index(AiShown, 0);
    return shown.isValid() ? mapToSource(shown).row() : -1;
}

int TDevListSortModel::ShownRow(int AiSource) const
{
    // With no source model there is nothing to map, so the result is -1.
    if (!sourceModel())
        return -1;
    const QModelIndex shown = mapFromSource(sourceModel()->index(AiSource, 0));
    return shown.isValid() ? shown.row() : -1;
}

// The key depends on the column. In the selection column, false sorts before true, so ascending
// order puts unchecked rows first. "Last seen" compares the raw time held in the lrLastSeen role,
// not the shown text.
bool TDevListSortModel::lessThan(const QModelIndex& ALeft, const QModelIndex& ARight) const
{
    const int column = ALeft.column();
    switch (column) {
    case TDevListModel::lcSel:
        return !ALeft.data(TDevListModel::lrChecked).toBool() && ARight.data(TDevListModel::lrChecked).toBool();
    case TDevListModel::lcLastSeen:
        return ALeft.data(TDevListModel::lrLastSeen).toLongLong() < ARight.data(TDevListModel::lrLastSeen).toLongLong();
    default: break;
    }
    const QString left = ALeft.data().toString();
    const QString right = ARight.data().toString();
    if (column == TDevListModel::lcIp || column == TDevListModel::lcLocal) {
        // Addresses by number; a text that is no address after every address.
        const std::optional<quint32> l = Ipv4Number(left);
        const std::optional<quint32> r = Ipv4Number(right);
        if (l && r)
            return *l < *r;
        if (l || r)
            return bool(l);
        return NaturalCompare(left, right) < 0;
    }
    // Plain text order, ignoring case, so digit runs in a MAC are not read as numbers.
    if (column == TDevListModel::lcMac)
        return left.compare(right, Qt::CaseInsensitive) < 0;
    return NaturalCompare(left, right) < 0;
}
