// zykcfg-cli --json as a contract: every subcommand's standard output holds JSON lines only, each an object
// with a known "type" whose fields have the agreed names and kinds, and ends with exactly one "summary" that
// carries the exit status. A table of runs against simulated modules, each record checked against a schema
// written down here, apart from the program.
#include "uNetTestKit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Runs the command-line program once per row of a table, each time as a child process started
// under a TNetLab::TEnter guard on FLab->sPc, and hands its standard output and exit status to
// Violations. Violations parses the output line by line against Schema, a map from each "type"
// word to the fields a record must and may carry with their JSON kinds, and returns readable
// problems, an empty list when there are none. The rows share one temporary folder and read one
// another's files, so their order matters. A second test feeds Violations hand-written outputs,
// good and bad, to show it reports what it should. Mod is a short form of TTwoLanLab::ModuleIp.
QString Mod(int lan, int no) { return TTwoLanLab::ModuleIp(lan, no); }

using TKind = QJsonValue::Type;

// A record type: the fields it must have and those it may have, with their kinds.
struct TRecordSchema {
    // Fields that must be present with exactly this kind; a missing field reads as
    // QJsonValue::Undefined and so never matches.
    QHash<QString, TKind> Required;
    // Fields that may be absent but must have this kind when present; any key in neither map,
    // other than "type", is reported.
    QHash<QString, TKind> Optional;
};

// The five string fields that describe a found module; many record types build on these through
// With, either as required or as optional fields.
const QHash<QString, TKind> cModule{{QStringLiteral("mac"), TKind::String}, {QStringLiteral("ip"), TKind::String}, {QStringLiteral("name"), TKind::String},
                                    {QStringLiteral("version"), TKind::String}, {QStringLiteral("local_ip"), TKind::String}};

// ABase is taken by value, so the shared set is copied before AMore is merged into it; on a key
// found in both, QHash::insert of a whole hash keeps AMore's kind.
QHash<QString, TKind> With(QHash<QString, TKind> ABase, const QHash<QString, TKind>& AMore)
{
    ABase.insert(AMore);
    return ABase;
}

