/*
 * Drives the configuration program's main window end to end inside the lab that TWindowLabTest
 * provides, using the fixture's temporary folder dir as the working folder. Most tests build a
 * TAppRun over that folder, start it, show the window, inspect actions, log text and status, then
 * shut down and read the Cfg.ini and data.db left behind. Start-up tests seed or corrupt those
 * files beforehand and check the title, the mode, the log messages and the settings written back.
 * Wiring tests start module simulators (StartSim for the network, TPtySim for a serial line),
 * click or trigger controls, and wait with QTest::qWaitFor for the asynchronous answers. Two
 * helpers query accessibility: which buttons lack a press action, and which pop-up an accessible
 * action opens.
 */
#include "uAppRun.h"
#include "uDmDatabase.h"
#include "uIniFwUp.h"
#include "uIniOpt.h"
#include "uIniSearch.h"
#include "uIniSys.h"
#include "uLocaleIds.h"
#include "uMain.h"
#include "uBatchPanel.h"
#include "uDevListPane.h"
#include "uParamGridView.h"
#include "uNetTestKit.h"
#include "uWindowLabTest.h"
#include "uPtyKit.h"
#include "uResText.h"
#include "uSendBox.h"
#include "uTransportBar.h"
#include "uProFun.h"
#include "uRichEditCtrl.h"

#include <QAccessible>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QApplication>
#include <QFile>
#include "uLogLineWidget.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Counts the pages the program asks the desktop to open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to Open, in arrival order; the test compares the whole list, so a second
    // open would show up as a duplicate entry.
    QList<QUrl> Urls;
public slots:
    // Named by string in QDesktopServices::setUrlHandler, so it must stay a slot taking const
    // QUrl& under this exact name.
    void Open(const QUrl& AUrl) { Urls << AUrl; }
};

