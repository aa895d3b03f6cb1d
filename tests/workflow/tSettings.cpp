/*
 * Tests the settings file that TCfgFile loads into, and saves from, the section objects it is
 * given, with TIniOpt, TIniSearch and TIniSys here. Each test builds its files in a fresh
 * temporary folder. Load fills the objects' fields, keeps a default wherever a key is missing or
 * its value is rejected, and returns the messages the user should see; an empty list means nothing
 * needed saying. Save writes the fields back and reports failure through its result and an
 * optional error text. The tests copy FATShowStream into the global gbShowStream before saving, as
 * start-up does, so the fixture puts that global back to true around every test.
 */
#include "uCfgFile.h"
#include "uIniOpt.h"
#include "uIniSearch.h"
#include "uIniSys.h"
#include "uUnprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The file is opened without text mode, so "\r\n" and "\n" reach the disk exactly as given. An
// ASSERT in a void helper returns only from the helper, so a failed open does not stop the calling
// test.
void WriteFile(const QString& name, const QByteArray& content)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The result of open is not checked: a missing or unreadable file reads as an empty byte array,
// which no expected content in these tests equals.
QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// gtest makes a new fixture for each test, so the folder and the three section objects start fresh
// every time.
class Settings : public testing::Test {
protected:
    // gbShowStream is global, so a test that sets it false would otherwise carry that value into
    // the next test.
    void SetUp() override { gbShowStream = true; }
    void TearDown() override { gbShowStream = true; }
    QTemporaryDir dir;
    QString Cfg() const { return dir.filePath("Cfg.ini"); }
    TIniOpt opt;
    TIniSearch search;
    TIniSys sys;
    // Each call makes a new TCfgFile bound to the fixture's own objects, so Load writes straight
    // into opt, search and sys. The order of the list decides the order of the sections in a saved
    // file.
    TCfgFile File() { return TCfgFile(Cfg(), {&opt, &search, &sys}); }
};

} // namespace

// A missing file gives no message, leaves every field at its default, and Save then creates the
// file.
TEST_F(Settings, AMissingFileGivesTheDefaultsAndIsCreatedWithTheKeysWrittenAtExit)
{
    TCfgFile cfg = File();
    EXPECT_TRUE(cfg.Load().isEmpty());
    EXPECT_EQ(opt.FATUartSendIntervalMs, 1200);
    EXPECT_EQ(opt.FATUdpSendIntervalMs, 1000);
    EXPECT_EQ(opt.FATMaxReSendNum, 3);
    EXPECT_TRUE(opt.FATWaitModuleRespond);
    EXPECT_TRUE(opt.FATShowStream);
    EXPECT_EQ(search.FSearchWord, gsDefSearchWord);
    // Checks the default word's length as well as its value, so a change to gsDefSearchWord shows
    // up here.
    EXPECT_EQ(search.FSearchWord.size(), 10);
    EXPECT_EQ(search.FSearchPort, 48899);
    EXPECT_EQ(sys.FSystemLocale, -1);
    ASSERT_TRUE(cfg.Save());
    const TIniFile ini(Cfg());
    EXPECT_EQ(ini.Sections(), (QStringList{"System", "Search", "AT"}));  // saved in reverse order
    // WaitModuleRespond is loaded but is not among the keys a new file gets; in an existing file
    // its line is left as it was read, as the next test shows.
    EXPECT_EQ(ini.Keys("AT"), (QStringList{"ATUartSendIntervalMs", "ATUdpSendIntervalMs", "ATMaxReSendNum", "ShowStream"}));
    EXPECT_EQ(ini.ReadString("AT", "ShowStream", ""), "1");
    EXPECT_EQ(ini.ReadString("Search", "Port", ""), "48899");
    EXPECT_EQ(ini.ReadString("System", "Locale", ""), "-1");
}