const QHash<QString, TRecordSchema>& Schema()
{
    static const QHash<QString, TRecordSchema> schema{
        {QStringLiteral("module"), {cModule, {}}},
        {QStringLiteral("value"),
         {With(cModule, {{QStringLiteral("command"), TKind::String}, {QStringLiteral("status"), TKind::String}}),
          {{QStringLiteral("value"), TKind::String}, {QStringLiteral("message"), TKind::String}, {QStringLiteral("params"), TKind::Object},
           {QStringLiteral("line"), TKind::String}}}},
        {QStringLiteral("difference"),
         {With(cModule, {{QStringLiteral("command"), TKind::String}, {QStringLiteral("profile"), TKind::String}, {QStringLiteral("status"), TKind::String}}),
          {{QStringLiteral("value"), TKind::String}, {QStringLiteral("message"), TKind::String}}}},
        {QStringLiteral("planned"),
         {With(cModule, {{QStringLiteral("command"), TKind::String}, {QStringLiteral("value"), TKind::String}, {QStringLiteral("send"), TKind::String}}), {}}},
        {QStringLiteral("backup"), {With(cModule, {{QStringLiteral("file"), TKind::String}}), {}}},
        {QStringLiteral("result"),
         {{{QStringLiteral("status"), TKind::String}},
          With(cModule, {{QStringLiteral("command"), TKind::String}, {QStringLiteral("value"), TKind::String}, {QStringLiteral("message"), TKind::String},
                         {QStringLiteral("port"), TKind::String}, {QStringLiteral("read_back"), TKind::String}})}},
        {QStringLiteral("received"), {With(cModule, {{QStringLiteral("value"), TKind::String}}), {}}},
        {QStringLiteral("explain"),
         {{},
          {{QStringLiteral("local_ip"), TKind::String}, {QStringLiteral("broadcast"), TKind::Double}, {QStringLiteral("unicast"), TKind::Double},
           {QStringLiteral("received"), TKind::Double}, {QStringLiteral("modules"), TKind::Double}, {QStringLiteral("unreadable"), TKind::Double}, {QStringLiteral("oversized"), TKind::Double},
           {QStringLiteral("no_route"), TKind::Double}, {QStringLiteral("refused"), TKind::Double}}}},
        {QStringLiteral("warning"), {{{QStringLiteral("message"), TKind::String}}, cModule}},
        {QStringLiteral("progress"),
         {{{QStringLiteral("step"), TKind::Double}, {QStringLiteral("status"), TKind::String}, {QStringLiteral("message"), TKind::String}}, {}}},
        {QStringLiteral("bootp"),
         {{{QStringLiteral("mac"), TKind::String}, {QStringLiteral("status"), TKind::String}, {QStringLiteral("message"), TKind::String}},
          {{QStringLiteral("ip"), TKind::String}}}},
        {QStringLiteral("summary"),
         {{{QStringLiteral("status"), TKind::String}, {QStringLiteral("exit"), TKind::Double}},
          {{QStringLiteral("message"), TKind::String}, {QStringLiteral("modules"), TKind::Double}, {QStringLiteral("failed"), TKind::Double},
           {QStringLiteral("saved_to"), TKind::String}, {QStringLiteral("confirmed"), TKind::Double}, {QStringLiteral("transferred"), TKind::Double},
           {QStringLiteral("already_current"), TKind::Double}, {QStringLiteral("interrupted"), TKind::Double},
           {QStringLiteral("not_started"), TKind::Double}, {QStringLiteral("journal"), TKind::String}, {QStringLiteral("compared"), TKind::Double},
           {QStringLiteral("differing"), TKind::Double}}}},
    };
    // A reference into the static, valid for the rest of the program.
    return schema;
}

// The words of "status" of a command read from a module, and of the summary by exit status.
const QStringList cCommandStatuses{QStringLiteral("ok"), QStringLiteral("failed"), QStringLiteral("timed out"), QStringLiteral("no answer"),
                                   QStringLiteral("not sent")};
// Indexed by the exit status: 0 ok, 1 failed, 2 usage, 3 setup, 4 not saved. QStringList::value
// gives an empty string for any other status, such as the -1 Cli records for a crashed or killed
// run, so no summary can match it.
const QStringList cExitWords{QStringLiteral("ok"), QStringLiteral("failed"), QStringLiteral("usage"), QStringLiteral("setup"), QStringLiteral("not saved")};

