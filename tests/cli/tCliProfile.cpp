// Profiles and provisioning sheets through zykcfg-cli as a user runs it: export, diff and apply inside the
// PC namespace of a lab, against simulated modules; every file on disk.
#include "uNetTestKit.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Tests the profile and sheet subcommands end to end: each case starts simulated modules with
// StartSim, writes its input files into the fixture's temporary folder with File, runs the program
// through Cli and checks the exit status, the printed text or JSON records, and files read back
// with Read. Cli adds the options every run needs, so a case names only what it tests. What
// reached the modules is read from a simulator started with --log: SyncTrace must come first,
// since it waits until the trace has caught up with every earlier run, and SetsReceived then picks
// out the set commands. Mod and MacOf give the address and MAC of the first network's module
// number no.
QString Mod(int no) { return TTwoLanLab::ModuleIp(1, no); }
// The MAC is 02A00A01 followed by 10 + no as four hex digits: no = 1 gives 11, "000b", and after
// toUpper 02A00A01000B; no = 10 gives 20, hence 02A00A010014.
QString MacOf(int no) { return QStringLiteral("02A00A01%1").arg(10 + no, 4, 16, QLatin1Char('0')).toUpper(); }

// The result of one run as the tests read it: exit status and standard output.
struct TRun {
    int iExit = -1;
    QString sOut;
};

// Each test gets its own fixture, so dir and every file in it are new for each test.
class CliProfile : public NetLabTest {
protected:
    // Removed with the fixture, so profiles, sheets, reports and backups of one test never reach
    // another.
    QTemporaryDir dir;

    // A found module ends the search at once: the long wait only bounds a lost answer.
    TRun Cli(QStringList AArgs)
    {
        // Only when the caller gave no --wait: cases that expect a module to stay silent pass a
        // short one so the search ends sooner.
        if (!AArgs.contains(QStringLiteral("--wait")))
            AArgs << QStringLiteral("--wait") << QStringLiteral("30000");
        // Backups go to the test's folder, never beside the program.
        if (AArgs.value(0) == QLatin1String("apply") && !AArgs.contains(QStringLiteral("--backup-dir")) && !AArgs.contains(QStringLiteral("--no-backup")))
            AArgs << QStringLiteral("--backup-dir") << dir.filePath(QStringLiteral("backups"));
        // Appended last, after the test's own arguments and the defaults above.
        AArgs << QStringLiteral("--db") << QStringLiteral(ZYK_DATA_DB) << QStringLiteral("--interval") << QStringLiteral("300");
        TRun r;
        // Runs the program on FLab->sPc; Run's return value is taken as the exit status and the
        // output lands in r.sOut.
        r.iExit = FLab->Run(FLab->sPc, QStringList{QStringLiteral(ZYK_CLI)} + AArgs, &r.sOut, 240000);
        return r;
    }
    // Writes a file into the test folder and returns its path; a failed open is reported but the
    // path is still returned, so the run that uses it fails visibly.
    QString File(const QString& AsName, const QByteArray& AContent)
    {
        const QString path = dir.filePath(AsName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AContent);
        return path;
    }
    // An unreadable file reads as empty, so checks on its content fail instead of stopping the
    // test.
    static QByteArray Read(const QString& AsPath)
    {
        QFile f(AsPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The JSON records on standard output; those of `AsType` with it, else all but warnings, backups and the summary.
    static QList<QJsonObject> JsonLines(const QString& AsOut, const QString& AsType = QString())
    {
        // Lines that do not start with '{', such as tables and messages for a reader, are skipped.
        // A line that starts with '{' but does not parse becomes an empty object with an empty
        // type, and is kept when AsType is empty. Example: --json output holding a backup, two
        // results and a summary yields the two results.
        QList<QJsonObject> list;
        for (const QString& line : AsOut.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1Char('{'))) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                const QString type = o.value(QStringLiteral("type")).toString();
                if (AsType.isEmpty() ? !QStringList{QStringLiteral("backup"), QStringLiteral("warning"), QStringLiteral("summary")}.contains(type) : type == AsType)
                    list << o;
            }
        return list;
    }
    // Once this returns, the simulator's trace holds everything it received before: a search it logs after them.
    void SyncTrace(QProcess* ASim)
    {
        // Counts the searches logged so far; the simulator logs a search after everything it
        // received before it, so one more search proves the earlier traffic is in the trace.
        const qsizetype searches = TNetLab::Output(ASim).count("ZYK-SEARCH");
        // The short --wait keeps this run brief; Cli still adds --db and --interval but no second
        // --wait.
        Cli({QStringLiteral("discover"), QStringLiteral("--wait"), QStringLiteral("300")});
        // Up to 10 s for the new search to show; if it never does the check is reported, not
        // fatal.
        EXPECT_TRUE(QTest::qWaitFor([&] { return TNetLab::Output(ASim).count("ZYK-SEARCH") > searches; }, 10000));
    }
    // The set commands ("AT+CMD=") the simulator received, from its --log trace.
    static QStringList SetsReceived(QProcess* ASim)
    {
        // A received set has " <- ", "AT+" and '=' on its line; queries without '=' are left out.
        QStringList sets;
        for (const QString& line : QString::fromLocal8Bit(TNetLab::Output(ASim)).split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral(" <- ")) && line.contains(QStringLiteral("AT+")) && line.contains(QLatin1Char('=')))
                sets << line;
        return sets;
    }
};

