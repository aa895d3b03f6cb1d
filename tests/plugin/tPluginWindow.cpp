// Plug-ins in the program's window, inside a throwaway lab against simulated modules (root; skips and says
// why elsewhere): the example plug-in's row-menu entry and bar button, its window talking to a module in
// both directions, "Dll2Dev/" requests by kind and MAC, libraries that are refused with a line in the log,
// the program without plug-ins, and the example's window and the menus rendered in both languages.
#include "uAppRun.h"
#include "uIniFwUp.h"
#include "uIniOpt.h"
#include "uIniSearch.h"
#include "uIniSys.h"
#include "uPublic.h"
#include "uDevListPane.h"
#include "uFakeService.h"
#include "uLanguageKit.h"
#include "uLogLineWidget.h"
#include "uMain.h"
#include "uNetTestKit.h"
#include "uQuickBar.h"
#include "uResText.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QString csExampleCaption = QStringLiteral("Example terminal");
const QString csExampleButton = QStringLiteral("btnExampleTerminal");

// Records the texts published under one notification name.
class TProbeReceiver : public IPluginNotify {
public:
    void Notify(int, const TPluginParams& AParams) override { Texts << AParams.Text(0); }
    QStringList Texts;
};

QImage Shot(QWidget& AWidget, const QString& AsName)
{
    const QImage image = AWidget.grab().toImage();
    if (const QString dir = qEnvironmentVariable("ZYK_SHOT_DIR"); !dir.isEmpty())
        image.save(QDir(dir).filePath(AsName + QStringLiteral(".png")));
    return image;
}

// The program runs inside the lab's PC namespace, in a folder of its own that is also the working folder, with
// fresh settings; plug-ins go into that folder.
class PluginWindow : public NetLabTest {
protected:
    void SetUp() override
    {
        NetLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FsOldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        gIniOpt = TIniOpt();
        gIniSearch = TIniSearch();
        gIniSys = TIniSys();
        gIniFwUp = TIniFwUp();
    }
    void TearDown() override
    {
        if (FRun) {
            EXPECT_TRUE(FRun->Shutdown());
        }
        FRun.reset();
        if (!FsOldCwd.isEmpty())
            QDir::setCurrent(FsOldCwd);
        NetLabTest::TearDown();
    }

