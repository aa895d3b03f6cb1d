// zykcfg-cli as a user runs it: inside the PC namespace of a two-network lab, against simulated modules.
#include "uIniSearch.h"
#include "uNetTestKit.h"
#include "uProgramSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QString Mod(int lan, int no) { return TTwoLanLab::ModuleIp(lan, no); }

// The result of one run. iExit stays -1 unless Run sets it. sOut is where the tests look for
// result rows and for error messages alike.
struct TRun {
    int iExit = -1;
    QString sOut;
};

class CliNet : public NetLabTest {
protected:
    // A target is found as soon as it answers: unless a run gives its own, a long wait only bounds a lost
    // answer, so that no result depends on how fast the simulator answers.
    TRun Cli(QStringList AArgs)
    {
        // discover is left to its own wait, because a search that finds nothing lasts its whole
        // wait. An empty argument list gives value(0) an empty string, so it gets the default wait
        // too.
        if (AArgs.value(0) != QLatin1String("discover") && !AArgs.contains(QStringLiteral("--wait")))
            AArgs << QStringLiteral("--wait") << QStringLiteral("30000");
        TRun r;
        // Runs inside the lab's PC namespace. The 120 s bound is well above the default 30 s wait,
        // so a hung process ends the run without hiding a slow answer.
        r.iExit = FLab->Run(FLab->sPc, QStringList{QStringLiteral(ZYK_CLI)} + AArgs, &r.sOut, 120000);
        return r;
    }
    // Points the CLI at the test database, which runs naming commands append.
    static QStringList Db() { return {QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB)}; }
    // The records of `AsType` among the output's JSON lines.
    static QList<QJsonObject> JsonLines(const QString& AsOut, const QString& AsType)
    {
        // Only lines opening with '{' are parsed, so table rows and messages mixed into the output
        // are skipped. A line that fails to parse yields an empty object, whose type never
        // matches.
        QList<QJsonObject> list;
        for (const QString& line : AsOut.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1Char('{')))
                if (const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object(); o.value(QStringLiteral("type")) == AsType)
                    list << o;
        return list;
    }
};

// A wrong exit code prints the whole output of the run, so the reason is visible in the test log.
#define EXPECT_RUN(run, code) EXPECT_EQ((run).iExit, code) << (run).sOut.toStdString()

