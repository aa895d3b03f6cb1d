#pragma once
// Which process holds a local UDP port: the socket's inode from /proc/net/udp (and udp6, whose dual-stack
// sockets hold the IPv4 port too), then the process whose /proc/PID/fd links to "socket:[inode]".
#include <QString>
#include <optional>

struct TPortOwner {
    qint64 iPid = 0;  // 0 when the port is held by a process we cannot see
    QString sPath;    // the executable; empty when the system does not tell
};

// The owner of a local UDP endpoint with this port (in the calling thread's network namespace), or
// nullopt when the port is free. AsProcRoot lets tests point the lookup at a prepared tree.
std::optional<TPortOwner> FindUdpPortOwner(quint16 AwPort, const QString& AsProcRoot = QStringLiteral("/proc"));

// The warning shown when a port is taken: the message, the port, the process and its executable.
QString PortOccupiedText(quint16 AwPort, const TPortOwner& AOwner);
