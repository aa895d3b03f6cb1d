// Profiles and provisioning sheets through zykcfg-cli as a user runs it: export, diff and apply inside the
// PC namespace of a lab, against simulated modules; every file on disk.
#include "uNetTestKit.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QString Mod(int no) { return TTwoLanLab::ModuleIp(1, no); }
QString MacOf(int no) { return QStringLiteral("02A00A01%1").arg(10 + no, 4, 16, QLatin1Char('0')).toUpper(); }

struct TRun {
    int iExit = -1;
    QString sOut;
};

class CliProfile : public NetLabTest {
protected:
    QTemporaryDir dir;

    // A found module ends the search at once: the long wait only bounds a lost answer.
    TRun Cli(QStringList AArgs)
    {
        if (!AArgs.contains(QStringLiteral("--wait")))
            AArgs << QStringLiteral("--wait") << QStringLiteral("30000");
        AArgs << QStringLiteral("--db") << QStringLiteral(ZYK_DATA_DB) << QStringLiteral("--interval") << QStringLiteral("300");
        TRun r;
        r.iExit = FLab->Run(FLab->sPc, QStringList{QStringLiteral(ZYK_CLI)} + AArgs, &r.sOut, 240000);
        return r;
    }
    QString File(const QString& AsName, const QByteArray& AContent)
    {
        const QString path = dir.filePath(AsName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AContent);
        return path;
    }
    static QByteArray Read(const QString& AsPath)
    {
        QFile f(AsPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QList<QJsonObject> JsonLines(const QString& AsOut)
    {
        QList<QJsonObject> list;
        for (const QString& line : AsOut.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1Char('{')))
                list << QJsonDocument::fromJson(line.toUtf8()).object();
        return list;
    }
    // The set commands ("AT+CMD=") the simulator received, from its --log trace.
    static QStringList SetsReceived(QProcess* ASim)
    {
        QStringList sets;
        for (const QString& line : QString::fromLocal8Bit(TNetLab::Output(ASim)).split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral(" <- ")) && line.contains(QStringLiteral("AT+")) && line.contains(QLatin1Char('=')))
                sets << line;
        return sets;
    }
};

#define EXPECT_RUN(run, code) EXPECT_EQ((run).iExit, code) << (run).sOut.toStdString()

}  // namespace

