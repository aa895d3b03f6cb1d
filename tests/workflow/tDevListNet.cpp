// The device list's logic over a real network transceiver against the simulator, in a throwaway lab.
#include "uDevListLogic.h"
#include "uDevice.h"
#include "uNetTestKit.h"
#include "uPublic.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QSignalSpy>

namespace {

// Module number no's address as TTwoLanLab::ModuleIp gives it for a first argument of 1. Start
// names the first module by Mod(0), and ListedIps results are compared against these.
QString Mod(int no) { return TTwoLanLab::ModuleIp(1, no); }

// Each test calls Start first. It brings up the simulator and a UDP transceiver owned by the hub,
// then builds TDevListLogic on that hub; TearDown undoes them in reverse order.
class DevListNet : public NetLabTest {
protected:
    TSendHub hub;
    std::unique_ptr<TDevListLogic> logic;

    void Start(int AiModules)
    {
        // The simulator gets AiModules modules from Mod(0) on, passed as "--modules
        // <first>+<count>". For example, Start(3) passes Mod(0)+3, and the tests then expect
        // Mod(0), Mod(1) and Mod(2).
        ASSERT_TRUE(StartSim(1, AiModules, {QStringLiteral("--modules"), Mod(0) + QStringLiteral("+%1").arg(AiModules)}));
        EnterPc();
        // The transceiver is created only after EnterPc and handed to the hub before the logic is
        // built, so the logic starts on a hub that can already send.
        auto trx = std::make_unique<TUdpTrx>();
        trx->SetQueueParams(200, 2);
        hub.SetTrx(std::move(trx));
        logic = std::make_unique<TDevListLogic>(hub);
    }
    void TearDown() override
    {
        // The logic was constructed with the hub, so it goes first: before the hub drops its
        // transceiver and before the lab is torn down.
        logic.reset();
        hub.SetTrx(nullptr);
        NetLabTest::TearDown();
    }
    // One press of the search action; returns once the action is enabled again.
    void SearchOnce()
    {
        ASSERT_TRUE(logic->bSearchEnabled());
        QSignalSpy enabled(logic.get(), &TDevListLogic::SearchEnabledChanged);
        logic->Search();
        // Search disables the action at once, so exactly one false is recorded before any answer
        // can arrive.
        ASSERT_EQ(enabled.size(), 1);
        EXPECT_FALSE(enabled[0][0].toBool());
        // A second press while disabled does nothing.
        logic->Search();
        // The second press added nothing, so the re-enable from the event loop is entry 1; if it
        // takes more than 5 s, the test fails.
        ASSERT_TRUE(enabled.wait(5000));
        EXPECT_TRUE(enabled[1][0].toBool());
    }
    QStringList ListedIps()
    {
        QStringList ips;
        for (int row = 0; row < logic->Model()->rowCount(); ++row)
            ips.append(logic->Model()->DevByLvItem(row)->DsIp());
        // Sorted so a comparison does not depend on the order the answers arrived in.
        ips.sort();
        return ips;
    }
};

} // namespace

TEST_F(DevListNet, DiscoveryListsEachModuleOnceHoweverOftenItRuns)
{
    Start(3);
    const QStringList all{Mod(0), Mod(1), Mod(2)};
    // RcvStr counts answers handed to devices already listed. The first search only adds rows, so
    // after repeat n the count reaches 3 * n, that is 3 and then 6.
    QSignalSpy known(&hub, &TSendHub::RcvStr);
    SearchOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->Model()->rowCount() == 3; }, 5000));
    for (int again = 1; again <= 2; ++again) {
        SearchOnce();
        // Known modules answer again; their answers go to their devices, not to new rows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return known.size() == 3 * again; }, 5000));
        EXPECT_EQ(ListedIps(), all);
    }
    // The device store keeps three devices however many answers came in.
    EXPECT_EQ(hub.Send()->GetDevices()->Count(), 3);
}

TEST_F(DevListNet, ClearEmptiesListAndDevicesAndTheNextDiscoveryListsThemAgain)
{
    Start(2);
    SearchOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->Model()->rowCount() == 2; }, 5000));
    QSignalSpy grid(logic.get(), &TDevListLogic::ClearGridRequested);
    logic->Clear();
    // Clear works synchronously: one grid signal, and both the model and the device store are
    // empty before the next search.
    EXPECT_EQ(grid.size(), 1);
    EXPECT_EQ(logic->Model()->rowCount(), 0);
    EXPECT_EQ(hub.Send()->GetDevices()->Count(), 0);
    SearchOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->Model()->rowCount() == 2; }, 5000));
    EXPECT_EQ(ListedIps(), (QStringList{Mod(0), Mod(1)}));
}

TEST_F(DevListNet, SelectAllOnAnEmptyListAndOnThreeRows)
{
    Start(3);
    QSignalSpy selection(logic.get(), &TDevListLogic::SelectionChanged);
    logic->SelectAll();
    // On an empty list, SelectAll emits nothing and selects nothing.
    EXPECT_EQ(selection.size(), 0);
    EXPECT_EQ(logic->iSelectedCount(), 0);

    SearchOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->Model()->rowCount() == 3; }, 5000));
    QSignalSpy summary(logic.get(), &TDevListLogic::SummaryChanged);
    logic->SelectAll();
    ASSERT_EQ(selection.size(), 1);
    // The selection text carries the count as " : 3 ".
    EXPECT_TRUE(selection[0][0].toString().contains(QLatin1String(" : 3 ")));
    EXPECT_EQ(hub.Send()->GetDevices()->SelectedCount(), 3);
    ASSERT_FALSE(summary.isEmpty());
    EXPECT_EQ(summary.last()[0].toInt(), 3);
    EXPECT_EQ(summary.last()[1].toInt(), 3);
}

TEST_F(DevListNet, AMenuEntryWithACommandSendsItToTheDeviceTheTitleNames)
{
    Start(2);
    SearchOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->Model()->rowCount() == 2; }, 5000));
    logic->AddMenuEntry({QStringLiteral("Version"), QStringLiteral("AT+VER\r\n"), {}});
    // Rows follow the order of the answers, so the row holding Mod(1) is looked up rather than
    // assumed.
    const int row = logic->Model()->DevByLvItem(0)->DsIp() == Mod(1) ? 0 : 1;
    TDevice* target = logic->Model()->DevByLvItem(row);
    const std::optional<TrLvMenu> menu = logic->RowMenu(row);
    ASSERT_TRUE(menu.has_value());
    QSignalSpy answers(&hub, &TSendHub::RcvStr);
    // The click is made by the menu title for that row together with meFixedCount. The entry's
    // command then goes to the device the title names, and the answer comes back through RcvStr
    // with that device's pointer.
    logic->MenuEntryClicked(menu->sTitle, TDevListLogic::meFixedCount);
    ASSERT_TRUE(answers.wait(5000));
    EXPECT_EQ(answers[0][0].value<TDevice*>(), target);
    EXPECT_TRUE(answers[0][1].toString().startsWith(QLatin1String("+VER:"))) << answers[0][1].toString().toStdString();
}