TEST_F(Settings, ValuesRoundTripAndUnknownKeysSurvive)
{
    // The file uses CRLF line ends and holds an [Extra] section that no section object owns; that
    // section must survive a save.
    WriteFile(Cfg(), "[AT]\r\nATUartSendIntervalMs=1500\r\nATUdpSendIntervalMs=800\r\nATMaxReSendNum=5\r\n"
                     "WaitModuleRespond=0\r\nShowStream=0\r\n[Search]\r\nWord=my word\r\nPort=50000\r\n"
                     "[System]\r\nLocale=1033\r\n[Extra]\r\nKeep=yes\r\n");
    TCfgFile cfg = File();
    EXPECT_TRUE(cfg.Load().isEmpty());
    EXPECT_EQ(opt.FATUartSendIntervalMs, 1500);
    EXPECT_EQ(opt.FATUdpSendIntervalMs, 800);
    EXPECT_EQ(opt.FATMaxReSendNum, 5);
    EXPECT_FALSE(opt.FATWaitModuleRespond);
    EXPECT_FALSE(opt.FATShowStream);
    EXPECT_EQ(search.FSearchWord, "my word");
    EXPECT_EQ(search.FSearchPort, 50000);
    EXPECT_EQ(sys.FSystemLocale, 1033);

    gbShowStream = opt.FATShowStream;   // as start-up does
    // Save writes the values held at the time it is called, not the values as they were loaded, so
    // changes made during the run reach the file.
    search.FSearchWord = "changed,word"; // the user edits the search box during the run
    sys.FSystemLocale = 2052;
    ASSERT_TRUE(cfg.Save());

    // A second, untouched set of objects, so the reload cannot pass just because the first set
    // still holds the values.
    TIniOpt opt2;
    TIniSearch search2;
    TIniSys sys2;
    TCfgFile(Cfg(), {&opt2, &search2, &sys2}).Load();
    EXPECT_FALSE(opt2.FATShowStream);
    EXPECT_EQ(opt2.FATUartSendIntervalMs, 1500);
    EXPECT_EQ(search2.FSearchWord, "changed,word");
    EXPECT_EQ(sys2.FSystemLocale, 2052);
    const TIniFile ini(Cfg());
    // Save keeps sections it does not own, which shows that a well-formed file is updated in place
    // rather than rebuilt.
    EXPECT_EQ(ini.ReadString("Extra", "Keep", ""), "yes");
    EXPECT_EQ(ini.ReadString("AT", "WaitModuleRespond", ""), "0");  // read at start, kept as it was
}

// The addresses also searched by unicast: a file of an older version has no such key and searches none; a
// list is kept as typed, a malformed one too, so that what the user typed is never lost.
TEST_F(Settings, TheAddressListIsKeptAsTypedAndOlderFilesLackIt)
{
    // An older file with a [Search] section but no Hosts key; FSearchHosts must stay empty after
    // loading it.
    WriteFile(Cfg(), "[Search]\r\nWord=my word\r\nPort=50000\r\n");
    TCfgFile cfg = File();
    EXPECT_TRUE(cfg.Load().isEmpty());
    EXPECT_TRUE(search.FSearchHosts.isEmpty());
    // Three lists are each saved and then read back by a fresh TIniSearch: ranges that parse,
    // malformed entries, and an empty text. The word already on disk must not change across these
    // saves.
    for (const char* typed : {"10.3.0.0/22, 192.168.9.20-40", "10.0.0.300, a.b", ""}) {
        search.FSearchHosts = QString::fromLatin1(typed);
        ASSERT_TRUE(cfg.Save());
        TIniSearch back;
        TCfgFile(Cfg(), {&back}).Load();
        EXPECT_EQ(back.FSearchHosts, QString::fromLatin1(typed));
        EXPECT_EQ(back.FSearchWord, "my word");
    }
    // After the empty list was saved last, the Hosts key is still present with an empty value, and
    // it sits after the keys the older file already had.
    EXPECT_EQ(TIniFile(Cfg()).Keys("Search"), (QStringList{"Word", "Port", "Hosts"}));
}