// The enabled, visible push and tool buttons of a window whose accessible actions lack "Press".
QStringList ButtonsWithoutPress(QWidget& AWindow)
{
    QStringList missing;
    for (QAbstractButton* b : AWindow.findChildren<QAbstractButton*>()) {
        // Hidden and disabled buttons are not judged, and check boxes and radio buttons are
        // skipped too, so only push and tool buttons are checked.
        if (!b->isVisibleTo(&AWindow) || !b->isEnabled() || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
            continue;
        // A button with no accessible interface, or one without an action interface, counts as
        // lacking "Press" just as one whose list omits it.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(b);
        // Each offender is reported as "objectName/text", so an unnamed button still shows its
        // caption; an empty list means every judged button passed.
        if (!face || !face->actionInterface() ||
            !face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            missing << b->objectName() + QLatin1Char('/') + b->text();
    }
    return missing;
}

// The widget's accessible action interface, or null when Qt gives no accessible interface for it;
// callers assert on null before using it.
QAccessibleActionInterface* Actions(QWidget* AWidget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(AWidget);
    return face ? face->actionInterface() : nullptr;
}

// Does an accessible action and answers the pop-up it opened (closed again at once), or null.
QWidget* PopupOpenedBy(QAccessibleActionInterface* AActions, const QString& AsAction)
{
    // A QPointer reads null if the pop-up is destroyed, so the value returned never points at a
    // deleted widget.
    QPointer<QWidget> opened;
    QTimer closer;
    // A menu runs its own event loop: the timer fires inside it.
    closer.callOnTimeout([&] {
        // No pop-up yet means nothing to record; the repeating timer simply tries again on the
        // next pass of whichever event loop is running.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = popup;
            popup->close();
        }
    });
    // Started before doAction because doAction may block inside the menu's own loop; a zero
    // interval repeats on every event-loop pass rather than firing once.
    closer.start(0);
    AActions->doAction(AsAction);
    // qWaitFor keeps processing events for up to 3000 ms; if the action opened no pop-up, the
    // timer polls in vain and the result is null. The pop-up is already closed, so callers only
    // compare the pointer.
    return QTest::qWaitFor([&] { return !opened.isNull(); }, 3000) ? opened.data() : nullptr;
}

// Fixture whose tests use the base's temporary folder dir as the program's working folder.
class MainWindow : public TWindowLabTest {
protected:
    // Runs start-up, shows the window, lets it settle, then runs shutdown.
    QString RunOnce(const std::function<void(TfrmMain&)>& check = nullptr)
    {
        // The run works in dir, so Cfg.ini and data.db are created in, and read back from, the
        // temporary folder.
        TAppRun run(dir.path());
        run.Start();
        run.MainForm()->show();
        // EXPECT rather than ASSERT so a window that never appears still reaches Shutdown, and the
        // QString return type leaves an ASSERT unusable here.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(run.MainForm()));
        // Flush moves the lines queued during start-up into the view, so the check sees the
        // complete start-up log.
        run.MainForm()->MainLogView()->Flush();
        // Read while the window still exists; after Shutdown only the returned copy remains.
        const QString title = run.MainForm()->windowTitle();
        if (check)
            check(*run.MainForm());
        // Shutdown writes the settings files, so callers can read them once RunOnce returns.
        EXPECT_TRUE(run.Shutdown());
        return title;
    }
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
    // The default brand with the program's version text, e.g. "ZYK-VX V1.2.3"; the next line also
    // requires that version to be three dot-separated numbers.
    EXPECT_EQ(title, "ZYK-VX V" + GetProgramVersionText());
    EXPECT_TRUE(title.contains(QRegularExpression("^ZYK-VX V\\d+\\.\\d+\\.\\d+$")));
    // The database file is created even in an empty folder.
    EXPECT_TRUE(QFile::exists(dir.filePath("data.db")));
    const TIniFile ini(dir.filePath("Cfg.ini"));
    EXPECT_EQ(ini.ReadString("AT", "ATUartSendIntervalMs", ""), "1200");
    EXPECT_EQ(ini.ReadString("AT", "ShowStream", ""), "1");
    // Defaults are written for the shown keys, but WaitModuleRespond must not appear at all.
    EXPECT_FALSE(ini.ValueExists("AT", "WaitModuleRespond"));
    EXPECT_EQ(ini.ReadString("Search", "Port", ""), "48899");
    // The language chosen at start: the system's (English here) unless Language.ini has it, then remembered.
    EXPECT_EQ(ini.ReadString("System", "Locale", ""), SystemLanguageId() == 2052 ? "2052" : "0");
    EXPECT_TRUE(ini.SectionExists("FwUp"));
    EXPECT_EQ(ini.Sections(), (QStringList{"System", "Search", "FwUp", "AT"}));  // saved in reverse order
}

TEST_F(MainWindow, TheOptionTableBrandsTheTitleAndChoosesSerialMode)
{
    {
        // The block scope closes this connection before the program opens the same data.db.
        TDmDatabase db;
        db.Open(dir.path());
        // The two OEM rows together give the title prefix "ACME-X9", joined with a hyphen as in
        // the default "ZYK-VX".
        db.InsOptItem("company_short_name", "ACME", "", "OEM");
        db.InsOptItem("product_name", "X9", "", "OEM");
        // default_use_udp 0 starts the window in serial mode; the two enable rows set to 0 hide
        // both mode-switch actions checked below.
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
    // Only ShowStream is set; every other key falls back to its default.
    f.write("[AT]\nShowStream=0\n");
    f.close();
    RunOnce([](TfrmMain& w) {
        // AddTx is module traffic, suppressed with ShowStream=0, while the AddHint line below must
        // still show.
        w.MainLog()->AddTx("AT+VER\r\n");
        w.MainLog()->AddHint("visible");
        // A second Flush is needed because these lines were added after RunOnce flushed.
        w.MainLogView()->Flush();
        EXPECT_FALSE(w.MainLogView()->Text().contains("AT+VER"));
        EXPECT_TRUE(w.MainLogView()->Text().contains("visible"));
    });
    // The value read at start is written back unchanged, not reset to the default "1".
    EXPECT_EQ(TIniFile(dir.filePath("Cfg.ini")).ReadString("AT", "ShowStream", ""), "0");
}

TEST_F(MainWindow, AnUnusableCommandDatabaseIsReportedInTheLogAndNothingIsLost)
{
    QFile f(dir.filePath("data.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Text that cannot be an SQLite file; the program must report it rather than recreate the
    // database.
    f.write("not a database at all");
    f.close();
    const QString title = RunOnce([this](TfrmMain& w) {
        const QString log = w.MainLogView()->Text();
        EXPECT_TRUE(log.contains("not an SQLite database")) << log.toStdString();
        // The message names the file by its full path.
        EXPECT_TRUE(log.contains(dir.filePath("data.db")));
    });
    EXPECT_TRUE(title.startsWith("ZYK-VX V"));
    QFile again(dir.filePath("data.db"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Byte-for-byte unchanged, so the unusable database was neither overwritten nor replaced.
    EXPECT_EQ(again.readAll(), QByteArray("not a database at all"));
}

TEST_F(MainWindow, AMalformedCfgIniIsReportedAndKeptAside)
{
    QFile f(dir.filePath("Cfg.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length 11 is given explicitly because the literal begins with a NUL: 3 control bytes
    // plus 7 letters plus 0xFF makes 11.
    f.write(QByteArray("\x00\x01\x02garbage\xFF", 11));
    f.close();
    RunOnce([](TfrmMain& w) {
        EXPECT_TRUE(w.MainLogView()->Text().contains("could not be read"));
    });
    // Exactly one file matching Cfg.ini.*.bak, so the unreadable file is kept aside once, not
    // overwritten.
    const QStringList backups = QDir(dir.path()).entryList({"Cfg.ini.*.bak"});
    ASSERT_EQ(backups.size(), 1);
    // The Cfg.ini written in its place parses and holds the defaults, e.g. Port 48899.
    const TIniFile ini(dir.filePath("Cfg.ini"));
    EXPECT_FALSE(ini.IsMalformed());
    EXPECT_EQ(ini.ReadString("Search", "Port", ""), "48899");
}

// Values out of range or malformed give way to their defaults, each named in the log with its key and value,
// and the defaults are what the file holds afterwards.
TEST_F(MainWindow, CfgIniValuesOutOfRangeAreNamedInTheLogAndGiveWayToDefaults)
{
    QFile f(dir.filePath("Cfg.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three cases: ATMaxReSendNum above 100, an ATUdpSendIntervalMs of 700 that is accepted, and a
    // Port that is not a number.
    f.write("[AT]\nATMaxReSendNum=999999\nATUdpSendIntervalMs=700\n[Search]\nPort=abc\n");
    f.close();
    RunOnce([](TfrmMain& w) {
        const QString log = w.MainLogView()->Text();
        EXPECT_TRUE(log.contains("[AT] ATMaxReSendNum=999999 is outside 0 to 100; the default 3 is used.")) << log.toStdString();
        EXPECT_TRUE(log.contains("[Search] Port=abc is no whole number; the default 48899 is used.")) << log.toStdString();
        // An accepted value produces no log line at all.
        EXPECT_FALSE(log.contains("ATUdpSendIntervalMs")) << log.toStdString();
    });
    const TIniFile ini(dir.filePath("Cfg.ini"));
    EXPECT_EQ(ini.ReadString("AT", "ATMaxReSendNum", ""), "3");
    EXPECT_EQ(ini.ReadString("AT", "ATUdpSendIntervalMs", ""), "700");
    EXPECT_EQ(ini.ReadString("Search", "Port", ""), "48899");
}

TEST_F(MainWindow, TheProgramStartsOffscreenInAnEmptyFolderAndSavesItsSettingsWhenTerminated)
{
    // The program binary at ZYK_PROGRAM is copied into the temporary folder and run from there.
    const QString exe = dir.filePath("zykcfg");
    ASSERT_TRUE(QFile::copy(ZYK_PROGRAM, exe));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform plugin lets the window start with no display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    // Merged channels let readAll show both stdout and stderr in the failure messages.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(dir.path());
    // "ip netns exec" becomes the program (same process), inside the lab.
    program.start("ip", {"netns", "exec", FLab->sPc, exe});
    ASSERT_TRUE(program.waitForStarted(10000));
    // data.db appears once the window exists and the database is open; the signal handler is in place
    // before either, and handles the signal in the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.filePath("data.db")); }, 20000)) << program.readAll().toStdString();
    ::kill(pid_t(program.processId()), SIGTERM);
    // Normal exit with code 0 means the SIGTERM handler turned the signal into an orderly quit;
    // death by the signal would give CrashExit.
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    const TIniFile ini(dir.filePath("Cfg.ini"));
    EXPECT_TRUE(ini.Exists());
    // A default appears only because shutdown saved the settings, e.g. ATUdpSendIntervalMs 1000.
    EXPECT_EQ(ini.ReadString("AT", "ATUdpSendIntervalMs", ""), "1000");
    EXPECT_EQ(ini.ReadString("Search", "Word", ""), gsDefSearchWord);
    EXPECT_TRUE(QFile::exists(dir.filePath("SoftCfg.ini"))) << "the serial fields are remembered in the working folder";
}

TEST_F(MainWindow, AFolderThatCannotBeWrittenIsReportedAndTheProgramRunsWithoutCommands)
{
    // A folder under /proc cannot be created, so both the database and Cfg.ini fail.
    TAppRun run("/proc/zykcfg-no-such-folder");
    run.Start();
    run.MainForm()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.MainForm()));
    run.MainForm()->MainLogView()->Flush();
    const QString log = run.MainForm()->MainLogView()->Text();
    EXPECT_TRUE(log.contains("cannot be opened or created")) << log.toStdString();
    EXPECT_TRUE(log.contains("could not be written")) << log.toStdString();
    EXPECT_TRUE(run.MainForm()->windowTitle().startsWith("ZYK-VX V"));
    // With no database the command query comes back empty.
    EXPECT_TRUE(run.Database()->QueryCCP().IsEmpty());
    QString error;
    // Shutdown returns false and fills error because the settings could not be saved.
    EXPECT_FALSE(run.Shutdown(&error));
    EXPECT_FALSE(error.isEmpty());
}

// --- the window's wiring: a click reaches the logic, the logic's answer reaches the screen ----------------

TEST_F(MainWindow, DiscoveryFromTheToolbarListsTheModulesAndTheStatusBarCountsThem)
{
    // The lab simulator answers with the modules named by these arguments; three rows are expected
    // below.
    ASSERT_TRUE(StartSim(1, 3, {QStringLiteral("--modules"), TTwoLanLab::ModuleIp(1, 0) + QStringLiteral("+3")}));
    TAppRun run(dir.path());
    run.Start();
    TfrmMain& w = *run.MainForm();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.ActionSearch->isEnabled());
    w.ActionSearch->trigger();
    QTableView* list = w.DevListPane()->ListView();
    // Waiting for the action to be enabled again as well as for three rows means the search has
    // finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 3 && w.ActionSearch->isEnabled(); }, 5000));
    // The status text is filled with the module count 3 and, as the second number, 0.
    EXPECT_EQ(w.StatusLabel()->text(), LoadResText(resStatusNetwork).arg(3).arg(0));
    // A click in the first column selects the row's module; the status bar follows.
    const QRect cell = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    // After selecting the row the second number changes from 0 to 1.
    EXPECT_EQ(w.StatusLabel()->text(), LoadResText(resStatusNetwork).arg(3).arg(1));
    EXPECT_TRUE(run.Shutdown());
}

TEST_F(MainWindow, TheSerialLineOpensFromTheToolbarAndTypedTextReachesTheModule)
{
    // The serial tests need socat and are skipped without it.
    SKIP_UNLESS_SOCAT();
    {
        TDmDatabase db;
        // The shipped database is copied first, then one option row makes serial the starting
        // mode.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath("data.db")));
        db.Open(dir.path());
        db.InsOptItem("default_use_udp", "0", "", "SYS");
    }
    TPtySim sim({}, QStringLiteral(ZYK_DATA_DB));
    ASSERT_TRUE(sim.IsOk()) << sim.sError().toStdString();
    TAppRun run(dir.path());
    run.Start();
    TfrmMain& w = *run.MainForm();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_FALSE(w.bNetwork());
    EXPECT_FALSE(w.ActionEnCfg->isEnabled()) << "configuration mode needs an open port";
    TrSerialTexts texts;
    // The simulator's pseudo-terminal name is put into the transport bar's fields before the port
    // button is clicked.
    texts.sComName = sim.sPort();
    w.TransportBar()->SetSerialTexts(texts);
    QTest::mouseClick(w.TransportBar()->PortButton(), Qt::LeftButton);
    // Opening the port is asynchronous, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Flow()->Switch().bPortOpen(); }, 5000));
    // While open, the same button carries the close caption.
    EXPECT_EQ(w.TransportBar()->PortButton()->text(), LoadResText(resCptActionUartClose));
    EXPECT_TRUE(w.ActionEnCfg->isEnabled());
    EXPECT_TRUE(w.StatusLabel()->text().contains(sim.sPort()));
    // The status label shows exactly the flow's StatusText.
    EXPECT_EQ(w.StatusLabel()->text(), w.Flow()->StatusText());

    QPlainTextEdit* edit = w.SendBox()->Edit();
    edit->setFocus();
    QTest::keyClicks(edit, "at+ver");
    // Ctrl+Return sends the typed text.
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    // The simulator's output writes the line ending as the escaped characters \r\n, so the text
    // went out with CR LF appended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.Output().contains("serial <-  at+ver\\r\\n"); }, 5000)) << sim.Output().toStdString();
    EXPECT_TRUE(run.Shutdown());
}

TEST_F(MainWindow, EveryToolbarButtonIsReachableUnderItsCaption)
{
    TAppRun run(dir.path());
    run.Start();
    TfrmMain& w = *run.MainForm();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Five toolbar actions, each checked through the tool button the toolbar made for it.
    const QList<QAction*> actions = {w.ActionUseUdp, w.ActionUseUart, w.ActionSearch, w.ActionFwUp, w.ActionImport};
    for (QAction* a : actions) {
        SCOPED_TRACE(a->objectName().toStdString());
        QWidget* button = w.findChild<QToolBar*>("MainToolBar")->widgetForAction(a);
        ASSERT_NE(button, nullptr);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(face, nullptr);
        // The accessible name equals the action's caption, and the disabled state mirrors the
        // action's.
        EXPECT_EQ(face->text(QAccessible::Name), a->text());
        EXPECT_EQ(face->state().disabled, !a->isEnabled());
    }
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(w.StatusLabel());
    ASSERT_NE(status, nullptr);
    // The status label's accessible name follows its current text.
    EXPECT_EQ(status->text(QAccessible::Name), w.StatusLabel()->text());
    EXPECT_TRUE(run.Shutdown());
}

TEST_F(MainWindow, AClickOnAModuleShowsItsParametersAndImportSwapsInTheBatchPanel)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), TTwoLanLab::ModuleIp(1, 0)}));
    // The shipped database provides the command rows the parameter grid queries.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath("data.db")));
    TAppRun run(dir.path());
    run.Start();
    TfrmMain& w = *run.MainForm();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.ActionSearch->trigger();
    QTableView* list = w.DevListPane()->ListView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 1; }, 5000));
    // A click on the IP column reads the module; the grid fills as answers come.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 1)).center());
    TParamGridModel& grid = w.Flow()->Grid();
    // The VER row is read as one of the answers; success styling on it means the query round trip
    // completed.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex ver = grid.GridRowByName(QStringLiteral("cxGrid_Cmd_VER"));
        return ver.isValid() && grid.ContentStyle(ver) == csQueryResultSuccess;
    }, 10000)) << grid.FlatRows().size() << " rows; current " << (w.Flow()->Hub().Send()->GetCurrentDev() != nullptr)
               << "\n" << (w.MainLogView()->Flush(), w.MainLogView()->Text().right(2000).toStdString());
    // The grid view shows the flow's model itself.
    EXPECT_EQ(w.ParamGrid()->model(), &grid);
    EXPECT_TRUE(w.ParamGrid()->isVisible());

    // Import toggles: the first trigger creates the batch panel, the second removes it (BatchPanel
    // is null) and the grid returns.
    w.ActionImport->trigger();
    ASSERT_NE(w.BatchPanel(), nullptr);
    EXPECT_TRUE(w.BatchPanel()->isVisible());
    EXPECT_FALSE(w.ParamGrid()->isVisible()) << "the batch panel takes the parameter area's place";
    w.ActionImport->trigger();
    EXPECT_EQ(w.BatchPanel(), nullptr);
    EXPECT_TRUE(w.ParamGrid()->isVisible());
    EXPECT_TRUE(run.Shutdown());
}

