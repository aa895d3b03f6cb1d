// zykcfg-cli --hosts: modules behind a router, searched by address, in a lab where the PC's broadcasts do not
// reach them.
#include "uNetTestKit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

QString Mod(int lan, int no) { return TTwoLanLab::ModuleIp(lan, no); }

// One CLI run: its exit status and everything it printed. The printed text goes with every failed
// expectation so that the cause shows.
struct TRun {
    int iExit = -1;
    QString sOut;
};

// On a wrong exit status, the run's whole output is printed with the failure.
#define EXPECT_RUN(run, code) EXPECT_EQ((run).iExit, code) << (run).sOut.toStdString()

class CliHosts : public NetLabTest {
protected:
    void SetUp() override
    {
        NetLabTest::SetUp();
        // The base class may have skipped the test or failed to build the lab. Adding the routed
        // network to a lab that is not there would fail a second time.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Adds the network behind a router that the tests use as LAN 3. The JSON check below
        // expects the PC to reach it from TTwoLanLab::csPcIp4.
        ASSERT_TRUE(FLab->AddRoutedLan()) << FLab->sError().toStdString();
    }
    TRun Cli(const QStringList& AArgs)
    {
        TRun r;
        // Runs inside the PC's side of the lab and allows up to two minutes, so that a discover
        // with a 60-second --wait still ends in time.
        r.iExit = FLab->Run(FLab->sPc, QStringList{QStringLiteral(ZYK_CLI)} + AArgs, &r.sOut, 120000);
        return r;
    }
    // The data file that read and write need.
    static QStringList Db() { return {QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB)}; }
    static QList<QJsonObject> JsonLines(const QString& AsOut)
    {
        QList<QJsonObject> list;
        // Only lines starting with '{' are parsed, which skips table rows and messages. A
        // malformed '{' line gives an empty object whose "type" matches nothing.
        for (const QString& line : AsOut.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1Char('{')))
                list << QJsonDocument::fromJson(line.toUtf8()).object();
        return list;
    }
    // The lines of a simulator's log that show a datagram it received.
    static QStringList Received(QProcess* ASim)
    {
        QStringList lines;
        // A simulator started with --log writes " <- " for each datagram it got. An empty list
        // means nothing reached it.
        for (const QString& line : QString::fromLocal8Bit(TNetLab::Output(ASim)).split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral(" <- ")))
                lines << line;
        return lines;
    }
};