// Compares the exit status and prints the run's whole output when it differs.
#define EXPECT_RUN(run, code) EXPECT_EQ((run).iExit, code) << (run).sOut.toStdString()

}  // namespace

TEST_F(CliProfile, ExportThenApplyToAnotherModuleLeavesNothingToDiff)
{
    // Names follow UNIT-%n, which the export header below shows as UNIT-1 for the first module;
    // --log lets the trace be checked after the apply.
    QProcess* sim = StartSim(1, 2, {QStringLiteral("--log"), QStringLiteral("--name"), QStringLiteral("UNIT-%n"), QStringLiteral("--modules"), Mod(0) + QStringLiteral("+2")});
    ASSERT_TRUE(sim);
    // Gives module 0 settings module 1 lacks; HEARTDT's value holds '=' and ';', which must
    // survive the round trip through the profile file.
    ASSERT_EQ(Cli({QStringLiteral("write"), Mod(0), QStringLiteral("WANN=DHCP,10.1.7.7,255.255.0.0,10.1.0.1"), QStringLiteral("HEARTDT=a=b;c"),
                   QStringLiteral("SOCKA=TCPC,10.1.0.10,8234")})
                  .iExit,
              0);

    const QString profile = dir.filePath(QStringLiteral("unit1.profile"));
    // Addressed by MAC here and by IP elsewhere: export takes either as target.
    const TRun exported = Cli({QStringLiteral("export"), MacOf(0), profile});
    EXPECT_RUN(exported, 0);
    const QString text = QString::fromUtf8(Read(profile));
    // The header names the module by MAC, name and IP, then its version; the export time follows
    // and is not compared.
    EXPECT_TRUE(text.startsWith(QStringLiteral("# ZykCfg parameter profile\n# module 02A00A01000A \"UNIT-1\" at 10.1.0.10\n# version V1.0.3\n# exported ")))
        << text.toStdString();
    // What the module only reports, and what is this module's alone, documents it in comments.
    for (const char* line : {"\n# read-only: VER=V1.0.3\n", "\n# read-only: MAC=02A00A01000A\n", "\n# read-only: SOCKLKA=\n", "\n# identity: MID=UNIT-1\n",
                             "\n# identity: SOCKA=TCPC,10.1.0.10,8234\n", "\nWANN=DHCP,10.1.7.7,255.255.0.0,10.1.0.1\n", "\nHEARTDT=a=b;c\n"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
    // The leading line end makes each string match only at a line's start, so the commented forms
    // above do not count.
    for (const char* never : {"\nMID=", "\nSOCKA=", "\nSOCKLKA=", "\nMAC=", "\nVER=", "\nZ="})
        EXPECT_FALSE(text.contains(QString::fromLatin1(never))) << never << "\n" << text.toStdString();
    // WANN precedes UART in the file, as in the command set.
    EXPECT_LT(text.indexOf(QStringLiteral("\nWANN=")), text.indexOf(QStringLiteral("\nUART="))) << "the command set's order";

    // Module 1 still has its own WANN and HEARTDT, so the diff reports them and exits with 1.
    const TRun before = Cli({QStringLiteral("diff"), Mod(1), profile});
    EXPECT_RUN(before, 1);
    for (const char* differs : {"WANN ", "HEARTDT "})
        EXPECT_TRUE(before.sOut.contains(QLatin1String(differs))) << differs << "\n" << before.sOut.toStdString();
    EXPECT_FALSE(before.sOut.contains(QStringLiteral("MID "))) << "identity is compared only with --all";
    EXPECT_TRUE(before.sOut.contains(QStringLiteral("profile: DHCP,10.1.7.7,255.255.0.0,10.1.0.1"))) << before.sOut.toStdString();
    // The closing line starts with the count of differing commands, here 2.
    EXPECT_TRUE(before.sOut.contains(QStringLiteral("zykcfg-cli: 2 of "))) << before.sOut.toStdString();

    // Module 1 gets the profile; MID, SOCKA and the read-only commands stay out because the
    // profile holds them only as comments.
    const TRun applied = Cli({QStringLiteral("apply"), profile, Mod(1)});
    EXPECT_RUN(applied, 0);
    // One row per command: MAC, IP, command, result and the value confirmed.
    EXPECT_TRUE(applied.sOut.contains(QRegularExpression(QStringLiteral("02A00A01000B\\s+10\\.1\\.0\\.11\\s+WANN\\s+confirmed\\s+DHCP,10\\.1\\.7\\.7")))) << applied.sOut.toStdString();
    EXPECT_FALSE(applied.sOut.contains(QRegularExpression(QStringLiteral("10\\.1\\.0\\.11\\s+(MID|SOCKA|SOCKLKA|MAC|VER)\\s")))) << applied.sOut.toStdString();
    // The trace is brought up to date before it is searched.
    SyncTrace(sim);
    QStringList sent = SetsReceived(sim);
    // First the sets of identity and read-only commands, then those among them sent to module 1:
    // none may remain.
    EXPECT_TRUE(sent.filter(QRegularExpression(QStringLiteral("AT\\+(MID|SOCKA|SOCKLKA|MAC|VER)="))).filter(QStringLiteral("10.1.0.11")).isEmpty())
        << sent.join(QLatin1Char('\n')).toStdString();

    // After the apply the diff finds nothing: exit 0 and no record other than warnings, backups or
    // the summary.
    const TRun after = Cli({QStringLiteral("diff"), Mod(1), profile, QStringLiteral("--json")});
    EXPECT_RUN(after, 0);
    EXPECT_TRUE(JsonLines(after.sOut).isEmpty()) << after.sOut.toStdString();
    // The JSON lines of each subcommand: typed records with the shared field names, the summary last.
    const struct {
        QStringList args;
        QString type;  // of the records before the summary
        // Fields each record of that type must carry; their kinds are not checked here.
        QStringList fields;
    } contract[] = {
        {{QStringLiteral("export"), Mod(1), dir.filePath(QStringLiteral("json.profile")), QStringLiteral("--json")}, QStringLiteral("value"),
         {QStringLiteral("mac"), QStringLiteral("ip"), QStringLiteral("name"), QStringLiteral("version"), QStringLiteral("local_ip"), QStringLiteral("command"),
          QStringLiteral("value"), QStringLiteral("status"), QStringLiteral("line")}},
        {{QStringLiteral("diff"), Mod(0), profile, QStringLiteral("--json"), QStringLiteral("--all")}, QStringLiteral("difference"),
         {QStringLiteral("mac"), QStringLiteral("ip"), QStringLiteral("command"), QStringLiteral("value"), QStringLiteral("profile"), QStringLiteral("status")}},
        {{QStringLiteral("apply"), profile, Mod(1), QStringLiteral("--json"), QStringLiteral("--dry-run")}, QStringLiteral("planned"),
         {QStringLiteral("mac"), QStringLiteral("ip"), QStringLiteral("command"), QStringLiteral("value")}},
    };
    // Every JSON line must start with its type and the last must be the summary; only records of
    // c.type are checked for fields, so a run that writes none of them passes on the first two
    // checks alone.
    for (const auto& c : contract) {
        const TRun r = Cli(c.args);
        // Skips empty lines and any text that is not a JSON line.
        const QStringList lines = r.sOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("^\\{")));
        // ASSERT because without any JSON line lines.last() below would have nothing to take.
        ASSERT_FALSE(lines.isEmpty()) << r.sOut.toStdString();
        for (const QString& line : lines) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("{\"type\":"))) << line.toStdString();
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (o.value(QStringLiteral("type")).toString() != c.type)
                continue;
            for (const QString& f : c.fields)
                EXPECT_TRUE(o.contains(f)) << f.toStdString() << " in " << line.toStdString();
        }
        EXPECT_EQ(QJsonDocument::fromJson(lines.last().toUtf8()).object().value(QStringLiteral("type")).toString(), QStringLiteral("summary"))
            << r.sOut.toStdString();
    }
    // With --all the comment lines count too: the other module has its own MAC, name and link.
    const TRun all = Cli({QStringLiteral("diff"), Mod(1), profile, QStringLiteral("--all")});
    // Module 1 has its own MAC, MID and SOCKA; VER is not among the differences even with --all.
    EXPECT_RUN(all, 1);
    for (const char* differs : {"MAC ", "MID ", "SOCKA "})
        EXPECT_TRUE(all.sOut.contains(QLatin1String(differs))) << differs << "\n" << all.sOut.toStdString();
    EXPECT_FALSE(all.sOut.contains(QStringLiteral("VER "))) << all.sOut.toStdString();
    // The module the profile came from matches it even with --all.
    EXPECT_RUN(Cli({QStringLiteral("diff"), Mod(0), profile, QStringLiteral("--all")}), 0);

    // --with-identity keeps them as settings, for a copy of this very module.
    const TRun whole = Cli({QStringLiteral("export"), Mod(0), QStringLiteral("--with-identity")});
    // Without a file argument the profile goes to standard output, which is what is checked below.
    EXPECT_RUN(whole, 0);
    EXPECT_TRUE(whole.sOut.contains(QStringLiteral("\nMID=UNIT-1\n"))) << whole.sOut.toStdString();
    // Read-only commands stay comments even with --with-identity.
    EXPECT_TRUE(whole.sOut.contains(QStringLiteral("\n# read-only: SOCKLKA="))) << whole.sOut.toStdString();
}

