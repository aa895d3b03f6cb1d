// Profiles and provisioning sheets as files: what is read, what is refused and why, what is written.
#include "uDevice.h"
#include "uDmDatabase.h"
#include "uProfile.h"
#include "uProfileAddressCheck.h"
#include "uProfileExport.h"
#include "uProvisionSheet.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds the command set anew on each call. Words() keeps the given order but drops MAC and VER,
// even though nothing marks them here, so profiles parsed against it accept five settings.
TProfileCommandSet Set()
{
    return TProfileCommandSet({QStringLiteral("MID"), QStringLiteral("MAC"), QStringLiteral("WANN"), QStringLiteral("DNS"), QStringLiteral("UART"),
                               QStringLiteral("VER"), QStringLiteral("HEARTDT")});
}

// The same commands as a database that marks what a module only reports.
TProfileCommandSet ReadOnlySet()
{
    // The second list marks VER, MAC and SOCKLKA as only reported. They leave Words() and appear,
    // in that order, in ReadOnlyWords(), which lets a parser tell a read-only line from an unknown
    // command.
    return TProfileCommandSet({QStringLiteral("VER"), QStringLiteral("MID"), QStringLiteral("MAC"), QStringLiteral("WANN"), QStringLiteral("DNS"),
                               QStringLiteral("SOCKLKA"), QStringLiteral("UART"), QStringLiteral("HEARTDT")},
                              {QStringLiteral("VER"), QStringLiteral("MAC"), QStringLiteral("SOCKLKA")});
}

// Turns a list of problems into one string so a whole list compares, and prints on mismatch, in
// one expectation. An empty list gives an empty string.
QString Joined(const QStringList& AList) { return AList.join(QLatin1Char('|')); }

}  // namespace

// The order given to the constructor survives, while MAC and VER are left out. Find matches any
// case and answers with the set's own upper-case spelling.
TEST(ProfileCommandSet, KeepsOrderLeavesOutIdentityAndFindsAnyCase)
{
    const TProfileCommandSet set = Set();
    EXPECT_EQ(set.Words(), (QStringList{QStringLiteral("MID"), QStringLiteral("WANN"), QStringLiteral("DNS"), QStringLiteral("UART"), QStringLiteral("HEARTDT")}));
    EXPECT_EQ(set.Find(QStringLiteral("wann")), QStringLiteral("WANN"));
    // The result is 2, not 4, because positions count within Words() after MAC is dropped: MID is
    // 0, WANN 1, DNS 2.
    EXPECT_EQ(set.IndexOf(QStringLiteral("Dns")), 2);
    // A word that was left out is not found, and Find answers with an empty string rather than
    // failing.
    EXPECT_TRUE(set.Find(QStringLiteral("MAC")).isEmpty());
}

TEST(ProfileCommandSet, FromTheShippedDatabaseHoldsSettingsOnly)
{
    TDmDatabase db;
    // Opens the database built into the tests through ZYK_DATA_DB, read-only, so the test cannot
    // change it.
    ASSERT_TRUE(db.Db().Open(QStringLiteral(ZYK_DATA_DB), TSqliteDb::omReadOnly));
    const TProfileCommandSet set = TProfileCommandSet::FromDb(db);
    // The settings come in the database's command order, so MID leads and WANN precedes UART.
    EXPECT_EQ(set.Words().value(0), QStringLiteral("MID"));
    EXPECT_GE(set.IndexOf(QStringLiteral("WANN")), 0);
    EXPECT_LT(set.IndexOf(QStringLiteral("WANN")), set.IndexOf(QStringLiteral("UART")));
    // Actions carry no parameters and are never read; identity and what a module only reports are never written.
    for (const char* absent : {"Z", "RELD", "ENTM", "MAC", "VER", "SOCKLKA"})
        EXPECT_LT(set.IndexOf(QString::fromLatin1(absent)), 0) << absent;
    // Here the database carries the read-only mark, so the three reported commands come back apart
    // from the settings.
    EXPECT_EQ(set.ReadOnlyWords(), (QStringList{QStringLiteral("VER"), QStringLiteral("MAC"), QStringLiteral("SOCKLKA")}));
}

