/*
 * Tests FindUdpPortOwner, which maps a UDP port to the process holding it, both on the live system
 * and on a fake proc tree built in a temporary folder, and the text of the occupied-port warning.
 * The fake tree has the layout the lookup reads: net/udp and net/udp6 tables whose rows carry a
 * hex port and an inode, per-process fd symlinks naming socket:[inode], and an exe symlink giving
 * the path. The tests expect a table row to be tied to a process through the inode in one of its
 * fd links.
 */
#include "uPortOwner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(PortOwner, FindsTheProcessHoldingAPort)
{
    // Our own socket on a loopback port is found, with this executable's path.
    QUdpSocket socket;
    // Port 0 lets the system pick a free port, so the test never collides with a port already in
    // use.
    ASSERT_TRUE(socket.bind(QHostAddress::LocalHost, 0));
    const auto owner = FindUdpPortOwner(socket.localPort());
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->iPid, qint64(::getpid()));
    // The path is compared in canonical form, so symlinks in the executable's location do not
    // break the match.
    EXPECT_EQ(owner->sPath, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    // The number is saved before close so the same port can be checked once the socket is gone.
    const quint16 port = socket.localPort();
    socket.close();
    EXPECT_FALSE(FindUdpPortOwner(port));
}

TEST(PortOwner, ReadsBothTablesOfAProcTree)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("net")));
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(root.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Header row in the shape the real tables print, so the parser sees the same layout as on a
    // live system.
    const QByteArray header = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n";
    write(QStringLiteral("net/udp"), header + "  1: 0100000A:0044 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 4711 2 0 0\n");
    write(QStringLiteral("net/udp6"), header + "  2: 00000000000000000000000000000000:0045 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 4712 2 0 0\n");
    for (const char* pid : {"321", "654"})
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("%1/fd").arg(pid)));
    // Each socket link names a table inode: 4711 ties the IPv4 row to process 321, 4712 ties the
    // IPv6 row to process 654.
    ASSERT_EQ(::symlink("socket:[4711]", root.filePath(QStringLiteral("321/fd/7")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("/usr/sbin/dhcpd", root.filePath(QStringLiteral("321/exe")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("socket:[4712]", root.filePath(QStringLiteral("654/fd/3")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("/usr/sbin/in.tftpd", root.filePath(QStringLiteral("654/exe")).toLocal8Bit().constData()), 0);

    const auto bootp = FindUdpPortOwner(68, root.path());  // 0x44
    ASSERT_TRUE(bootp);
    EXPECT_EQ(bootp->iPid, 321);
    EXPECT_EQ(bootp->sPath, QStringLiteral("/usr/sbin/dhcpd"));
    const auto tftp = FindUdpPortOwner(69, root.path());  // 0x45, on the IPv6 table
    ASSERT_TRUE(tftp);
    EXPECT_EQ(tftp->iPid, 654);
    // Port 67 is in neither table, so no owner is returned.
    EXPECT_FALSE(FindUdpPortOwner(67, root.path()));
    // a socket no visible process holds still makes the port taken, with process ID 0
    write(QStringLiteral("net/udp"), header + "  3: 0100000A:0009 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 4713 2 0 0\n");
    const auto hidden = FindUdpPortOwner(9, root.path());
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->iPid, 0);
    EXPECT_TRUE(hidden->sPath.isEmpty());
    // A root without the net tables yields no owner.
    EXPECT_FALSE(FindUdpPortOwner(68, root.filePath(QStringLiteral("nothing"))));
}

TEST(PortOwner, TheWarningNamesPortProcessAndPath)
{
    // Lines are joined with CR LF and the whole text is compared.
    EXPECT_EQ(PortOccupiedText(48899, {4242, "/usr/bin/socat"}),
              "Port is occupied\r\nPort: 48899\r\nProcess ID: 4242\r\nPath: /usr/bin/socat");
}
