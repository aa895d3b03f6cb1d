// zykcfg-cli against simulated modules whose answers are odd in the ways real networks are: late search
// answers from a module's command address, names that are not ASCII, oversized answers, one MAC answering
// on two networks, and Cfg.ini values out of range.
#include "uNetTestKit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QString Mod(int lan, int no) { return TTwoLanLab::ModuleIp(lan, no); }

struct TRun {
    int iExit = -1;
    QString sOut;
};

class CliReplies : public NetLabTest {
protected:
    // A target is found as soon as it answers; the long wait only bounds a lost answer.
    TRun Cli(QStringList AArgs)
    {
        if (AArgs.value(0) != QLatin1String("discover") && !AArgs.contains(QStringLiteral("--wait")))
            AArgs << QStringLiteral("--wait") << QStringLiteral("30000");
        TRun r;
        AArgs << QStringLiteral("--db") << QStringLiteral(ZYK_DATA_DB);
        r.iExit = FLab->Run(FLab->sPc, QStringList{QStringLiteral(ZYK_CLI)} + AArgs, &r.sOut, 120000);
        return r;
    }
    static QList<QJsonObject> JsonLines(const QString& AsOut)
    {
        QList<QJsonObject> list;
        for (const QString& line : AsOut.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1Char('{')))
                list << QJsonDocument::fromJson(line.toUtf8()).object();
        return list;
    }
    QString WriteFile(const QString& AsName, const QByteArray& AContent)
    {
        const QString name = FDir.filePath(AsName);
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AContent);
        return name;
    }
    QTemporaryDir FDir;
};

#define EXPECT_RUN(run, code) EXPECT_EQ((run).iExit, code) << (run).sOut.toStdString()

}  // namespace

// Each module sends its search answer again, from the address it answers commands from, right before
// every answer: the verdict of each write and read is still the module's own answer to it.
TEST_F(CliReplies, VerdictsComeFromTheModulesOwnAnswerNotFromALateSearchAnswer)
{
    const QString late = QStringLiteral("--late-search");
    ASSERT_TRUE(StartSim(1, 3, {late, QStringLiteral("--module"), Mod(1, 0), late, QStringLiteral("--fail"), QStringLiteral("DNS"), QStringLiteral("--module"),
                                Mod(1, 1), QStringLiteral("--reset"), late, QStringLiteral("--echo-split"), QStringLiteral("--module"), Mod(1, 2)}));
    struct Row {
        QStringList args;
        int iExit;
        QString sShown;  // a line the output holds
    };
    const QString wann = QStringLiteral("WANN=DHCP,10.9.9.9,255.255.0.0,10.9.0.1");
    const Row rows[] = {
        {{QStringLiteral("write"), Mod(1, 0), wann, QStringLiteral("DNS=1.1.1.1")}, 0, QStringLiteral("DNS   OK  (1.1.1.1)")},
        {{QStringLiteral("read"), Mod(1, 0), QStringLiteral("WANN"), QStringLiteral("DNS")}, 0, QStringLiteral("DNS   1.1.1.1")},
        {{QStringLiteral("write"), Mod(1, 1), QStringLiteral("DNS=1.1.1.1")}, 1, QStringLiteral("DNS: module 02A00A01000B (10.1.0.11) answered ERR")},
        {{QStringLiteral("write"), Mod(1, 1), wann}, 0, QStringLiteral("WANN  OK  (DHCP,10.9.9.9,255.255.0.0,10.9.0.1)")},
        {{QStringLiteral("write"), Mod(1, 2), wann, QStringLiteral("DNS=8.8.4.4")}, 0, QStringLiteral("DNS   OK  (8.8.4.4)")},
        {{QStringLiteral("read"), Mod(1, 2), QStringLiteral("WANN"), QStringLiteral("DNS")}, 0, QStringLiteral("WANN  DHCP,10.9.9.9,255.255.0.0,10.9.0.1")},
    };
    for (const Row& r : rows) {
        const TRun run = Cli(r.args);
        EXPECT_RUN(run, r.iExit);
        EXPECT_TRUE(run.sOut.contains(r.sShown)) << r.args.join(' ').toStdString() << "\n" << run.sOut.toStdString();
    }
}