TEST(ProfileCommandSet, ReadOnlyCommandsAreKeptApartFromTheSettings)
{
    const TProfileCommandSet set = ReadOnlySet();
    EXPECT_EQ(set.Words(), (QStringList{QStringLiteral("MID"), QStringLiteral("WANN"), QStringLiteral("DNS"), QStringLiteral("UART"), QStringLiteral("HEARTDT")}));
    EXPECT_EQ(set.ReadOnlyWords(), (QStringList{QStringLiteral("VER"), QStringLiteral("MAC"), QStringLiteral("SOCKLKA")}));
    EXPECT_EQ(set.FindReadOnly(QStringLiteral("socklka")), QStringLiteral("SOCKLKA"));
    EXPECT_TRUE(set.Find(QStringLiteral("SOCKLKA")).isEmpty());
    EXPECT_TRUE(set.FindReadOnly(QStringLiteral("DNS")).isEmpty());
}

TEST(ProfileCommandSet, AnOlderDatabaseWithoutTheMarkKeepsEveryCommandWritable)
{
    QTemporaryDir dir;
    {
        // The handle lives only inside this block, so it is gone before the file's permissions
        // change and TDmDatabase opens the same file.
        TSqliteDb old;
        // omReadWriteCreate makes the file, and the batch builds the older tables with no
        // read-only column.
        ASSERT_TRUE(old.Open(dir.filePath(QStringLiteral("data.db")), TSqliteDb::omReadWriteCreate));
        // The shipped rows into the tables an older program made: no read-only column.
        ASSERT_TRUE(old.ExecBatch(QStringLiteral(
            "CREATE TABLE category (catg_id INTEGER PRIMARY KEY, catg_name varchar, catg_caption varchar, catg_hint varchar, catg_own_category varchar,"
            " catg_order REAL, catg_enable INTEGER, catg_visible INTEGER, catg_expand INTEGER);"
            "CREATE TABLE cmd (cmd_id INTEGER PRIMARY KEY, cmd_name varchar, cmd_own_category varchar, cmd_order REAL);"
            "CREATE TABLE param (param_id INTEGER PRIMARY KEY, param_name varchar, param_caption varchar, param_hint varchar, param_type varchar,"
            " param_optional varchar, param_def varchar, param_own_cmd varchar, param_order REAL);"
            "INSERT INTO category (catg_name, catg_own_category, catg_order) VALUES ('Basic', 'Dev', 1);"
            "INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) VALUES ('VER', 'Basic', 1), ('MID', 'Basic', 2), ('SOCKLKA', 'Basic', 3);"
            "INSERT INTO param (param_name, param_own_cmd, param_order) VALUES ('v', 'VER', 1), ('m', 'MID', 1), ('l', 'SOCKLKA', 1);")))
            << old.sLastError().toStdString();
    }
    // With the file readable by its owner only, the open below can only report orReadOnly and
    // leaves the old schema untouched. FromDb must therefore cope with tables that lack the mark.
    QFile::setPermissions(dir.filePath(QStringLiteral("data.db")), QFileDevice::ReadOwner);
    TDmDatabase db;
    ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orReadOnly) << "left as it is, unmigrated";
    const TProfileCommandSet set = TProfileCommandSet::FromDb(db);
    // VER is still dropped without any mark, but SOCKLKA stays writable, and ReadOnlyWords() comes
    // back empty.
    EXPECT_EQ(set.Words(), (QStringList{QStringLiteral("MID"), QStringLiteral("SOCKLKA")})) << "as before the mark: only VER and MAC are left out";
    EXPECT_TRUE(set.ReadOnlyWords().isEmpty());
}

