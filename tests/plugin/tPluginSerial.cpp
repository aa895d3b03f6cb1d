// The plug-in bridge over a serial line (the simulator on a pseudo-terminal): the one module on the line is
// the one a bar button opens for and the one every "Dll2Dev/" request reaches, whatever MAC it names, and its
// texts are published under its own "/Dev2Dll" name.
#include "uDmDatabase.h"
#include "uFakeService.h"
#include "uMainFlow.h"
#include "uPtyKit.h"
#include "uRichEditCtrl.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TProbeReceiver : public IPluginNotify {
public:
    void Notify(int, const TPluginParams& AParams) override { Texts << AParams.Text(0); }
    QStringList Texts;
};

}  // namespace

TEST(PluginBridgeSerial, TheModuleOnTheLineIsTheOnePluginsTalkTo)
{
    SKIP_UNLESS_SOCAT();
    TPtySim sim({}, QStringLiteral(ZYK_DATA_DB));
    ASSERT_TRUE(sim.IsOk()) << sim.sError().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db"))));
    TDmDatabase db;
    ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
    TMemoryLineView view;
    TRichEditCtrl log(&view, QString());
    TMainFlow flow(db, &view, &log);
    TPluginBridge& bridge = flow.Plugins();
    TPluginManager& manager = bridge.Manager();
    TFakeService service(manager, QStringLiteral("Line tool"), QStringLiteral("btnLineTool"), true);
    service.OwnerBridge = &bridge;
    manager.RegisterService(QStringLiteral("/Services/Form/DevParamToolBar"), QStringLiteral("LineTool"), &service);
    QTemporaryDir noPlugins;
    bridge.Start(noPlugins.path());

    flow.Switch().UseUart();
    TrSerialTexts t;
    t.sComName = sim.sPort();
    flow.Switch().ApplySerialSettings(t);
    ASSERT_TRUE(flow.Switch().OpenPort());
    flow.Switch().EnterCfgMode();
    auto simGot = [&](const char* AsText) { return QString::fromUtf8(sim.Output()).contains(QLatin1String(AsText)); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return simGot("serial ->  +ok"); }, 5000)) << sim.Output().toStdString();
    TDevice* dev = flow.Hub().Send()->GetCurrentDev();
    ASSERT_NE(dev, nullptr);
    ASSERT_EQ(dev->DsMac(), QString()) << "a module on the line not read yet has no MAC";

    TProbeReceiver probe;
    manager.Subscribe(manager.NotifyId(QStringLiteral("/Dev2Dll")), &probe);

    // While the window shows, the program hears the line module's request name: the MAC it reported, none.
    service.OnShow = [&] {
        manager.Publish(manager.NotifyId(QStringLiteral("Dll2Dev/")),
                        TPluginParams().Add(QString(), QStringLiteral("Str")).Add(QString(), QStringLiteral("AT+VER\r\n")));
    };
    bridge.BuildToolBarButtons();
    ASSERT_EQ(bridge.Buttons().size(), 1);
    QSignalSpy closed(&bridge, &TPluginBridge::FormClosed);
    bridge.ToolBarButtonClicked(bridge.Buttons().first().iIndex);
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_EQ(service.SetMessageValues(), QStringList{QStringLiteral("MAC=")});
    EXPECT_TRUE(service.bHeardWhileShown);
    EXPECT_EQ(dev->NotifyId(), -1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return simGot("serial <-  AT+VER\\r\\n"); }, 5000)) << sim.Output().toStdString();
    // A request naming another MAC, once heard, goes to the line's module all the same.
    bridge.Notify(manager.NotifyId(QStringLiteral("Dll2Dev/02FFFFFFFFFF")),
                  TPluginParams().Add(QString(), QStringLiteral("Str")).Add(QString(), QStringLiteral("AT+MAC\r\n")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return simGot("serial <-  AT+MAC\\r\\n"); }, 5000)) << sim.Output().toStdString();
    // The module's answers are published under "/Dev2Dll".
    EXPECT_TRUE(QTest::qWaitFor([&] { return !probe.Texts.filter(QStringLiteral("+VER:")).isEmpty(); }, 5000))
        << probe.Texts.join(QLatin1Char('|')).toStdString();

    manager.Unsubscribe(manager.NotifyId(QStringLiteral("/Dev2Dll")), &probe);
    flow.Switch().ClosePort();
    flow.Hub().SetTrx(nullptr);
}
