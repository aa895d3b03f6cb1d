#include "uCfgFile.h"
#include "uIniOpt.h"
#include "uIniSearch.h"
#include "uIniSys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

void WriteFile(const QString& name, const QByteArray& content)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class Settings : public testing::Test {
protected:
    void SetUp() override { gbShowStream = true; }
    void TearDown() override { gbShowStream = true; }
    QTemporaryDir dir;
    QString Cfg() const { return dir.filePath("Cfg.ini"); }
    TIniOpt opt;
    TIniSearch search;
    TIniSys sys;
    TCfgFile File() { return TCfgFile(Cfg(), {&opt, &search, &sys}); }
};

} // namespace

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
    EXPECT_EQ(search.FSearchWord.size(), 10);
    EXPECT_EQ(search.FSearchPort, 48899);
    EXPECT_EQ(sys.FSystemLocale, -1);
    ASSERT_TRUE(cfg.Save());
    const TIniFile ini(Cfg());
    EXPECT_EQ(ini.Sections(), (QStringList{"System", "Search", "AT"}));  // saved in reverse order
    EXPECT_EQ(ini.Keys("AT"), (QStringList{"ATUartSendIntervalMs", "ATUdpSendIntervalMs", "ATMaxReSendNum", "ShowStream"}));
    EXPECT_EQ(ini.ReadString("AT", "ShowStream", ""), "1");
    EXPECT_EQ(ini.ReadString("Search", "Port", ""), "48899");
    EXPECT_EQ(ini.ReadString("System", "Locale", ""), "-1");
}

TEST_F(Settings, ValuesRoundTripAndUnknownKeysSurvive)
{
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
    search.FSearchWord = "changed,word"; // the user edits the search box during the run
    sys.FSystemLocale = 2052;
    ASSERT_TRUE(cfg.Save());

    TIniOpt opt2;
    TIniSearch search2;
    TIniSys sys2;
    TCfgFile(Cfg(), {&opt2, &search2, &sys2}).Load();
    EXPECT_FALSE(opt2.FATShowStream);
    EXPECT_EQ(opt2.FATUartSendIntervalMs, 1500);
    EXPECT_EQ(search2.FSearchWord, "changed,word");
    EXPECT_EQ(sys2.FSystemLocale, 2052);
    const TIniFile ini(Cfg());
    EXPECT_EQ(ini.ReadString("Extra", "Keep", ""), "yes");
    EXPECT_EQ(ini.ReadString("AT", "WaitModuleRespond", ""), "0");  // read at start, kept as it was
}

// The addresses also searched by unicast: a file of an older version has no such key and searches none; a
// list is kept as typed, a malformed one too, so that what the user typed is never lost.
TEST_F(Settings, TheAddressListIsKeptAsTypedAndOlderFilesLackIt)
{
    WriteFile(Cfg(), "[Search]\r\nWord=my word\r\nPort=50000\r\n");
    TCfgFile cfg = File();
    EXPECT_TRUE(cfg.Load().isEmpty());
    EXPECT_TRUE(search.FSearchHosts.isEmpty());
    for (const char* typed : {"10.3.0.0/22, 192.168.9.20-40", "10.0.0.300, a.b", ""}) {
        search.FSearchHosts = QString::fromLatin1(typed);
        ASSERT_TRUE(cfg.Save());
        TIniSearch back;
        TCfgFile(Cfg(), {&back}).Load();
        EXPECT_EQ(back.FSearchHosts, QString::fromLatin1(typed));
        EXPECT_EQ(back.FSearchWord, "my word");
    }
    EXPECT_EQ(TIniFile(Cfg()).Keys("Search"), (QStringList{"Word", "Port", "Hosts"}));
}

TEST_F(Settings, BooleansAreAnyNonZeroIntegerAndBadValuesFallBackToDefaults)
{
    struct Row {
        QByteArray value;
        bool showStream;
    };
    for (const Row& r : {Row{"1", true}, Row{"0", false}, Row{"2", true}, Row{"-1", true}, Row{"true", true},
                         Row{"false", true}, Row{"", true}, Row{"yes", true}}) {
        WriteFile(Cfg(), "[AT]\nShowStream=" + r.value + "\nATMaxReSendNum=" + r.value + "\n");
        TIniOpt o;
        TCfgFile(Cfg(), {&o}).Load();
        EXPECT_EQ(o.FATShowStream, r.showStream) << r.value.toStdString();
    }
    WriteFile(Cfg(), "[AT]\nATMaxReSendNum=many\nATUdpSendIntervalMs=99999999999\n[Search]\nPort=abc\n");
    TCfgFile cfg = File();
    cfg.Load();
    EXPECT_EQ(opt.FATMaxReSendNum, 3);
    EXPECT_EQ(opt.FATUdpSendIntervalMs, 1000);
    EXPECT_EQ(search.FSearchPort, 48899);
}

TEST_F(Settings, AMalformedFileIsKeptAsACopyAndRewrittenWhole)
{
    const QByteArray garbage = QByteArray("[AT]\nShowStream=0\n") + QByteArray("\x00\xFF\xFE\x01 binary", 11) + "\nstray line\n";
    WriteFile(Cfg(), garbage);
    TCfgFile cfg = File();
    const QStringList messages = cfg.Load();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(Cfg()));
    EXPECT_TRUE(messages[0].contains(cfg.BackupFileName()));
    EXPECT_EQ(ReadFile(cfg.BackupFileName()), garbage);
    EXPECT_FALSE(opt.FATShowStream);  // what could be read still counts
    gbShowStream = opt.FATShowStream;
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
    WriteFile(Cfg(), garbage);
    // A folder nobody may write: the copy fails as on a full disk or a read-only medium. Root may write
    // anywhere, so the check runs in a child that gives up root first.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                      QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(10);
            TCfgFile cfg = File();
            const QStringList messages = cfg.Load();
            QString error;
            const bool saved = cfg.Save(&error);
            std::_Exit(messages.size() != 1                                      ? 11
                       : !messages[0].contains(QLatin1String("left as it is"))    ? 12
                       : !cfg.BackupFileName().isEmpty()                          ? 13
                       : opt.FATMaxReSendNum != 9                                 ? 14
                       : saved || error.isEmpty()                                 ? 15
                       : ReadFile(Cfg()) != garbage                               ? 16
                       : QDir(dir.path()).entryList(QDir::Files).size() != 1      ? 17
                                                                                  : 0);
        },
        testing::ExitedWithCode(0), "");
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadFile(Cfg()), garbage);
}

TEST_F(Settings, AFileThatCannotBeWrittenIsReported)
{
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
    opt.LoadSettings(nullptr);
    opt.SaveSettings(nullptr);
    search.LoadSettings(nullptr);
    sys.SaveSettings(nullptr);
    EXPECT_EQ(opt.FATMaxReSendNum, 7);
}