    // The simulator with `AiModules` modules on lan 1, and the program with `APlugins` (file name in the
    // program's folder, library to copy there) beside it, shown, with the modules listed. `ABeforeShow` may
    // put services into the plug-in manager before the window first shows, as a library's Register does.
    void StartProgram(const QList<QPair<QString, QString>>& APlugins, int AiModules = 2,
                      const std::function<void(TPluginManager&)>& ABeforeShow = {})
    {
        FSim = StartSim(1, AiModules, {QStringLiteral("--log"), QStringLiteral("--modules"), TTwoLanLab::ModuleIp(1, 0) + QStringLiteral("+%1").arg(AiModules)});
        ASSERT_TRUE(FSim);
        EnterPc();
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath("data.db")));
        for (const auto& [name, library] : APlugins)
            ASSERT_TRUE(QFile::copy(library, dir.filePath(name))) << name.toStdString();
        FRun = std::make_unique<TAppRun>(dir.path());
        FRun->Start();
        if (ABeforeShow)
            ABeforeShow(Bridge().Manager());
        W().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
        W().ActionSearch->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return List()->model()->rowCount() == AiModules; }, 5000));
    }
    TfrmMain& W() { return *FRun->MainForm(); }
    QTableView* List() { return W().DevListPane()->ListView(); }
    TPluginBridge& Bridge() { return W().Flow()->Plugins(); }
    int RowOf(int AiModule)
    {
        for (int row = 0; row < List()->model()->rowCount(); ++row)
            if (List()->model()->index(row, 1).data().toString() == TTwoLanLab::ModuleIp(1, AiModule))
                return row;
        return -1;
    }
    TDevice* Module(int AiModule)
    {
        TDevices* devs = W().Flow()->Hub().Send()->GetDevices();
        for (int i = 0; i < devs->Count(); ++i)
            if (devs->GetItem(i)->DsIp() == TTwoLanLab::ModuleIp(1, AiModule))
                return devs->GetItem(i);
        return nullptr;
    }
    // A click on the module's row, and the wait until its parameters are read.
    void ReadModule(int AiModule)
    {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualRect(List()->model()->index(RowOf(AiModule), 1)).center());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            TDevice* dev = W().Flow()->Hub().Send()->GetCurrentDev();
            return dev == Module(AiModule) && dev->Queue().isEmpty() && W().Flow()->Grid().GridRowByName(QStringLiteral("cxGrid_Cmd_VER")).isValid();
        }, 10000));
    }
    // The row menu of the module's row as the user opens it.
    QMenu* OpenRowMenu(int AiModule)
    {
        const QPoint at = List()->visualRect(List()->model()->index(RowOf(AiModule), 2)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, List()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(List()->viewport(), &event);
        QMenu* menu = W().DevListPane()->RowMenu();
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        return menu;
    }
    static QStringList MenuTexts(QMenu* AMenu)
    {
        QStringList texts;
        for (QAction* a : AMenu->actions())
            if (!a->isSeparator())
                texts << a->text();
        return texts;
    }
    QStringList BarItems()
    {
        QStringList names;
        for (QWidget* w : W().QuickBar()->Items())
            names << w->objectName();
        return names;
    }
    // What a module received, as the simulator's trace prints it ("\r\n" written out).
    QStringList Received(int AiModule)
    {
        QStringList texts;
        const QString head = TTwoLanLab::ModuleIp(1, AiModule) + QStringLiteral(" <- ");
        for (const QString& line : QString::fromUtf8(TNetLab::Output(FSim)).split(QLatin1Char('\n')))
            if (line.startsWith(head))
                texts << line.section(QStringLiteral("  "), 1);
        return texts;
    }
    // A marker straight to the module: once it arrives, everything sent before has arrived too.
    void Mark(int AiModule, const QString& AsMarker)
    {
        W().Flow()->Hub().Send()->SendStrToDev(Module(AiModule), AsMarker + QStringLiteral("\r\n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Received(AiModule).contains(AsMarker + QStringLiteral("\\r\\n")); }, 5000))
            << TNetLab::Output(FSim).toStdString();
    }
    QString LogText()
    {
        W().MainLogView()->Flush();
        return W().MainLogView()->Text();
    }
    // `ATrigger` opens a plug-in window (modal: the program waits in it); `ABody` runs on it while it shows,
    // then it is closed, and this returns once the program is done with it.
    void WithPluginWindow(const std::function<void()>& ATrigger, const std::function<void(QDialog&)>& ABody)
    {
        QSignalSpy closed(&Bridge(), &TPluginBridge::FormClosed);
        bool ran = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!window || ran)
                return;
            ran = true;
            poll.stop();
            ABody(*window);
            window->reject();
        });
        poll.start();
        ATrigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 30000)) << "no plug-in window opened and closed";
        EXPECT_TRUE(ran);
    }
    static QString AccessibleName(QWidget* AWidget)
    {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(AWidget);
        return a ? a->text(QAccessible::Name) : QString();
    }

    QTemporaryDir dir;
    QProcess* FSim = nullptr;
    std::unique_ptr<TAppRun> FRun;
    QString FsOldCwd;
};

// The program's own row-menu entries after the fixed ones; plug-in entries follow them.
QStringList ProgramEntries()
{
    return {LoadResText(resCptLvMenuExportProfile), LoadResText(resCptLvMenuApplyProfile), LoadResText(resCptLvMenuExportList)};
}

