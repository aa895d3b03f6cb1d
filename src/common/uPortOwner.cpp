/*
 * Finds which process holds a local UDP port by reading procfs. CollectInodes gathers the socket
 * inodes bound to the port from the udp and udp6 tables. FindUdpPortOwner turns those inodes into
 * "socket:[inode]" link texts and walks the numeric process folders' fd links until one matches.
 * PortOccupiedText formats the answer as a warning. There are three outcomes: nullopt when no
 * table lists the port, an owner with ID and path when a readable link matches, and an owner with
 * ID 0 when the port is listed but no readable link matches.
 */
#include "uPortOwner.h"

#include "uResText.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

namespace {
// Socket inodes of the table's entries whose local port is AwPort. A line reads
// "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...",
// with the local address as HEXADDR:HEXPORT.
void CollectInodes(const QString& AsTable, quint16 AwPort, QSet<QString>& AInodes)
{
    QFile file(AsTable);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    file.readLine();  // header
    while (!file.atEnd()) {
        // simplified() collapses runs of spaces, so splitting on one space gives one column per
        // field; the inode is the tenth column, hence the size check.
        const QStringList cols = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
        if (cols.size() < 10)
            continue;
        const QString& local = cols[1];
        const qsizetype colon = local.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        bool ok = false;
        // The port is the hex text after the last colon, e.g. "...:1F90" gives 8080; a port text
        // that does not parse is skipped.
        const uint port = local.mid(colon + 1).toUInt(&ok, 16);
        if (!ok || port != AwPort)
            continue;
        const QString& inode = cols[9];
        // An inode of 0 is never collected, so such an entry never becomes a link target.
        if (inode != QLatin1String("0"))
            AInodes.insert(inode);
    }
}
} // namespace

std::optional<TPortOwner> FindUdpPortOwner(quint16 AwPort, const QString& AsProcRoot)
{
    // The tables of this thread's namespace: /proc/net follows the main thread only.
    const QString threadNet = AsProcRoot + QStringLiteral("/thread-self/net");
    const QString netDir = QDir(threadNet).exists() ? threadNet : AsProcRoot + QStringLiteral("/net");
    QSet<QString> inodes;
    CollectInodes(netDir + QStringLiteral("/udp"), AwPort, inodes);
    CollectInodes(netDir + QStringLiteral("/udp6"), AwPort, inodes);
    if (inodes.isEmpty())
        return std::nullopt;

    QSet<QString> targets;
    for (const QString& inode : inodes)
        targets.insert(QStringLiteral("socket:[%1]").arg(inode));

    const QByteArray root = QFile::encodeName(AsProcRoot);
    DIR* proc = ::opendir(root.constData());
    if (!proc)
        return TPortOwner{};  // held, but the processes cannot be listed
    std::optional<TPortOwner> found;
    while (!found) {
        const dirent* pidEntry = ::readdir(proc);
        if (!pidEntry)
            break;
        char* end = nullptr;
        // Only entries whose whole name is a decimal number count as process folders; an empty
        // name, or strtoll leaving text behind, skips the entry.
        const long long pid = std::strtoll(pidEntry->d_name, &end, 10);
        if (*pidEntry->d_name == 0 || *end != 0)
            continue;
        const QByteArray fdPath = root + '/' + pidEntry->d_name + "/fd";
        DIR* fdDir = ::opendir(fdPath.constData());
        // Processes whose fd folder cannot be opened are skipped, which is how a listed port ends
        // in the ID-0 answer.
        if (!fdDir)
            continue;
        while (const dirent* fdEntry = ::readdir(fdDir)) {
            if (fdEntry->d_name[0] == '.')
                continue;
            char link[256];
            const QByteArray linkPath = fdPath + '/' + fdEntry->d_name;
            // readlink adds no terminator, so only the n bytes it returned are compared; the first
            // matching link of the first matching process in readdir order wins.
            const ssize_t n = ::readlink(linkPath.constData(), link, sizeof(link));
            if (n <= 0 || !targets.contains(QString::fromLatin1(link, int(n))))
                continue;
            TPortOwner owner;
            owner.iPid = pid;
            char exe[4096];
            const QByteArray exePath = root + '/' + pidEntry->d_name + "/exe";
            const ssize_t m = ::readlink(exePath.constData(), exe, sizeof(exe));
            // When the executable link cannot be read, the owner keeps its process ID with an
            // empty path.
            if (m > 0)
                owner.sPath = QFile::decodeName(QByteArray(exe, int(m)));
            found = owner;
            break;
        }
        ::closedir(fdDir);
    }
    ::closedir(proc);
    return found ? found : TPortOwner{};  // held, by a process we cannot see
}

QString PortOccupiedText(quint16 AwPort, const TPortOwner& AOwner)
{
    // Four lines joined by CR LF; for an unseen owner the ID shows as 0 and the path line stays
    // empty.
    return QStringLiteral("%1\r\nPort: %2\r\nProcess ID: %3\r\nPath: %4")
        .arg(LoadResText(resPortBeOccupied))
        .arg(AwPort)
        .arg(AOwner.iPid)
        .arg(AOwner.sPath);
}