TEST_F(CliProfile, ExportThenApplyToAnotherModuleLeavesNothingToDiff)
{
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--name"), QStringLiteral("UNIT-%n"), QStringLiteral("--modules"), Mod(0) + QStringLiteral("+2")}));
    ASSERT_EQ(Cli({QStringLiteral("write"), Mod(0), QStringLiteral("WANN=DHCP,10.1.7.7,255.255.0.0,10.1.0.1"), QStringLiteral("HEARTDT=a=b;c")}).iExit, 0);

    const QString profile = dir.filePath(QStringLiteral("unit1.profile"));
    const TRun exported = Cli({QStringLiteral("export"), MacOf(0), profile});
    EXPECT_RUN(exported, 0);
    const QString text = QString::fromUtf8(Read(profile));
    EXPECT_TRUE(text.startsWith(QStringLiteral("# ZykCfg parameter profile\n# module 02A00A01000A \"UNIT-1\" at 10.1.0.10\n# version V1.0.3\n# exported ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nMID=UNIT-1\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nWANN=DHCP,10.1.7.7,255.255.0.0,10.1.0.1\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nHEARTDT=a=b;c\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("\nMAC="))) << "the module's identity is no setting";
    EXPECT_FALSE(text.contains(QStringLiteral("\nZ="))) << "actions are never read";
    EXPECT_LT(text.indexOf(QStringLiteral("\nWANN=")), text.indexOf(QStringLiteral("\nUART="))) << "the command set's order";

    const TRun before = Cli({QStringLiteral("diff"), Mod(1), profile});
    EXPECT_RUN(before, 1);
    for (const char* differs : {"MID ", "WANN ", "HEARTDT "})
        EXPECT_TRUE(before.sOut.contains(QLatin1String(differs))) << differs << "\n" << before.sOut.toStdString();
    EXPECT_TRUE(before.sOut.contains(QStringLiteral("profile: DHCP,10.1.7.7,255.255.0.0,10.1.0.1"))) << before.sOut.toStdString();
    EXPECT_TRUE(before.sOut.contains(QStringLiteral("zykcfg-cli: 3 of "))) << before.sOut.toStdString();

    const TRun applied = Cli({QStringLiteral("apply"), profile, Mod(1)});
    EXPECT_RUN(applied, 0);
    EXPECT_TRUE(applied.sOut.contains(QRegularExpression(QStringLiteral("02A00A01000B\\s+10\\.1\\.0\\.11\\s+WANN\\s+confirmed\\s+DHCP,10\\.1\\.7\\.7")))) << applied.sOut.toStdString();

    const TRun after = Cli({QStringLiteral("diff"), Mod(1), profile, QStringLiteral("--json")});
    EXPECT_RUN(after, 0);
    EXPECT_TRUE(JsonLines(after.sOut).isEmpty()) << after.sOut.toStdString();
}

TEST_F(CliProfile, SheetGivesTwentyModulesTheirOwnAddressAndTheReportConfirmsAll)
{
    constexpr int ciModules = 20;
    ASSERT_TRUE(StartSim(1, ciModules, {QStringLiteral("--modules"), Mod(0) + QStringLiteral("+20")}));
    const QString profile = File(QStringLiteral("site.profile"), "# site defaults\nDNS=10.1.0.2\nWANN=DHCP,0.0.0.0,255.255.0.0,0.0.0.0\nUART=9600,8,1,NONE,NFC\n");
    QByteArray sheet = "MAC,WANN,MID\n";
    for (int i = ciModules - 1; i >= 0; --i)
        sheet += QStringLiteral("%1,\"STATIC,10.1.9.%2,255.255.0.0,10.1.0.1\",Pump %3\n").arg(MacOf(i)).arg(i + 1).arg(i + 1).toUtf8();
    const QString sheetFile = File(QStringLiteral("site.csv"), sheet);
    const QString report = dir.filePath(QStringLiteral("report.csv"));

    const TRun r = Cli({QStringLiteral("apply"), profile, QStringLiteral("--sheet"), sheetFile, QStringLiteral("--json"), QStringLiteral("--report"), report});
    EXPECT_RUN(r, 0);
    const QList<QJsonObject> rows = JsonLines(r.sOut);
    ASSERT_EQ(rows.size(), ciModules * 4) << r.sOut.toStdString();
    QSet<QString> wanns;
    for (const QJsonObject& o : rows) {
        EXPECT_EQ(o.value(QStringLiteral("result")).toString(), QStringLiteral("confirmed")) << QJsonDocument(o).toJson().toStdString();
        EXPECT_EQ(o.value(QStringLiteral("read_back")).toString(), o.value(QStringLiteral("written")).toString());
        if (o.value(QStringLiteral("cmd")).toString() == QLatin1String("WANN")) {
            wanns << o.value(QStringLiteral("read_back")).toString();
            // Each module got the address of its own line.
            const int no = QStringView(o.value(QStringLiteral("ip")).toString()).mid(7).toInt() - 10;
            EXPECT_EQ(o.value(QStringLiteral("read_back")).toString(), QStringLiteral("STATIC,10.1.9.%1,255.255.0.0,10.1.0.1").arg(no + 1));
        }
    }
    EXPECT_EQ(wanns.size(), ciModules);
    // Per module in the command set's order: the sheet's MID first, the profile's DNS after the sheet's WANN.
    EXPECT_EQ(rows[0].value(QStringLiteral("cmd")).toString(), QStringLiteral("MID"));
    EXPECT_EQ(rows[1].value(QStringLiteral("cmd")).toString(), QStringLiteral("WANN"));
    EXPECT_EQ(rows[2].value(QStringLiteral("cmd")).toString(), QStringLiteral("DNS"));

    const QStringList lines = QString::fromUtf8(Read(report)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + ciModules * 4);
    EXPECT_EQ(lines[0], QStringLiteral("mac,ip,cmd,result,written,read_back,answer"));
    EXPECT_EQ(lines.filter(QStringLiteral(",confirmed,")).size(), ciModules * 4);
    EXPECT_TRUE(lines.contains(QStringLiteral("02A00A01000A,10.1.0.10,WANN,confirmed,\"STATIC,10.1.9.1,255.255.0.0,10.1.0.1\",\"STATIC,10.1.9.1,255.255.0.0,10.1.0.1\",")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CliProfile, ASilentModuleInTheSheetStopsTheRunBeforeAnythingIsWritten)
{
    QProcess* sim = StartSim(1, 3, {QStringLiteral("--log"), QStringLiteral("--modules"), Mod(0) + QStringLiteral("+2"), QStringLiteral("--mute"),
                                    QStringLiteral("--module"), Mod(2)});
    ASSERT_TRUE(sim);
    const QString profile = File(QStringLiteral("p"), "DNS=10.1.0.2\n");
    const QString sheet = File(QStringLiteral("s.csv"), QStringLiteral("MAC,MID\n%1,A\n%2,C\n%3,B\n").arg(MacOf(0), MacOf(2), MacOf(1)).toUtf8());
    const TRun r = Cli({QStringLiteral("apply"), profile, QStringLiteral("--sheet"), sheet, QStringLiteral("--wait"), QStringLiteral("1500")});
    EXPECT_RUN(r, 1);
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("zykcfg-cli: %1: line 3: module 02A00A01000C did not answer the search").arg(sheet))) << r.sOut.toStdString();
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("zykcfg-cli: 1 of 3 modules of the sheet did not answer; nothing was sent"))) << r.sOut.toStdString();
    EXPECT_TRUE(SetsReceived(sim).isEmpty()) << SetsReceived(sim).join(QLatin1Char('\n')).toStdString();
}

TEST_F(CliProfile, AModuleThatReadsBackAnotherValueIsReportedAsSuch)
{
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--module"), Mod(0), QStringLiteral("--ignore-set"), QStringLiteral("DNS"), QStringLiteral("--module"), Mod(1)}));
    const QString profile = File(QStringLiteral("p"), "DNS=10.1.0.2\nUART=9600,8,1,NONE,NFC\n");
    const QString report = dir.filePath(QStringLiteral("r.csv"));
    const TRun r = Cli({QStringLiteral("apply"), profile, Mod(0), Mod(1), QStringLiteral("--report"), report});
    EXPECT_RUN(r, 1);
    EXPECT_TRUE(r.sOut.contains(QRegularExpression(QStringLiteral("02A00A01000B\\s+10\\.1\\.0\\.11\\s+DNS\\s+reads back otherwise\\s+10\\.1\\.0\\.2 / 208\\.67\\.222\\.222\\n"))))
        << r.sOut.toStdString();
    EXPECT_TRUE(r.sOut.contains(QRegularExpression(QStringLiteral("02A00A01000A\\s+10\\.1\\.0\\.10\\s+DNS\\s+confirmed")))) << r.sOut.toStdString();
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("zykcfg-cli: 1 of 2 modules were not confirmed in full (see the report)"))) << r.sOut.toStdString();
    EXPECT_TRUE(Read(report).contains("02A00A01000B,10.1.0.11,DNS,reads back otherwise,10.1.0.2,208.67.222.222,\n")) << Read(report).toStdString();
}