// One module's profile to ten others: no identity goes out, and a static address all would share is refused.
TEST_F(CliProfile, OneModulesProfileToTenOthersClonesNoIdentityAndNoStaticAddress)
{
    // Module 0 is the source, modules 1 to 10 the targets.
    constexpr int ciModules = 11;
    QProcess* sim = StartSim(1, ciModules, {QStringLiteral("--log"), QStringLiteral("--name"), QStringLiteral("UNIT-%n"), QStringLiteral("--modules"),
                                           Mod(0) + QStringLiteral("+11")});
    ASSERT_TRUE(sim);
    // A DHCP address, so this profile may go to all ten.
    ASSERT_EQ(Cli({QStringLiteral("write"), Mod(0), QStringLiteral("WANN=DHCP,10.1.0.10,255.255.0.0,10.1.0.1")}).iExit, 0);
    const QString profile = dir.filePath(QStringLiteral("unit1.profile"));
    EXPECT_RUN(Cli({QStringLiteral("export"), Mod(0), profile}), 0);
    QStringList others;
    for (int i = 1; i < ciModules; ++i)
        others << Mod(i);

    // --no-backup keeps Cli from adding a backup folder; --json lets the results be read as
    // records.
    const TRun applied = Cli(QStringList{QStringLiteral("apply"), profile} + others + QStringList{QStringLiteral("--json"), QStringLiteral("--no-backup")});
    EXPECT_RUN(applied, 0);
    // Results only: backups are off, and JsonLines leaves out warnings and the summary.
    const QList<QJsonObject> rows = JsonLines(applied.sOut);
    QSet<QString> modules, cmds;
    for (const QJsonObject& o : rows) {
        // Sets keep each address and each command once, so ten modules with several commands each
        // still give ten addresses.
        modules << o.value(QStringLiteral("ip")).toString();
        cmds << o.value(QStringLiteral("command")).toString();
        EXPECT_EQ(o.value(QStringLiteral("status")).toString(), QStringLiteral("confirmed")) << QJsonDocument(o).toJson().toStdString();
    }
    // Each of the ten answered and got results.
    EXPECT_EQ(modules.size(), ciModules - 1);
    for (const char* never : {"MID", "WANN", "SOCKLKA", "MAC", "VER"})
        EXPECT_FALSE(cmds.contains(QString::fromLatin1(never))) << never;
    // UART among the results shows settings did go out, so the absences above do not come from an
    // empty run.
    EXPECT_TRUE(cmds.contains(QStringLiteral("UART")));

    // The same module with a static address, exported with its identity, would give all ten that address.
    ASSERT_EQ(Cli({QStringLiteral("write"), Mod(0), QStringLiteral("WANN=STATIC,10.1.0.10,255.255.0.0,10.1.0.1")}).iExit, 0);
    // Module 0's address is now static; the profile made from it with --with-identity would give
    // all ten 10.1.0.10.
    const QString whole = dir.filePath(QStringLiteral("whole.profile"));
    EXPECT_RUN(Cli({QStringLiteral("export"), Mod(0), whole, QStringLiteral("--with-identity")}), 0);
    // Once for a real run, once for a dry run; both must refuse with exit 2.
    for (const QString& dry : {QString(), QStringLiteral("--dry-run")}) {
        QStringList args = QStringList{QStringLiteral("apply"), whole} + others;
        if (!dry.isEmpty())
            args << dry;
        const TRun refused = Cli(args);
        EXPECT_RUN(refused, 2);
        // The message starts with the first two targets; the last, 02A00A010014 from MacOf(10),
        // ends the line.
        EXPECT_TRUE(refused.sOut.contains(QStringLiteral("zykcfg-cli: WANN would give 10 modules the same static address 10.1.0.10: "
                                                         "02A00A01000B (10.1.0.11), 02A00A01000C (10.1.0.12), ")))
            << refused.sOut.toStdString();
        EXPECT_TRUE(refused.sOut.contains(QStringLiteral("02A00A010014 (10.1.0.20)\n"))) << refused.sOut.toStdString();
        EXPECT_TRUE(refused.sOut.contains(QStringLiteral("nothing was sent"))) << refused.sOut.toStdString();
        // Not even the dry run prints its send lines once the check refuses.
        EXPECT_FALSE(refused.sOut.contains(QStringLiteral("AT+"))) << "the dry run lists nothing either";
    }
    // A sheet that gives each its own address passes the same check.
    QByteArray sheet = "MAC,WANN\n";
    for (int i = 1; i < 3; ++i)
        sheet += QStringLiteral("%1,\"STATIC,10.1.8.%2,255.255.0.0,10.1.0.1\"\n").arg(MacOf(i)).arg(i).toUtf8();
    // The sheet's WANN replaces the profile's for each module it lists, so the same whole profile
    // passes.
    EXPECT_RUN(Cli({QStringLiteral("apply"), whole, QStringLiteral("--sheet"), File(QStringLiteral("own.csv"), sheet), QStringLiteral("--dry-run")}), 0);
    // No other module ever got a name, an address or what a module only reports.
    SyncTrace(sim);
    const QStringList toOthers = SetsReceived(sim).filter(QRegularExpression(QStringLiteral("^10\\.1\\.0\\.(1[1-9]|20) .*AT\\+(MID|WANN|SOCKLKA|MAC|VER)=")));
    EXPECT_TRUE(toOthers.isEmpty()) << toOthers.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(SetsReceived(sim).filter(QStringLiteral("10.1.0.20 <- ")).isEmpty()) << "the trace holds the sets of the first run";
}

