#include "uCliHosts.h"

#include "uHostList.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QStringList>

bool CliHostsText(const QCommandLineParser& AParser, QString& AsText, QString& AsError)
{
    AsText.clear();
    if (!AParser.isSet(QStringLiteral("hosts")))
        return true;
    const QString value = AParser.value(QStringLiteral("hosts"));
    THostList list;
    QString problem;
    if (!value.startsWith(QLatin1Char('@'))) {
        if (value.trimmed().isEmpty()) {
            AsError = QStringLiteral("--hosts needs addresses or ranges (such as 10.3.0.7,10.3.1.0/24) or @FILE");
            return false;
        }
        if (!list.Parse(value, problem)) {
            AsError = QStringLiteral("--hosts: %1").arg(problem);
            return false;
        }
        AsText = value;
        return true;
    }
    const QString path = value.mid(1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        AsError = QStringLiteral("--hosts: cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QStringList items;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        // Each line on its own first, so that a message names the line.
        if (!list.Parse(line, problem)) {
            AsError = QStringLiteral("--hosts: %1, line %2: %3").arg(path).arg(i + 1).arg(problem);
            return false;
        }
        items << line;
    }
    AsText = items.join(QStringLiteral(", "));
    if (AsText.isEmpty()) {
        AsError = QStringLiteral("--hosts: %1 names no address").arg(path);
        return false;
    }
    if (!list.Parse(AsText, problem)) {
        AsError = QStringLiteral("--hosts: %1: %2").arg(path, problem);
        return false;
    }
    return true;
}

bool IsOnLocalNetwork(const QString& AsIp)
{
    const QHostAddress ip(AsIp);
    for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
        if (!nif.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& e : nif.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && ip.isInSubnet(e.ip(), e.prefixLength()))
                return true;
    }
    return false;
}
