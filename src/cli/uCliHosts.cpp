/*
 * Turns every --hosts value, either an inline list or "@FILE", into one comma-joined list text and
 * checks it with THostList. Checking happens at each level (each file line, each value, then all
 * values together), so a message names the smallest piece that fails. IsOnLocalNetwork compares an
 * address with the IPv4 subnets of the interfaces that are up.
 */
#include "uCliHosts.h"

#include "uHostList.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QStringList>

namespace {

// One --hosts value: a list, or "@FILE" with one or more items per line; checked, as one list text.
bool HostsValueText(const QString& AsValue, QString& AsText, QString& AsError)
{
    THostList list;
    QString problem;
    if (!AsValue.startsWith(QLatin1Char('@'))) {
        if (AsValue.trimmed().isEmpty()) {
            AsError = QStringLiteral("--hosts needs addresses or ranges (such as 10.3.0.7,10.3.1.0/24) or @FILE");
            return false;
        }
        if (!list.Parse(AsValue, problem)) {
            AsError = QStringLiteral("--hosts: %1").arg(problem);
            return false;
        }
        // A valid inline value is passed on unchanged.
        AsText = AsValue;
        return true;
    }
    const QString path = AsValue.mid(1);
    if (QFileInfo(path).isDir()) {
        AsError = QStringLiteral("--hosts: %1 is a directory, not a file").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        AsError = QStringLiteral("--hosts: cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QString error;
    if (!CliParseHostFile(file.readAll(), AsText, error)) {
        // The file's message begins with ", line N:", ": " or " names no address", so it follows
        // the path directly.
        AsError = QStringLiteral("--hosts: %1%2").arg(path, error);
        return false;
    }
    return true;
}

}  // namespace

bool CliParseHostFile(const QByteArray& AContent, QString& AsText, QString& AsError)
{
    THostList list;
    QString problem;
    const QStringList lines = QString::fromUtf8(AContent).split(QLatin1Char('\n'));
    QStringList items;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Everything after the first "#" is dropped. Blank and comment-only lines are skipped but
        // still counted, so i + 1 is the line's number in the file, starting at 1.
        const QString line = lines[i].section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        // Each line on its own first, so that a message names the line.
        if (!list.Parse(line, problem)) {
            AsError = QStringLiteral(", line %1: %2").arg(i + 1).arg(problem);
            return false;
        }
        items << line;
    }
    // The same ", " separator CliHostsText joins values with.
    AsText = items.join(QStringLiteral(", "));
    if (AsText.isEmpty()) {
        AsError = QStringLiteral(" names no address");
        return false;
    }
    // The whole list is parsed again after its lines, for problems only the combined list can
    // show.
    if (!list.Parse(AsText, problem)) {
        AsError = QStringLiteral(": %1").arg(problem);
        return false;
    }
    return true;
}

bool CliHostsText(const QCommandLineParser& AParser, QString& AsText, QString& AsError)
{
    AsText.clear();
    // Every --hosts given adds to the list.
    QStringList texts;
    for (const QString& value : AParser.values(QStringLiteral("hosts"))) {
        QString text;
        if (!HostsValueText(value, text, AsError))
            return false;
        texts << text;
    }
    AsText = texts.join(QStringLiteral(", "));
    // A single value was already checked whole in HostsValueText.
    if (texts.size() > 1) {
        THostList all;
        QString problem;
        if (!all.Parse(AsText, problem)) {
            AsError = QStringLiteral("--hosts, all of them together: %1").arg(problem);
            return false;
        }
    }
    return true;
}

bool IsOnLocalNetwork(const QString& AsIp)
{
    // Only interfaces that are up and have IPv4 entries are compared; any one subnet match is
    // enough.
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