TEST_F(CliNet, DiscoverListsModulesOfBothNetworksAsTableOrJson)
{
    // Two modules from Mod(1, 0) on. The table below shows that the first is named LAN1-1.
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--name"), QStringLiteral("LAN1-%n"), QStringLiteral("--modules"), Mod(1, 0) + QStringLiteral("+2")}));
    // The second network's second module answers with an unquoted name holding a comma: five fields, no module of ours.
    ASSERT_TRUE(StartSim(2, 2, {QStringLiteral("--quote-name"), QStringLiteral("--name"), QStringLiteral("SECOND NET"), QStringLiteral("--module"), Mod(2, 0),
                                QStringLiteral("--reset"), QStringLiteral("--name"), QStringLiteral("BAD,NAME"), QStringLiteral("--module"), Mod(2, 1)}));
    // Discovery ends when the three modules answered, however long they take.
    const QStringList all3{QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--wait"), QStringLiteral("60000")};
    // With --count 3 the run ends as soon as the three good modules have answered; the 60 s wait
    // is only an upper bound.
    const TRun table = Cli(QStringList{QStringLiteral("discover")} + all3);
    EXPECT_RUN(table, 0);
    // \s+ between the columns keeps the check independent of column widths.
    EXPECT_TRUE(table.sOut.contains(QRegularExpression(QStringLiteral("IP\\s+MAC\\s+NAME\\s+VERSION"))));
    EXPECT_TRUE(table.sOut.contains(QRegularExpression(QStringLiteral("10\\.1\\.0\\.10\\s+02A00A01000A\\s+LAN1-1\\s+V1\\.0\\.3"))));
    EXPECT_TRUE(table.sOut.contains(QRegularExpression(QStringLiteral("10\\.2\\.0\\.10\\s+02A00A02000A\\s+SECOND NET\\s+V1\\.0\\.3"))));

    const TRun json = Cli(QStringList{QStringLiteral("discover"), QStringLiteral("--json")} + all3);
    EXPECT_RUN(json, 0);
    const QList<QJsonObject> rows = JsonLines(json.sOut, QStringLiteral("module"));
    // Exactly three: the BAD,NAME module is absent because its answer splits into five fields.
    ASSERT_EQ(rows.size(), 3);
    QSet<QString> ips;
    for (const QJsonObject& o : rows) {
        ips << o.value(QStringLiteral("ip")).toString();
        EXPECT_EQ(o.value(QStringLiteral("version")).toString(), QStringLiteral("V1.0.3"));
        // local_ip is the PC's address on the network the module sits on: modules under 10.1.
        // answer on csPcIp1, the others on csPcIp2.
        EXPECT_EQ(o.value(QStringLiteral("local_ip")).toString(), o.value(QStringLiteral("ip")).toString().startsWith(QStringLiteral("10.1.")) ? TTwoLanLab::csPcIp1 : TTwoLanLab::csPcIp2);
    }
    EXPECT_EQ(ips, (QSet<QString>{Mod(1, 0), Mod(1, 1), Mod(2, 0)}));

    // Looking for that module says why it was not found (a search that finds nothing lasts its whole wait).
    const QString notUnderstood = QStringLiteral("zykcfg-cli: the answer from 10.2.0.11:48899 (received on 10.2.0.1) was not understood as a module's: "
                                                 "\"10.2.0.11,02A00A02000B,BAD,NAME,V1.0.3\"\n");
    // A 2 s wait keeps this search short, since the module is never found.
    const TRun read = Cli({QStringLiteral("read"), Mod(2, 1), QStringLiteral("VER"), QStringLiteral("--wait"), QStringLiteral("2000")});
    EXPECT_RUN(read, 1);
    // The complaint about the bad answer must appear exactly once in the output.
    EXPECT_EQ(read.sOut.count(notUnderstood), 1) << read.sOut.toStdString();
    EXPECT_TRUE(read.sOut.contains(QStringLiteral("no module 10.2.0.11 answered the search (keyword ZYK-SEARCH, port 48899); 10.2.0.11 did answer, in a form not understood (see above)")))
        << read.sOut.toStdString();
}

TEST_F(CliNet, DiscoverWithoutModulesFails)
{
    // No simulator runs, so nothing answers, and the 300 ms wait bounds how long the search lasts.
    const TRun r = Cli({QStringLiteral("discover"), QStringLiteral("--wait"), QStringLiteral("300")});
    EXPECT_RUN(r, 1);
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("no module answered the search (keyword ZYK-SEARCH, port 48899)"))) << r.sOut.toStdString();
}

TEST_F(CliNet, ReadsTheCommandSetWritesAndReadsBack)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), Mod(1, 0)}));
    const QStringList fast{QStringLiteral("--interval"), QStringLiteral("300")};
    // The MAC is given with colons and in lower case, yet it picks the module 02A00A01000A.
    const TRun all = Cli(QStringList{QStringLiteral("read"), QStringLiteral("02:A0:0A:01:00:0a")} + Db() + fast);
    EXPECT_RUN(all, 0);
    // Anchored to the start of a line, so that VER cannot match inside another row.
    EXPECT_TRUE(all.sOut.contains(QRegularExpression(QStringLiteral("(^|\\n)VER\\s+V1\\.0\\.3\\n"))));
    EXPECT_TRUE(all.sOut.contains(QRegularExpression(QStringLiteral("(^|\\n)WANN\\s+STATIC,192\\.168\\.0\\.7,255\\.255\\.255\\.0,192\\.168\\.0\\.1\\n"))));

    // Two values written in one run. The read at 470 checks that both were stored.
    const TRun write = Cli(QStringList{QStringLiteral("write"), Mod(1, 0), QStringLiteral("WANN=DHCP,10.9.9.9,255.255.0.0,10.9.0.1"),
                                       QStringLiteral("DNS=1.1.1.1")} + Db() + fast);
    EXPECT_RUN(write, 0);
    EXPECT_TRUE(write.sOut.contains(QRegularExpression(QStringLiteral("WANN\\s+OK\\s+\\(DHCP,10\\.9\\.9\\.9,255\\.255\\.0\\.0,10\\.9\\.0\\.1\\)"))));
    EXPECT_TRUE(write.sOut.contains(QRegularExpression(QStringLiteral("DNS\\s+OK"))));

    // "dns" comes back as DNS, and the records follow the order of the request.
    const TRun back = Cli(QStringList{QStringLiteral("read"), Mod(1, 0), QStringLiteral("WANN"), QStringLiteral("dns"), QStringLiteral("--json")} + Db() + fast);
    EXPECT_RUN(back, 0);
    const QList<QJsonObject> rows = JsonLines(back.sOut, QStringLiteral("value"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("command")).toString(), QStringLiteral("WANN"));
    EXPECT_EQ(rows[0].value(QStringLiteral("value")).toString(), QStringLiteral("DHCP,10.9.9.9,255.255.0.0,10.9.0.1"));
    // params splits the WANN value into named fields; wan_ip is its second field.
    EXPECT_EQ(rows[0].value(QStringLiteral("params")).toObject().value(QStringLiteral("wan_ip")).toString(), QStringLiteral("10.9.9.9"));
    EXPECT_EQ(rows[1].value(QStringLiteral("command")).toString(), QStringLiteral("DNS"));
    EXPECT_EQ(rows[1].value(QStringLiteral("value")).toString(), QStringLiteral("1.1.1.1"));
}