// Every module that answers the search, on both networks: the dry run lists what each would get, the run writes it.
TEST_F(CliProfile, SelectedAllWritesEveryModuleThatAnswers)
{
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--modules"), Mod(0) + QStringLiteral("+2")}));
    ASSERT_TRUE(StartSim(2, 1, {QStringLiteral("--module"), TTwoLanLab::ModuleIp(2, 0)}));
    const QString profile = File(QStringLiteral("p"), "DNS=10.1.0.2\nUART=9600,8,1,NONE,NFC\n");
    const QStringList all{QStringLiteral("apply"), profile, QStringLiteral("--selected-all"), QStringLiteral("--json"), QStringLiteral("--wait"), QStringLiteral("2000")};
    const TRun dry = Cli(all + QStringList{QStringLiteral("--dry-run")});
    EXPECT_RUN(dry, 0);
    QSet<QString> sends;
    for (const QJsonObject& o : JsonLines(dry.sOut))
        sends << o.value(QStringLiteral("ip")).toString() + QLatin1Char(' ') + o.value(QStringLiteral("send")).toString();
    EXPECT_EQ(sends, (QSet<QString>{QStringLiteral("10.1.0.10 AT+DNS=10.1.0.2"), QStringLiteral("10.1.0.10 AT+UART=9600,8,1,NONE,NFC"),
                                    QStringLiteral("10.1.0.11 AT+DNS=10.1.0.2"), QStringLiteral("10.1.0.11 AT+UART=9600,8,1,NONE,NFC"),
                                    QStringLiteral("10.2.0.10 AT+DNS=10.1.0.2"), QStringLiteral("10.2.0.10 AT+UART=9600,8,1,NONE,NFC")}));
    const TRun applied = Cli(all);
    EXPECT_RUN(applied, 0);
    const QList<QJsonObject> rows = JsonLines(applied.sOut);
    ASSERT_EQ(rows.size(), 6) << applied.sOut.toStdString();
    for (const QJsonObject& o : rows)
        EXPECT_EQ(o.value(QStringLiteral("result")).toString(), QStringLiteral("confirmed")) << applied.sOut.toStdString();
    for (int lan : {1, 2})
        EXPECT_RUN(Cli({QStringLiteral("diff"), TTwoLanLab::ModuleIp(lan, 0), profile}), 0);
}