TEST_F(CliProfile, SheetGivesTwentyModulesTheirOwnAddressAndTheReportConfirmsAll)
{
    constexpr int ciModules = 20;
    ASSERT_TRUE(StartSim(1, ciModules, {QStringLiteral("--modules"), Mod(0) + QStringLiteral("+20")}));
    // Each module's WANN from the profile is replaced by the sheet, whose every line sets one.
    const QString profile = File(QStringLiteral("site.profile"), "# site defaults\nDNS=10.1.0.2\nWANN=DHCP,0.0.0.0,255.255.0.0,0.0.0.0\nUART=9600,8,1,NONE,NFC\n");
    QByteArray sheet = "MAC,WANN,MID\n";
    for (int i = ciModules - 1; i >= 0; --i)
        sheet += QStringLiteral("%1,\"STATIC,10.1.9.%2,255.255.0.0,10.1.0.1\",Pump %3\n").arg(MacOf(i)).arg(i + 1).arg(i + 1).toUtf8();
    const QString sheetFile = File(QStringLiteral("site.csv"), sheet);
    const QString report = dir.filePath(QStringLiteral("report.csv"));

    // --report writes one CSV row per command beside the JSON records.
    const TRun r = Cli({QStringLiteral("apply"), profile, QStringLiteral("--sheet"), sheetFile, QStringLiteral("--json"), QStringLiteral("--report"), report});
    EXPECT_RUN(r, 0);
    const QList<QJsonObject> rows = JsonLines(r.sOut);
    // Four commands per module, MID and WANN from the sheet, DNS and UART from the profile, so 80
    // records.
    ASSERT_EQ(rows.size(), ciModules * 4) << r.sOut.toStdString();
    QSet<QString> wanns;
    for (const QJsonObject& o : rows) {
        EXPECT_EQ(o.value(QStringLiteral("status")).toString(), QStringLiteral("confirmed")) << QJsonDocument(o).toJson().toStdString();
        // Each value was read back as written.
        EXPECT_EQ(o.value(QStringLiteral("read_back")).toString(), o.value(QStringLiteral("value")).toString());
        if (o.value(QStringLiteral("command")).toString() == QLatin1String("WANN")) {
            wanns << o.value(QStringLiteral("read_back")).toString();
            // Each module got the address of its own line.
            const int no = QStringView(o.value(QStringLiteral("ip")).toString()).mid(7).toInt() - 10;
            EXPECT_EQ(o.value(QStringLiteral("read_back")).toString(), QStringLiteral("STATIC,10.1.9.%1,255.255.0.0,10.1.0.1").arg(no + 1));
        }
    }
    // Twenty different read-back addresses: none was given twice.
    EXPECT_EQ(wanns.size(), ciModules);
    // Per module in the command set's order: the sheet's MID first, the profile's DNS after the sheet's WANN.
    EXPECT_EQ(rows[0].value(QStringLiteral("command")).toString(), QStringLiteral("MID"));
    EXPECT_EQ(rows[1].value(QStringLiteral("command")).toString(), QStringLiteral("WANN"));
    EXPECT_EQ(rows[2].value(QStringLiteral("command")).toString(), QStringLiteral("DNS"));

    const QStringList lines = QString::fromUtf8(Read(report)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header plus one row per command: 1 + 80 lines.
    ASSERT_EQ(lines.size(), 1 + ciModules * 4);
    EXPECT_EQ(lines[0], QStringLiteral("mac,ip,cmd,result,written,read_back,answer"));
    EXPECT_EQ(lines.filter(QStringLiteral(",confirmed,")).size(), ciModules * 4);
    // Values holding commas are quoted; the answer column at the end is empty.
    EXPECT_TRUE(lines.contains(QStringLiteral("02A00A01000A,10.1.0.10,WANN,confirmed,\"STATIC,10.1.9.1,255.255.0.0,10.1.0.1\",\"STATIC,10.1.9.1,255.255.0.0,10.1.0.1\",")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CliProfile, ASilentModuleInTheSheetStopsTheRunBeforeAnythingIsWritten)
{
    // Modules 0 and 1 answer; --mute before --module Mod(2) leaves module 2 silent, as the
    // expected message for 02A00A01000C shows.
    QProcess* sim = StartSim(1, 3, {QStringLiteral("--log"), QStringLiteral("--modules"), Mod(0) + QStringLiteral("+2"), QStringLiteral("--mute"),
                                    QStringLiteral("--module"), Mod(2)});
    ASSERT_TRUE(sim);
    const QString profile = File(QStringLiteral("p"), "DNS=10.1.0.2\n");
    const QString sheet = File(QStringLiteral("s.csv"), QStringLiteral("MAC,MID\n%1,A\n%2,C\n%3,B\n").arg(MacOf(0), MacOf(2), MacOf(1)).toUtf8());
    // A 1.5 s wait replaces Cli's 30 s default, so the search for the silent module gives up
    // sooner.
    const TRun r = Cli({QStringLiteral("apply"), profile, QStringLiteral("--sheet"), sheet, QStringLiteral("--wait"), QStringLiteral("1500")});
    EXPECT_RUN(r, 1);
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("zykcfg-cli: %1: line 3: module 02A00A01000C did not answer the search").arg(sheet))) << r.sOut.toStdString();
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("zykcfg-cli: 1 of 3 modules of the sheet did not answer; nothing was sent"))) << r.sOut.toStdString();
    // Not even the two modules that answered got a set.
    EXPECT_TRUE(SetsReceived(sim).isEmpty()) << SetsReceived(sim).join(QLatin1Char('\n')).toStdString();
}