TEST(Profile, ReadsEntriesCommentsAndLineEnds)
{
    // The input mixes a UTF-8 byte order mark, CR LF and LF line ends, a blank line, a lower-case
    // command, non-ASCII UTF-8 text, an empty value and a second "=". Neither the mark nor the CR
    // reaches a value, and the blank line still counts toward line numbers.
    const QByteArray text = "\xEF\xBB\xBF# module 02A00A01000A\r\n"
                            "wann=STATIC,10.1.0.50,255.255.0.0,10.1.0.1\r\n"
                            "\n"
                            "MID=Pump \xE6\xB3\xB5 1\n"
                            "DNS=\n"
                            "HEARTDT=a=b\n";
    TProfile p;
    QStringList problems;
    // Parse answers whether the text was taken, fills the profile and reports each problem as a
    // readable line.
    ASSERT_TRUE(TProfile::Parse(text, Set(), p, problems)) << Joined(problems).toStdString();
    // A comment keeps its text without the "#" and the space after it.
    EXPECT_EQ(p.Comments, QStringList{QStringLiteral("module 02A00A01000A")});
    // Only the four COMMAND=VALUES lines become entries, and "wann" comes back as "WANN".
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
    // A value of 1100 bytes makes a frame of 7 bytes for "AT+MID=", 1100, and 2 for CR LF, which
    // is 1109 and over the 1024 a module takes.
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
    // Each row holds one text and every problem it must raise. The "=5" row shows that a line with
    // an empty command is refused like one without "=". The CR row shows that a lone CR does not
    // end a line: it stays inside DNS's values.
    for (const auto& r : rows) {
        TProfile p;
        // The target is seeded with a comment, so any change made to it by a refused parse would
        // show.
        p.Comments << QStringLiteral("kept");
        QStringList problems;
        EXPECT_FALSE(TProfile::Parse(r.text, Set(), p, problems)) << r.text.toStdString();
        EXPECT_EQ(Joined(problems).toStdString(), Joined(r.problems).toStdString()) << r.text.toStdString();
        EXPECT_EQ(p.Comments, QStringList{QStringLiteral("kept")}) << "a refused profile leaves the target as it was";
    }
    // A frame of exactly the limit ("AT+MID=" and CR LF around the value) still goes; one byte more does not.
    TProfile p;
    QStringList problems;
    // With ciMaxFrameBytes of 1024, 1015 'x' give 7 + 1015 + 2 = 1024 exactly and are accepted.
    // The next call's 1016 give 1025 and are refused.
    EXPECT_TRUE(TProfile::Parse("MID=" + QByteArray(TProfile::ciMaxFrameBytes - 9, 'x'), Set(), p, problems)) << Joined(problems).toStdString();
    EXPECT_FALSE(TProfile::Parse("MID=" + QByteArray(TProfile::ciMaxFrameBytes - 8, 'x'), Set(), p, problems));
}

TEST(Profile, ReadOnlyAndIdentityCommentLinesDocumentTheModuleAndAreNeverEntries)
{
    // "# read-only:" and "# identity:" comments holding COMMAND=VALUES are taken apart from plain
    // comments, with or without the spaces, as the last of them shows. A read-only comment holding
    // no "=" stays a plain comment. An identity comment may name a setting such as MID or WANN.
    const QByteArray text = "# ZykCfg parameter profile\n"
                            "# read-only: VER=V1.0.3\n"
                            "# read-only: socklka=CONNECTED,10.1.0.2\n"
                            "# identity: MID=Pump 1\n"
                            "# identity: WANN=STATIC,10.1.0.10,255.255.0.0,10.1.0.1\n"
                            "# read-only: no command here\n"
                            "#identity:DNS=\n"
                            "UART=9600,8,1,NONE,NFC\n";
    TProfile p;
    QStringList problems;
    ASSERT_TRUE(TProfile::Parse(text, ReadOnlySet(), p, problems)) << Joined(problems).toStdString();
    // Only the two comments that hold no command stay in Comments.
    EXPECT_EQ(p.Comments, (QStringList{QStringLiteral("ZykCfg parameter profile"), QStringLiteral("read-only: no command here")}));
    ASSERT_EQ(p.Entries.size(), 1);
    EXPECT_EQ(p.Entries[0].sCmd, QStringLiteral("UART"));
    // Formats each entry as COMMAND=VALUES@LINE so that command, value and line number are checked
    // in one comparison.
    const auto lines = [](const QList<TProfileEntry>& AList) {
        QStringList out;
        for (const TProfileEntry& e : AList)
            out << QStringLiteral("%1=%2@%3").arg(e.sCmd, e.sValues).arg(e.iLineNo);
        return out;
    };
    // The lower-case socklka comes back under the set's spelling, and each entry keeps the line it
    // was read from.
    EXPECT_EQ(lines(p.ReadOnly), (QStringList{QStringLiteral("VER=V1.0.3@2"), QStringLiteral("SOCKLKA=CONNECTED,10.1.0.2@3")}));
    EXPECT_EQ(lines(p.Identity), (QStringList{QStringLiteral("MID=Pump 1@4"), QStringLiteral("WANN=STATIC,10.1.0.10,255.255.0.0,10.1.0.1@5"),
                                              QStringLiteral("DNS=@7")}));

    // Written out and read again, every line stays where it was.
    TProfile back;
    // Writing the profile out and reading the text back gives the same text again, so the
    // read-only and identity comments survive a round trip.
    ASSERT_TRUE(TProfile::Parse(p.ToText(), ReadOnlySet(), back, problems)) << Joined(problems).toStdString();
    EXPECT_EQ(back.ToText(), p.ToText());
    // In the written text the words are upper-case, and the last read-only comment is followed
    // directly by the first identity comment.
    EXPECT_TRUE(p.ToText().contains("\n# read-only: SOCKLKA=CONNECTED,10.1.0.2\n# identity: MID=Pump 1\n")) << p.ToText().toStdString();
}