// Names that are not ASCII are listed (UTF-8, and the Chinese national encoding GB18030), quoted or not; an
// answer that cannot be split into its fields is the only one "not understood", said once per sender
// however often it comes; an answer too long to read is counted in --explain.
TEST_F(CliReplies, EveryModuleThatAnswersIsListed)
{
    const QString zurich = QStringLiteral("Z\u00fcrich \u03a9");
    const QString pump = QStringLiteral("\u6cf5\u7ad9 \u4e00\u53f7");
    ASSERT_TRUE(StartSim(1, 5, {QStringLiteral("--name"), zurich, QStringLiteral("--module"), Mod(1, 0), QStringLiteral("--quote-name"), QStringLiteral("--module"), Mod(1, 1),
                                QStringLiteral("--reset"), QStringLiteral("--name-codec"), QStringLiteral("GB18030"), QStringLiteral("--name"), pump,
                                QStringLiteral("--module"), Mod(1, 2), QStringLiteral("--reset"), QStringLiteral("--name"), QStringLiteral("BAD,NAME"),
                                QStringLiteral("--module"), Mod(1, 3), QStringLiteral("--reset"), QStringLiteral("--search-size"), QStringLiteral("65000"),
                                QStringLiteral("--module"), Mod(1, 4)}));
    // Two searches in one run (the target is looked for twice): the unreadable answer is said once.
    const TRun absent = Cli({QStringLiteral("read"), Mod(1, 3), QStringLiteral("VER"), QStringLiteral("--wait"), QStringLiteral("1500")});
    EXPECT_RUN(absent, 1);
    EXPECT_EQ(absent.sOut.count(QStringLiteral("zykcfg-cli: the answer from 10.1.0.13:48899")), 1) << absent.sOut.toStdString();
    EXPECT_TRUE(absent.sOut.contains(QStringLiteral("\"10.1.0.13,02A00A01000D,BAD,NAME,V1.0.3\""))) << absent.sOut.toStdString();

    const TRun json = Cli({QStringLiteral("discover"), QStringLiteral("--json"), QStringLiteral("--explain"), QStringLiteral("--wait"), QStringLiteral("3000")});
    EXPECT_RUN(json, 0);
    QHash<QString, QString> names;
    int oversized = -1;
    for (const QJsonObject& o : JsonLines(json.sOut)) {
        const QString type = o.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("module"))
            names.insert(o.value(QStringLiteral("ip")).toString(), o.value(QStringLiteral("name")).toString());
        if (type == QLatin1String("explain") && o.value(QStringLiteral("local_ip")).toString() == TTwoLanLab::csPcIp1)
            oversized = o.value(QStringLiteral("oversized")).toInt(-1);
    }
    EXPECT_EQ(names.value(Mod(1, 0)), zurich) << json.sOut.toStdString();
    EXPECT_EQ(names.value(Mod(1, 1)), zurich);
    EXPECT_EQ(names.value(Mod(1, 2)), pump);
    EXPECT_FALSE(names.contains(Mod(1, 3)));
    EXPECT_FALSE(names.contains(Mod(1, 4)));
    EXPECT_EQ(oversized, 1) << json.sOut.toStdString();
    EXPECT_EQ(json.sOut.count(QStringLiteral("zykcfg-cli: the answer from 10.1.0.13:48899")), 1) << json.sOut.toStdString();
    EXPECT_EQ(json.sOut.count(QStringLiteral("{\"type\":\"warning\",\"message\":\"the answer from 10.1.0.13:48899")), 1) << json.sOut.toStdString();

    // A module listed under its name is a module like any other: read by its address.
    const TRun read = Cli({QStringLiteral("read"), Mod(1, 2), QStringLiteral("VER")});
    EXPECT_RUN(read, 0);
}