TEST_F(CliProfile, AModuleThatReadsBackAnotherValueIsReportedAsSuch)
{
    // --ignore-set DNS stands before --module Mod(1), and only 02A00A01000B reads back otherwise
    // below, so the option applies to the module named after it.
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--module"), Mod(0), QStringLiteral("--ignore-set"), QStringLiteral("DNS"), QStringLiteral("--module"), Mod(1)}));
    const QString profile = File(QStringLiteral("p"), "DNS=10.1.0.2\nUART=9600,8,1,NONE,NFC\n");
    const QString report = dir.filePath(QStringLiteral("r.csv"));
    const TRun r = Cli({QStringLiteral("apply"), profile, Mod(0), Mod(1), QStringLiteral("--report"), report});
    EXPECT_RUN(r, 1);
    EXPECT_TRUE(r.sOut.contains(QRegularExpression(QStringLiteral("02A00A01000B\\s+10\\.1\\.0\\.11\\s+DNS\\s+reads back otherwise\\s+10\\.1\\.0\\.2 / 208\\.67\\.222\\.222\\n"))))
        << r.sOut.toStdString();
    // The other module confirms the same DNS.
    EXPECT_TRUE(r.sOut.contains(QRegularExpression(QStringLiteral("02A00A01000A\\s+10\\.1\\.0\\.10\\s+DNS\\s+confirmed")))) << r.sOut.toStdString();
    // One module not confirmed in full makes the run exit with 1.
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("zykcfg-cli: 1 of 2 modules were not confirmed in full (see the report)"))) << r.sOut.toStdString();
    EXPECT_TRUE(Read(report).contains("02A00A01000B,10.1.0.11,DNS,reads back otherwise,10.1.0.2,208.67.222.222,\n")) << Read(report).toStdString();
}