TEST(Profile, ALineSettingAReadOnlyCommandIsRefusedNamingIt)
{
    const struct {
        QByteArray text;
        QString problem;
    } rows[] = {
        {"DNS=1.1.1.1\nSOCKLKA=CONNECTED\n",
         QStringLiteral("line 2: SOCKLKA is read-only: a module only reports it (as a comment, \"# read-only: SOCKLKA=…\", it documents the module)")},
        {"ver=V2\n", QStringLiteral("line 1: VER is read-only: a module only reports it (as a comment, \"# read-only: VER=…\", it documents the module)")},
    };
    for (const auto& r : rows) {
        TProfile p;
        QStringList problems;
        // A line that sets a read-only command is refused with one problem that names the command
        // and shows the comment form that is accepted instead.
        EXPECT_FALSE(TProfile::Parse(r.text, ReadOnlySet(), p, problems));
        EXPECT_EQ(Joined(problems), r.problem);
    }
    TProvisionSheet sheet;
    QStringList problems;
    // A provision sheet refuses a read-only command in its header too, naming the column, which
    // counts from 1 with MAC as column 1.
    EXPECT_FALSE(TProvisionSheet::Parse("MAC,MID,SOCKLKA\n02A00A01000A,a,b\n", ReadOnlySet(), sheet, problems));
    EXPECT_EQ(Joined(problems), QStringLiteral("line 1: column 3: SOCKLKA is read-only: a module only reports it (as a comment, \"# read-only: SOCKLKA=…\", "
                                               "it documents the module)"));
}

