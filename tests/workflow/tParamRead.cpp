// Reading a module's parameters into the grid, against the simulator: over the network in a throwaway lab
// (root) and on a pseudo-terminal.
#include "tParamGridRig.h"
#include "uNetTestKit.h"
#include "uPtyKit.h"
#include "uPublic.h"
#include "uResText.h"
#include "uUartTrx.h"
#include "uUdpTrx.h"

#include <QBrush>
#include <QSignalSpy>

namespace {

QString Mod(int no) { return TTwoLanLab::ModuleIp(1, no); }

// One simulated module found by a network transceiver whose timer ticks every `AiIntervalMs` (answered
// orders go out at once, without a tick).
class ParamReadNet : public NetLabTest {
protected:
    TParamRig rig;
    TDevice* dev = nullptr;

    void Start(const QStringList& ASimArgs, quint32 AiIntervalMs = 600000, qint32 AiReSendNum = 3)
    {
        // The module's address is added after the test's own simulator arguments.
        ASSERT_TRUE(StartSim(1, 1, ASimArgs + QStringList{QStringLiteral("--module"), Mod(0)}));
        EnterPc();
        // The flag is set before the transceiver is created and the search starts.
        gbWaitModuleRespond = true;
        auto trx = std::make_unique<TUdpTrx>();
        trx->SetQueueParams(AiIntervalMs, AiReSendNum);
        ASSERT_TRUE(rig.Make(std::move(trx)));
        QSignalSpy newDev(&rig.Hub, &TSendHub::NewDev);
        // The first NewDev carries the simulated module's device, and the tests read it through
        // `dev`.
        rig.Hub.Send()->Search();
        ASSERT_TRUE(newDev.wait(5000));
        dev = newDev[0][0].value<TDevice*>();
    }
    bool ReadDone(int AiMs = 20000)
    {
        // qWaitFor keeps the event loop running, so replies arrive and the queue can empty; it
        // returns false when the time runs out.
        return QTest::qWaitFor([this] { return dev->Queue().isEmpty(); }, AiMs);
    }
    void TearDown() override
    {
        // The transceiver is dropped before NetLabTest tears down the lab; the rig's destructor
        // would drop it only later.
        rig.Hub.SetTrx(nullptr);
        NetLabTest::TearDown();
    }
};

} // namespace

TEST_F(ParamReadNet, ReadQueuesTheVisibleCommandsTopToBottomAndFillsTheModulesValues)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    QSignalSpy enabled(rig.Grid.get(), &TParamGridModel::EnabledChanged);
    QSignalSpy rebuilt(rig.Read.get(), &TParamRead::GridRebuilt);
    // The read is prepared synchronously: the queue is already full when the call returns, before
    // anything is sent.
    rig.Read->QueryDevParams(dev);
    EXPECT_EQ(TParamRig::Words(dev->Queue()), cVisibleCommands);
    EXPECT_EQ(rig.Hub.Send()->GetCurrentDev(), dev);
    // The grid is disabled while the read is prepared and enabled again before the call returns,
    // so exactly two signals.
    ASSERT_EQ(enabled.size(), 2) << "disabled while the read is prepared";
    EXPECT_FALSE(enabled[0][0].toBool());
    EXPECT_TRUE(enabled[1][0].toBool());
    EXPECT_EQ(rebuilt.size(), 1);
    for (const QString& w : cVisibleCommands)
        EXPECT_EQ(rig.Style(w), csWaitQueryResult) << w.toStdString();

    // A second click while the first read runs is refused and changes nothing.
    rig.Read->QueryDevParams(dev);
    EXPECT_EQ(rig.MainLines(QStringLiteral("[Hint]"), TParamRead::csPleaseWait), 1) << rig.MainDump();
    EXPECT_EQ(rebuilt.size(), 1);

    QSignalSpy answered(rig.Read.get(), &TParamRead::RowAnswered);
    ASSERT_TRUE(ReadDone()) << rig.TrxDump();
    // The regex "^" puts "AT+" in front of each word, so the commands went out in queue order, one
    // text each.
    EXPECT_EQ(rig.Sent(), QStringList(cVisibleCommands).replaceInStrings(QRegularExpression("^"), QStringLiteral("AT+")));
    ASSERT_EQ(answered.size(), cVisibleCommands.size());
    EXPECT_EQ(answered[0][0].value<QModelIndex>(), rig.Row(QStringLiteral("VER")));
    for (const QString& w : cVisibleCommands) {
        SCOPED_TRACE(w.toStdString());
        EXPECT_EQ(rig.Style(w), csQueryResultSuccess);
        const TQueryOrder* q = dev->Orders().FindQueryCmd(w);
        for (int i = 0; i < q->Params().Count(); ++i)
            EXPECT_EQ(rig.Grid->EditorValue(rig.Row(w), i).toString(), q->Params().GetItem(i)->sParamQueried());
        // Each answered command adds exactly one success line, formatted as text, MAC and
        // "[word]", joined by dashes.
        EXPECT_EQ(rig.MainLines(QStringLiteral("[Success]"),
                                QStringLiteral("%1-%2-[%3]").arg(LoadResText(resQuerySuccess), dev->DsMac(), w)),
                  1);
    }
    // Values only the module knows: its firmware version and its MAC.
    EXPECT_EQ(rig.Values(QStringLiteral("VER")), dev->DsVer());
    EXPECT_EQ(rig.Values(QStringLiteral("MAC")), dev->DsMac());
    // Collapsed categories were not read: their rows still wait, with their defaults.
    EXPECT_EQ(rig.Style(QStringLiteral("SOCKB")), csWaitQueryResult);
    // SOCKB's category is collapsed, so its row keeps the command set's defaults.
    EXPECT_EQ(rig.Values(QStringLiteral("SOCKB")), QStringLiteral("TCPC,192.168.0.202,8235"));
    EXPECT_FALSE(dev->Orders().FindQueryCmd(QStringLiteral("SOCKB"))->bExpand());
    EXPECT_TRUE(dev->Orders().FindQueryCmd(QStringLiteral("UART"))->bExpand());
}