TEST_F(CliNet, FailuresAndSilenceGiveNonZeroExitAndSayWhich)
{
    // The simulator logs what it receives, answers ERR to WANN and never answers DNS.
    QProcess* sim = StartSim(1, 1, {QStringLiteral("--log"), QStringLiteral("--fail"), QStringLiteral("WANN"), QStringLiteral("--silent"), QStringLiteral("DNS"),
                                    QStringLiteral("--module"), Mod(1, 0)});
    ASSERT_TRUE(sim);
    // One resend after the first try: the messages below say "sent 2 times".
    const QStringList fast{QStringLiteral("--interval"), QStringLiteral("150"), QStringLiteral("--resend"), QStringLiteral("1")};
    // A read goes on after a failure and after a time-out: every command is read and reported.
    const TRun failed = Cli(QStringList{QStringLiteral("read"), Mod(1, 0), QStringLiteral("VER"), QStringLiteral("WANN"), QStringLiteral("DNS"),
                                        QStringLiteral("UART"), QStringLiteral("--json")} + Db() + fast);
    EXPECT_RUN(failed, 1);
    EXPECT_TRUE(failed.sOut.contains(QStringLiteral("WANN: module 02A00A01000A (10.1.0.10) answered ERR"))) << failed.sOut.toStdString();
    EXPECT_TRUE(failed.sOut.contains(QStringLiteral("DNS: no answer from module 02A00A01000A (10.1.0.10) (sent 2 times)"))) << failed.sOut.toStdString();
    const QList<QJsonObject> rows = JsonLines(failed.sOut, QStringLiteral("value"));
    // One record for each of the four requested commands, failures included, in the order they
    // were asked for.
    ASSERT_EQ(rows.size(), 4) << failed.sOut.toStdString();
    const char* statuses[] = {"ok", "failed", "timed out", "ok"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i].value(QStringLiteral("status")).toString(), QString::fromLatin1(statuses[i])) << failed.sOut.toStdString();
    EXPECT_EQ(rows[3].value(QStringLiteral("value")).toString(), QStringLiteral("115200,8,1,NONE,NFC"));

    // Actions without parameters are refused before anything is sent.
    for (const QString& action : {QStringLiteral("Z"), QStringLiteral("reld")}) {
        // Each action is refused with exit 2. The simulator's trace below shows that nothing of it
        // was sent.
        const TRun refused = Cli(QStringList{QStringLiteral("read"), Mod(1, 0), QStringLiteral("VER"), action} + Db());
        EXPECT_RUN(refused, 2);
        EXPECT_TRUE(refused.sOut.contains(QStringLiteral("zykcfg-cli: %1 is an action (").arg(action))) << refused.sOut.toStdString();
    }
    // The simulator's trace of what it received comes through a pipe: wait until the read's last command shows.
    EXPECT_TRUE(QTest::qWaitFor([sim] { return TNetLab::Output(sim).contains("AT+UART"); }, 10000)) << TNetLab::Output(sim).toStdString();
    // Read only once the wait above has seen AT+UART in the trace, so the checks below see the
    // whole read.
    const QString simLog = QString::fromLocal8Bit(TNetLab::Output(sim));
    // Case-insensitive, so neither spelling of the actions may have reached the module.
    EXPECT_FALSE(simLog.contains(QStringLiteral("AT+Z"), Qt::CaseInsensitive)) << simLog.toStdString();
    EXPECT_FALSE(simLog.contains(QStringLiteral("AT+RELD"), Qt::CaseInsensitive)) << simLog.toStdString();

    // Unlike read, a write stops at the first time-out: DNS gets no answer and UART is reported as
    // not sent.
    const TRun silent = Cli(QStringList{QStringLiteral("write"), Mod(1, 0), QStringLiteral("DNS=8.8.8.8"), QStringLiteral("UART=9600,8,1,NONE")} + fast);
    EXPECT_RUN(silent, 1);
    EXPECT_TRUE(silent.sOut.contains(QStringLiteral("DNS: no answer from module 02A00A01000A (10.1.0.10) (sent 2 times)"))) << silent.sOut.toStdString();
    EXPECT_TRUE(silent.sOut.contains(QStringLiteral("UART: not sent")));

    // No simulator serves Mod(1, 5), so the search fails and names that address.
    const TRun absent = Cli({QStringLiteral("read"), Mod(1, 5), QStringLiteral("VER"), QStringLiteral("--wait"), QStringLiteral("300")});
    EXPECT_RUN(absent, 1);
    EXPECT_TRUE(absent.sOut.contains(QStringLiteral("no module 10.1.0.15 answered the search"))) << absent.sOut.toStdString();
}

