// The upgrade window offscreen against simulated modules in the namespace lab: a whole upgrade typed into its
// fields and started by its button, refused files with their hints, two windows for two modules at once; the
// service that opens windows with a module's values; the window rendered in Chinese and in English (saved as
// PNG files when ZYK_SHOT_DIR names a folder).
#include "uAppRun.h"
#include "uDevFwUp.h"
#include "uDevListLogic.h"
#include "uDevice.h"
#include "uFwUpHistory.h"
#include "uFwUpService.h"
#include "uFwUpSvr.h"
#include "uIniFwUp.h"
#include "uLanguageKit.h"
#include "uMain.h"
#include "uMemoryLineView.h"
#include "uNetTestKit.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString cPc1 = TTwoLanLab::csPcIp1;
const QString csDone = QStringLiteral("3. Transfer the file(success)");

// The window with its file dialog answered by the test.
class TTestFwUpWindow : public TFrmDevFwUp {
public:
    using TFrmDevFwUp::TFrmDevFwUp;
    QString sFileAnswer;

protected:
    QString AskFirmwareFile() override { return sFileAnswer; }
};

QString MacOf(const QString& AsIp)
{
    return QStringLiteral("02A0%1").arg(QHostAddress(AsIp).toIPv4Address(), 8, 16, QLatin1Char('0')).toUpper();
}

QString Steps(const TFrmDevFwUp& AWindow)
{
    QStringList steps;
    for (int step = 1; step <= 3; ++step)
        steps << AWindow.StepLabel(step)->text() + (AWindow.StepHasError(step) ? QStringLiteral(" [error]") : QString());
    return steps.join(QStringLiteral(" > "));
}

bool WriteBytes(const QString& AsPath, const QByteArray& AData)
{
    QFile file(AsPath);
    return file.open(QIODevice::WriteOnly) && file.write(AData) == AData.size();
}

QByteArray Image(int AiSize, char AcFill)
{
    return QByteArray("ZYK1") + QByteArray(AiSize, AcFill);
}

class DevFwUp : public SharedLabTest {
protected:
    static void SetUpTestSuite()
    {
        SharedLabTest::SetUpTestSuite();
        if (SuiteLab() && SuiteLab()->IsOk())
            SuiteLab()->AddModuleAddrs(1, 2);
    }
    void TearDown() override
    {
        for (QProcess* p : FSims)
            FLab->Kill(p);
        FSims.clear();
        SharedLabTest::TearDown();
    }

    QString Firmware(const QString& AsName, const QByteArray& AData)
    {
        const QString path = FDir.filePath(AsName);
        EXPECT_TRUE(WriteBytes(path, AData));
        return path;
    }

    // A simulated module at AsIp on lan1 that expects the image of AsFirmware.
    QProcess* Sim(const QString& AsIp, const QString& AsFirmware)
    {
        QProcess* sim = FLab->Spawn(FLab->sLan1, QStringLiteral(ZYK_MODSIM),
                                    {QStringLiteral("--no-network"), QStringLiteral("--fw-expect"), AsFirmware, QStringLiteral("--fw-bootp-every"),
                                     QStringLiteral("500"), QStringLiteral("--module"), AsIp});
        EXPECT_TRUE(TNetLab::WaitOutput(sim, "ready", 10000)) << TNetLab::Output(sim).constData();
        FSims << sim;
        return sim;
    }

    QTemporaryDir FDir;
    QList<QProcess*> FSims;
};

} // namespace

