// Profiles and provisioning sheets as files: what is read, what is refused and why, what is written.
#include "uDmDatabase.h"
#include "uProfile.h"
#include "uProvisionSheet.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TProfileCommandSet Set()
{
    return TProfileCommandSet({QStringLiteral("MID"), QStringLiteral("MAC"), QStringLiteral("WANN"), QStringLiteral("DNS"), QStringLiteral("UART"),
                               QStringLiteral("VER"), QStringLiteral("HEARTDT")});
}

QString Joined(const QStringList& AList) { return AList.join(QLatin1Char('|')); }

}  // namespace

TEST(ProfileCommandSet, KeepsOrderLeavesOutIdentityAndFindsAnyCase)
{
    const TProfileCommandSet set = Set();
    EXPECT_EQ(set.Words(), (QStringList{QStringLiteral("MID"), QStringLiteral("WANN"), QStringLiteral("DNS"), QStringLiteral("UART"), QStringLiteral("HEARTDT")}));
    EXPECT_EQ(set.Find(QStringLiteral("wann")), QStringLiteral("WANN"));
    EXPECT_EQ(set.IndexOf(QStringLiteral("Dns")), 2);
    EXPECT_TRUE(set.Find(QStringLiteral("MAC")).isEmpty());
}

TEST(ProfileCommandSet, FromTheShippedDatabaseHoldsSettingsOnly)
{
    TDmDatabase db;
    ASSERT_TRUE(db.Db().Open(QStringLiteral(ZYK_DATA_DB), TSqliteDb::omReadOnly));
    const TProfileCommandSet set = TProfileCommandSet::FromDb(db);
    EXPECT_EQ(set.Words().value(0), QStringLiteral("MID"));
    EXPECT_GE(set.IndexOf(QStringLiteral("WANN")), 0);
    EXPECT_LT(set.IndexOf(QStringLiteral("WANN")), set.IndexOf(QStringLiteral("UART")));
    // Actions carry no parameters and are never read; identity is never written.
    for (const char* absent : {"Z", "RELD", "ENTM", "MAC", "VER"})
        EXPECT_LT(set.IndexOf(QString::fromLatin1(absent)), 0) << absent;
}

TEST(Profile, ReadsEntriesCommentsAndLineEnds)
{
    const QByteArray text = "\xEF\xBB\xBF# module 02A00A01000A\r\n"
                            "wann=STATIC,10.1.0.50,255.255.0.0,10.1.0.1\r\n"
                            "\n"
                            "MID=Pump \xE6\xB3\xB5 1\n"
                            "DNS=\n"
                            "HEARTDT=a=b\n";
    TProfile p;
    QStringList problems;
    ASSERT_TRUE(TProfile::Parse(text, Set(), p, problems)) << Joined(problems).toStdString();
    EXPECT_EQ(p.Comments, QStringList{QStringLiteral("module 02A00A01000A")});
    ASSERT_EQ(p.Entries.size(), 4);
    const struct {
        const char* cmd;
        QString values;
        int line;
    } rows[] = {
        {"WANN", QStringLiteral("STATIC,10.1.0.50,255.255.0.0,10.1.0.1"), 2},
        {"MID", QStringLiteral("Pump \u6CF5 1"), 4},
        {"DNS", QString(), 5},
        {"HEARTDT", QStringLiteral("a=b"), 6},  // only the first "=" separates
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.Entries[i].sCmd, QString::fromLatin1(rows[i].cmd));
        EXPECT_EQ(p.Entries[i].sValues, rows[i].values) << rows[i].cmd;
        EXPECT_EQ(p.Entries[i].iLineNo, rows[i].line) << rows[i].cmd;
    }
}