// One MAC answering on two networks is warned about; a write to "every module" or to the sheet's MACs is
// refused until --hosts names the one meant. One address reported by two modules is warned about too.
TEST_F(CliReplies, OneMacOnTwoNetworksIsNamedAndNeverWrittenTwice)
{
    const QString twin = QStringLiteral("02A0000000AA");
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--mac"), twin, QStringLiteral("--module"), Mod(1, 0), QStringLiteral("--module"), Mod(1, 1)}));
    // The second network's other module reports the first network's module address 10.1.0.11 as its own.
    ASSERT_TRUE(StartSim(2, 2, {QStringLiteral("--mac"), twin, QStringLiteral("--module"), Mod(2, 0), QStringLiteral("--mac"), QStringLiteral("02A0000000BB"),
                                QStringLiteral("--report-ip"), Mod(1, 1), QStringLiteral("--module"), Mod(2, 1)}));

    const TRun discover = Cli({QStringLiteral("discover"), QStringLiteral("--count"), QStringLiteral("4"), QStringLiteral("--wait"), QStringLiteral("60000")});
    EXPECT_RUN(discover, 0);
    EXPECT_TRUE(discover.sOut.contains(QStringLiteral("zykcfg-cli: MAC 02A0000000AA answers from 2 places: 10.1.0.10 (on 10.1.0.1), 10.2.0.10 (on 10.2.0.1)")))
        << discover.sOut.toStdString();
    EXPECT_TRUE(discover.sOut.contains(QRegularExpression(QStringLiteral("zykcfg-cli: address 10\\.1\\.0\\.11 is reported by 2 modules: [^\\n]*02A0000000BB"))))
        << discover.sOut.toStdString();

    const QString profile = WriteFile(QStringLiteral("dns.profile"), "DNS=9.9.9.9\n");
    const QString sheet = WriteFile(QStringLiteral("site.csv"), "MAC,DNS\n02A0000000AA,8.8.8.8\n");
    struct Row {
        QStringList args;
        int iExit;
        QString sShown;
    };
    const QString refused = QStringLiteral("MAC 02A0000000AA answers from 2 places: 10.1.0.10 (on 10.1.0.1), 10.2.0.10 (on 10.2.0.1); name the one meant with --hosts");
    const QString wait = QStringLiteral("3000");
    const Row rows[] = {
        {{QStringLiteral("apply"), profile, QStringLiteral("--selected-all"), QStringLiteral("--dry-run"), QStringLiteral("--wait"), wait}, 1, refused},
        {{QStringLiteral("apply"), profile, QStringLiteral("--selected-all"), QStringLiteral("--wait"), wait}, 1, refused},
        {{QStringLiteral("apply"), profile, QStringLiteral("--sheet"), sheet, QStringLiteral("--dry-run"), QStringLiteral("--wait"), wait}, 1, refused},
        {{QStringLiteral("apply"), profile, QStringLiteral("--selected-all"), QStringLiteral("--dry-run"), QStringLiteral("--hosts"), Mod(2, 0), QStringLiteral("--wait"), wait},
         0, QStringLiteral("02A0000000AA  10.2.0.10  AT+DNS=9.9.9.9")},
        {{QStringLiteral("apply"), profile, QStringLiteral("--sheet"), sheet, QStringLiteral("--dry-run"), QStringLiteral("--hosts"), Mod(1, 0), QStringLiteral("--wait"), wait},
         0, QStringLiteral("02A0000000AA  10.1.0.10  AT+DNS=8.8.8.8")},
    };
    for (const Row& r : rows) {
        const TRun run = Cli(r.args);
        EXPECT_RUN(run, r.iExit);
        EXPECT_TRUE(run.sOut.contains(r.sShown)) << r.args.join(' ').toStdString() << "\n" << run.sOut.toStdString();
        if (r.iExit == 0) {
            EXPECT_EQ(run.sOut.count(QStringLiteral("02A0000000AA  ")), 1) << run.sOut.toStdString();
        }
    }
    // Nothing reached either twin from the refused runs: both still hold the shipped value.
    for (const QString& ip : {Mod(1, 0), Mod(2, 0)}) {
        const TRun back = Cli({QStringLiteral("read"), ip, QStringLiteral("DNS")});
        EXPECT_FALSE(back.sOut.contains(QStringLiteral("9.9.9.9"))) << back.sOut.toStdString();
    }
}

// Cfg.ini values out of range or malformed give way to their defaults, each said on stderr with its key and
// value: a resend count of 999999 no longer keeps a read of a silent module waiting for hours.
TEST_F(CliReplies, CfgIniValuesOutOfRangeFallBackToDefaultsAndAreNamed)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--silent"), QStringLiteral("DNS"), QStringLiteral("--module"), Mod(1, 0)}));
    const QString cfg = WriteFile(QStringLiteral("Cfg.ini"), "[AT]\nATMaxReSendNum=999999\nATUdpSendIntervalMs=200\n[Search]\nPort=abc\n");
    const TRun r = Cli({QStringLiteral("read"), Mod(1, 0), QStringLiteral("VER"), QStringLiteral("DNS"), QStringLiteral("--cfg"), cfg});
    EXPECT_RUN(r, 1);
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("[AT] ATMaxReSendNum=999999 is outside 0 to 100; the default 3 is used."))) << r.sOut.toStdString();
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("[Search] Port=abc is no whole number; the default 48899 is used."))) << r.sOut.toStdString();
    // The default resend count: sent four times, 200 ms apart, then reported.
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("DNS: no answer from module 02A00A01000A (10.1.0.10) (sent 4 times)"))) << r.sOut.toStdString();
}