TEST_F(DevFwUp, AnUpgradeTypedIntoTheFieldsAndStartedByTheButtonEndsInStepThreeSuccess)
{
    const QString ip = TTwoLanLab::ModuleIp(1, 0);
    const QString fw = Firmware(QStringLiteral("fw.bin"), Image(150000, 'a'));
    QProcess* sim = Sim(ip, fw);
    EnterPc();
    const auto server = TFwUpSvr::Create();
    TIniFwUp ini;
    QPointer<TTestFwUpWindow> window = new TTestFwUpWindow(server, &ini);
    auto deleteAtEnd = qScopeGuard([&] { delete window; });
    TTestFwUpWindow& w = *window;
    // As "Fw Update" opens it, for a module that is not listed: everything empty.
    w.ParamInit(ini.FFwUpPath, QString(), QString(), QString(), -1);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.FileEdit()->toolTip(), QStringLiteral("Please specify correct file"));

    // Typed in lower case with spaces, the MAC shows in upper case; the spaces go at the start.
    const QString mac = MacOf(ip);
    QTest::keyClicks(w.DevMacEdit(), mac.left(6).toLower() + QLatin1Char(' ') + mac.mid(6).toLower());
    EXPECT_EQ(w.DevMacEdit()->text(), mac.left(6) + QLatin1Char(' ') + mac.mid(6));
    QTest::keyClicks(w.DevIpEdit(), ip);
    QTest::mouseClick(w.LoIpBox()->lineEdit(), Qt::LeftButton);  // fills the list with this host's addresses
    EXPECT_GE(w.LoIpBox()->findText(cPc1), 0);
    QTest::keyClicks(w.LoIpBox()->lineEdit(), cPc1);
    w.sFileAnswer = fw;
    w.BrowseAction()->trigger();
    EXPECT_EQ(w.FileEdit()->text(), fw);
    EXPECT_EQ(w.FileEdit()->toolTip(), fw);
    EXPECT_TRUE(w.NoChkMacBox()->isChecked());  // a new installation does not verify MACs
    w.NoChkMacBox()->click();                   // this one does

    QTest::mouseClick(w.StartButton(), Qt::LeftButton);
    EXPECT_FALSE(w.StartButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.StepLabel(3)->text() == csDone; }, 30000))
        << Steps(w).toStdString() << "\n" << TNetLab::Output(sim).constData();
    EXPECT_EQ(Steps(w), QStringLiteral("1. Enter upgrade state(success) > 2. Verify upgrade info(success) > ") + csDone);
    EXPECT_TRUE(w.StartButton()->isEnabled());
    EXPECT_TRUE(TNetLab::WaitOutput(sim, mac.toLatin1() + " received 150000 bytes: ok", 5000)) << TNetLab::Output(sim).constData();
    // The values of the start are remembered, the box as it was.
    EXPECT_EQ(QStringList({ini.FFwUpDevMac, ini.FFwUpDevIp, ini.FFwUpLoIp, ini.FFwUpPath}), QStringList({mac, ip, cPc1, fw}));
    EXPECT_FALSE(ini.FFwUpChkMac);

    // Closing takes the window off the server and deletes it.
    w.close();
    EXPECT_EQ(server->ObserverCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}

TEST_F(DevFwUp, AFileThatFailsItsCheckIsRefusedWithItsHint)
{
    const QString ip = TTwoLanLab::ModuleIp(1, 1);
    const QString hint = QStringLiteral("Please specify correct file");
    struct TCase {
        const char* sWhat;
        QString sPath;
        QString sHint;
    };
    const TCase cases[] = {
        {"no such file", FDir.filePath(QStringLiteral("missing.bin")), hint},
        {"a folder", FDir.path(), hint},
        {"none chosen", QString(), hint},
        // It exists, so the field shows its path, but three bytes hold no firmware tag.
        {"three bytes", Firmware(QStringLiteral("short.bin"), "ZYK"), FDir.filePath(QStringLiteral("short.bin"))},
    };
    EnterPc();
    const auto server = TFwUpSvr::Create();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sWhat);
        TIniFwUp ini;
        ini.FFwUpPath = QStringLiteral("/remembered.bin");
        TTestFwUpWindow w(server, &ini);
        w.ParamInit(QString(), MacOf(ip), ip, cPc1, 0);
        w.sFileAnswer = c.sPath;
        w.BrowseAction()->trigger();
        EXPECT_EQ(w.FileEdit()->toolTip(), c.sHint);
        QTest::mouseClick(w.StartButton(), Qt::LeftButton);
        EXPECT_TRUE(w.StartButton()->isEnabled());
        EXPECT_EQ(Steps(w), QStringLiteral("1. Enter upgrade state > 2. Verify upgrade info > 3. Transfer the file"));
        EXPECT_EQ(server->ObserverCount(), 0);
        EXPECT_EQ(ini.FFwUpPath, c.sHint == hint ? QStringLiteral("/remembered.bin") : c.sPath);
        EXPECT_TRUE(ini.FFwUpDevMac.isEmpty());
    }
}

