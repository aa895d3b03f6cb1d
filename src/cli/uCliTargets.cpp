/*
 * Spots modules that a search cannot tell apart and picks one per MAC. ByMac groups devices by
 * normalised MAC in first-seen order and serves both public functions. DuplicateTargetWarnings
 * adds a second grouping by reported address, and OneModulePerMac chooses one device from each
 * group, with --hosts breaking ties. Places lists a group's places in address order, so messages
 * do not depend on the order the answers came in.
 */
#include "uCliTargets.h"

#include "uCliContext.h"
#include "uHostList.h"

#include <QHostAddress>

#include <algorithm>
#include <utility>

namespace {

// "10.1.0.10 (on 10.1.0.1)": where a module answered from and the local address it answered on.
QString Place(const TDevice* ADev)
{
    return QStringLiteral("%1 (on %2)").arg(ADev->BindPeerIP(), ADev->BindIP());
}

// The places in the order of the local addresses, then of the addresses answered from, whatever order the
// answers came in.
QString Places(const QList<TDevice*>& ADevs)
{
    QList<TDevice*> sorted = ADevs;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TDevice* a, const TDevice* b) {
        const auto key = [](const TDevice* d) { return std::make_pair(QHostAddress(d->BindIP()).toIPv4Address(), QHostAddress(d->BindPeerIP()).toIPv4Address()); };
        return key(a) < key(b);
    });
    QStringList places;
    for (const TDevice* d : sorted)
        places << Place(d);
    return places.join(QStringLiteral(", "));
}

// The devices grouped by their normalised MAC, in the order the MACs were first seen.
QList<QList<TDevice*>> ByMac(const QList<TDevice*>& ADevs)
{
    QList<QString> order;
    QHash<QString, QList<TDevice*>> groups;
    for (TDevice* d : ADevs) {
        const QString mac = TCliContext::NormalizedMac(d->DsMac());
        // The hash holds the groups, and order keeps the first-seen order of the MACs, which the
        // hash alone does not.
        if (!groups.contains(mac))
            order << mac;
        groups[mac] << d;
    }
    QList<QList<TDevice*>> result;
    for (const QString& mac : order)
        result << groups.value(mac);
    return result;
}

}  // namespace

QStringList DuplicateTargetWarnings(const QList<TDevice*>& ADevs)
{
    QStringList warnings;
    for (const QList<TDevice*>& group : ByMac(ADevs))
        if (group.size() > 1)
            warnings << QStringLiteral("MAC %1 answers from %2 places: %3").arg(group[0]->DsMac()).arg(group.size()).arg(Places(group));
    // The second pass groups by the reported address text. A warning needs at least two distinct
    // MAC texts, so one module answering from two places is left to the MAC warning above.
    QList<QString> order;
    QHash<QString, QList<TDevice*>> byIp;
    for (TDevice* d : ADevs) {
        if (!byIp.contains(d->DsIp()))
            order << d->DsIp();
        byIp[d->DsIp()] << d;
    }
    for (const QString& ip : order) {
        const QList<TDevice*> group = byIp.value(ip);
        QStringList macs;
        for (const TDevice* d : group)
            if (!macs.contains(d->DsMac()))
                macs << d->DsMac();
        if (macs.size() > 1)
            warnings << QStringLiteral("address %1 is reported by %2 modules: %3 from %4").arg(ip).arg(macs.size()).arg(macs.join(QStringLiteral(", ")), Places(group));
    }
    return warnings;
}

bool OneModulePerMac(const QList<TDevice*>& ADevs, const THostList& AHosts, QList<TDevice*>& AChosen, QStringList& AProblems)
{
    AChosen.clear();
    for (const QList<TDevice*>& group : ByMac(ADevs)) {
        if (group.size() == 1) {
            AChosen << group[0];
            continue;
        }
        QList<TDevice*> named;
        for (TDevice* d : group)
            if (AHosts.Contains(d->BindPeerIP()))
                named << d;
        // A tie is broken only when --hosts holds exactly one of the peer addresses; none or
        // several leave the MAC as a problem.
        if (named.size() == 1) {
            AChosen << named[0];
            continue;
        }
        AProblems << QStringLiteral("MAC %1 answers from %2 places: %3; name the one meant with --hosts").arg(group[0]->DsMac()).arg(group.size()).arg(Places(group));
    }
    // AChosen is cleared but AProblems is not, so problems already in it also make the result
    // false.
    return AProblems.isEmpty();
}