TEST_F(Settings, BooleansAreAnyNonZeroIntegerAndBadValuesFallBackToDefaults)
{
    struct Row {
        QByteArray value;
        bool showStream;
    };
    // Only an integer decides a boolean: 0 gives false and any other number gives true. Words such
    // as "true", "false" and "yes", and an empty value, all leave the default true, so "false"
    // reads as true.
    for (const Row& r : {Row{"1", true}, Row{"0", false}, Row{"2", true}, Row{"-1", true}, Row{"true", true},
                         Row{"false", true}, Row{"", true}, Row{"yes", true}}) {
        // The same text is also given to ATMaxReSendNum. This loop checks only ShowStream; the
        // numeric fallback is checked below.
        WriteFile(Cfg(), "[AT]\nShowStream=" + r.value + "\nATMaxReSendNum=" + r.value + "\n");
        TIniOpt o;
        TCfgFile(Cfg(), {&o}).Load();
        EXPECT_EQ(o.FATShowStream, r.showStream) << r.value.toStdString();
    }
    // "many" and "abc" are not numbers, and 99999999999 does not fit in an int. Each of the three
    // keeps its default.
    WriteFile(Cfg(), "[AT]\nATMaxReSendNum=many\nATUdpSendIntervalMs=99999999999\n[Search]\nPort=abc\n");
    TCfgFile cfg = File();
    cfg.Load();
    EXPECT_EQ(opt.FATMaxReSendNum, 3);
    EXPECT_EQ(opt.FATUdpSendIntervalMs, 1000);
    EXPECT_EQ(search.FSearchPort, 48899);
}

