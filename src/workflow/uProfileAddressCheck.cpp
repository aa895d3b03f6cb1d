/*
 * Finds the static IPv4 address in each entry's values and reports every command and address pair
 * that more than one module would receive, naming the modules in the jobs' order.
 */
#include "uProfileAddressCheck.h"

#include "uDevice.h"
#include "uResText.h"

#include <QHostAddress>
#include <QMap>

QString TProfileAddressCheck::StaticAddress(const QString& AsValues)
{
    const QStringList fields = AsValues.split(QLatin1Char(','));
    // Each field is paired with the next. The first "STATIC" followed by a valid IPv4 address
    // wins; a "STATIC" followed by anything else lets the scan go on. "DHCP" or a lone trailing
    // "STATIC" gives an empty result.
    for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
        if (fields[i].trimmed().compare(QLatin1String("STATIC"), Qt::CaseInsensitive) != 0)
            continue;
        const QString address = fields[i + 1].trimmed();
        QHostAddress parsed;
        // The parsed form is returned, so surrounding spaces cannot make two equal addresses
        // differ.
        if (parsed.setAddress(address) && parsed.protocol() == QAbstractSocket::IPv4Protocol)
            return parsed.toString();
    }
    return {};
}

QStringList TProfileAddressCheck::ClonedAddresses(const QList<TApplyJob>& AJobs)
{
    // command, address -> the modules that would get it, in the jobs' order
    QMap<std::pair<QString, QString>, QStringList> takers;
    // QMap sorts its keys, so this list keeps the order in which each pair was first met, for the
    // messages.
    QList<std::pair<QString, QString>> order;
    for (const TApplyJob& job : AJobs)
        for (const TProfileEntry& e : job.Entries) {
            const QString address = StaticAddress(e.sValues);
            if (address.isEmpty() || !job.Dev)
                continue;
            // The key includes the command, so the same address under two different commands is
            // not counted as shared.
            const auto key = std::make_pair(e.sCmd, address);
            if (!takers.contains(key))
                order << key;
            takers[key] << QStringLiteral("%1 (%2)").arg(job.Dev->DsMac(), job.Dev->DsIp());
        }
    QStringList problems;
    for (const auto& key : order)
        if (const QStringList& modules = takers.value(key); modules.size() > 1)
            problems << LoadResText(resProfileClonedAddress).arg(key.first, key.second).arg(modules.size()).arg(modules.join(QStringLiteral(", ")));
    return problems;
}