// Every module that answers the search, on both networks: the dry run lists what each would get, the run writes it.
TEST_F(CliProfile, SelectedAllWritesEveryModuleThatAnswers)
{
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--modules"), Mod(0) + QStringLiteral("+2")}));
    // The third module sits on the second network, at TTwoLanLab::ModuleIp(2, 0).
    ASSERT_TRUE(StartSim(2, 1, {QStringLiteral("--module"), TTwoLanLab::ModuleIp(2, 0)}));
    const QString profile = File(QStringLiteral("p"), "DNS=10.1.0.2\nUART=9600,8,1,NONE,NFC\n");
    // --selected-all takes whichever modules answer, so the wait is short; the same arguments
    // serve the dry run and the real one.
    const QStringList all{QStringLiteral("apply"), profile, QStringLiteral("--selected-all"), QStringLiteral("--json"), QStringLiteral("--wait"), QStringLiteral("2000")};
    const TRun dry = Cli(all + QStringList{QStringLiteral("--dry-run")});
    EXPECT_RUN(dry, 0);
    QSet<QString> sends;
    // Each planned record's address and the line it would send, collected in a set so their order
    // does not matter.
    for (const QJsonObject& o : JsonLines(dry.sOut))
        sends << o.value(QStringLiteral("ip")).toString() + QLatin1Char(' ') + o.value(QStringLiteral("send")).toString();
    // Three modules times two commands: six sends.
    EXPECT_EQ(sends, (QSet<QString>{QStringLiteral("10.1.0.10 AT+DNS=10.1.0.2"), QStringLiteral("10.1.0.10 AT+UART=9600,8,1,NONE,NFC"),
                                    QStringLiteral("10.1.0.11 AT+DNS=10.1.0.2"), QStringLiteral("10.1.0.11 AT+UART=9600,8,1,NONE,NFC"),
                                    QStringLiteral("10.2.0.10 AT+DNS=10.1.0.2"), QStringLiteral("10.2.0.10 AT+UART=9600,8,1,NONE,NFC")}));
    const TRun applied = Cli(all);
    EXPECT_RUN(applied, 0);
    const QList<QJsonObject> rows = JsonLines(applied.sOut);
    // Six results, one per planned send.
    ASSERT_EQ(rows.size(), 6) << applied.sOut.toStdString();
    for (const QJsonObject& o : rows)
        EXPECT_EQ(o.value(QStringLiteral("status")).toString(), QStringLiteral("confirmed")) << applied.sOut.toStdString();
    // Afterwards the first module of each network matches the profile.
    for (int lan : {1, 2})
        EXPECT_RUN(Cli({QStringLiteral("diff"), TTwoLanLab::ModuleIp(lan, 0), profile}), 0);
}