// Every value out of its range or malformed gives way to its default, and the message names the file, the
// key and the value; a value in range, and a missing key, say nothing.
TEST_F(Settings, ValuesOutOfRangeOrMalformedFallBackToTheirDefaultsWithAWarning)
{
    struct Row {
        const char* section;
        const char* key;
        QByteArray value;
        // A getter rather than a stored value, so one table can cover int, bool and text fields.
        // Each is turned into a qint64 when the test reads it after the load.
        std::function<qint64()> field;  // the value in force after loading
        qint64 expected;
        bool warned;
    };
    const auto resend = [this] { return qint64(opt.FATMaxReSendNum); };
    const auto udp = [this] { return qint64(opt.FATUdpSendIntervalMs); };
    const auto uart = [this] { return qint64(opt.FATUartSendIntervalMs); };
    const auto port = [this] { return qint64(search.FSearchPort); };
    const auto locale = [this] { return qint64(sys.FSystemLocale); };
    const auto stream = [this] { return qint64(opt.FATShowStream); };
    const auto wait = [this] { return qint64(opt.FATWaitModuleRespond); };
    // Gives 1 when the word is still the default and 0 when a loaded word took its place.
    const auto wordIsDefault = [this] { return qint64(search.FSearchWord == gsDefSearchWord); };
    // Within each key's group, rejected values come before accepted ones, because every row loads
    // into the same fixture objects. A rejection is therefore judged against the default and not
    // against a value left by an earlier row. The ranges differ per key: 0 retries is accepted,
    // while a 0 ms UDP interval and port 0 are not. "$A" is read as hex 10 without a warning.
    const Row rows[] = {
        {"AT", "ATMaxReSendNum", "999999", resend, 3, true},   // a read of a silent module would never end
        {"AT", "ATMaxReSendNum", "-1", resend, 3, true},
        {"AT", "ATMaxReSendNum", "many", resend, 3, true},
        {"AT", "ATMaxReSendNum", "", resend, 3, true},
        {"AT", "ATMaxReSendNum", "100", resend, 100, false},
        {"AT", "ATMaxReSendNum", "0", resend, 0, false},
        {"AT", "ATMaxReSendNum", "$A", resend, 10, false},     // hex, as the INI reader has always taken
        {"AT", "ATUdpSendIntervalMs", "0", udp, 1000, true},
        {"AT", "ATUdpSendIntervalMs", "99999999999", udp, 1000, true},
        {"AT", "ATUdpSendIntervalMs", "250", udp, 250, false},
        {"AT", "ATUartSendIntervalMs", "-5", uart, 1200, true},
        {"AT", "ATUartSendIntervalMs", "1.5", uart, 1200, true},
        {"AT", "ShowStream", "yes", stream, 1, true},
        {"AT", "ShowStream", "0", stream, 0, false},
        {"AT", "ShowStream", "2", stream, 1, false},             // any non-zero number is true
        {"AT", "WaitModuleRespond", "off", wait, 1, true},
        {"Search", "Port", "abc", port, 48899, true},
        {"Search", "Port", "0", port, 48899, true},
        {"Search", "Port", "70000", port, 48899, true},
        {"Search", "Port", "48900", port, 48900, false},
        {"Search", "Word", "", wordIsDefault, 1, true},
        {"Search", "Word", "Z\xc3\xbcrich", wordIsDefault, 1, true},   // would go out as "Z?rich"
        {"Search", "Word", "ZYK,SEARCH", wordIsDefault, 0, false},
        {"System", "Locale", "abc", locale, -1, true},
        {"System", "Locale", "70000", locale, -1, true},
        {"System", "Locale", "2052", locale, 2052, false},
    };
    // Each row writes a file holding a single key and loads it with a new TCfgFile, so every
    // message comes from that one line.
    for (const Row& r : rows) {
        const QByteArray line = QByteArray(r.key) + '=' + r.value;
        WriteFile(Cfg(), "[" + QByteArray(r.section) + "]\n" + line + "\n");
        const QStringList messages = File().Load();
        EXPECT_EQ(r.field(), r.expected) << line.toStdString();
        if (!r.warned) {
            EXPECT_TRUE(messages.isEmpty()) << line.toStdString() << ": " << messages.join(' ').toStdString();
            continue;
        }
        // ASSERT here ends the whole test at the first row that warns wrongly, since the checks
        // below index messages[0].
        ASSERT_EQ(messages.size(), 1) << line.toStdString();
        EXPECT_TRUE(messages[0].contains(Cfg())) << messages[0].toStdString();
        // For example, the row ATMaxReSendNum=999999 must be quoted as "[AT]
        // ATMaxReSendNum=999999", with the value exactly as it was written.
        EXPECT_TRUE(messages[0].contains(QStringLiteral("[%1] %2").arg(r.section, QString::fromUtf8(line)))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QStringLiteral("default"))) << messages[0].toStdString();
    }
    // Each value is judged on its own: two bad ones, two messages, and the good one beside them counts.
    WriteFile(Cfg(), "[AT]\nATMaxReSendNum=999999\nATUdpSendIntervalMs=300\n[Search]\nPort=abc\n");
    // ATMaxReSendNum and Port each give one message, while ATUdpSendIntervalMs=300 between them is
    // accepted.
    const QStringList messages = File().Load();
    EXPECT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
    EXPECT_EQ(opt.FATUdpSendIntervalMs, 300);
}

TEST_F(Settings, AMalformedFileIsKeptAsACopyAndRewrittenWhole)
{
    // The length is passed explicitly so that bytes after an embedded zero are kept; without it
    // the QByteArray constructor would stop at the first zero byte.
    const QByteArray garbage = QByteArray("[AT]\nShowStream=0\n") + QByteArray("\x00\xFF\xFE\x01 binary", 11) + "\nstray line\n";
    WriteFile(Cfg(), garbage);
    TCfgFile cfg = File();
    // A single message names both the file and its copy, and the copy holds the original bytes
    // unchanged.
    const QStringList messages = cfg.Load();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(Cfg()));
    EXPECT_TRUE(messages[0].contains(cfg.BackupFileName()));
    EXPECT_EQ(ReadFile(cfg.BackupFileName()), garbage);
    EXPECT_FALSE(opt.FATShowStream);  // what could be read still counts
    gbShowStream = opt.FATShowStream;
    // The save replaces the whole file, so the stray lines are gone and all three sections are
    // written in their usual order.
    ASSERT_TRUE(cfg.Save());
    const TIniFile ini(Cfg());
    EXPECT_FALSE(ini.IsMalformed());
    EXPECT_EQ(ini.Sections(), (QStringList{"System", "Search", "AT"}));
    EXPECT_EQ(ini.ReadString("AT", "ShowStream", ""), "0");
}