TEST_F(CliNet, SendPrintsWhatComesBack)
{
    // The simulator echoes what it receives, split up, and never answers Z.
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--echo-split"), QStringLiteral("--silent"), QStringLiteral("Z"), QStringLiteral("--module"), Mod(1, 0)}));
    // --until ends the run once "+VER:" arrives; the 30 s answer wait only bounds a lost answer.
    const TRun r = Cli({QStringLiteral("send"), Mod(1, 0), QStringLiteral("AT+VER"), QStringLiteral("--until"), QStringLiteral("+VER:"),
                        QStringLiteral("--answer-wait"), QStringLiteral("30000")});
    EXPECT_RUN(r, 0);
    // The output carries the echoed command and the answer, each with its CRLF.
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("AT+VER\r\n")));
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("+VER:V1.0.3\r\n")));
    // Z is never answered, so the run fails after its 300 ms answer wait and names that wait.
    const TRun none = Cli({QStringLiteral("send"), Mod(1, 0), QStringLiteral("AT+Z"), QStringLiteral("--answer-wait"), QStringLiteral("300")});
    EXPECT_RUN(none, 1);
    EXPECT_TRUE(none.sOut.contains(QStringLiteral("no answer from module 02A00A01000A (10.1.0.10) within 300 ms")));
}

TEST_F(CliNet, SearchPortHeldByAnotherProgramIsNamed)
{
    // socat holds the search port inside the PC namespace, where the CLI runs.
    QProcess* holder = FLab->Spawn(FLab->sPc, QStringLiteral("socat"), {QStringLiteral("-u"), QStringLiteral("UDP4-RECV:48899"), QStringLiteral("-")});
    ASSERT_NE(holder, nullptr);
    // Wait until socat holds the port (48899 is BF03 in the kernel's table).
    QString table;
    // Polls /proc/net/udp inside the namespace until the port shows, so that discover starts only
    // after the port is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        FLab->Run(FLab->sPc, {QStringLiteral("cat"), QStringLiteral("/proc/net/udp")}, &table);
        return table.contains(QStringLiteral(":BF03 "));
    }, 10000)) << table.toStdString();
    const TRun r = Cli({QStringLiteral("discover")});
    // Exit 3, with the holder's process ID and program name in the message.
    EXPECT_RUN(r, 3);
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("Port is occupied")));
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("Process ID: %1").arg(holder->processId()))) << r.sOut.toStdString();
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("socat")));
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("the search port 48899 could not be bound")));
}