TEST_F(CliProfile, BadFilesAndCommandLinesSendNothing)
{
    // One module with --log, so the trace can show that nothing was sent.
    QProcess* sim = StartSim(1, 1, {QStringLiteral("--log"), QStringLiteral("--module"), Mod(0)});
    ASSERT_TRUE(sim);
    // A valid profile and sheet, for rows where only something else is wrong.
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
        {{QStringLiteral("apply"), File(QStringLiteral("link"), "DNS=10.1.0.2\nSOCKLKA=CONNECTED\n"), Mod(0)},
         QStringLiteral("link: line 2: SOCKLKA is read-only: a module only reports it")},
        {{QStringLiteral("apply"), good, QStringLiteral("--sheet"), File(QStringLiteral("ver.csv"), QStringLiteral("MAC,VER\n%1,V9\n").arg(MacOf(0)).toUtf8())},
         QStringLiteral("ver.csv: line 1: column 2: VER is read-only")},
        {{QStringLiteral("apply"), good, Mod(0), QStringLiteral("--no-backup"), QStringLiteral("--backup-dir"), dir.path()},
         QStringLiteral("--no-backup and --backup-dir exclude each other")},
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
    // Without --json a dry run prints only what it would send, so the whole output is compared:
    // the sheet's MID comes before the profile's DNS.
    EXPECT_EQ(dry.sOut, QStringLiteral("02A00A01000A  10.1.0.10  AT+MID=A\n02A00A01000A  10.1.0.10  AT+DNS=10.1.0.2\n"));
    // Its search reached the simulator: whatever came before it did too.
    ASSERT_TRUE(QTest::qWaitFor([sim] { return TNetLab::Output(sim).contains("ZYK-SEARCH"); }, 10000)) << TNetLab::Output(sim).toStdString();
    EXPECT_TRUE(SetsReceived(sim).isEmpty()) << SetsReceived(sim).join(QLatin1Char('\n')).toStdString();
}

TEST_F(CliProfile, AFileThatCannotBeWrittenGoesToStandardOutputAndTheExitSaysSo)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), Mod(0)}));
    // Its folders do not exist, so the file cannot be created.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/out"));
    // export cannot write the file: it prints the profile instead and exits with 4.
    const TRun exported = Cli({QStringLiteral("export"), Mod(0), nowhere});
    EXPECT_RUN(exported, 4);
    EXPECT_TRUE(exported.sOut.contains(QStringLiteral("zykcfg-cli: %1 cannot be written").arg(nowhere))) << exported.sOut.toStdString();
    // The module's WANN as the simulator reports it, found in standard output.
    EXPECT_TRUE(exported.sOut.contains(QStringLiteral("\nWANN=STATIC,192.168.0.7,255.255.255.0,192.168.0.1\n"))) << exported.sOut.toStdString();

    const QString profile = File(QStringLiteral("p"), "DNS=10.1.0.2\n");
    // The apply itself succeeds; only the report cannot be written, and the run still exits with
    // 4.
    const TRun applied = Cli({QStringLiteral("apply"), profile, Mod(0), QStringLiteral("--report"), nowhere});
    EXPECT_RUN(applied, 4);
    EXPECT_TRUE(applied.sOut.contains(QStringLiteral("the report follows on standard output instead"))) << applied.sOut.toStdString();
    // The report's header and row follow on standard output.
    EXPECT_TRUE(applied.sOut.contains(QStringLiteral("mac,ip,cmd,result,written,read_back,answer\n02A00A01000A,10.1.0.10,DNS,confirmed,10.1.0.2,10.1.0.2,\n")))
        << applied.sOut.toStdString();
}