TEST_F(Settings, EachMalformedStartKeepsItsOwnCopy)
{
    // Two starts within one second must not lose the second file because the first copy's name is taken.
    QStringList copies;
    // Each start uses a new TCfgFile, and each must get its own copy holding exactly the bytes
    // that start found.
    for (const QByteArray& garbage : {QByteArray("first\n\x01"), QByteArray("second\n\x02")}) {
        WriteFile(Cfg(), garbage);
        TCfgFile cfg = File();
        ASSERT_EQ(cfg.Load().size(), 1);
        ASSERT_FALSE(cfg.BackupFileName().isEmpty());
        EXPECT_EQ(ReadFile(cfg.BackupFileName()), garbage);
        copies << cfg.BackupFileName();
    }
    EXPECT_NE(copies[0], copies[1]);
}

TEST_F(Settings, AMalformedFileThatCannotBeCopiedIsLeftAsItIs)
{
    const QByteArray garbage = QByteArray("[AT]\nATMaxReSendNum=9\nstray line\n");
    // The file is malformed by its stray line, but it holds a readable ATMaxReSendNum=9 that must
    // still be applied.
    WriteFile(Cfg(), garbage);
    // A folder nobody may write: the copy fails as on a full disk or a read-only medium. Root may write
    // anywhere, so the check runs in a child that gives up root first.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                      QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // An ASSERT inside the lambda returns only from the lambda. The checks below also show that a
    // copy which cannot be made leaves no backup name and creates no other file in the folder.
    RunUnprivileged([&] {
        TCfgFile cfg = File();
        const QStringList messages = cfg.Load();
        QString error;
        // Save runs before the asserts, so that its failure is checked even if an earlier check
        // stops the lambda.
        const bool saved = cfg.Save(&error);
        ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
        EXPECT_TRUE(messages[0].contains(QLatin1String("left as it is"))) << messages[0].toStdString();
        EXPECT_TRUE(cfg.BackupFileName().isEmpty());
        EXPECT_EQ(opt.FATMaxReSendNum, 9);
        EXPECT_FALSE(saved);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(ReadFile(Cfg()), garbage);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    });
    // Write permission is given back so that QTemporaryDir can remove the folder when the test
    // ends.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadFile(Cfg()), garbage);
}

TEST_F(Settings, AFileThatCannotBeWrittenIsReported)
{
    // The folder does not exist under /proc and cannot be created there. Load writes a file it
    // does not find, so the failure shows up at Load as one message, and Save then fails with an
    // error text.
    TCfgFile cfg("/proc/zykcfg-no-such-folder/Cfg.ini", {&opt});
    const QStringList messages = cfg.Load();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("could not be written"));
    QString error;
    EXPECT_FALSE(cfg.Save(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(Settings, AnAbsentIniFileObjectDoesNothing)
{
    opt.FATMaxReSendNum = 7;
    // With a null INI object, both LoadSettings and SaveSettings return without touching the
    // fields, so the 7 set above is still there.
    opt.LoadSettings(nullptr);
    opt.SaveSettings(nullptr);
    search.LoadSettings(nullptr);
    sys.SaveSettings(nullptr);
    EXPECT_EQ(opt.FATMaxReSendNum, 7);
}