QList<QPair<QString, QString>> ExampleOnly()
{
    return {{QStringLiteral("libzykcfg_example_terminal.so"), QStringLiteral(ZYK_EXAMPLE_PLUGIN)}};
}

}  // namespace

TEST_F(PluginWindow, WithoutPluginsTheMenusHoldOnlyTheirOwnItemsAndModuleTextsReachNobody)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram({}));
    ReadModule(0);
    ReadModule(0);
    const QStringList quick{"Z", "RELD", "ENTM", "QVER", "QLINK", "CLRCNT"};
    QStringList bar{QStringLiteral("btnSet")};
    for (const QString& n : quick)
        bar << QStringLiteral("spcPfm_") + n << QStringLiteral("btnPfm_") + n;
    EXPECT_EQ(BarItems(), bar);
    QMenu* menu = OpenRowMenu(1);
    const QStringList texts = MenuTexts(menu);
    EXPECT_EQ(texts.size(), 1 + TDevListLogic::meFixedCount + ProgramEntries().size() + quick.size()) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.mid(1 + TDevListLogic::meFixedCount, ProgramEntries().size()), ProgramEntries());
    EXPECT_FALSE(MenuTexts(menu).contains(csExampleCaption));
    menu->close();
    EXPECT_TRUE(Bridge().Manager().Loaded().isEmpty());
    // The module's answers were read, and no one ever asked for its "/Dev2Dll" name.
    EXPECT_EQ(Bridge().Manager().Hub().FindId(Module(0)->DsMac() + QStringLiteral("/Dev2Dll")), -1);
    EXPECT_FALSE(Bridge().bHasUartFwUpService());
    QObject upgrader;
    Bridge().Manager().RegisterService(QStringLiteral("/Services/Forms/Uart"), QStringLiteral("FwUp"), &upgrader);
    EXPECT_TRUE(Bridge().bHasUartFwUpService()) << "a service at the serial upgrade's path";
}

TEST_F(PluginWindow, RefusedLibrariesAreNamedInTheLogAndTheExampleStillLoads)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram({{QStringLiteral("libold.so"), QStringLiteral(ZYK_OTHER_VERSION_PLUGIN)},
                                          {QStringLiteral("libplain.so"), QStringLiteral(ZYK_NOT_A_PLUGIN)},
                                          ExampleOnly().first()}, 1));
    const QString log = LogText();
    for (const char* file : {"libold.so", "libplain.so"})
        EXPECT_TRUE(log.contains(dir.filePath(QLatin1String(file)))) << file << " not named in:\n" << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("libzykcfg_example_terminal.so")));
    EXPECT_EQ(Bridge().Manager().Loaded().size(), 1);
    QMenu* menu = OpenRowMenu(0);
    EXPECT_EQ(MenuTexts(menu).filter(csExampleCaption).size(), 1);
    EXPECT_FALSE(MenuTexts(menu).contains(QStringLiteral("OtherVersion")));
    menu->close();
}

