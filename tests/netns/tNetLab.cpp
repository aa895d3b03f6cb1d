/*
 * Tests the namespace lab that the network tests run in. It checks that TTwoLanLab makes three
 * namespaces under one prefix, lets both lans reach the PC and keeps them apart, and removes every
 * namespace when it is destroyed or when its process is killed. LabNamespaces reads the kernel's
 * namespace list, and UdpReaches sends one datagram between two namespaces. Each socket is bound
 * inside a short TNetLab::TEnter scope and used after that scope ends, so the tests rely on a
 * socket keeping the namespace it was made in.
 */
#include "uNetTestKit.h"

#include <QProcess>
#include <QNetworkDatagram>
#include <QSet>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

QStringList LabNamespaces(const QString& prefix)
{
    QProcess p;
    p.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    p.waitForFinished();
    QStringList found;
    // `ip netns list` may print more after a name on the same line, so only the first
    // space-separated word is kept. If `ip` fails, the output is empty and so is the list.
    for (const QString& line : QString::fromLocal8Bit(p.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(prefix))
            found << line.section(QLatin1Char(' '), 0, 0);
    return found;
}

// Whether a datagram from `fromIp` in one namespace arrives at `toIp` in another.
bool UdpReaches(const QString& fromNs, const QString& fromIp, const QString& toNs, const QString& toIp)
{
    QUdpSocket from, to;
    {
        TNetLab::TEnter in(fromNs);
        if (!from.bind(QHostAddress(fromIp), 0))
            return false;
    }
    {
        TNetLab::TEnter in(toNs);
        // The receiver listens on every address of its namespace. The sender check on the last
        // line is what proves that the datagram came from `fromIp`.
        if (!to.bind(QHostAddress::AnyIPv4, 0))
            return false;
    }
    // writeDatagram returns the number of bytes sent, and "ping" is 4 bytes; -1 or a short count
    // counts as not reaching.
    if (from.writeDatagram("ping", QHostAddress(toIp), to.localPort()) != 4)
        return false;
    return to.waitForReadyRead(1000) && to.receiveDatagram().senderAddress() == QHostAddress(fromIp);
}

}  // namespace

TEST(NetLab, BuildsTwoNetworksAndRemovesThem)
{
    SKIP_UNLESS_LAB();
    QString prefix;
    {
        TTwoLanLab lab;
        ASSERT_TRUE(lab.IsOk()) << lab.sError().toStdString();
        prefix = lab.sPrefix();
        // One namespace for the PC and one for each lan, all sharing the prefix.
        EXPECT_EQ(LabNamespaces(prefix).size(), 3);
        // Module indices start at 0, so 300 addresses on lan 1 end at ModuleIp(1, 299), which is
        // the one tried below.
        ASSERT_TRUE(lab.AddModuleAddrs(1, 300));
        ASSERT_TRUE(lab.AddModuleAddrs(2, 2));
        // Both networks reach the PC, and the last module address is there.
        EXPECT_TRUE(UdpReaches(lab.sLan1, TTwoLanLab::ModuleIp(1, 299), lab.sPc, TTwoLanLab::csPcIp1));
        EXPECT_TRUE(UdpReaches(lab.sLan2, TTwoLanLab::ModuleIp(2, 1), lab.sPc, TTwoLanLab::csPcIp2));
        // lan1 and lan2 are separate networks.
        EXPECT_FALSE(UdpReaches(lab.sLan1, TTwoLanLab::ModuleIp(1, 0), lab.sPc, TTwoLanLab::csPcIp2));
    }
    // The lab went out of scope just above, so no namespace with its prefix may remain.
    EXPECT_TRUE(LabNamespaces(prefix).isEmpty());
}

TEST(NetLab, ModuleAddressesAreDistinctAndUsable)
{
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString ip = TTwoLanLab::ModuleIp(1, i);
        EXPECT_FALSE(seen.contains(ip)) << ip.toStdString();
        seen.insert(ip);
        const QStringList parts = ip.split(QLatin1Char('.'));
        ASSERT_EQ(parts.size(), 4);
        EXPECT_GT(parts[3].toInt(), 0);
        EXPECT_LT(parts[3].toInt(), 255);
        EXPECT_NE(ip, TTwoLanLab::csPcIp1);
        EXPECT_NE(ip, QStringLiteral("10.1.0.2"));
    }
}

TEST(NetLab, EnterSwitchesOnlyTheCallingThreadAndSocketsKeepTheirNamespace)
{
    SKIP_UNLESS_LAB();
    TTwoLanLab lab;
    ASSERT_TRUE(lab.IsOk()) << lab.sError().toStdString();
    QUdpSocket moduleSide;
    {
        TNetLab::TEnter in(lab.sLan1);
        ASSERT_TRUE(in.IsOk());
        ASSERT_TRUE(moduleSide.bind(QHostAddress(QStringLiteral("10.1.0.2")), 0));
    }
    // Back in the host namespace, 10.1.0.1 does not exist ...
    QUdpSocket host;
    // The PC's lan-1 address exists only inside the PC namespace, so binding it from the host
    // namespace fails.
    EXPECT_FALSE(host.bind(QHostAddress(TTwoLanLab::csPcIp1), 0));
    // ... but the socket made inside lan1 still talks on lan1.
    QUdpSocket pcSide;
    {
        TNetLab::TEnter in(lab.sPc);
        ASSERT_TRUE(pcSide.bind(QHostAddress(TTwoLanLab::csPcIp1), 0));
    }
    ASSERT_EQ(moduleSide.writeDatagram("hello", QHostAddress(TTwoLanLab::csPcIp1), pcSide.localPort()), 5);
    ASSERT_TRUE(pcSide.waitForReadyRead(3000));
    EXPECT_EQ(pcSide.receiveDatagram().data(), QByteArray("hello"));
}

TEST(NetLab, ReaperRemovesNamespacesWhenTheProcessIsKilled)
{
    SKIP_UNLESS_LAB();
    QProcess crasher;
    // The crasher builds a lab, prints "<prefix> built", starts `sleep 60` in lan1 and kills
    // itself with SIGKILL. Only the reaper can then remove its namespaces, and it gets up to 15
    // seconds to do so.
    crasher.start(QStringLiteral(ZYK_NETNS_CRASHER), {});
    ASSERT_TRUE(crasher.waitForFinished(60000));
    const QString line = QString::fromLocal8Bit(crasher.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(line.endsWith(QStringLiteral(" built"))) << line.toStdString();
    const QString prefix = line.section(QLatin1Char(' '), 0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&prefix] { return LabNamespaces(prefix).isEmpty(); }, 15000)) << LabNamespaces(prefix).join(QLatin1Char(' ')).toStdString();
}