// One Cfg.ini, read by the window's settings load and by the CLI: both see a search word holding a comma
// as one word (the CLI finds the module that answers only to it), and the CLI's options override the file.
TEST_F(CliNet, ReadsCfgIniAsTheWindowDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cfg = dir.filePath(QStringLiteral("Cfg.ini"));
    {
        QFile f(cfg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // CRLF line ends, a comma inside the search word, and a port other than 48899.
        f.write("[Search]\r\nWord=ZYK,SEARCH\r\nPort=48900\r\n[AT]\r\nATUdpSendIntervalMs=250\r\n");
    }
    // The window's loader fills the global gIniSearch, which the two checks below read.
    TCfgFile windowSettings = ProgramCfgFile(cfg);
    // An empty result means the load reported nothing.
    EXPECT_TRUE(windowSettings.Load().isEmpty());
    EXPECT_EQ(gIniSearch.FSearchWord, QStringLiteral("ZYK,SEARCH"));
    EXPECT_EQ(gIniSearch.FSearchPort, 48900);

    // This simulator answers only to the word and port in the file, so finding it shows the CLI
    // read both from it.
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--search-word"), QStringLiteral("ZYK,SEARCH"), QStringLiteral("--port"), QStringLiteral("48900"),
                                QStringLiteral("--module"), Mod(1, 0)}));
    const TRun found = Cli({QStringLiteral("discover"), QStringLiteral("--cfg"), cfg, QStringLiteral("--count"), QStringLiteral("1"),
                            QStringLiteral("--wait"), QStringLiteral("30000"), QStringLiteral("--json")});
    EXPECT_RUN(found, 0);
    const QList<QJsonObject> rows = JsonLines(found.sOut, QStringLiteral("module"));
    ASSERT_EQ(rows.size(), 1) << found.sOut.toStdString();
    EXPECT_EQ(rows[0].value(QStringLiteral("ip")).toString(), Mod(1, 0));

    // --search-word replaces the file's word, while the port still comes from the file, as the
    // message's 48900 shows.
    const TRun overridden = Cli({QStringLiteral("discover"), QStringLiteral("--cfg"), cfg, QStringLiteral("--search-word"), QStringLiteral("OTHER"),
                                 QStringLiteral("--wait"), QStringLiteral("300")});
    EXPECT_RUN(overridden, 1);
    EXPECT_TRUE(overridden.sOut.contains(QStringLiteral("no module answered the search (keyword OTHER, port 48900)"))) << overridden.sOut.toStdString();
}