TEST_F(PluginWindow, TheExampleTerminalAppearsInTheMenuAndOnTheBarAndTalksToItsModule)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(ExampleOnly()));
    EXPECT_FALSE(BarItems().contains(csExampleButton)) << "bar buttons come with a read";

    // Three reads: one gap and one button, after the quick actions', bold, wide enough for its caption.
    for (int read = 0; read < 3; ++read)
        ReadModule(0);
    const QStringList bar = BarItems();
    ASSERT_GE(bar.size(), 3);
    EXPECT_EQ(bar.mid(bar.size() - 2), (QStringList{TPluginBridge::SpacerName(csExampleButton), csExampleButton}));
    EXPECT_EQ(bar.count(csExampleButton), 1);
    EXPECT_EQ(bar.count(TPluginBridge::SpacerName(csExampleButton)), 1);
    auto* button = W().QuickBar()->findChild<QToolButton*>(csExampleButton);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), csExampleCaption);
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(button->minimumWidth(), W().fontMetrics().horizontalAdvance(csExampleCaption) + 40);
    EXPECT_EQ(AccessibleName(button), csExampleCaption);

    // The row menu of module 1: the window is told that module and relays in both directions.
    QMenu* menu = OpenRowMenu(1);
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == csExampleCaption)
            entry = a;
    ASSERT_NE(entry, nullptr) << MenuTexts(menu).join(" | ").toStdString();
    const QString mac1 = Module(1)->DsMac();
    const qsizetype versionQueriesOf0 = Received(0).count(QStringLiteral("AT+VER\\r\\n"));
    WithPluginWindow([&] { entry->trigger(); menu->close(); }, [&](QDialog& AWindow) {
        EXPECT_TRUE(AWindow.windowTitle().contains(mac1 + QStringLiteral(" (") + TTwoLanLab::ModuleIp(1, 1) + QLatin1Char(')')))
            << AWindow.windowTitle().toStdString();
        EXPECT_NE(Module(1)->NotifyId(), -1);
        EXPECT_EQ(Module(0)->NotifyId(), -1);
        auto* line = AWindow.findChild<QLineEdit*>(QStringLiteral("edtLine"));
        auto* traffic = AWindow.findChild<QPlainTextEdit*>(QStringLiteral("memTraffic"));
        auto* send = AWindow.findChild<QPushButton*>(QStringLiteral("btnSend"));
        auto* toLog = AWindow.findChild<QPushButton*>(QStringLiteral("btnLog"));
        ASSERT_TRUE(line && traffic && send && toLog);
        EXPECT_EQ(AccessibleName(line), QStringLiteral("Line to send"));
        EXPECT_EQ(AccessibleName(traffic), QStringLiteral("Traffic with the module"));
        EXPECT_EQ(AccessibleName(send), QStringLiteral("Send"));
        EXPECT_EQ(AccessibleName(toLog), QStringLiteral("To log"));

        // "Str": the line reaches module 1 only; its answer comes back into the window.
        line->setText(QStringLiteral("AT+VER"));
        QTest::mouseClick(send, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Received(1).contains(QStringLiteral("AT+VER\\r\\n")); }, 5000))
            << TNetLab::Output(FSim).toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return traffic->toPlainText().contains(QStringLiteral("<- +VER:")); }, 5000))
            << traffic->toPlainText().toStdString();
        // "Log": the line goes into the program's log.
        line->setText(QStringLiteral("noted by the example terminal"));
        QTest::mouseClick(toLog, Qt::LeftButton);
        EXPECT_TRUE(LogText().contains(QStringLiteral("noted by the example terminal")));
        Shot(AWindow, QStringLiteral("plugin-terminal-en"));
    });
    EXPECT_EQ(Module(1)->NotifyId(), -1);
    Mark(0, QStringLiteral("AT+MARK0"));
    EXPECT_EQ(Received(0).count(QStringLiteral("AT+VER\\r\\n")), versionQueriesOf0) << "module 0 got module 1's line";
    EXPECT_EQ(Received(1).count(QStringLiteral("AT+VER\\r\\n")), 1);

    // After the window closed, module 1's texts are still published, and its "Dll2Dev/" name is not heard.
    TProbeReceiver probe;
    TPluginManager& manager = Bridge().Manager();
    const int dev2dll = manager.NotifyId(mac1 + QStringLiteral("/Dev2Dll"));
    manager.Subscribe(dev2dll, &probe);
    manager.Publish(manager.NotifyId(QStringLiteral("Dll2Dev/") + mac1),
                    TPluginParams().Add(QString(), QStringLiteral("Str")).Add(QString(), QStringLiteral("AT+UNHEARD\r\n")));
    W().Flow()->Hub().Send()->SendStrToDev(Module(1), QStringLiteral("AT+VER\r\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.Texts.filter(QStringLiteral("+VER:")).size() == 1; }, 5000));
    Mark(1, QStringLiteral("AT+MARK1"));
    EXPECT_FALSE(Received(1).contains(QStringLiteral("AT+UNHEARD\\r\\n")));
    manager.Unsubscribe(dev2dll, &probe);

    // The bar button: a window for the module the last row menu named (module 1, though module 0 was read
    // last and the grid shows it), told only its MAC.
    WithPluginWindow([&] { QTest::mouseClick(button, Qt::LeftButton); }, [&](QDialog& AWindow) {
        EXPECT_TRUE(AWindow.windowTitle().endsWith(mac1)) << AWindow.windowTitle().toStdString();
        EXPECT_NE(Module(1)->NotifyId(), -1);
        EXPECT_EQ(Module(0)->NotifyId(), -1);
    });
    EXPECT_EQ(Module(1)->NotifyId(), -1);
}

TEST_F(PluginWindow, RequestsFromAPluginActByKindOnTheModuleTheirNameNames)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram({}));
    const QString mac0 = Module(0)->DsMac();
    struct TCase {
        QString sName;
        QStringList Params;
        bool bReaches;  // the payload reaches module 0 ("Str") or the log ("Log")
    };
    const QList<TCase> cases{
        {QStringLiteral("Dll2Dev/") + mac0, {"Str", "AT+CASE1\r\n"}, true},
        {QStringLiteral("Dll2Dev/") + mac0, {"Log", "log line of case 2"}, true},
        {QStringLiteral("Dll2Dev/02FFFFFFFFFF"), {"Str", "AT+CASE3\r\n"}, false},   // no such module
        {QStringLiteral("Dll2Dev/02FFFFFFFFFF"), {"Log", "log line of case 4"}, false},
        {QStringLiteral("Dll2Dev/") + mac0, {"Raw", "AT+CASE5\r\n"}, false},        // unknown kind
        {QStringLiteral("Dll2Dev/") + mac0, {"Str"}, false},                        // one parameter
        {mac0 + QStringLiteral("/Dev2Dll"), {"Str", "AT+CASE7\r\n"}, false},         // not a request name
    };
    TPluginManager& manager = Bridge().Manager();
    const qsizetype receivedBefore = Received(0).size();
    for (const TCase& c : cases) {
        TPluginParams params;
        for (const QString& p : c.Params)
            params.Add(QString(), p);
        Bridge().Notify(manager.NotifyId(c.sName), params);
    }
    Mark(0, QStringLiteral("AT+MARK"));
    const QStringList received = Received(0);
    // Between the requests and the marker, module 0 heard case 1's text and nothing else: no empty line for
    // the request without a text, nothing of a kind it does not know.
    EXPECT_EQ(received.mid(receivedBefore), (QStringList{QStringLiteral("AT+CASE1\\r\\n"), QStringLiteral("AT+MARK\\r\\n")}));
    const QString log = LogText();
    for (int i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        if (c.Params.size() < 2)
            continue;
        QString payload = c.Params[1];
        const bool reached = c.Params[0] == QLatin1String("Log")
                                 ? log.contains(payload)
                                 : received.contains(payload.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n")));
        EXPECT_EQ(reached, c.bReaches) << "case " << i + 1;
    }
}

