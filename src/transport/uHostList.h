#pragma once
// A list of IPv4 addresses to search by unicast, as the user writes it: single addresses ("10.3.0.7"),
// runs in the last number ("10.3.0.10-40") and networks ("10.3.0.0/22", no wider than /16), separated by
// commas, spaces or line breaks. Overlaps are merged, so every address is counted and searched once.
#include <QList>
#include <QString>

// Consecutive addresses, both ends included, as host-order numbers.
struct TrHostRange {
    quint32 iFirst = 0;
    quint32 iLast = 0;
};

class THostList {
public:
    // The widest network accepted, and the most addresses one list may name (a whole /16).
    static constexpr int ciWidestPrefix = 16;
    static constexpr quint32 ciMaxAddresses = 65536;

    // Replaces the list by `AsText`; false with a message naming the first bad item, the list left empty.
    bool Parse(const QString& AsText, QString& AsError);

    bool IsEmpty() const { return FRanges.isEmpty(); }
    // Number of addresses, each counted once.
    quint32 Count() const { return FiCount; }
    // The address at position `AiPos` (0 .. Count()-1) in ascending order.
    quint32 At(quint32 AiPos) const;
    const QList<TrHostRange>& Ranges() const { return FRanges; }
    // Whether the dotted address `AsIp` is one of the list's.
    bool Contains(const QString& AsIp) const;

    static QString IpText(quint32 AiAddr);

private:
    QList<TrHostRange> FRanges;  // sorted, disjoint, not adjacent
    quint32 FiCount = 0;
};