// Before writing, each module's values of the commands it gets are kept; applying that file restores it.
// Without a backup of every module nothing is written.
TEST_F(CliProfile, ABackupOfEachModuleIsKeptAndRestoresIt)
{
    // With --silent UART before --module Mod(2), module 2 never answers UART, as the refusal below
    // shows; modules 0 and 1 answer.
    QProcess* sim = StartSim(1, 3, {QStringLiteral("--log"), QStringLiteral("--name"), QStringLiteral("UNIT-%n"), QStringLiteral("--modules"), Mod(0) + QStringLiteral("+2"),
                                    QStringLiteral("--reset"), QStringLiteral("--silent"), QStringLiteral("UART"), QStringLiteral("--module"), Mod(2)});
    ASSERT_TRUE(sim);
    // Module 1's settings before anything is written, identity included, so the restore can be
    // checked against them.
    const QString original = dir.filePath(QStringLiteral("original.profile"));
    EXPECT_RUN(Cli({QStringLiteral("export"), Mod(1), original, QStringLiteral("--with-identity")}), 0);
    const QString profile = File(QStringLiteral("site.profile"), "MID=Pump\nDNS=10.1.0.2\nUART=9600,8,1,NONE,NFC\n");
    // Does not exist yet; the backups go there.
    const QString backups = dir.filePath(QStringLiteral("kept"));

    // Modules 0 and 1 answer every command, so both get a backup and the apply succeeds.
    const TRun applied = Cli({QStringLiteral("apply"), profile, Mod(0), Mod(1), QStringLiteral("--backup-dir"), backups, QStringLiteral("--json")});
    EXPECT_RUN(applied, 0);
    QStringList files;
    // Only backup records: each gives the module's MAC and the file written for it.
    for (const QJsonObject& o : JsonLines(applied.sOut, QStringLiteral("backup")))
        files << o.value(QStringLiteral("mac")).toString() + QLatin1Char(' ') + o.value(QStringLiteral("file")).toString();
    ASSERT_EQ(files.size(), 2) << applied.sOut.toStdString();
    // \1 ties the file name to the record's MAC; after it come groups of 8 and 6 digits, inside
    // the backups folder.
    const QRegularExpression name(QStringLiteral("^(02A00A01000[AB]) %1/\\1-\\d{8}-\\d{6}\\.profile$").arg(QRegularExpression::escape(backups)));
    for (const QString& f : files)
        EXPECT_TRUE(name.match(f).hasMatch()) << f.toStdString();
    // The file path is what follows the space in module 1's entry.
    const QString kept = files.filter(MacOf(1)).value(0).section(QLatin1Char(' '), 1);
    const QByteArray text = Read(kept);
    EXPECT_TRUE(text.contains("# backup before applying site.profile\n# module 02A00A01000B \"UNIT-2\" at 10.1.0.11\n")) << text.toStdString();
    // The backup holds the profile's three commands, in its order, with module 1's values from
    // before the apply.
    EXPECT_TRUE(text.endsWith("\nMID=UNIT-2\nDNS=208.67.222.222\nUART=115200,8,1,NONE,NFC\n")) << text.toStdString();
    // The apply changed module 1, so it no longer matches its original export.
    EXPECT_RUN(Cli({QStringLiteral("diff"), Mod(1), original}), 1);

    // The backup applied to its module: it holds everything it held before.
    const TRun restored = Cli({QStringLiteral("apply"), kept, Mod(1), QStringLiteral("--no-backup")});
    // --no-backup keeps this restore from making a backup of its own.
    EXPECT_RUN(restored, 0);
    // The restore brought back every value the original export holds.
    EXPECT_RUN(Cli({QStringLiteral("diff"), Mod(1), original}), 0);

    // Module 2 never answers UART: no backup of it, and nothing is written to either module.
    SyncTrace(sim);
    // Taken after the trace is brought up to date, so the count covers every set so far.
    const qsizetype setsBefore = SetsReceived(sim).size();
    // Module 0 would answer; module 2 cannot give its UART value, so there is no backup of it.
    const TRun refused = Cli({QStringLiteral("apply"), profile, Mod(0), Mod(2), QStringLiteral("--backup-dir"), backups, QStringLiteral("--resend"), QStringLiteral("0")});
    EXPECT_RUN(refused, 1);
    EXPECT_TRUE(refused.sOut.contains(QStringLiteral("zykcfg-cli: no backup of module 02A00A01000C (10.1.0.12): UART: timed out\n"))) << refused.sOut.toStdString();
    EXPECT_TRUE(refused.sOut.contains(QStringLiteral("without a backup of every module nothing was written"))) << refused.sOut.toStdString();
    SyncTrace(sim);
    // No set arrived at either module since the count.
    EXPECT_EQ(SetsReceived(sim).size(), setsBefore) << SetsReceived(sim).mid(setsBefore).join(QLatin1Char('\n')).toStdString();
}
