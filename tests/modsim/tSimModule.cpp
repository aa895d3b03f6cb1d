// The simulator's answers, table by table: discovery formats, queries, sets, errors, silence, echo.
#include "uSimModule.h"

#include "uSqlite.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A command set that knows WANN and DNS, each with a default value that a query returns until a
// set replaces it.
TSimCommandSet Commands()
{
    TSimCommandSet c;
    c.Words = {QStringLiteral("WANN"), QStringLiteral("DNS")};
    c.Defaults = {{QStringLiteral("WANN"), QStringLiteral("STATIC,192.168.0.7")}, {QStringLiteral("DNS"), QStringLiteral("8.8.8.8")}};
    return c;
}

// The name has a space in it, so the quoting option visibly changes the discovery answer.
TSimModuleCfg Cfg()
{
    TSimModuleCfg c;
    c.sIp = QStringLiteral("10.1.0.10");
    c.sName = QStringLiteral("MY NAME");
    return c;
}

TEST(SimModule, DiscoveryAnswerFormats)
{
    const struct {
        bool nameFirst, quote, crlf;
        const char* answer;
    } rows[] = {
        {false, false, false, "10.1.0.10,02A00A01000A,MY NAME,V1.0.3"},
        {true, false, false, "10.1.0.10,MY NAME,02A00A01000A,V1.0.3"},
        {false, true, true, "10.1.0.10,02A00A01000A,\"MY NAME\",V1.0.3\r\n"},
    };
    // Each row builds a fresh module, so no row's options carry over into the next.
    for (const auto& r : rows) {
        TSimModuleCfg cfg = Cfg();
        cfg.bNameFirst = r.nameFirst;
        cfg.bQuoteName = r.quote;
        cfg.bSearchCrLf = r.crlf;
        TSimModule m(cfg, Commands());
        // AnswerSearch answers only when the received text equals the search word. "OTHER"
        // therefore gets an empty reply in every format.
        EXPECT_EQ(m.AnswerSearch("ZYK-SEARCH", QStringLiteral("ZYK-SEARCH")), QByteArray(r.answer));
        EXPECT_TRUE(m.AnswerSearch("OTHER", QStringLiteral("ZYK-SEARCH")).isEmpty());
    }
    TSimModuleCfg mute = Cfg();
    mute.bMute = true;
    // A mute module sends no discovery answer, even to the right word.
    EXPECT_TRUE(TSimModule(mute, Commands()).AnswerSearch("ZYK-SEARCH", QStringLiteral("ZYK-SEARCH")).isEmpty());
}