TEST(Profile, RefusesBadInputNamingEveryProblemAndKeepsNothing)
{
    const QByteArray longValue(1100, 'x');
    const struct {
        QByteArray text;
        QStringList problems;
    } rows[] = {
        {"WANN=1\nNOPE=2\n", {QStringLiteral("line 2: unknown command NOPE (the command set has no setting of that name)")}},
        {"DNS=1\n# x\ndns=2\n", {QStringLiteral("line 3: DNS is given twice (first on line 1)")}},
        {"MAC=02A00A01000A\n", {QStringLiteral("line 1: MAC is the module's own identity and is never written from a profile")}},
        {"DNS 1.1.1.1\n=5\n", {QStringLiteral("line 1: \"DNS 1.1.1.1\" is not COMMAND=VALUES"), QStringLiteral("line 2: \"=5\" is not COMMAND=VALUES")}},
        {"MID=" + longValue + "\n", {QStringLiteral("line 1: MID's values make a frame of 1109 bytes; a module takes at most 1024")}},
        {"DNS=1\nMID=Pump \xB1\xC3\n", {QStringLiteral("line 2: not UTF-8 text (save the profile as UTF-8)")}},
        {"DNS=1\rMID=2\n", {QStringLiteral("line 1: DNS's values hold a line break")}},
    };
    for (const auto& r : rows) {
        TProfile p;
        p.Comments << QStringLiteral("kept");
        QStringList problems;
        EXPECT_FALSE(TProfile::Parse(r.text, Set(), p, problems)) << r.text.toStdString();
        EXPECT_EQ(Joined(problems).toStdString(), Joined(r.problems).toStdString()) << r.text.toStdString();
        EXPECT_EQ(p.Comments, QStringList{QStringLiteral("kept")}) << "a refused profile leaves the target as it was";
    }
    // A frame of exactly the limit ("AT+MID=" and CR LF around the value) still goes; one byte more does not.
    TProfile p;
    QStringList problems;
    EXPECT_TRUE(TProfile::Parse("MID=" + QByteArray(TProfile::ciMaxFrameBytes - 9, 'x'), Set(), p, problems)) << Joined(problems).toStdString();
    EXPECT_FALSE(TProfile::Parse("MID=" + QByteArray(TProfile::ciMaxFrameBytes - 8, 'x'), Set(), p, problems));
}

TEST(Profile, WrittenTextReadsBackTheSame)
{
    TProfile p;
    p.Comments = {QStringLiteral("ZykCfg parameter profile"), QStringLiteral("version V1.0.3")};
    p.Entries = {{QStringLiteral("MID"), QStringLiteral("Pump \u6CF5"), 0}, {QStringLiteral("WANN"), QStringLiteral("DHCP,0.0.0.0,255.255.0.0,0.0.0.0"), 0}};
    const QByteArray text = p.ToText();
    EXPECT_EQ(text, QByteArray("# ZykCfg parameter profile\n# version V1.0.3\nMID=Pump \xE6\xB3\xB5\nWANN=DHCP,0.0.0.0,255.255.0.0,0.0.0.0\n"));
    TProfile back;
    QStringList problems;
    ASSERT_TRUE(TProfile::Parse(text, Set(), back, problems));
    EXPECT_EQ(back.Comments, p.Comments);
    ASSERT_EQ(back.Entries.size(), 2);
    EXPECT_EQ(back.Entries[0].sValues, p.Entries[0].sValues);
    EXPECT_EQ(back.Entries[1].sValues, p.Entries[1].sValues);
}