// Mistakes in a target or in the text to send are found before anything goes out; in the PC namespace, so
// that a fault here reaches nothing but the lab. The simulator's trace shows what reached the network.
TEST_F(CliNet, MalformedTargetsAndUnsendableTextSendNothing)
{
    QProcess* sim = StartSim(1, 1, {QStringLiteral("--log"), QStringLiteral("--module"), Mod(1, 0)});
    ASSERT_TRUE(sim);
    // Each row holds a command line and the message its refusal must print.
    const struct {
        QStringList args;
        const char* message;
    } rows[] = {
        {{QStringLiteral("read"), QStringLiteral("10.1.0"), QStringLiteral("VER")}, "10.1.0 is neither a MAC nor an IPv4 address"},
        {{QStringLiteral("write"), QStringLiteral("02:A0:0A:01:00"), QStringLiteral("DNS=1.1.1.1")}, "02:A0:0A:01:00 is neither a MAC nor an IPv4 address"},
        {{QStringLiteral("send"), QStringLiteral("module-1"), QStringLiteral("AT")}, "module-1 is neither a MAC nor an IPv4 address"},
        {{QStringLiteral("write"), Mod(1, 0), QStringLiteral("DNS=1.1.1.1"), QStringLiteral("MID=Zürich")},
         "MID=Zürich: \"ü\" (U+00FC) cannot be sent over the network, which carries 7-bit ASCII only"},
        {{QStringLiteral("send"), Mod(1, 0), QStringLiteral("AT+MID=Zürich")}, "AT+MID=Zürich: \"ü\" (U+00FC) cannot be sent over the network"},
        {{QStringLiteral("send"), Mod(1, 0), QStringLiteral("AT+MID=Z\\xFCrich")}, "AT+MID=Z\\xFCrich: the byte \\xFC cannot be sent over the network, which carries 7-bit ASCII only"},
        // A word that is no command of the command set would go out as "AT+WORD".
        {{QStringLiteral("read"), Mod(1, 0), QStringLiteral("B"), QStringLiteral("VER")}, "B is no command of the command database"},
        {{QStringLiteral("write"), Mod(1, 0), QStringLiteral("DNS=1.1.1.1"), QStringLiteral("NOSUCH=1")}, "NOSUCH is no command of the command database"},
        {{QStringLiteral("read"), QStringLiteral("B"), QStringLiteral("VER")}, "B is neither a MAC nor an IPv4 address (read needs a TARGET before the commands)"},
    };
    for (const auto& row : rows) {
        // Each refused run exits 2 and prints its message after the program's name prefix.
        const TRun r = Cli(row.args + Db());
        EXPECT_RUN(r, 2);
        EXPECT_TRUE(r.sOut.contains(QStringLiteral("zykcfg-cli: ") + QString::fromUtf8(row.message))) << r.sOut.toStdString();
    }
    // Escapes of 7-bit bytes go out as those bytes.
    const TRun escaped = Cli({QStringLiteral("send"), Mod(1, 0), QStringLiteral("AT+V\\x45R"), QStringLiteral("--until"), QStringLiteral("+VER:"),
                              QStringLiteral("--answer-wait"), QStringLiteral("30000")});
    // \x45 is unescaped before sending, so the module receives AT+VER and answers it.
    EXPECT_RUN(escaped, 0);
    EXPECT_TRUE(escaped.sOut.contains(QStringLiteral("+VER:V1.0.3\r\n"))) << escaped.sOut.toStdString();
    // Waits for the trace to show AT+VER before the received lines are counted.
    ASSERT_TRUE(QTest::qWaitFor([sim] { return TNetLab::Output(sim).contains("AT+VER"); }, 10000)) << TNetLab::Output(sim).toStdString();
    // What reached the simulator: the last run's search and its AT+VER, nothing of the refused runs.
    QStringList received;
    // The simulator's trace marks each received line with " <- ".
    for (const QString& line : QString::fromLocal8Bit(TNetLab::Output(sim)).split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral(" <- ")))
            received << line;
    // Exactly two lines, the escaped run's search and its AT+VER, so none of the refused runs
    // reached the module.
    ASSERT_EQ(received.size(), 2) << received.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(received[0].contains(QStringLiteral("ZYK-SEARCH")));
    EXPECT_TRUE(received[1].contains(QStringLiteral("AT+VER")));
}

// Command-line mistakes are found before anything is opened; in the PC namespace all the same, so that a
// fault here reaches nothing but the lab.
TEST_F(CliNet, BadCommandLinesExitTwoAndMissingDatabaseThree)
{
    // Each row holds the arguments, the expected exit code (0, 2 or 3) and the text the output
    // must contain.
    const struct {
        QStringList args;
        int exit;
        const char* message;
    } rows[] = {
        {{}, 2, "Usage: zykcfg-cli COMMAND"},
        {{QStringLiteral("frobnicate")}, 2, "unknown command frobnicate"},
        {{QStringLiteral("write"), QStringLiteral("10.1.0.10")}, 2, "write needs a TARGET and at least one CMD=VALUES"},
        {{QStringLiteral("write"), QStringLiteral("10.1.0.10"), QStringLiteral("=5")}, 2, "=5 is not CMD=VALUES"},
        {{QStringLiteral("read")}, 2, "read needs a TARGET"},
        {{QStringLiteral("read"), QStringLiteral("10.1.0.10"), QStringLiteral("--no-such-option")}, 2, "Unknown option 'no-such-option'. (see zykcfg-cli read --help)"},
        {{QStringLiteral("read"), QStringLiteral("10.1.0.10"), QStringLiteral("--interval"), QStringLiteral("x")}, 2, "--interval needs a number"},
        {{QStringLiteral("read"), QStringLiteral("10.1.0.10"), QStringLiteral("--db"), QStringLiteral("/nonexistent/data.db")}, 3,
         "command database /nonexistent/data.db not found (give one with --db); name the commands to read"},
        {{QStringLiteral("discover"), QStringLiteral("--cfg"), QStringLiteral("/nonexistent/Cfg.ini")}, 2, "settings file /nonexistent/Cfg.ini not found"},
        {{QStringLiteral("discover"), QStringLiteral("--cfg"), QStringLiteral("/tmp")}, 2, "settings file /tmp is a directory, not a file"},
        {{QStringLiteral("upgrade"), QStringLiteral("--mac"), QStringLiteral("02A00A01000A"), QStringLiteral("--ip"), QStringLiteral("10.1.0.10"),
          QStringLiteral("--local-ip"), QStringLiteral("10.1.0.1"), QStringLiteral("/tmp")},
         2, "firmware file /tmp is a directory, not a file"},
        {{QStringLiteral("read"), QStringLiteral("10.1.0.10"), QStringLiteral("--db"), QStringLiteral("/tmp")}, 3, "command database /tmp is a directory, not a file"},
        {{QStringLiteral("read"), QStringLiteral("10.1.0.10"), QStringLiteral("--selected-all")}, 2, "read takes TARGETs or --selected-all, not both"},
        {{QStringLiteral("--version")}, 0, "zykcfg-cli 1.0.3"},
        {{QStringLiteral("read"), QStringLiteral("--version")}, 0, "zykcfg-cli 1.0.3"},
    };
    for (const auto& row : rows) {
        QString out;
        // Runs through FLab->Run rather than Cli, so no --wait is appended and each command line
        // reaches the CLI exactly as written.
        const int exit = FLab->Run(FLab->sPc, QStringList{QStringLiteral(ZYK_CLI)} + row.args, &out, 30000);
        EXPECT_EQ(exit, row.exit) << row.args.join(QLatin1Char(' ')).toStdString() << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(row.message))) << out.toStdString();
    }
}