TEST(ProfileExport, TheModulesOwnNameAddressAndMacAreItsIdentity)
{
    const QString mac = QStringLiteral("02A00A01000A");
    const QString ip = QStringLiteral("10.1.0.1");
    const struct {
        const char *cmd, *values;
        bool identity;
    } rows[] = {
        {"MID", "Pump 1", true},
        {"mid", "", true},
        {"WANN", "STATIC,10.1.0.1,255.255.0.0,10.1.0.254", true},
        {"WANN", "STATIC,10.1.0.10,255.255.0.0,10.1.0.254", false},   // another address that starts alike
        {"WANN", "STATIC,110.1.0.1,255.255.0.0,10.1.0.254", false},
        {"WANN", "STATIC,10.1.0.1.5,255.255.0.0,0.0.0.0", false},
        {"SOCKA", "TCPC,10.1.0.1:8234", true},
        {"REGDT", "id-02a00a01000a", true},
        {"REGDT", "02:A0:0A:01:00:0A", true},
        {"REGDT", "02-a0-0a-01-00-0a;x", true},
        {"REGDT", "02A00A01000AB", false},
        {"DNS", "208.67.222.222", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TProfileExport::bIsIdentity(QString::fromLatin1(r.cmd), QString::fromLatin1(r.values), mac, ip), r.identity) << r.cmd << "=" << r.values;
    // Without a MAC or an address there is nothing to match, so a plain setting is never identity.
    EXPECT_FALSE(TProfileExport::bIsIdentity(QStringLiteral("DNS"), QStringLiteral("1.2.3.4"), QString(), QString())) << "a module on the serial line";

    TDevice dev;
    dev.setDsMac(mac);
    dev.setDsIp(ip);
    TProfile p;
    // NOPE is in neither list and leaves no line. VER becomes a read-only comment, MID and WANN
    // (the module's own address) become identity comments, and only DNS becomes an entry.
    for (const auto& [cmd, values] : {std::pair{"VER", "V1"}, {"MID", "Pump"}, {"WANN", "STATIC,10.1.0.1,255.0.0.0,0.0.0.0"}, {"DNS", "8.8.8.8"}, {"NOPE", "x"}})
        TProfileExport::Add(p, ReadOnlySet(), dev, QString::fromLatin1(cmd), QString::fromLatin1(values), false);
    EXPECT_EQ(p.ToText(), QByteArray("# read-only: VER=V1\n# identity: MID=Pump\n# identity: WANN=STATIC,10.1.0.1,255.0.0.0,0.0.0.0\nDNS=8.8.8.8\n"));
    TProfile with;
    // With the last argument true, the same MID value is written as an ordinary entry instead of
    // an identity comment.
    TProfileExport::Add(with, ReadOnlySet(), dev, QStringLiteral("MID"), QStringLiteral("Pump"), true);
    EXPECT_EQ(with.ToText(), QByteArray("MID=Pump\n"));
}

TEST(ProfileAddressCheck, AStaticAddressForSeveralModulesIsNamedWithTheModules)
{
    const struct {
        const char *values, *address;
    } addresses[] = {
        {"STATIC,10.1.0.50,255.255.0.0,10.1.0.1", "10.1.0.50"},
        {"static, 10.1.0.50 ,255.255.0.0", "10.1.0.50"},
        {"DHCP,10.1.0.50,255.255.0.0,10.1.0.1", ""},
        {"STATIC,pump.local,255.255.0.0", ""},
        {"STATIC", ""},
        {"TCPC,STATIC,10.9.9.9", "10.9.9.9"},
    };
    // The rows show that the address is the field after "STATIC", matched in any case and trimmed
    // of spaces, even when "STATIC" is not the first field. DHCP, a host name or no field after
    // STATIC give an empty string.
    for (const auto& a : addresses)
        EXPECT_EQ(TProfileAddressCheck::StaticAddress(QString::fromLatin1(a.values)), QString::fromLatin1(a.address)) << a.values;

    TDevice devs[3];
    for (int i = 0; i < 3; ++i) {
        devs[i].setDsMac(QStringLiteral("02A00A01000%1").arg(i));
        devs[i].setDsIp(QStringLiteral("10.1.0.%1").arg(10 + i));
    }
    const TProfileEntry clone{QStringLiteral("WANN"), QStringLiteral("STATIC,10.1.0.50,255.255.0.0,10.1.0.1"), 1};
    const TProfileEntry dhcp{QStringLiteral("WANN"), QStringLiteral("DHCP,10.1.0.50,255.255.0.0,10.1.0.1"), 1};
    const TProfileEntry own{QStringLiteral("WANN"), QStringLiteral("STATIC,10.1.0.51,255.255.0.0,10.1.0.1"), 1};
    const struct {
        QList<TApplyJob> jobs;
        QStringList problems;
    } rows[] = {
        {{{&devs[0], {clone}}, {&devs[1], {clone}}, {&devs[2], {clone}}},
         {QStringLiteral("WANN would give 3 modules the same static address 10.1.0.50: 02A00A010000 (10.1.0.10), 02A00A010001 (10.1.0.11), "
                         "02A00A010002 (10.1.0.12)")}},
        {{{&devs[0], {clone}}, {&devs[1], {own}}, {&devs[2], {dhcp}}}, {}},
        {{{&devs[0], {dhcp}}, {&devs[1], {dhcp}}}, {}},
        {{{&devs[0], {clone}}}, {}},
        {{{&devs[0], {own}}, {&devs[1], {clone}}, {&devs[2], {own}}},
         {QStringLiteral("WANN would give 2 modules the same static address 10.1.0.51: 02A00A010000 (10.1.0.10), 02A00A010002 (10.1.0.12)")}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Joined(TProfileAddressCheck::ClonedAddresses(r.jobs)).toStdString(), Joined(r.problems).toStdString());
}

TEST(Profile, WrittenTextReadsBackTheSame)
{
    TProfile p;
    p.Comments = {QStringLiteral("ZykCfg parameter profile"), QStringLiteral("version V1.0.3")};
    // The line numbers are 0 because these entries were never read from text, and ToText does not
    // write them.
    p.Entries = {{QStringLiteral("MID"), QStringLiteral("Pump \u6CF5"), 0}, {QStringLiteral("WANN"), QStringLiteral("DHCP,0.0.0.0,255.255.0.0,0.0.0.0"), 0}};
    const QByteArray text = p.ToText();
    // The written form has "# " before each comment, LF line ends, no byte order mark and UTF-8
    // text.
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
    // The "+CMD:" head is stripped in any case, along with the closing CR LF. An answer without
    // the head, such as ERR, comes back as its whole text.
    for (const auto& r : rows)
        EXPECT_EQ(TProfile::AnswerValues(QString::fromLatin1(r.cmd), QString::fromLatin1(r.answer)), QString::fromLatin1(r.values)) << r.answer;
}

TEST(ProvisionSheet, ReadsMacsAndOverridesWithQuotesAndEitherSeparator)
{
    // The first sheet uses commas, LF, quoted fields with doubled quotes, colon-separated MACs and
    // a trailing blank line. The second uses semicolons, CR LF, dash-separated MACs and a
    // lower-case header. Both must read the same.
    const QByteArray rows[] = {
        "MAC,WANN,mid\n02:A0:0A:01:00:0A,\"STATIC,10.1.0.50,255.255.0.0,10.1.0.1\",\"Pump \"\"A\"\"\"\n02a00a01000b,,Pump B\n\n",
        "mac;WANN;MID\r\n02-A0-0A-01-00-0A;STATIC,10.1.0.50,255.255.0.0,10.1.0.1;Pump \"A\"\r\n02A00A01000B;;Pump B\r\n",
    };
    for (const QByteArray& text : rows) {
        TProvisionSheet sheet;
        QStringList problems;
        ASSERT_TRUE(TProvisionSheet::Parse(text, Set(), sheet, problems)) << Joined(problems).toStdString();
        // Commands lists the header's columns after MAC, in the set's spelling, so "mid" becomes
        // MID.
        EXPECT_EQ(sheet.Commands, (QStringList{QStringLiteral("WANN"), QStringLiteral("MID")}));
        ASSERT_EQ(sheet.Rows.size(), 2);
        // MACs are kept as twelve upper-case hex digits with the separators removed.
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
        // A refused sheet keeps no rows, so nothing half-read can be applied.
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
    // Merged takes the profile's entries and lets the row's values replace them or add to them.
    const QList<TProfileEntry> merged = TProvisionSheet::Merged(profile, row, Set());
    ASSERT_EQ(merged.size(), 3);
    // The order comes from the command set's Words() (MID, WANN, DNS, UART, HEARTDT), not from the
    // profile or the row, so MID, added only by the row, leads.
    EXPECT_EQ(merged[0].sCmd + QLatin1Char('=') + merged[0].sValues, QStringLiteral("MID=Pump A"));
    EXPECT_EQ(merged[1].sCmd + QLatin1Char('=') + merged[1].sValues, QStringLiteral("WANN=DHCP"));
    EXPECT_EQ(merged[2].sCmd + QLatin1Char('=') + merged[2].sValues, QStringLiteral("UART=115200"));
    // UART's value came from the sheet, so its entry carries the row's line number, 7, instead of
    // the profile's 2.
    EXPECT_EQ(merged[2].iLineNo, 7);
}

TEST(ProvisionSheet, CsvFieldQuotesOnlyWhatNeedsIt)
{
    const struct {
        const char *in, *out;
    } rows[] = {{"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"a;b", "\"a;b\""}, {"", ""}};
    // A field is quoted only when it holds a comma, a semicolon or a quote, with inner quotes
    // doubled. Either separator the parser accepts therefore reads the field back whole, and plain
    // or empty text stays as it is.
    for (const auto& r : rows)
        EXPECT_EQ(TProvisionSheet::CsvField(QString::fromLatin1(r.in)), QString::fromLatin1(r.out)) << r.in;
}