TEST_F(CliProfile, BadFilesAndCommandLinesSendNothing)
{
    QProcess* sim = StartSim(1, 1, {QStringLiteral("--log"), QStringLiteral("--module"), Mod(0)});
    ASSERT_TRUE(sim);
    const QString good = File(QStringLiteral("good"), "DNS=10.1.0.2\n");
    const QString goodSheet = File(QStringLiteral("good.csv"), QStringLiteral("MAC,MID\n%1,A\n").arg(MacOf(0)).toUtf8());
    const struct {
        QStringList args;
        QString message;
    } rows[] = {
        {{QStringLiteral("apply"), File(QStringLiteral("unknown"), "DNS=1\nFOO=2\n"), Mod(0)}, QStringLiteral("line 2: unknown command FOO")},
        {{QStringLiteral("apply"), File(QStringLiteral("twice"), "DNS=1\nDNS=2\n"), Mod(0)}, QStringLiteral("line 2: DNS is given twice (first on line 1)")},
        {{QStringLiteral("apply"), File(QStringLiteral("long"), "MID=" + QByteArray(2000, 'x') + "\n"), Mod(0)},
         QStringLiteral("line 1: MID's values make a frame of 2009 bytes; a module takes at most 1024")},
        {{QStringLiteral("apply"), File(QStringLiteral("gbk"), "MID=\xB1\xC3\n"), Mod(0)}, QStringLiteral("line 1: not UTF-8 text")},
        {{QStringLiteral("apply"), File(QStringLiteral("wide"), "MID=Z\xC3\xBCrich\n"), Mod(0)},
         QStringLiteral("line 1: MID: \"\u00FC\" (U+00FC) cannot be sent over the network, which carries 7-bit ASCII only")},
        {{QStringLiteral("apply"), good, QStringLiteral("--sheet"), File(QStringLiteral("nomac.csv"), "IP,MID\n10.1.0.10,A\n")},
         QStringLiteral("line 1: the first column must be MAC")},
        {{QStringLiteral("apply"), good, QStringLiteral("--sheet"), File(QStringLiteral("dup.csv"), QStringLiteral("MAC,MID\n%1,A\n%1,B\n").arg(MacOf(0)).toUtf8())},
         QStringLiteral("line 3: MAC 02A00A01000A is listed twice (first on line 2)")},
        {{QStringLiteral("apply"), good, QStringLiteral("--sheet"), File(QStringLiteral("badcmd.csv"), QStringLiteral("MAC,NAME\n%1,A\n").arg(MacOf(0)).toUtf8())},
         QStringLiteral("line 1: column 2: unknown command NAME")},
        {{QStringLiteral("apply"), good, QStringLiteral("--sheet"), File(QStringLiteral("break.csv"), QStringLiteral("MAC,MID\n%1,\"A\nB\"\n").arg(MacOf(0)).toUtf8())},
         QStringLiteral("line 2: a value holds a line break")},
        {{QStringLiteral("apply"), dir.filePath(QStringLiteral("absent"))}, QStringLiteral("apply needs exactly one of: TARGETs, --selected-all, --sheet SHEET.csv")},
        {{QStringLiteral("apply"), good, Mod(0), QStringLiteral("--sheet"), goodSheet}, QStringLiteral("apply needs exactly one of")},
        {{QStringLiteral("apply"), dir.filePath(QStringLiteral("absent")), Mod(0)}, QStringLiteral("absent cannot be read")},
        {{QStringLiteral("diff"), Mod(0), File(QStringLiteral("dup2"), "DNS=1\ndns=2\n")}, QStringLiteral("line 2: DNS is given twice")},
        {{QStringLiteral("export")}, QStringLiteral("export needs a TARGET")},
    };
    for (const auto& row : rows) {
        const TRun r = Cli(row.args);
        EXPECT_RUN(r, 2);
        EXPECT_TRUE(r.sOut.contains(row.message)) << row.message.toStdString() << "\n" << r.sOut.toStdString();
    }
    // The dry run finds the module and says what it would send.
    const TRun dry = Cli({QStringLiteral("apply"), good, QStringLiteral("--sheet"), goodSheet, QStringLiteral("--dry-run")});
    EXPECT_RUN(dry, 0);
    EXPECT_EQ(dry.sOut, QStringLiteral("02A00A01000A  10.1.0.10  AT+MID=A\n02A00A01000A  10.1.0.10  AT+DNS=10.1.0.2\n"));
    // Its search reached the simulator: whatever came before it did too.
    ASSERT_TRUE(QTest::qWaitFor([sim] { return TNetLab::Output(sim).contains("ZYK-SEARCH"); }, 10000)) << TNetLab::Output(sim).toStdString();
    EXPECT_TRUE(SetsReceived(sim).isEmpty()) << SetsReceived(sim).join(QLatin1Char('\n')).toStdString();
}