TEST_F(DevFwUp, TwoWindowsUpgradeTwoModulesAtOnceAndAThirdForTheSameModuleIsRefused)
{
    const QString ipA = TTwoLanLab::ModuleIp(1, 0);
    const QString ipB = TTwoLanLab::ModuleIp(1, 1);
    // The same tag on both images: only the MAC tells whose request is whose.
    const QString fwA = Firmware(QStringLiteral("a.bin"), Image(200000, 'a'));
    const QString fwB = Firmware(QStringLiteral("b.bin"), Image(90001, 'b'));
    QProcess* simA = Sim(ipA, fwA);
    QProcess* simB = Sim(ipB, fwB);
    EnterPc();
    const auto server = TFwUpSvr::Create();
    TIniFwUp ini;
    TTestFwUpWindow a(server, &ini), b(server, &ini);
    a.ParamInit(fwA, MacOf(ipA), ipA, cPc1, 0);
    b.ParamInit(fwB, MacOf(ipB), ipB, cPc1, 0);
    a.show();
    b.show();
    QTest::mouseClick(a.StartButton(), Qt::LeftButton);
    QTest::mouseClick(b.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.StepLabel(3)->text() == csDone && b.StepLabel(3)->text() == csDone; }, 30000))
        << Steps(a).toStdString() << "\n" << Steps(b).toStdString() << "\n" << TNetLab::Output(simA).constData() << TNetLab::Output(simB).constData();
    EXPECT_TRUE(TNetLab::WaitOutput(simA, MacOf(ipA).toLatin1() + " received 200000 bytes: ok", 5000)) << TNetLab::Output(simA).constData();
    EXPECT_TRUE(TNetLab::WaitOutput(simB, MacOf(ipB).toLatin1() + " received 90001 bytes: ok", 5000)) << TNetLab::Output(simB).constData();
    for (const TFrmDevFwUp* w : {&a, &b})
        EXPECT_FALSE(w->StepHasError(1) || w->StepHasError(2) || w->StepHasError(3)) << Steps(*w).toStdString();

    // A's window stays registered after its upgrade: another window for A does not start.
    TTestFwUpWindow again(server, &ini);
    again.ParamInit(fwA, MacOf(ipA), ipA, cPc1, 0);
    QTest::mouseClick(again.StartButton(), Qt::LeftButton);
    EXPECT_TRUE(again.StartButton()->isEnabled());
    EXPECT_EQ(server->ObserverCount(), 2);
}

TEST_F(DevFwUp, ASilentModuleRunsTheCountDownOutToTheTimeOut)
{
    const QString ip = TTwoLanLab::ModuleIp(1, 1);  // an address nobody answers on
    const QString fw = Firmware(QStringLiteral("fw.bin"), Image(100, 'c'));
    EnterPc();
    const auto server = TFwUpSvr::Create();
    TIniFwUp ini;
    TTestFwUpWindow w(server, &ini);
    qint64 nowMs = 0;
    w.Logic().setClock([&nowMs] { return nowMs; });
    w.ParamInit(fw, MacOf(ip), ip, cPc1, 0);
    QTest::mouseClick(w.StartButton(), Qt::LeftButton);
    ASSERT_FALSE(w.StartButton()->isEnabled());
    // The window's own one-second timer shows the count-down; the stopwatch's clock is the test's.
    struct TCase {
        qint64 iElapsedMs;
        QString sStep1;
        bool bRunning;
    };
    const TCase cases[] = {
        {0, QStringLiteral("1. Enter upgrade state(30s,Please wait a moment)"), true},
        {30999, QStringLiteral("1. Enter upgrade state(0s,Please wait a moment)"), true},
        {31000, QStringLiteral("1. Enter upgrade state(Timeout30s,failure)"), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iElapsedMs);
        nowMs = c.iElapsedMs;
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.StepLabel(1)->text() == c.sStep1; }, 5000)) << Steps(w).toStdString();
        EXPECT_EQ(w.StepHasError(1), !c.bRunning);
        EXPECT_EQ(w.StartButton()->isEnabled(), !c.bRunning);
    }
}

