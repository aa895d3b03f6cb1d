#pragma once
// Which process holds a local UDP port: the socket's inode from /proc/net/udp (and udp6, whose dual-stack
// sockets hold the IPv4 port too), then the process whose /proc/PID/fd links to "socket:[inode]".
#include <QString>
#include <optional>

struct TPortOwner {
    qint64 iPid = 0;
    QString sPath;  // the executable; empty when the system does not tell
};

// The owner of a local UDP endpoint with this port, or nullopt when there is none or the lookup fails.
// AsProcRoot lets tests point the lookup at a prepared tree instead of /proc.
std::optional<TPortOwner> FindUdpPortOwner(quint16 AwPort, const QString& AsProcRoot = QStringLiteral("/proc"));