TEST_F(PluginWindow, TheExampleWindowAndTheMenusRenderInBothLanguages)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(ExampleOnly(), 1));
    W().Flow()->DevList().SelectAll();  // the quick-action bar shows with a module selected
    ReadModule(0);
    ASSERT_TRUE(W().QuickBar()->isVisible());
    for (const bool chinese : {true, false}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        UseChineseTexts(chinese);
        QLocale::setDefault(QLocale(chinese ? QLocale::Chinese : QLocale::English, chinese ? QLocale::China : QLocale::UnitedStates));
        W().QuickBar()->Retranslate();
        W().DevListPane()->Retranslate();
        // A read asks for the bar button's caption again; the row-menu entry keeps the one it was made with.
        ReadModule(0);
        EXPECT_EQ(W().QuickBar()->findChild<QToolButton*>(csExampleButton)->text(), chinese ? QStringLiteral("终端示例") : csExampleCaption);
        const QString lang = chinese ? QStringLiteral("zh") : QStringLiteral("en");
        Shot(W(), QStringLiteral("plugin-main-") + lang);
        // The whole bar, in a window wide enough for it.
        W().resize(2000, 732);
        ASSERT_TRUE(QTest::qWaitFor([&] { return W().QuickBar()->findChild<QToolButton*>(csExampleButton)->isVisible(); }));
        Shot(*W().QuickBar(), QStringLiteral("plugin-bar-") + lang);
        W().resize(1121, 732);
        QMenu* menu = OpenRowMenu(0);
        EXPECT_EQ(MenuTexts(menu).filter(csExampleCaption).size(), 1) << MenuTexts(menu).join(" | ").toStdString();
        Shot(*menu, QStringLiteral("plugin-rowmenu-") + lang);
        menu->close();
        WithPluginWindow([&] { QTest::mouseClick(W().QuickBar()->findChild<QToolButton*>(csExampleButton), Qt::LeftButton); },
                         [&](QDialog& AWindow) {
                             W().Flow()->Hub().Send()->SendStrToDev(Module(0), QStringLiteral("AT+VER\r\n"));
                             auto* traffic = AWindow.findChild<QPlainTextEdit*>(QStringLiteral("memTraffic"));
                             ASSERT_TRUE(QTest::qWaitFor([&] { return traffic->toPlainText().contains(QStringLiteral("+VER:")); }, 5000));
                             AWindow.findChild<QLineEdit*>(QStringLiteral("edtLine"))->setText(QStringLiteral("AT+WANN"));
                             EXPECT_FALSE(Shot(AWindow, QStringLiteral("plugin-terminal-bar-") + lang).isNull());
                         });
    }
    QLocale::setDefault(QLocale::c());
    UseChineseTexts(false);
}