TEST(DevFwUpFromMainWindow, TheRowMenuOpensAWindowForItsModuleAndFwUpdateOneForAModuleNotListed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db"))));
    TAppRun run(dir.path());
    run.Start();  // not shown: no transport is switched on
    TfrmMain& main = *run.MainForm();
    gIniFwUp.FFwUpPath = QStringLiteral("/fw/last.bin");
    auto windows = [&main] { return main.findChildren<TFrmDevFwUp*>(); };

    // The device list's upgrade entry, after its firewall check: the module's MAC, where it answered from and on.
    TDevice dev;
    dev.setDsMac(QStringLiteral("02A00A02000A"));
    dev.SetDBinding({QStringLiteral("10.2.0.1"), 48899, QStringLiteral("10.2.0.10"), 48899, 1});
    emit main.Flow()->DevList().UpgradeRequested(&dev);
    ASSERT_EQ(windows().size(), 1);
    TFrmDevFwUp* listed = windows().at(0);
    EXPECT_TRUE(listed->isVisible());
    EXPECT_EQ(QStringList({listed->DevMacEdit()->text(), listed->DevIpEdit()->text(), listed->LoIpBox()->currentText(), listed->FileEdit()->text()}),
              QStringList({QStringLiteral("02A00A02000A"), QStringLiteral("10.2.0.10"), QStringLiteral("10.2.0.1"), QStringLiteral("/fw/last.bin")}));
    EXPECT_EQ(listed->Logic().iBindingIndex(), 1);

    // "Fw Update": another window beside it, empty but for the remembered file; none while the firewall blocks.
    main.Flow()->FwUp().SetFirewallCheck([] { return fsOpen; });
    main.ActionFwUp->trigger();
    ASSERT_EQ(windows().size(), 2);
    TFrmDevFwUp* unlisted = windows().at(0) == listed ? windows().at(1) : windows().at(0);
    EXPECT_EQ(QStringList({unlisted->DevMacEdit()->text(), unlisted->DevIpEdit()->text(), unlisted->LoIpBox()->currentText(), unlisted->FileEdit()->text()}),
              QStringList({QString(), QString(), QString(), QStringLiteral("/fw/last.bin")}));
    EXPECT_EQ(unlisted->Logic().iBindingIndex(), -1);
    main.Flow()->FwUp().SetFirewallCheck([] { return fsBlocked; });
    main.ActionFwUp->trigger();
    EXPECT_EQ(windows().size(), 2);
    const QMessageBox* warning = main.findChild<QMessageBox*>(QStringLiteral("DevListWarning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), TDevListLogic::csFirewallWarning);

    // A closed window goes; the other stays.
    listed->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows().size() == 1; }, 5000));
    EXPECT_EQ(windows().value(0), unlisted);
    // Escape closes a window the same way.
    QTest::keyClick(unlisted, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows().isEmpty(); }, 5000));
    EXPECT_FALSE(main.Flow()->FwUp().GetFwUpSvr()->GetbServerActive());
    EXPECT_TRUE(run.Shutdown());
}

TEST(DevFwUpFromMainWindow, SeveralWindowsCascadeSoThatEachTitleShows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db"))));
    TAppRun run(dir.path());
    run.Start();  // not shown: no transport is switched on
    TfrmMain& main = *run.MainForm();
    main.Flow()->FwUp().SetFirewallCheck([] { return fsOpen; });
    QList<QPoint> places;
    for (int i = 0; i < 3; ++i) {
        main.ActionFwUp->trigger();
        const QList<TFrmDevFwUp*> windows = main.findChildren<TFrmDevFwUp*>();
        ASSERT_EQ(windows.size(), i + 1);
        places << windows.last()->pos();
    }
    for (int i = 1; i < places.size(); ++i) {
        SCOPED_TRACE(i);
        const QPoint step = places[i] - places[i - 1];
        EXPECT_GE(step.x(), 20) << "each window one title bar right of the one before";
        EXPECT_EQ(step.y(), step.x());
    }
    // With the last one closed, the next takes its place again.
    main.findChildren<TFrmDevFwUp*>().last()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.findChildren<TFrmDevFwUp*>().size() == 2; }, 5000));
    main.ActionFwUp->trigger();
    EXPECT_EQ(main.findChildren<TFrmDevFwUp*>().last()->pos(), places[2]);
    for (TFrmDevFwUp* window : main.findChildren<TFrmDevFwUp*>())
        window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.findChildren<TFrmDevFwUp*>().isEmpty(); }, 5000));
    EXPECT_TRUE(run.Shutdown());
}