TEST_F(CliHosts, DiscoverFindsRoutedModulesOnlyWithTheListAndExplainsPerLocalAddress)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), Mod(1, 0)}));
    // "+2" gives two modules, Mod(3, 0) and Mod(3, 1), the ones the later checks expect.
    QProcess* routed = StartSim(3, 2, {QStringLiteral("--log"), QStringLiteral("--modules"), Mod(3, 0) + QStringLiteral("+2")});
    ASSERT_TRUE(routed);

    // Without --hosts only a broadcast goes out, so only the LAN 1 module can answer. --count 1
    // ends the wait as soon as it does.
    const TRun local = Cli({QStringLiteral("discover"), QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--wait"), QStringLiteral("60000")});
    EXPECT_RUN(local, 0);
    EXPECT_TRUE(local.sOut.contains(Mod(1, 0)));
    EXPECT_FALSE(local.sOut.contains(QStringLiteral("10.3.0."))) << local.sOut.toStdString();
    // Valid only because the routed simulator logs, as set by --log above.
    EXPECT_TRUE(Received(routed).isEmpty()) << "a broadcast does not cross the router";

    // A /26 goes out in the first slice, before any answer can end the wait.
    const TRun all = Cli({QStringLiteral("discover"), QStringLiteral("--hosts"), QStringLiteral("10.3.0.0/26"), QStringLiteral("--count"), QStringLiteral("3"),
                          QStringLiteral("--wait"), QStringLiteral("60000"), QStringLiteral("--explain")});
    // --count 3 needs the local module and both routed ones. The 60-second wait is only a ceiling.
    EXPECT_RUN(all, 0);
    for (const QString& ip : {Mod(1, 0), Mod(3, 0), Mod(3, 1)})
        EXPECT_TRUE(all.sOut.contains(QRegularExpression(QRegularExpression::escape(ip) + QStringLiteral("\\s+02A00A"))))
            << ip.toStdString() << "\n" << all.sOut.toStdString();
    EXPECT_TRUE(all.sOut.contains(QRegularExpression(QStringLiteral("LOCAL\\s+BROADCAST\\s+UNICAST\\s+RECEIVED\\s+MODULES\\s+UNREADABLE\\s+OVERSIZED"))));
    // Each address of the /26 but the network's and the broadcast address, from the PC's address towards the router.
    EXPECT_TRUE(all.sOut.contains(QRegularExpression(QStringLiteral("\\n10\\.4\\.0\\.1\\s+1\\s+62\\s+\\d+\\s+2\\s+0\\s+0\\n")))) << all.sOut.toStdString();
    // The address towards LAN 1 sends one broadcast and no unicasts, since the list holds no
    // address of LAN 1. Its one module answers the broadcast.
    EXPECT_TRUE(all.sOut.contains(QRegularExpression(QStringLiteral("\\n10\\.1\\.0\\.1\\s+1\\s+0\\s+\\d+\\s+1\\s+0\\s+0\\n")))) << all.sOut.toStdString();

    // The same from a file, as JSON: each module with the local address it answered on.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hosts.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A comment line, a blank line and a comment after an address must all be skipped, leaving
    // exactly two addresses.
    f.write("# the routed modules\n10.3.0.10\n\n10.3.0.11   # the second\n");
    f.close();
    const TRun json = Cli({QStringLiteral("discover"), QStringLiteral("--hosts"), QLatin1Char('@') + file, QStringLiteral("--count"), QStringLiteral("3"),
                           QStringLiteral("--wait"), QStringLiteral("60000"), QStringLiteral("--json"), QStringLiteral("--explain")});
    EXPECT_RUN(json, 0);
    int modules = 0, figures = 0;
    for (const QJsonObject& o : JsonLines(json.sOut)) {
        if (o.value(QStringLiteral("type")) == QLatin1String("module")) {
            ++modules;
            const bool isRouted = o.value(QStringLiteral("ip")).toString().startsWith(QStringLiteral("10.3."));
            // The routed modules must answer on csPcIp4 and the LAN 1 module on csPcIp1, so each
            // module is tied to the right local address.
            EXPECT_EQ(o.value(QStringLiteral("local_ip")).toString(), isRouted ? TTwoLanLab::csPcIp4 : TTwoLanLab::csPcIp1);
        } else if (o.value(QStringLiteral("type")) == QLatin1String("explain") && o.value(QStringLiteral("local_ip")).toString() == TTwoLanLab::csPcIp4) {
            ++figures;
            // The file's two addresses give two unicasts. The one broadcast is sent in addition.
            EXPECT_EQ(o.value(QStringLiteral("unicast")).toInt(), 2);
            EXPECT_EQ(o.value(QStringLiteral("broadcast")).toInt(), 1);
            EXPECT_EQ(o.value(QStringLiteral("modules")).toInt(), 2);
        }
    }
    // One local module and two routed ones.
    EXPECT_EQ(modules, 3) << json.sOut.toStdString();
    EXPECT_EQ(figures, 1) << json.sOut.toStdString();
}

TEST_F(CliHosts, ARoutedModuleIsReadAndWrittenByAddress)
{
    ASSERT_TRUE(StartSim(3, 1, {QStringLiteral("--module"), Mod(3, 0)}));
    const QStringList hosts{QStringLiteral("--hosts"), QStringLiteral("10.3.0.0/24"), QStringLiteral("--wait"), QStringLiteral("30000")};
    // The /24 list is what lets the write find the routed module at all, as the run without it
    // below shows.
    const TRun write = Cli(QStringList{QStringLiteral("write"), Mod(3, 0), QStringLiteral("DNS=1.1.1.1")} + hosts + Db());
    EXPECT_RUN(write, 0);
    const TRun read = Cli(QStringList{QStringLiteral("read"), Mod(3, 0), QStringLiteral("DNS"), QStringLiteral("VER"), QStringLiteral("--json")} + hosts + Db());
    EXPECT_RUN(read, 0);
    QStringList values;
    for (const QJsonObject& o : JsonLines(read.sOut))
        if (o.value(QStringLiteral("type")) == QLatin1String("value"))
            values << o.value(QStringLiteral("value")).toString();
    // The values come back in the order the commands were named: DNS first, holding what was just
    // written, then VER.
    EXPECT_EQ(values, (QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("V1.0.3")})) << read.sOut.toStdString();

    // Without the list, the message says what to do.
    const TRun absent = Cli(QStringList{QStringLiteral("read"), Mod(3, 0), QStringLiteral("VER"), QStringLiteral("--wait"), QStringLiteral("300")} + Db());
    // Exit status 1, not 2: the arguments are valid, but the module is not found.
    EXPECT_RUN(absent, 1);
    EXPECT_TRUE(absent.sOut.contains(QStringLiteral("10.3.0.10 is on none of this machine's networks, and a broadcast does not cross a router: "
                                                    "search it by address with --hosts 10.3.0.10")))
        << absent.sOut.toStdString();
}