TEST_F(PluginWindow, ServicesBecomeEntriesAndButtonsByPositionAndCaptionAndOpenForTheirModule)
{
    const QString menu = QStringLiteral("/Services/Form/DevPopupMenu");
    const QString bar = QStringLiteral("/Services/Form/DevParamToolBar");
    std::vector<std::unique_ptr<TFakeService>> services;
    TFormOnlyService formOnly;
    QObject notAForm;
    auto add = [&](TPluginManager& AManager, const QString& AsFolder, const QString& AsService, const QString& AsCaption,
                   const QString& AsName, bool AbReady) {
        services.push_back(std::make_unique<TFakeService>(AManager, AsCaption, AsName, AbReady));
        services.back()->OwnerBridge = &Bridge();
        AManager.RegisterService(AsFolder, AsService, services.back().get());
    };
    ASSERT_NO_FATAL_FAILURE(StartProgram({}, 2, [&](TPluginManager& AManager) {
        add(AManager, menu, QStringLiteral("Alpha"), QStringLiteral("First tool"), {}, true);   // services[0]
        add(AManager, menu, QStringLiteral("Beta"), {}, {}, true);                              // [1] no caption
        AManager.RegisterService(menu, QStringLiteral("Gamma"), &formOnly);                     // answers nothing
        add(AManager, menu, QStringLiteral("Delta"), QStringLiteral("Not ready"), {}, false);   // [2]
        AManager.RegisterService(menu, QStringLiteral("Plain"), &notAForm);                     // shows no window
        add(AManager, menu, QStringLiteral("Omega"), QStringLiteral("Last tool"), {}, true);    // [3]
        add(AManager, bar, QStringLiteral("T1"), QStringLiteral("Tool one"), QStringLiteral("btnT1"), true);  // [4]
        add(AManager, bar, QStringLiteral("T2"), {}, {}, true);                                               // [5]
    }));

    // Row menu: after the fixed entries, one entry per service that answers, in folder order.
    QMenu* rowMenu = OpenRowMenu(1);
    const QStringList texts = MenuTexts(rowMenu);
    rowMenu->close();
    const qsizetype firstPluginEntry = 1 + TDevListLogic::meFixedCount + ProgramEntries().size();
    ASSERT_GE(texts.size(), firstPluginEntry + 4);
    EXPECT_EQ(texts.mid(firstPluginEntry, 4),
              (QStringList{QStringLiteral("First tool"), QStringLiteral("Beta"), QStringLiteral("Not ready"), QStringLiteral("Last tool")}));

    // Each entry opens its own service for the menu's module, told everything about it; a service that is not
    // ready is shown without being told, and the program does not listen for it.
    TDevice* dev = Module(1);
    const QStringList told{QStringLiteral("IP=") + dev->DsIp(), QStringLiteral("Name=") + dev->DsName(), QStringLiteral("MAC=") + dev->DsMac(),
                           QStringLiteral("Ver=") + dev->DsVer(), QStringLiteral("BindIP=") + dev->BindIP()};
    struct TEntry {
        QString sCaption;
        size_t iService;
        bool bTold;
    };
    for (const TEntry& e : {TEntry{QStringLiteral("Last tool"), 3, true}, TEntry{QStringLiteral("First tool"), 0, true},
                            TEntry{QStringLiteral("Beta"), 1, true}, TEntry{QStringLiteral("Not ready"), 2, false}}) {
        SCOPED_TRACE(e.sCaption.toStdString());
        QSignalSpy closed(&Bridge(), &TPluginBridge::FormClosed);
        QMenu* m = OpenRowMenu(1);
        for (QAction* a : m->actions())
            if (a->text() == e.sCaption)
                a->trigger();
        m->close();
        ASSERT_TRUE(closed.wait(5000));
        TFakeService& s = *services[e.iService];
        EXPECT_EQ(s.iShown, 1);
        EXPECT_EQ(s.SetMessageValues(), e.bTold ? told : QStringList());
        EXPECT_EQ(s.bHeardWhileShown, e.bTold);
        EXPECT_EQ(dev->NotifyId(), -1) << "listening ends with the window";
    }
    EXPECT_EQ(formOnly.iShown, 0);
    EXPECT_EQ(services[3]->iShown, 1) << "opened once, by its own entry";

    // Bar: buttons by the reply's name, else the service's name; a click tells the module the last row menu
    // named (module 1, not module 0 read since) its MAC only.
    ReadModule(0);
    const QStringList items = BarItems();
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items.mid(items.size() - 4), (QStringList{TPluginBridge::SpacerName(QStringLiteral("btnT1")), QStringLiteral("btnT1"),
                                                        TPluginBridge::SpacerName(QStringLiteral("T2")), QStringLiteral("T2")}));
    EXPECT_EQ(W().QuickBar()->findChild<QToolButton*>(QStringLiteral("btnT1"))->text(), QStringLiteral("Tool one"));
    EXPECT_EQ(W().QuickBar()->findChild<QToolButton*>(QStringLiteral("T2"))->text(), QStringLiteral("T2"));
    QSignalSpy closed(&Bridge(), &TPluginBridge::FormClosed);
    W().Flow()->DevList().SelectAll();  // the bar shows with a selection
    ASSERT_TRUE(QTest::qWaitFor([&] { return W().QuickBar()->isVisible(); }));
    QTest::mouseClick(W().QuickBar()->findChild<QToolButton*>(QStringLiteral("T2")), Qt::LeftButton);
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_EQ(closed.at(0).at(0).toString(), bar);
    EXPECT_EQ(closed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(services[5]->iShown, 1);
    EXPECT_EQ(services[5]->SetMessageValues(), QStringList{QStringLiteral("MAC=") + Module(1)->DsMac()});
    EXPECT_TRUE(services[5]->bHeardWhileShown);
    EXPECT_EQ(services[4]->iShown, 0);
}