TEST_F(ParamReadNet, ACollapsedCategoryIsReadWhenItsExpandButtonOpensItAndOnlyThen)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    rig.Read->QueryDevParams(dev);
    ASSERT_TRUE(ReadDone()) << rig.TrxDump();
    // Texts already sent are counted so that each step compares only the texts it added.
    const int before = int(rig.Sent().size());

    struct TStep {
        const char* sCatg;
        bool bExpand;
        QStringList Read;
    };
    // SocketAAdv holds the collapsed SocketAKeep: opening it reads its own commands only.
    const TStep steps[] = {{"SocketB", true, {"SOCKBEN", "SOCKB", "SOCKPORTB"}},
                           {"SocketB", false, {}},
                           {"SocketAAdv", true, {"SHORTOA", "TCPTOA"}},
                           {"SocketAKeep", true, {"KEEPALIVEA"}}};
    int sent = before;
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.sCatg);
        const QModelIndex catg = rig.Grid->GridRowByName(TDmDatabase::GetCatgRowName(QString::fromUtf8(s.sCatg)));
        ASSERT_TRUE(catg.isValid());
        // The category is expanded or collapsed before the read, and the read queues commands only
        // for an open category; the collapse step queues nothing.
        rig.Grid->SetExpanded(catg, s.bExpand);
        rig.Read->QueryCatgRowParams(catg);
        EXPECT_EQ(TParamRig::Words(dev->Queue()), s.Read);
        ASSERT_TRUE(ReadDone()) << rig.TrxDump();
        // Only the texts sent since the previous step are compared.
        const QStringList now = rig.Sent().mid(sent);
        EXPECT_EQ(now, QStringList(s.Read).replaceInStrings(QRegularExpression("^"), QStringLiteral("AT+")));
        sent += int(now.size());
        for (const QString& w : s.Read)
            EXPECT_EQ(rig.Style(w), csQueryResultSuccess) << w.toStdString();
    }
    // Commands still under collapsed categories were never sent.
    EXPECT_EQ(rig.Sent().filter(QStringLiteral("AT+HEART")), QStringList());
    EXPECT_EQ(rig.Style(QStringLiteral("HEARTEN")), csWaitQueryResult);
}

// Ticks every 150 ms with one resend: the first command's silence ends in a time-out, which drops the rest.
TEST_F(ParamReadNet, ATimeOutTurnsItsRowToFailedAndLeavesTheOthersWaiting)
{
    // MID gets no answer; with one resend every 150 ms its order times out.
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--silent"), QStringLiteral("MID")}, 150, 1));
    rig.Read->QueryDevParams(dev);
    ASSERT_TRUE(ReadDone()) << rig.TrxDump();
    EXPECT_EQ(rig.Style(QStringLiteral("VER")), csQueryResultSuccess);
    EXPECT_EQ(rig.Style(QStringLiteral("MID")), csQueryResultFailure);
    EXPECT_EQ(rig.Values(QStringLiteral("MID")), QString()) << "a timed-out row's editors are emptied";
    // A failed row's background turns red.
    EXPECT_EQ(rig.Row(QStringLiteral("MID")).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(rig.MainLines(QStringLiteral("[Warn]"),
                            QStringLiteral("%1-%2-[MID]").arg(LoadResText(resRequestTimedOut), dev->DsMac())),
              1)
        << rig.MainDump();
    // Every command after MID, from MAC on, stays waiting and is never sent.
    for (const QString& w : cVisibleCommands.mid(2)) {
        EXPECT_EQ(rig.Style(w), csWaitQueryResult) << w.toStdString();
        EXPECT_FALSE(rig.Sent().contains(QStringLiteral("AT+") + w)) << w.toStdString();
    }
    // WANN was never read, so it still shows its default values.
    EXPECT_EQ(rig.Values(QStringLiteral("WANN")), QStringLiteral("STATIC,192.168.0.7,255.255.255.0,192.168.0.1"));
}

TEST(ParamReadSerial, ReadFillsTheGridFromTheModuleOnTheLine)
{
    // The test is skipped without socat, which provides the pseudo-terminal.
    SKIP_UNLESS_SOCAT();
    TPtySim sim({QStringLiteral("--serial-config")}, QStringLiteral(ZYK_DATA_DB));
    ASSERT_TRUE(sim.IsOk()) << sim.sError().toStdString();
    TParamRig rig;
    TUartTrx* uart = MakeSerialRig(rig, sim.sPort());
    ASSERT_NE(uart, nullptr) << rig.TrxDump();
    // On a serial line the opened transceiver already has a current device, without any search.
    TDevice* dev = uart->GetCurrentDev();
    ASSERT_NE(dev, nullptr);
    // The serial read works on the transceiver's current device, not on a device passed in.
    rig.Read->QueryCurrentDev();
    EXPECT_EQ(TParamRig::Words(dev->Queue()), cVisibleCommands);
    // The serial wait allows 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([dev] { return dev->Queue().isEmpty(); }, 30000)) << rig.TrxDump();
    for (const QString& w : cVisibleCommands)
        EXPECT_EQ(rig.Style(w), csQueryResultSuccess) << w.toStdString();
    // The simulator answers with these firmware and UART values.
    EXPECT_EQ(rig.Values(QStringLiteral("VER")), QStringLiteral("V1.0.3"));
    EXPECT_EQ(rig.Values(QStringLiteral("UART")), QStringLiteral("115200,8,1,NONE,NFC"));
}