TEST(DevFwUpService, WindowsOpenWithTheModulesValuesOrEmptyForAModuleNotListed)
{
    TIniFwUp ini;
    ini.FFwUpPath = QStringLiteral("/fw/last.bin");
    TFwUpService service(nullptr, &ini);
    QSignalSpy windows(&service, &TFwUpService::WindowRequested);
    QSignalSpy warnings(&service, &TFwUpService::WarningRequested);

    TDevice dev;
    dev.setDsMac(QStringLiteral("02A00A01000A"));
    dev.setDsVer(QStringLiteral("V1.0.3"));
    dev.setDsIp(QStringLiteral("192.168.9.9"));  // what the module says of itself; the window uses where it answered from
    dev.SetDBinding({QStringLiteral("10.2.0.1"), 48899, QStringLiteral("10.2.0.10"), 48899, 1});
    service.OpenForDevice(&dev);
    ASSERT_EQ(windows.count(), 1);
    EXPECT_EQ(windows.at(0).at(0).value<TrFwUpTarget>(),
              (TrFwUpTarget{QStringLiteral("/fw/last.bin"), QStringLiteral("02A00A01000A"), QStringLiteral("10.2.0.10"), QStringLiteral("10.2.0.1"), 1,
                            QStringLiteral("V1.0.3")}));

    for (const auto& [state, opens] : {std::pair{fsBlocked, false}, {fsUnknown, true}, {fsOpen, true}}) {
        SCOPED_TRACE(FirewallStateName(state).toStdString());
        windows.clear();
        warnings.clear();
        service.SetFirewallCheck([state = state] { return state; });
        service.OpenUnlisted();
        EXPECT_EQ(windows.count(), opens ? 1 : 0);
        EXPECT_EQ(warnings.count(), opens ? 0 : 1);
        if (opens) {
            EXPECT_EQ(windows.at(0).at(0).value<TrFwUpTarget>(), (TrFwUpTarget{QStringLiteral("/fw/last.bin"), {}, {}, {}, -1, {}}));
        }
    }

    // One server for the run.
    EXPECT_FALSE(service.bServerMade());
    const auto server = service.GetFwUpSvr();
    EXPECT_EQ(service.GetFwUpSvr(), server);
}

TEST(DevFwUpWindow, RendersInChineseAndEnglishWithItsCaptionsAndAStepInError)
{
    const auto server = TFwUpSvr::Create();  // never started: nothing is bound or sent
    for (const bool chinese : {true, false}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        UseChineseTexts(chinese);
        TIniFwUp ini;
        TTestFwUpWindow w(server, &ini);
        w.ParamInit(QStringLiteral("/no/such/firmware.bin"), QStringLiteral("02a00a01000a"), QStringLiteral("10.1.0.10"), cPc1, 0);
        w.ShowStep(1, LoadResText(resFwUp1EnterState) + QStringLiteral("(%1)").arg(LoadResText(resSuccess)), false);
        w.ShowStep(2, LoadResText(resFwUp2VerifyInfo) + QStringLiteral("(%1)").arg(LoadResText(resFwTagNotMatch)), true);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.windowTitle(), chinese ? QStringLiteral("固件升级") : QStringLiteral("Firmware upgrade"));
        EXPECT_EQ(w.StartButton()->text(), chinese ? QStringLiteral("开始升级") : QStringLiteral("Start upgrade"));
        EXPECT_EQ(w.DevMacEdit()->text(), QStringLiteral("02A00A01000A"));
        EXPECT_EQ(w.FileEdit()->toolTip(), chinese ? QStringLiteral("请指定正确的文件") : QStringLiteral("Please specify correct file"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(w.DevIpEdit())->text(QAccessible::Name),
                  chinese ? QStringLiteral("设备 IP") : QStringLiteral("Device IP"));
        EXPECT_TRUE(w.StepHasError(2));
        EXPECT_FALSE(w.StepHasError(1) || w.StepHasError(3));
        // Fixed size: the user cannot resize it.
        EXPECT_EQ(w.minimumSize(), w.maximumSize());
        const QImage image = w.grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (const QString dir = qEnvironmentVariable("ZYK_SHOT_DIR"); !dir.isEmpty())
            image.save(QDir(dir).filePath(QStringLiteral("fwup-%1.png").arg(chinese ? "zh" : "en")));
    }
    UseChineseTexts(false);
}