TEST_F(CliProfile, AFileThatCannotBeWrittenGoesToStandardOutputAndTheExitSaysSo)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), Mod(0)}));
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/out"));
    const TRun exported = Cli({QStringLiteral("export"), Mod(0), nowhere});
    EXPECT_RUN(exported, 4);
    EXPECT_TRUE(exported.sOut.contains(QStringLiteral("zykcfg-cli: %1 cannot be written").arg(nowhere))) << exported.sOut.toStdString();
    EXPECT_TRUE(exported.sOut.contains(QStringLiteral("\nWANN=STATIC,192.168.0.7,255.255.255.0,192.168.0.1\n"))) << exported.sOut.toStdString();

    const QString profile = File(QStringLiteral("p"), "DNS=10.1.0.2\n");
    const TRun applied = Cli({QStringLiteral("apply"), profile, Mod(0), QStringLiteral("--report"), nowhere});
    EXPECT_RUN(applied, 4);
    EXPECT_TRUE(applied.sOut.contains(QStringLiteral("the report follows on standard output instead"))) << applied.sOut.toStdString();
    EXPECT_TRUE(applied.sOut.contains(QStringLiteral("mac,ip,cmd,result,written,read_back,answer\n02A00A01000A,10.1.0.10,DNS,confirmed,10.1.0.2,10.1.0.2,\n")))
        << applied.sOut.toStdString();
}