namespace {

struct THelp {
    int iExit = -1;
    QString sText;
};

// Runs the CLI directly, outside the lab, and reads only standard output. iExit stays -1 if it
// does not finish within 30 s.
THelp Help(const QStringList& AArgs)
{
    QProcess p;
    p.start(QStringLiteral(ZYK_CLI), AArgs);
    THelp h;
    if (p.waitForFinished(30000))
        h.iExit = p.exitCode();
    h.sText = QString::fromLocal8Bit(p.readAllStandardOutput());
    return h;
}

// The lines of `AsText` wider than 80 columns.
QStringList WideLines(const QString& AsText)
{
    // Counts QString length, which is UTF-16 units, not display columns.
    QStringList wide;
    for (const QString& line : AsText.split(QLatin1Char('\n')))
        if (line.size() > 80)
            wide << line;
    return wide;
}

}  // namespace

// Each command's help: its own options and examples that use the command; the options every command shares
// (common and transport ones) are listed once, in the overall help and with --help-all.
TEST(Cli, EachCommandHelpListsItsOptionsAndExamples)
{
    // The options each command's own help must list. The options listed in shared below must not
    // appear there.
    const struct {
        const char* command;
        QStringList ownOptions;  // empty: the command has none of its own
    } rows[] = {
        {"discover", {QStringLiteral("--count <N>"), QStringLiteral("--explain")}},
        {"read", {QStringLiteral("--selected-all"), QStringLiteral("--csv <FILE.csv>")}},
        {"write", {}},
        {"send", {QStringLiteral("--no-crlf"), QStringLiteral("--answer-wait <MS>"), QStringLiteral("--until <TEXT>")}},
        {"config-mode", {QStringLiteral("--leave")}},
        {"upgrade", {QStringLiteral("--mac <MAC>"), QStringLiteral("--local-ip <ADDR>"), QStringLiteral("--sheet <SHEET.csv>"), QStringLiteral("--parallel <N>"),
                     QStringLiteral("--max-failures <N>"), QStringLiteral("--canary <K>"), QStringLiteral("--journal <FILE>"), QStringLiteral("--reboot-wait <S>"), QStringLiteral("--expect-version <V>"),
                     QStringLiteral("--no-confirm"), QStringLiteral("--force"), QStringLiteral("--history <FILE>")}},
        {"export", {QStringLiteral("--with-identity")}},
        {"diff", {QStringLiteral("--all")}},
        {"apply", {QStringLiteral("--selected-all"), QStringLiteral("--sheet <SHEET.csv>"), QStringLiteral("--dry-run"), QStringLiteral("--report <FILE.csv>"),
                   QStringLiteral("--backup-dir <DIR>"), QStringLiteral("--no-backup")}},
    };
    const QStringList shared{QStringLiteral("--search-word <WORD>"), QStringLiteral("--serial <PORT>"), QStringLiteral("--hosts <LIST>"),
                             QStringLiteral("--json")};
    for (const auto& row : rows) {
        const QString command = QString::fromLatin1(row.command);
        const THelp page = Help({command, QStringLiteral("--help")});
        const QString& help = page.sText;
        EXPECT_EQ(page.iExit, 0) << row.command;
        EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: zykcfg-cli %1 [options]").arg(command))) << help.toStdString();
        // indexOf returns -1 when the command's help has no section of its own options.
        const qsizetype own = help.indexOf(QStringLiteral("\nOptions of %1:\n").arg(command));
        const qsizetype examples = help.indexOf(QStringLiteral("\nExamples:\n  zykcfg-cli %1").arg(command));
        // The section header must be present exactly when the row lists own options.
        EXPECT_EQ(own >= 0, !row.ownOptions.isEmpty()) << help.toStdString();
        // The examples follow the options. When a command has none of its own, own is -1, so this
        // only requires the examples to be there.
        EXPECT_GT(examples, own) << help.toStdString();
        for (const QString& o : row.ownOptions) {
            // An option counts only at the start of a line indented by two spaces, and it must lie
            // between the header and the examples.
            const qsizetype at = help.indexOf(QStringLiteral("\n  ") + o);
            EXPECT_TRUE(at > own && at < examples) << o.toStdString() << " not among the options of " << row.command << "\n" << help.toStdString();
        }
        // The shared options: named where to find them, listed with --help-all, once.
        EXPECT_TRUE(help.contains(QStringLiteral("zykcfg-cli --help\n"))) << help.toStdString();
        const THelp all = Help({command, QStringLiteral("--help-all")});
        EXPECT_EQ(all.iExit, 0) << row.command;
        for (const QString& o : shared) {
            // The shared options stay out of a command's own help and appear exactly once on its
            // --help-all page.
            EXPECT_FALSE(help.contains(QStringLiteral("\n  ") + o)) << o.toStdString() << " repeated in the help of " << row.command;
            EXPECT_EQ(all.sText.count(QStringLiteral("\n  ") + o), 1) << o.toStdString() << "\n" << all.sText.toStdString();
        }
        // section(..., 0, 0) is the help up to its first "The options of every command" line, or
        // the whole text if that line is absent; the --help-all page must start with it.
        EXPECT_TRUE(all.sText.startsWith(help.section(QStringLiteral("\nThe options of every command"), 0, 0))) << all.sText.toStdString();
    }
}