// What is wrong with the standard output `AsOut` of a run that ended with `AiExit`; empty when nothing is.
QStringList Violations(const QString& AsOut, int AiExit)
{
    QStringList problems;
    // Splitting "a\nb\n" gives "a", "b" and a final empty string; the loop below stops before that
    // last element, which is why a missing final line end is reported separately here. Empty
    // output gives one empty element, so no line is checked and the summary count stays at zero.
    const QStringList lines = AsOut.split(QLatin1Char('\n'));
    if (!AsOut.endsWith(QLatin1Char('\n')))
        problems << QStringLiteral("the output does not end with a line's end");
    int summaries = 0;
    // i + 1 < size skips the last element: empty after a final line end, otherwise the
    // unterminated tail, which then is neither parsed nor counted.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString& line = lines[i];
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        // A blank line, a table row or a JSON array ends here; continue skips the field checks
        // since there is no object to check.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            problems << QStringLiteral("line %1 is no JSON object: %2").arg(i + 1).arg(line);
            continue;
        }
        const QJsonObject o = doc.object();
        // A missing or non-string "type" gives an empty string, which the schema lookup below
        // rejects.
        const QString type = o.value(QStringLiteral("type")).toString();
        // Checks the raw text because a parsed QJsonObject keeps its keys sorted and cannot show
        // the order they were written in.
        if (!line.startsWith(QStringLiteral("{\"type\":")))
            problems << QStringLiteral("line %1 does not begin with its type: %2").arg(i + 1).arg(line);
        // Without a rule there is nothing to check the fields against, so the line goes no
        // further.
        if (!Schema().contains(type)) {
            problems << QStringLiteral("line %1 has an unknown type: %2").arg(i + 1).arg(line);
            continue;
        }
        const TRecordSchema& rule = Schema()[type];
        // Every required field is checked even after one has failed, so one line can yield several
        // problems.
        for (auto it = rule.Required.constBegin(); it != rule.Required.constEnd(); ++it)
            if (o.value(it.key()).type() != it.value())
                problems << QStringLiteral("line %1 (%2) lacks %3 or has it of another kind: %4").arg(i + 1).arg(type, it.key(), line);
        // The second pass goes over the fields present: required ones were checked above, and each
        // of the rest must be optional and of its kind.
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            if (it.key() == QLatin1String("type") || rule.Required.contains(it.key()))
                continue;
            if (!rule.Optional.contains(it.key()))
                problems << QStringLiteral("line %1 (%2) has a field outside the schema, %3: %4").arg(i + 1).arg(type, it.key(), line);
            else if (it.value().type() != rule.Optional[it.key()])
                problems << QStringLiteral("line %1 (%2) has %3 of another kind: %4").arg(i + 1).arg(type, it.key(), line);
        }
        // A read's words; a write's and an upgrade's results have words of their own.
        if ((type == QLatin1String("value") || type == QLatin1String("difference")) && !cCommandStatuses.contains(o.value(QStringLiteral("status")).toString()))
            problems << QStringLiteral("line %1 has a status outside the words of a command's result: %2").arg(i + 1).arg(line);
        // Every summary is counted, so two summaries give both a "not last" problem and a wrong
        // count.
        if (type == QLatin1String("summary")) {
            ++summaries;
            // lines holds a final empty element after the last line end, so the last real line
            // sits at index size − 2: three records and a summary make size 5, and the summary at
            // i = 3 passes.
            if (i + 2 != lines.size())
                problems << QStringLiteral("the summary is not the last line");
            // toInt(-1) gives -1 when "exit" is absent or not a whole number, a value that differs
            // from every normal exit status.
            if (o.value(QStringLiteral("exit")).toInt(-1) != AiExit)
                problems << QStringLiteral("the summary's exit %1 is not the exit status %2").arg(o.value(QStringLiteral("exit")).toInt(-1)).arg(AiExit);
            // Example: a run that exited with 4 needs "not saved" here; with exit 1 the word must
            // be "failed".
            if (o.value(QStringLiteral("status")).toString() != cExitWords.value(AiExit))
                problems << QStringLiteral("the summary's status is not the word of exit status %1: %2").arg(AiExit).arg(line);
        }
    }
    // Covers no summary at all, as for empty or cut-off output, as well as more than one.
    if (summaries != 1)
        problems << QStringLiteral("%1 summaries instead of one").arg(summaries);
    return problems;
}