TEST_F(CliHosts, MalformedListsAreRefusedBeforeAnythingIsSent)
{
    // The simulator logs every datagram, so the end of the test can prove that the refused runs
    // sent none.
    QProcess* sim = StartSim(1, 1, {QStringLiteral("--log"), QStringLiteral("--module"), Mod(1, 0)});
    ASSERT_TRUE(sim);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hosts.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("10.3.0.10\n# fine so far\n10.3.0.9-3\n");
    f.close();
    const struct {
        QStringList args;
        QString message;
    } rows[] = {
        {{QStringLiteral("discover"), QStringLiteral("--hosts"), QStringLiteral("10.0.0.300")}, "--hosts: 10.0.0.300 is no IPv4 address: 300 is above 255"},
        {{QStringLiteral("discover"), QStringLiteral("--hosts"), QStringLiteral("10.3.0.1,a.b")}, "--hosts: a.b is no IPv4 address"},
        {{QStringLiteral("read"), Mod(1, 0), QStringLiteral("VER"), QStringLiteral("--hosts"), QStringLiteral("10.0.0.9-3")},
         "--hosts: 10.0.0.9-3: the range runs backwards"},
        {{QStringLiteral("write"), Mod(1, 0), QStringLiteral("DNS=1.1.1.1"), QStringLiteral("--hosts"), QStringLiteral("10.0.0.0/8")},
         "--hosts: 10.0.0.0/8: a /8 holds 16777216 addresses; the widest network searched is a /16"},
        {{QStringLiteral("send"), Mod(1, 0), QStringLiteral("AT"), QStringLiteral("--hosts"), QStringLiteral("")}, "--hosts needs addresses or ranges"},
        {{QStringLiteral("discover"), QStringLiteral("--hosts"), QLatin1Char('@') + file}, QStringLiteral("--hosts: %1, line 3: 10.3.0.9-3: the range runs backwards").arg(file)},
        {{QStringLiteral("discover"), QStringLiteral("--hosts"), QStringLiteral("@/nonexistent/hosts.txt")}, "--hosts: cannot read /nonexistent/hosts.txt"},
        {{QStringLiteral("discover"), QStringLiteral("--hosts"), QLatin1Char('@') + dir.path()}, QStringLiteral("--hosts: %1 is a directory, not a file").arg(dir.path())},
        // Every --hosts is checked, not only the last.
        {{QStringLiteral("discover"), QStringLiteral("--hosts"), QStringLiteral("10.0.0.300"), QStringLiteral("--hosts"), Mod(3, 0)},
         "--hosts: 10.0.0.300 is no IPv4 address: 300 is above 255"},
    };
    // Every row must be refused with exit status 2 and the message, prefixed with the program's
    // name.
    for (const auto& row : rows) {
        // The data file is added to each row too, so only the --hosts value can be the reason for
        // refusal.
        const TRun r = Cli(row.args + Db());
        EXPECT_RUN(r, 2);
        EXPECT_TRUE(r.sOut.contains(QStringLiteral("zykcfg-cli: ") + row.message)) << r.sOut.toStdString();
    }
    // A run that is not refused, so that the simulator's log is known to be complete up to it.
    const TRun good = Cli({QStringLiteral("discover"), QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--wait"), QStringLiteral("60000")});
    EXPECT_RUN(good, 0);
    // The log comes through a pipe. The test waits until the good run's datagram shows rather than
    // reading it at once.
    ASSERT_TRUE(QTest::qWaitFor([sim] { return !Received(sim).isEmpty(); }, 10000));
    // Exactly one datagram, the good run's broadcast, so none of the nine refused runs sent
    // anything.
    EXPECT_EQ(Received(sim).size(), 1) << Received(sim).join(QLatin1Char('\n')).toStdString();
}

// Each --hosts adds to the list, an inline list as well as a file.
TEST_F(CliHosts, RepeatedHostsAccumulate)
{
    // Three routed modules; the list below names each of them once.
    QProcess* routed = StartSim(3, 3, {QStringLiteral("--log"), QStringLiteral("--modules"), Mod(3, 0) + QStringLiteral("+3")});
    ASSERT_TRUE(routed);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hosts.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The third address comes only from the file, so a missing file entry would show as a missing
    // module.
    f.write(Mod(3, 2).toLatin1() + "\n");
    f.close();
    const TRun r = Cli({QStringLiteral("discover"), QStringLiteral("--hosts"), Mod(3, 0), QStringLiteral("--hosts"), Mod(3, 1), QStringLiteral("--hosts"),
                        QLatin1Char('@') + file, QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--wait"), QStringLiteral("60000"),
                        QStringLiteral("--json")});
    EXPECT_RUN(r, 0);
    QSet<QString> ips;
    for (const QJsonObject& o : JsonLines(r.sOut))
        if (o.value(QStringLiteral("type")) == QLatin1String("module"))
            ips << o.value(QStringLiteral("ip")).toString();
    // The set holds all three modules only if the two inline lists and the file were all kept.
    EXPECT_EQ(ips, (QSet<QString>{Mod(3, 0), Mod(3, 1), Mod(3, 2)})) << r.sOut.toStdString();
}

TEST_F(CliHosts, UpgradeOfARoutedModuleSaysThatBootpDoesNotCrossRouters)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("fw.bin"));
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A header of four bytes and 1024 bytes of filler make the image file. The test only needs the
    // upgrade to start.
    f.write(QByteArray("ZK01") + QByteArray(1024, 'x'));
    f.close();
    // Spawned and not run to the end, because the upgrade would wait on the module. The test reads
    // its output while it runs, then kills it.
    QProcess* cli = FLab->Spawn(FLab->sPc, QStringLiteral(ZYK_CLI),
                                {QStringLiteral("upgrade"), QStringLiteral("--mac"), QStringLiteral("02A00A03000A"), QStringLiteral("--ip"), Mod(3, 0),
                                 QStringLiteral("--local-ip"), TTwoLanLab::csPcIp4, image});
    // The note must come within 30 seconds, while the upgrade is still running.
    EXPECT_TRUE(TNetLab::WaitOutput(cli, "does not cross routers", 30000)) << TNetLab::Output(cli).toStdString();
    EXPECT_TRUE(TNetLab::Output(cli).contains("10.3.0.10 is on none of this machine's networks")) << TNetLab::Output(cli).toStdString();
    FLab->Kill(cli);

    // A module of the PC's own network gets no such note.
    QProcess* local = FLab->Spawn(FLab->sPc, QStringLiteral(ZYK_CLI),
                                  {QStringLiteral("upgrade"), QStringLiteral("--mac"), QStringLiteral("02A00A01000A"), QStringLiteral("--ip"), Mod(1, 0),
                                   QStringLiteral("--local-ip"), TTwoLanLab::csPcIp1, image});
    // The first step's line shows the upgrade has begun, past the point where the note would have been said.
    EXPECT_TRUE(TNetLab::WaitOutput(local, "\n", 30000)) << TNetLab::Output(local).toStdString();
    // The first line has been printed by now, so a note that had not shown yet would not come
    // later.
    EXPECT_FALSE(TNetLab::Output(local).contains("does not cross routers")) << TNetLab::Output(local).toStdString();
    FLab->Kill(local);
}

}  // namespace