TEST(Profile, AnswerValuesAreTheTextAfterTheHead)
{
    const struct {
        const char *cmd, *answer, *values;
    } rows[] = {
        {"WANN", "+WANN:STATIC,1.2.3.4\r\n", "STATIC,1.2.3.4"},
        {"WANN", "+wann:x\r\n", "x"},
        {"DNS", "+DNS:\r\n", ""},
        {"DNS", "ERR\r\n", "ERR"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TProfile::AnswerValues(QString::fromLatin1(r.cmd), QString::fromLatin1(r.answer)), QString::fromLatin1(r.values)) << r.answer;
}

TEST(ProvisionSheet, ReadsMacsAndOverridesWithQuotesAndEitherSeparator)
{
    const QByteArray rows[] = {
        "MAC,WANN,mid\n02:A0:0A:01:00:0A,\"STATIC,10.1.0.50,255.255.0.0,10.1.0.1\",\"Pump \"\"A\"\"\"\n02a00a01000b,,Pump B\n\n",
        "mac;WANN;MID\r\n02-A0-0A-01-00-0A;STATIC,10.1.0.50,255.255.0.0,10.1.0.1;Pump \"A\"\r\n02A00A01000B;;Pump B\r\n",
    };
    for (const QByteArray& text : rows) {
        TProvisionSheet sheet;
        QStringList problems;
        ASSERT_TRUE(TProvisionSheet::Parse(text, Set(), sheet, problems)) << Joined(problems).toStdString();
        EXPECT_EQ(sheet.Commands, (QStringList{QStringLiteral("WANN"), QStringLiteral("MID")}));
        ASSERT_EQ(sheet.Rows.size(), 2);
        EXPECT_EQ(sheet.Rows[0].sMac, QStringLiteral("02A00A01000A"));
        EXPECT_EQ(sheet.Rows[0].Values.value(QStringLiteral("WANN")), QStringLiteral("STATIC,10.1.0.50,255.255.0.0,10.1.0.1"));
        EXPECT_EQ(sheet.Rows[0].Values.value(QStringLiteral("MID")), QStringLiteral("Pump \"A\""));
        EXPECT_EQ(sheet.Rows[1].sMac, QStringLiteral("02A00A01000B"));
        EXPECT_FALSE(sheet.Rows[1].Values.contains(QStringLiteral("WANN"))) << "an empty cell keeps the profile's value";
        EXPECT_EQ(sheet.Rows[1].iLineNo, 3);
    }
}

TEST(ProvisionSheet, RefusesBadSheetsNamingEveryProblem)
{
    const struct {
        QByteArray text;
        QStringList problems;
    } rows[] = {
        {"WANN,MID\nx,y\n", {QStringLiteral("line 1: the first column must be MAC (the header starts with \"WANN\")")}},
        {"MAC,NOPE,MID\n02A00A01000A,1,2\n", {QStringLiteral("line 1: column 2: unknown command NOPE (the command set has no setting of that name)")}},
        {"MAC,MID\n02A00A01000A,a\n02:a0:0a:01:00:0a,b\n", {QStringLiteral("line 3: MAC 02A00A01000A is listed twice (first on line 2)")}},
        {"MAC,MID\n02A00A01000A,\"two\nlines\"\n02A00A01000B,x\n", {QStringLiteral("line 2: a value holds a line break")}},
        {"MAC,MID\nnot-a-mac,a\n", {QStringLiteral("line 2: \"not-a-mac\" is no MAC")}},
        {"MAC,MID\n02A00A01000A,a,b\n", {QStringLiteral("line 2: 3 fields, but the header names 2 columns")}},
        {"MAC,MID\n02A00A01000A,\"open\n", {QStringLiteral("line 2: a quoted field is never closed")}},
        {"MAC,MID\n", {QStringLiteral("the sheet lists no module")}},
        {"", {QStringLiteral("the sheet is empty: its first line names the columns, MAC first")}},
        {"MAC,MID\n02A00A01000A,\xFF\n", {QStringLiteral("line 2: not UTF-8 text (save the sheet as UTF-8 CSV)")}},
        {"MAC,MAC,MID,mid\n", {QStringLiteral("line 1: column 2: MAC is the module's own identity and is never written from a profile"),
                               QStringLiteral("line 1: MID heads columns 3 and 4")}},
    };
    for (const auto& r : rows) {
        TProvisionSheet sheet;
        QStringList problems;
        EXPECT_FALSE(TProvisionSheet::Parse(r.text, Set(), sheet, problems)) << r.text.toStdString();
        EXPECT_EQ(Joined(problems).toStdString(), Joined(r.problems).toStdString()) << r.text.toStdString();
        EXPECT_TRUE(sheet.Rows.isEmpty());
    }
}

TEST(ProvisionSheet, MergedEntriesFollowTheCommandSetsOrder)
{
    TProfile profile;
    profile.Entries = {{QStringLiteral("WANN"), QStringLiteral("DHCP"), 1}, {QStringLiteral("UART"), QStringLiteral("9600"), 2}};
    TSheetRow row;
    row.sMac = QStringLiteral("02A00A01000A");
    row.iLineNo = 7;
    row.Values = {{QStringLiteral("UART"), QStringLiteral("115200")}, {QStringLiteral("MID"), QStringLiteral("Pump A")}};
    const QList<TProfileEntry> merged = TProvisionSheet::Merged(profile, row, Set());
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].sCmd + QLatin1Char('=') + merged[0].sValues, QStringLiteral("MID=Pump A"));
    EXPECT_EQ(merged[1].sCmd + QLatin1Char('=') + merged[1].sValues, QStringLiteral("WANN=DHCP"));
    EXPECT_EQ(merged[2].sCmd + QLatin1Char('=') + merged[2].sValues, QStringLiteral("UART=115200"));
    EXPECT_EQ(merged[2].iLineNo, 7);
}

TEST(ProvisionSheet, CsvFieldQuotesOnlyWhatNeedsIt)
{
    const struct {
        const char *in, *out;
    } rows[] = {{"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"a;b", "\"a;b\""}, {"", ""}};
    for (const auto& r : rows)
        EXPECT_EQ(TProvisionSheet::CsvField(QString::fromLatin1(r.in)), QString::fromLatin1(r.out)) << r.in;
}