// Starts the program under test for one row and keeps its exit status and both output streams.
class CliJson : public NetLabTest {
protected:
    // What one run left behind; standard error is kept only to be shown when a check fails.
    struct TRun {
        // Stays -1 when the program did not exit normally, including when it was killed after the
        // time limit.
        int iExit = -1;
        QString sOut;  // standard output alone
        QString sErr;
    };
    // Arguments reach the program as given; callers append the options all rows share.
    TRun Cli(const QStringList& AArgs)
    {
        // The guard lives until Cli returns, so the child is started while FLab->sPc is entered.
        TNetLab::TEnter in(FLab->sPc);
        QProcess p;
        p.start(QStringLiteral(ZYK_CLI), AArgs);
        TRun r;
        // Two minutes bound each run; a run that takes longer is killed instead of blocking the
        // whole table.
        if (!p.waitForFinished(120000))
            p.kill();
        // exitCode means something only after a normal exit; a crash or a kill is folded into -1,
        // which no row expects and no summary word matches.
        r.iExit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Both streams are read after the process ended; QProcess keeps what the child wrote until
        // it is read.
        r.sOut = QString::fromUtf8(p.readAllStandardOutput());
        r.sErr = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};

// Between them the rows expect every exit status from 0 to 4, so each word of cExitWords is
// checked against a real summary.
TEST_F(CliJson, EverySubcommandWritesRecordsOfTheSchemaEndingWithOneSummary)
{
    // Eight addresses on the first network: two for these modules, three for those of the firmware image below.
    ASSERT_TRUE(StartSim(1, 8, {QStringLiteral("--fail"), QStringLiteral("WANN"), QStringLiteral("--silent"), QStringLiteral("UART"), QStringLiteral("--modules"),
                                Mod(1, 0) + QStringLiteral("+2")}));
    // The second network has one module, so a read can address both networks in one run.
    ASSERT_TRUE(StartSim(2, 1, {QStringLiteral("--module"), Mod(2, 0)}));
    // One folder for every file the runs create or read; it is removed when the test ends.
    QTemporaryDir dir;
    // Three modules that take a firmware image and come back with a new version: one upgraded alone, two by a sheet.
    const QString fw = dir.filePath(QStringLiteral("fw.bin"));
    const QString sheet = dir.filePath(QStringLiteral("sheet.csv"));
    // Each file must be written in full before any run starts; a short write stops the test.
    for (const auto& [file, content] : {std::pair{fw, QByteArray("ZYK1") + QByteArray(4000, 'x')},
                                        std::pair{sheet, QByteArray("MAC,IP,Local IP\n02A00A010010,10.1.0.16,10.1.0.1\n02A00A010011,10.1.0.17,10.1.0.1\n")}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    }
    // Spawned on the first network beside the module simulator, with three modules from Mod(1, 5)
    // on, the addresses the comment above reserves.
    QProcess* fwSim = FLab->Spawn(FLab->sLan1, QStringLiteral(ZYK_MODSIM),
                                  {QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB), QStringLiteral("--fw-expect"), fw, QStringLiteral("--fw-bootp-every"),
                                   QStringLiteral("500"), QStringLiteral("--fw-restart-ms"), QStringLiteral("300"), QStringLiteral("--fw-new-ver"),
                                   QStringLiteral("V2.0.0"), QStringLiteral("--modules"), Mod(1, 5) + QStringLiteral("+3")});
    // Waits up to 15 s for "ready:" in its output, so the upgrade rows do not race its start; its
    // output is shown if that never comes.
    ASSERT_TRUE(TNetLab::WaitOutput(fwSim, "ready:", 15000)) << TNetLab::Output(fwSim).constData();
    // Keeps the upgrade history inside the temporary folder; each upgrade row passes it.
    const QStringList history{QStringLiteral("--history"), dir.filePath(QStringLiteral("history.ini"))};
    // Does not exist yet: the export row writes it, and the diff and apply rows after it read it,
    // so those rows must stay below the export.
    const QString profile = dir.filePath(QStringLiteral("gate.profile"));
    // Appended to every run, so each writes JSON and no row needs --json of its own.
    const QStringList db{QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB), QStringLiteral("--json"), QStringLiteral("--interval"), QStringLiteral("200"),
                         QStringLiteral("--resend"), QStringLiteral("1")};
    // A long wait that only bounds a lost answer, for rows that name their modules.
    const QStringList found{QStringLiteral("--wait"), QStringLiteral("30000")};
    // How some exits arise: reading WANN and UART from Mod(1, 0) gives 1 because that simulator
    // fails WANN and is silent on UART; --csv into a folder gives 4 with a warning; an unknown
    // subcommand or option gives 2; a serial port that does not exist gives 3.
    const struct {
        QStringList args;
        int exit;
        const char* type;  // a type the run must write besides the summary; empty for none
    } runs[] = {
        {{QStringLiteral("discover"), QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--wait"), QStringLiteral("60000"), QStringLiteral("--explain")}, 0, "explain"},
        {{QStringLiteral("discover"), QStringLiteral("--search-word"), QStringLiteral("NOBODY"), QStringLiteral("--wait"), QStringLiteral("200")}, 1, ""},
        {QStringList{QStringLiteral("read"), Mod(1, 0), QStringLiteral("VER"), QStringLiteral("WANN"), QStringLiteral("UART"), QStringLiteral("DNS")} + found, 1, "value"},
        {QStringList{QStringLiteral("read"), Mod(1, 1), Mod(2, 0), QStringLiteral("VER")} + found, 0, "value"},
        {{QStringLiteral("read"), QStringLiteral("--selected-all"), QStringLiteral("VER"), QStringLiteral("--wait"), QStringLiteral("2000")}, 0, "value"},
        {QStringList{QStringLiteral("read"), Mod(2, 0), QStringLiteral("VER"), QStringLiteral("--csv"), dir.path()} + found, 4, "warning"},
        {{QStringLiteral("read"), Mod(1, 0), QStringLiteral("NOSUCH")}, 2, ""},
        {QStringList{QStringLiteral("write"), Mod(2, 0), QStringLiteral("DNS=1.1.1.1"), QStringLiteral("MID=GATE")} + found, 0, "result"},
        {QStringList{QStringLiteral("write"), Mod(1, 0), QStringLiteral("WANN=DHCP,0.0.0.0,255.255.255.0,0.0.0.0"), QStringLiteral("DNS=1.1.1.1")} + found, 1, "result"},
        {QStringList{QStringLiteral("send"), Mod(2, 0), QStringLiteral("AT+VER"), QStringLiteral("--until"), QStringLiteral("+VER:"), QStringLiteral("--answer-wait"),
                     QStringLiteral("30000")} + found, 0, "received"},
        {{QStringLiteral("config-mode"), QStringLiteral("--serial"), dir.filePath(QStringLiteral("no-such-port"))}, 3, ""},
        {QStringList{QStringLiteral("export"), Mod(2, 0), profile} + found, 0, "value"},
        {QStringList{QStringLiteral("diff"), Mod(2, 0), profile} + found, 0, ""},
        {QStringList{QStringLiteral("diff"), Mod(1, 1), profile} + found, 1, "difference"},
        {QStringList{QStringLiteral("apply"), profile, Mod(1, 1), QStringLiteral("--dry-run")} + found, 0, "planned"},
        {QStringList{QStringLiteral("apply"), profile, Mod(2, 0), QStringLiteral("--backup-dir"), dir.filePath(QStringLiteral("backups"))} + found, 0, "backup"},
        {QStringList{QStringLiteral("apply"), profile, Mod(2, 0), QStringLiteral("--report"), dir.path(), QStringLiteral("--backup-dir"),
                     dir.filePath(QStringLiteral("backups"))} + found, 4, "result"},
        {{QStringLiteral("apply"), dir.path(), Mod(1, 1)}, 2, ""},
        {QStringList{QStringLiteral("upgrade"), QStringLiteral("--mac"), QStringLiteral("02A00A01000F"), QStringLiteral("--ip"), Mod(1, 5),
                     QStringLiteral("--local-ip"), TTwoLanLab::csPcIp1, QStringLiteral("--no-confirm"), fw} + history, 0, "progress"},
        {QStringList{QStringLiteral("upgrade"), QStringLiteral("--sheet"), sheet, QStringLiteral("--reboot-wait"), QStringLiteral("60"), fw} + history, 0, "result"},
        {QStringList{QStringLiteral("upgrade"), QStringLiteral("--sheet"), sheet, fw, dir.path()} + history, 2, ""},
        {{QStringLiteral("frobnicate")}, 2, ""},
        {{QStringLiteral("completion")}, 2, ""},
        {{QStringLiteral("read"), Mod(1, 0), QStringLiteral("--no-such-option")}, 2, ""},
        {{QStringLiteral("discover"), QStringLiteral("--cfg"), dir.path()}, 2, ""},
    };
    // Rows run in order; a failing row is reported but does not stop the ones after it, since only
    // EXPECT checks are used.
    for (const auto& run : runs) {
        const TRun r = Cli(run.args + db);
        // Arguments, standard output and standard error together, printed with any failed check of
        // this row.
        const std::string shown = (run.args.join(QLatin1Char(' ')) + QStringLiteral("\n") + r.sOut + r.sErr).toStdString();
        EXPECT_EQ(r.iExit, run.exit) << shown;
        // Comparing with an empty list prints every problem found when the check fails.
        EXPECT_EQ(Violations(r.sOut, r.iExit), QStringList()) << shown;
        // An empty type string starts with its terminating zero, so the presence check is skipped.
        if (*run.type) {
            // Matches raw text, so this too relies on "type" being the first key, as Violations
            // requires.
            EXPECT_TRUE(r.sOut.contains(QStringLiteral("{\"type\":\"%1\"").arg(QString::fromLatin1(run.type)))) << shown;
        }
    }
}

// The checker itself finds the faults it is there for.
TEST(CliJsonSchema, FindsOutputThatBreaksTheContract)
{
    // The smallest output that keeps the contract: one summary for exit 0, with its line end.
    const QString summary0 = QStringLiteral("{\"type\":\"summary\",\"status\":\"ok\",\"exit\":0}\n");
    // How the bad rows fail: empty output lacks both a line end and a summary; the module record
    // with "local" lacks local_ip and has a field outside the schema; the value record with status
    // "succeed" uses a word outside cCommandStatuses; summary0 checked against exit 1 has exit 0
    // and "ok" where 1 and "failed" are needed.
    const struct {
        QString sOut;
        int iExit;
        bool bGood;
    } rows[] = {
        {summary0, 0, true},
        {QStringLiteral("{\"type\":\"module\",\"mac\":\"02A00A01000A\",\"ip\":\"10.1.0.10\",\"name\":\"N\",\"version\":\"V1\",\"local_ip\":\"10.1.0.1\"}\n") + summary0, 0, true},
        {QString(), 0, false},                                                                                              // no summary
        {summary0 + summary0, 0, false},                                                                                    // two
        {QStringLiteral("{\"type\":\"warning\",\"message\":\"m\"}\n"), 0, false},                                           // none at the end
        {summary0 + QStringLiteral("{\"type\":\"warning\",\"message\":\"m\"}\n"), 0, false},                                // not last
        {QStringLiteral("MAC  IP\n") + summary0, 0, false},                                                                 // a table line
        {QStringLiteral("{\"type\":\"module\",\"mac\":\"02A00A01000A\",\"ip\":\"10.1.0.10\",\"name\":\"N\",\"version\":\"V1\",\"local\":\"10.1.0.1\"}\n") + summary0, 0, false},
        {QStringLiteral("{\"type\":\"value\",\"mac\":\"\",\"ip\":\"\",\"name\":\"\",\"version\":\"\",\"local_ip\":\"\",\"command\":\"VER\",\"status\":\"succeed\"}\n") + summary0, 0, false},
        {QStringLiteral("{\"mac\":\"\",\"type\":\"warning\",\"message\":\"m\"}\n") + summary0, 0, false},                // type not first
        {QStringLiteral("{\"type\":\"row\"}\n") + summary0, 0, false},                                                      // unknown type
        {summary0, 1, false},                                                                                               // exit differs
    };
    // Only whether any problem is found is compared, not which one, so a row fails when the
    // checker finds nothing in bad output or finds something in good output.
    for (const auto& row : rows)
        EXPECT_EQ(Violations(row.sOut, row.iExit).isEmpty(), row.bGood) << row.sOut.toStdString();
}

}  // namespace