TEST_F(MainWindow, OpenWebPageOpensTheModulesPageOnce)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), TTwoLanLab::ModuleIp(1, 0)}));
    TUrlCatcher catcher;
    // http URLs go to the catcher instead of a browser; the handler is removed before the check so
    // later tests open pages normally.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
    TAppRun run(dir.path());
    run.Start();
    TfrmMain& w = *run.MainForm();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.ActionSearch->trigger();
    QTableView* list = w.DevListPane()->ListView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 1; }, 5000));
    // The point lies in the first row's third column, in viewport coordinates; the event also
    // carries it mapped to global.
    const QPoint at = list->visualRect(list->model()->index(0, 2)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    // The row menu's entry is found by its caption.
    QMenu* menu = w.DevListPane()->RowMenu();
    QAction* web = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == LoadResText(resCptLvMenuWeb))
            web = a;
    ASSERT_NE(web, nullptr);
    // Triggered directly, then the menu is closed so it does not stay open.
    web->trigger();
    menu->close();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(catcher.Urls, QList<QUrl>{QUrl(QStringLiteral("http://") + TTwoLanLab::ModuleIp(1, 0))});
    EXPECT_TRUE(run.Shutdown());
}

TEST_F(MainWindow, EveryButtonOffersItsPressThroughAccessibilityInBothModes)
{
    // Both modes are checked, and serial mode needs socat.
    SKIP_UNLESS_SOCAT();
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), TTwoLanLab::ModuleIp(1, 0)}));
    TPtySim serial({}, QStringLiteral(ZYK_DATA_DB));
    ASSERT_TRUE(serial.IsOk()) << serial.sError().toStdString();
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath("data.db")));
    TAppRun run(dir.path());
    run.Start();
    TfrmMain& w = *run.MainForm();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QToolBar* bar = w.findChild<QToolBar*>("MainToolBar");
    const QString press = QAccessibleActionInterface::pressAction();
    const QString showMenu = QAccessibleActionInterface::showMenuAction();

    // Network: the search button's main part searches, its drop-down part shows the search settings.
    ASSERT_TRUE(w.bNetwork());
    // In network mode every visible, enabled button offers Press.
    EXPECT_EQ(ButtonsWithoutPress(w), QStringList());
    QAccessibleActionInterface* search = Actions(bar->widgetForAction(w.ActionSearch));
    ASSERT_NE(search, nullptr);
    // The first two accessible actions are press, then showMenu, in that order.
    EXPECT_EQ(search->actionNames().mid(0, 2), (QStringList{press, showMenu}));
    EXPECT_EQ(PopupOpenedBy(search, showMenu), w.TransportBar()->SearchMenu());
    // Press alone must run a search, shown by the single row that appears.
    search->doAction(press);
    QTableView* list = w.DevListPane()->ListView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 1; }, 5000)) << "the press searched";
    // "Language" drops its menu down when pressed, as a click does.
    QAccessibleActionInterface* language = Actions(bar->widgetForAction(w.ActionLanguage));
    ASSERT_NE(language, nullptr);
    // The Language button opens the same menu whether pressed or asked for its menu.
    EXPECT_EQ(PopupOpenedBy(language, press), w.LanguageMenu());
    EXPECT_EQ(PopupOpenedBy(language, showMenu), w.LanguageMenu());

    // Serial: the port button's main part opens the port, its drop-down part shows the line settings.
    w.ActionUseUart->trigger();
    ASSERT_FALSE(w.bNetwork());
    TrSerialTexts texts;
    texts.sComName = serial.sPort();
    w.TransportBar()->SetSerialTexts(texts);
    EXPECT_EQ(ButtonsWithoutPress(w), QStringList());
    QAccessibleActionInterface* port = Actions(w.TransportBar()->PortButton());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->actionNames().mid(0, 2), (QStringList{press, showMenu}));
    EXPECT_EQ(PopupOpenedBy(port, showMenu), w.TransportBar()->SerialMenu());
    port->doAction(press);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Flow()->Switch().bPortOpen(); }, 5000)) << "the press opened the port";
    // Checked again once the port is open, since the toolbar's state changes with it.
    EXPECT_EQ(ButtonsWithoutPress(w), QStringList()) << "with the port open";
    EXPECT_TRUE(run.Shutdown());
}

#include "tMainWindow.moc"
