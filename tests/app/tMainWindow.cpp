#include "uAppRun.h"
#include "uDmDatabase.h"
#include "uIniFwUp.h"
#include "uIniOpt.h"
#include "uIniSearch.h"
#include "uIniSys.h"
#include "uMain.h"
#include "uProFun.h"
#include "uRichEditCtrl.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include "uLogLineWidget.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        gIniOpt = TIniOpt();
        gIniSearch = TIniSearch();
        gIniSys = TIniSys();
        gIniFwUp = TIniFwUp();
        gsCompanyShortName = "ZYK";
        gsProductName = "VX";
    }
    void TearDown() override { gbShowStream = true; }

    // Runs start-up, shows the window, lets it settle, then runs shutdown.
    QString RunOnce(const std::function<void(TfrmMain&)>& check = nullptr)
    {
        TAppRun run(dir.path());
        run.Start();
        run.MainForm()->show();
        QTest::qWait(50);
        const QString title = run.MainForm()->windowTitle();
        if (check)
            check(*run.MainForm());
        EXPECT_TRUE(run.Shutdown());
        return title;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(MainWindow, FirstRunInAnEmptyFolderStartsInNetworkModeAndLeavesTheDefaults)
{
    const QString title = RunOnce([](TfrmMain& w) {
        EXPECT_TRUE(w.bNetwork());
        EXPECT_TRUE(w.DevicePanel()->isVisible());
        EXPECT_TRUE(w.ActionSearch->isVisible());
        EXPECT_FALSE(w.ActionUartOpen->isVisible());
        EXPECT_FALSE(w.ActionEnCfg->isVisible());
        EXPECT_FALSE(w.ActionSetCare->isVisible());
        EXPECT_FALSE(w.ActionUiDebug->isVisible());
        EXPECT_TRUE(w.ActionFwUp->isVisible());
    });
    EXPECT_EQ(title, "ZYK-VX V" + GetProgramVersionText());
    EXPECT_TRUE(title.contains(QRegularExpression("^ZYK-VX V\\d+\\.\\d+\\.\\d+$")));
    EXPECT_TRUE(QFile::exists(dir.filePath("data.db")));
    const TIniFile ini(dir.filePath("Cfg.ini"));
    EXPECT_EQ(ini.ReadString("AT", "ATUartSendIntervalMs", ""), "1200");
    EXPECT_EQ(ini.ReadString("AT", "ShowStream", ""), "1");
    EXPECT_FALSE(ini.ValueExists("AT", "WaitModuleRespond"));
    EXPECT_EQ(ini.ReadString("Search", "Port", ""), "48899");
    EXPECT_EQ(ini.ReadString("System", "Locale", ""), "-1");
    EXPECT_TRUE(ini.SectionExists("FwUp"));
    EXPECT_EQ(ini.Sections(), (QStringList{"System", "Search", "FwUp", "AT"}));  // saved in reverse order
}

TEST_F(MainWindow, TheOptionTableBrandsTheTitleAndChoosesSerialMode)
{
    {
        TDmDatabase db;
        db.Open(dir.path());
        db.InsOptItem("company_short_name", "ACME", "", "OEM");
        db.InsOptItem("product_name", "X9", "", "OEM");
        db.InsOptItem("default_use_udp", "0", "", "SYS");
        db.InsOptItem("use_uart_enable", "0", "", "SYS");
        db.InsOptItem("use_udp_enable", "0", "", "SYS");
    }
    const QString title = RunOnce([](TfrmMain& w) {
        EXPECT_FALSE(w.bNetwork());
        EXPECT_FALSE(w.DevicePanel()->isVisible());
        EXPECT_FALSE(w.ActionSearch->isVisible());
        EXPECT_TRUE(w.ActionUartQuery->isVisible());
        EXPECT_TRUE(w.ActionUartOpen->isVisible());
        EXPECT_TRUE(w.ActionUartClose->isVisible());
        EXPECT_TRUE(w.ActionEnCfg->isVisible());
        EXPECT_TRUE(w.ActionEntm->isVisible());
        EXPECT_FALSE(w.ActionUseUdp->isVisible());
        EXPECT_FALSE(w.ActionUseUart->isVisible());
        EXPECT_FALSE(w.ActionFwUp->isVisible());
    });
    EXPECT_TRUE(title.startsWith("ACME-X9 V"));
}

TEST_F(MainWindow, ShowStreamFromCfgIniSilencesTrafficAndIsWrittenBack)
{
    QFile f(dir.filePath("Cfg.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[AT]\nShowStream=0\n");
    f.close();
    RunOnce([](TfrmMain& w) {
        w.MainLog()->AddTx("AT+VER\r\n");
        w.MainLog()->AddHint("visible");
        QTest::qWait(10);
        EXPECT_FALSE(w.MainLogView()->Text().contains("AT+VER"));
        EXPECT_TRUE(w.MainLogView()->Text().contains("visible"));
    });
    EXPECT_EQ(TIniFile(dir.filePath("Cfg.ini")).ReadString("AT", "ShowStream", ""), "0");
}

TEST_F(MainWindow, AnUnusableCommandDatabaseIsReportedInTheLogAndNothingIsLost)
{
    QFile f(dir.filePath("data.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database at all");
    f.close();
    const QString title = RunOnce([this](TfrmMain& w) {
        QTest::qWait(10);
        const QString log = w.MainLogView()->Text();
        EXPECT_TRUE(log.contains("not an SQLite database")) << log.toStdString();
        EXPECT_TRUE(log.contains(dir.filePath("data.db")));
    });
    EXPECT_TRUE(title.startsWith("ZYK-VX V"));
    QFile again(dir.filePath("data.db"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("not a database at all"));
}

TEST_F(MainWindow, AMalformedCfgIniIsReportedAndKeptAside)
{
    QFile f(dir.filePath("Cfg.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x00\x01\x02garbage\xFF", 11));
    f.close();
    RunOnce([](TfrmMain& w) {
        QTest::qWait(10);
        EXPECT_TRUE(w.MainLogView()->Text().contains("could not be read"));
    });
    const QStringList backups = QDir(dir.path()).entryList({"Cfg.ini.*.bak"});
    ASSERT_EQ(backups.size(), 1);
    const TIniFile ini(dir.filePath("Cfg.ini"));
    EXPECT_FALSE(ini.IsMalformed());
    EXPECT_EQ(ini.ReadString("Search", "Port", ""), "48899");
}

TEST(Program, StartsOffscreenInAnEmptyFolderAndSavesItsSettingsWhenTerminated)
{
    QTemporaryDir dir;
    const QString exe = dir.filePath("zykcfg");
    ASSERT_TRUE(QFile::copy(ZYK_PROGRAM, exe));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(exe, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // data.db appears once the window exists and the database is open
    for (int i = 0; i < 300 && !QFile::exists(dir.filePath("data.db")); ++i)
        QTest::qWait(20);
    QTest::qWait(300);
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    const TIniFile ini(dir.filePath("Cfg.ini"));
    EXPECT_TRUE(ini.Exists());
    EXPECT_EQ(ini.ReadString("AT", "ATUdpSendIntervalMs", ""), "1000");
    EXPECT_EQ(ini.ReadString("Search", "Word", ""), gsDefSearchWord);
}

TEST_F(MainWindow, AFolderThatCannotBeWrittenIsReportedAndTheProgramRunsWithoutCommands)
{
    TAppRun run("/proc/zykcfg-no-such-folder");
    run.Start();
    run.MainForm()->show();
    QTest::qWait(50);
    const QString log = run.MainForm()->MainLogView()->Text();
    EXPECT_TRUE(log.contains("cannot be opened or created")) << log.toStdString();
    EXPECT_TRUE(log.contains("could not be written")) << log.toStdString();
    EXPECT_TRUE(run.MainForm()->windowTitle().startsWith("ZYK-VX V"));
    EXPECT_TRUE(run.Database()->QueryCCP().IsEmpty());
    QString error;
    EXPECT_FALSE(run.Shutdown(&error));
    EXPECT_FALSE(error.isEmpty());
}