// Every help text fits 80 columns; the overall help lists the shared options once and --help-all adds every
// command's page to it.
TEST(Cli, HelpFitsEightyColumnsAndHelpAllShowsEveryCommand)
{
    // The overall help, without a command.
    const THelp usage = Help({QStringLiteral("--help")});
    const THelp all = Help({QStringLiteral("--help-all")});
    EXPECT_EQ(usage.iExit, 0);
    EXPECT_EQ(all.iExit, 0);
    EXPECT_EQ(usage.sText.count(QStringLiteral("\n  --search-word <WORD>")), 1) << usage.sText.toStdString();
    EXPECT_EQ(usage.sText.count(QStringLiteral("\n  --serial <PORT>")), 1) << usage.sText.toStdString();
    // --help-all is the overall help with more appended.
    EXPECT_TRUE(all.sText.startsWith(usage.sText));
    QList<THelp> texts{usage, all};
    // Includes completion, which has no row in the per-command test above.
    for (const char* command : {"discover", "read", "write", "send", "config-mode", "upgrade", "export", "diff", "apply", "completion"}) {
        EXPECT_TRUE(all.sText.contains(QStringLiteral("\nUsage: zykcfg-cli %1 [options]").arg(QString::fromLatin1(command)))) << command;
        texts << Help({QString::fromLatin1(command), QStringLiteral("--help")}) << Help({QString::fromLatin1(command), QStringLiteral("--help-all")});
    }
    for (const THelp& h : texts) {
        EXPECT_FALSE(h.sText.isEmpty());
        // Compared to an empty list, so a failure prints the lines that are too wide.
        EXPECT_EQ(WideLines(h.sText), QStringList()) << h.sText.toStdString();
    }
}

}  // namespace