// After step 3 succeeds the window's steps stay as they are; the log says whether the module answered a search
// again with its new version, or warns when it did not within the wait.
TEST_F(DevFwUp, AfterAGoodTransferTheLogSaysWhetherTheModuleCameBack)
{
    const QString ipBack = TTwoLanLab::ModuleIp(1, 0), ipGone = TTwoLanLab::ModuleIp(1, 1);
    const QString fw = Firmware(QStringLiteral("fw.bin"), Image(20000, 'c'));
    for (const auto& [ip, after] : {std::pair{ipBack, QStringList{QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")}},
                                    std::pair{ipGone, QStringList{QStringLiteral("--fw-gone")}}}) {
        QProcess* sim = FLab->Spawn(FLab->sLan1, QStringLiteral(ZYK_MODSIM),
                                    QStringList{QStringLiteral("--fw-expect"), fw, QStringLiteral("--fw-restart-ms"), QStringLiteral("300")} + after
                                        + QStringList{QStringLiteral("--module"), ip});
        ASSERT_TRUE(TNetLab::WaitOutput(sim, "ready", 10000)) << TNetLab::Output(sim).constData();
        FSims << sim;
    }
    EnterPc();
    TSendHub hub;
    hub.SetTrx(std::make_unique<TUdpTrx>());
    auto dropTrx = qScopeGuard([&] { hub.SetTrx(nullptr); });
    QList<TDevice*> listed;
    QObject::connect(&hub, &TSendHub::NewDev, [&](TDevice* d) { listed << d; });
    hub.Send()->Search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.size() == 2; }, 5000));

    TMemoryLineView log;
    TIniFwUp ini;
    ini.FFwUpPath = fw;
    TFwUpService service(&log, &ini);
    service.setHub(&hub);
    service.setiConfirmWaitMs(4000);
    service.setiConfirmSearchEveryMs(500);
    service.setsHistoryFile(FDir.filePath(QStringLiteral("history.ini")));
    QList<QPointer<TTestFwUpWindow>> windows;
    auto closeAtEnd = qScopeGuard([&] { qDeleteAll(windows); });
    for (TDevice* dev : listed) {
        const TrFwUpTarget target = service.TargetOf(dev);
        auto* w = new TTestFwUpWindow(service.GetFwUpSvr(), &ini);
        windows << w;
        w->ParamInit(target.sFileName, target.sMac, target.sDevIp, target.sLoIp, target.iBindingIndex);
        service.FollowUpgrade(w->Logic(), target);
        w->show();
        w->StartButton()->click();
    }
    const QString back = QStringLiteral("%1 answers again after the upgrade with the new version V2.0.0 (was V1.0.3)").arg(MacOf(ipBack));
    const QString gone = QStringLiteral("%1 did not answer a search within 4 s after the upgrade").arg(MacOf(ipGone));
    // One line each: a success line for the module that came back, a warning for the one that did not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.CountEntries(QString(), back) + log.CountEntries(QString(), gone) == 2; }, 30000))
        << log.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.CountEntries(QStringLiteral("Success"), back), 1);
    EXPECT_EQ(log.CountEntries(QStringLiteral("Warn"), gone), 1);
    for (const auto& w : windows)
        EXPECT_EQ(Steps(*w), QStringLiteral("1. Enter upgrade state(success) > 2. Verify upgrade info(success) > ") + csDone);
    // The history zykcfg-cli checks images against: each module's tag, and the size of the image the one that
    // came back took.
    const TFwUpHistory history(service.sHistoryFile());
    EXPECT_EQ(history.TagOf(MacOf(ipBack)), QByteArray("ZYK1"));
    EXPECT_EQ(history.TagOf(MacOf(ipGone)), QByteArray("ZYK1"));
    EXPECT_EQ(history.SizeFor("ZYK1"), 20004);
}