// The rows run in order against one module, so "at+wann" reads back the value the set before it
// stored. This also shows that command names are compared without case.
TEST(SimModule, QueriesSetsErrorsAndSilence)
{
    TSimModuleCfg cfg = Cfg();
    // A command in FailCmds answers ERR even to a plain query. A command in SilentCmds gets no
    // reply at all.
    cfg.FailCmds = {QStringLiteral("DNS")};
    cfg.SilentCmds = {QStringLiteral("Z")};
    TSimModule m(cfg, Commands());
    const struct {
        const char* in;
        QList<QByteArray> out;
    } rows[] = {
        {"AT+WANN\r\n", {"+WANN:STATIC,192.168.0.7\r\n"}},
        {"AT+VER\r\n", {"+VER:V1.0.3\r\n"}},
        {"AT+WANN=DHCP,10.0.0.9\r\n", {"OK\r\n"}},
        {"at+wann\r\n", {"+WANN:DHCP,10.0.0.9\r\n"}},
        {"AT+DNS\r\n", {"ERR\r\n"}},
        {"AT+NOPE\r\n", {"ERR\r\n"}},
        {"AT+NOPE=1\r\n", {"ERR\r\n"}},  // with a command set, unknown commands cannot be set
        {"AT+Z\r\n", {}},
        {"hello", {}},
        {"AT\r\n", {"OK\r\n"}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(m.AnswerText(r.in), r.out) << r.in;
    // The stored value is everything after the "=", commas included.
    EXPECT_EQ(m.Value(QStringLiteral("WANN")), QStringLiteral("DHCP,10.0.0.9"));
}

// A module that takes a set but keeps its value: the write is confirmed, the read-back shows the old value.
TEST(SimModule, IgnoredSetAnswersOkAndKeepsTheValue)
{
    // IgnoredSetCmds confirms a set with OK but leaves the stored value unchanged.
    TSimModuleCfg cfg = Cfg();
    cfg.IgnoredSetCmds = {QStringLiteral("WANN")};
    TSimModule m(cfg, Commands());
    const struct {
        const char* in;
        QList<QByteArray> out;
    } rows[] = {
        {"AT+WANN=DHCP,10.0.0.9\r\n", {"OK\r\n"}},
        {"AT+WANN\r\n", {"+WANN:STATIC,192.168.0.7\r\n"}},
        {"AT+DNS=1.1.1.1\r\n", {"OK\r\n"}},  // other commands are set as usual
        {"AT+DNS\r\n", {"+DNS:1.1.1.1\r\n"}},
    };
    // The rows share one module, so each read-back sees the set before it. WANN keeps its default,
    // while DNS takes the new value.
    for (const auto& r : rows)
        EXPECT_EQ(m.AnswerText(r.in), r.out) << r.in;
}

// What a module only reports is refused as a set, as a module does; the command database says which, and
// an older one without that column leaves every command settable.
TEST(SimModule, ASetOfAReadOnlyCommandIsAnError)
{
    // Each schema row gets its own database file in this temporary directory.
    QTemporaryDir dir;
    const struct {
        const char* schema;
        QList<QByteArray> setAnswer;
    } rows[] = {
        {"CREATE TABLE cmd (cmd_name varchar, cmd_order REAL, cmd_read_only INTEGER);"
         "INSERT INTO cmd VALUES ('DNS', 1, 0), ('LINK', 2, 1);",
         {"ERR\r\n"}},
        {"CREATE TABLE cmd (cmd_name varchar, cmd_order REAL);"
         "INSERT INTO cmd VALUES ('DNS', 1), ('LINK', 2);",
         {"OK\r\n"}},
    };
    // n numbers the files 1.db, 2.db, one per row.
    int n = 0;
    for (const auto& r : rows) {
        const QString file = dir.filePath(QStringLiteral("%1.db").arg(++n));
        {
            // The db object goes out of scope before LoadFromDb reads the same file.
            TSqliteDb db;
            ASSERT_TRUE(db.Open(file, TSqliteDb::omReadWriteCreate));
            ASSERT_TRUE(db.ExecBatch(QString::fromLatin1(r.schema) +
                                     QStringLiteral("CREATE TABLE param (param_name varchar, param_def varchar, param_own_cmd varchar, param_order REAL);"
                                                    "INSERT INTO param VALUES ('d', '8.8.8.8', 'DNS', 1), ('l', 'DOWN', 'LINK', 1);")))
                << db.sLastError().toStdString();
        }
        TSimCommandSet commands;
        QString error;
        ASSERT_TRUE(commands.LoadFromDb(file, error)) << error.toStdString();
        TSimModule m(Cfg(), commands);
        // The lower-case "link" still finds LINK, and whether the set is refused depends only on
        // cmd_read_only.
        EXPECT_EQ(m.AnswerText("AT+link=UP\r\n"), r.setAnswer) << r.schema;
        EXPECT_EQ(m.AnswerText("AT+DNS=1.1.1.1\r\n"), QList<QByteArray>{"OK\r\n"}) << r.schema;
        // A refused set leaves LINK at its default DOWN, while an accepted one makes the read-back
        // UP.
        EXPECT_EQ(m.AnswerText("AT+LINK\r\n"), QList<QByteArray>{r.setAnswer.value(0) == "OK\r\n" ? "+LINK:UP\r\n" : "+LINK:DOWN\r\n"}) << r.schema;
    }
}

TEST(SimModule, EchoModesAndStopAfter)
{
    TSimModuleCfg cfg = Cfg();
    TSimModule m(cfg, Commands());
    // AT+E=ON switches echo on, and its own answer already carries the echo. Later answers, like
    // the DNS one, then start with the command line.
    EXPECT_EQ(m.AnswerText("AT+E=ON\r\n"), QList<QByteArray>{"AT+E=ON\r\nOK\r\n"});
    EXPECT_EQ(m.AnswerText("AT+DNS\r\n"), QList<QByteArray>{"AT+DNS\r\n+DNS:8.8.8.8\r\n"});
    // With bEchoSplit the echo and the answer come back as two separate replies. With iStopAfter
    // at 1, the module answers one command and then stays silent.
    cfg.bEcho = cfg.bEchoSplit = true;
    cfg.iStopAfter = 1;
    TSimModule split(cfg, Commands());
    EXPECT_EQ(split.AnswerText("AT+DNS\r\n"), (QList<QByteArray>{"AT+DNS\r\n", "+DNS:8.8.8.8\r\n"}));
    EXPECT_TRUE(split.AnswerText("AT+DNS\r\n").isEmpty());
    // Without a command set any command can be set and read back.
    TSimModule free(Cfg(), TSimCommandSet{});
    // The value "1,2" is stored whole and read back with its comma.
    EXPECT_EQ(free.AnswerText("AT+ANY=1,2\r\n"), QList<QByteArray>{"OK\r\n"});
    EXPECT_EQ(free.AnswerText("AT+ANY\r\n"), QList<QByteArray>{"+ANY:1,2\r\n"});
}

}  // namespace
