// Orders run through the order runner on a real network transceiver against the simulator, in a
// throwaway lab: one result per order and one end per run, after a failure or a time-out too.
#include "uNetTestKit.h"
#include "uOrderRunner.h"
#include "uPublic.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QSignalSpy>

namespace {

QString Mod(int no) { return TTwoLanLab::ModuleIp(1, no); }

class OrderRunner : public NetLabTest {
protected:
    TSendHub hub;
    TDevice* dev = nullptr;

    // A transceiver whose timer ticks every `AiIntervalMs`, and the simulated module found by it.
    void FindModule(quint32 AiIntervalMs, qint32 AiReSendNum)
    {
        EnterPc();
        gbWaitModuleRespond = true;
        auto trx = std::make_unique<TUdpTrx>();
        trx->SetQueueParams(AiIntervalMs, AiReSendNum);
        hub.SetTrx(std::move(trx));
        QSignalSpy newDev(&hub, &TSendHub::NewDev);
        hub.Send()->Search();
        ASSERT_TRUE(newDev.wait(5000));
        dev = newDev[0][0].value<TDevice*>();
    }
    TQueryOrder* Query(const QString& AsCmd)
    {
        TQueryOrder* q = dev->Orders().AddQuery(AsCmd);
        q->Params().Add();
        return q;
    }
    void TearDown() override
    {
        hub.SetTrx(nullptr);
        NetLabTest::TearDown();
    }
};

}  // namespace

// With a tick far away, only sending at once (and right after each answer) can finish the run.
TEST_F(OrderRunner, ReportsEachOrderInTurnAndEndsOnceWithoutWaitingForATick)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), Mod(0)}));
    ASSERT_NO_FATAL_FAILURE(FindModule(600000, 3));
    TOrderRunner runner(hub);
    QSignalSpy finished(&runner, &TOrderRunner::Finished);
    std::vector<std::pair<TOrder*, TOrderStatus>> told;
    QObject::connect(&runner, &TOrderRunner::OrderFinished, [&](TDevice* d, TOrder* o, TOrderStatus s) {
        EXPECT_EQ(d, dev);
        told.emplace_back(o, s);
    });
    const QList<TOrder*> orders{Query(QStringLiteral("VER")), dev->Orders().AddSave(QStringLiteral("DNS"), QStringLiteral("1.1.1.1")),
                                Query(QStringLiteral("DNS"))};
    ASSERT_TRUE(runner.Run(dev, orders));
    EXPECT_FALSE(runner.Run(dev, orders)) << "a second run while one goes on";
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_EQ(told.size(), 3u);
    for (size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].first, orders[qsizetype(i)]);
        EXPECT_EQ(told[i].second, osSuccess);
        EXPECT_EQ(runner.Results()[i].Status, osSuccess);
    }
    EXPECT_EQ(static_cast<TQueryOrder*>(orders[2])->Params().GetItem(0)->sParamQueried(), QStringLiteral("1.1.1.1"));
    EXPECT_FALSE(runner.bRunning());
    QTest::qWait(0);
    EXPECT_EQ(finished.size(), 1);
}

// A failure and a time-out each drop the module's remaining orders; the runner either ends there or
// queues the dropped ones again.
TEST_F(OrderRunner, AfterAFailureEndsOrGoesOnAsAsked)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--fail"), QStringLiteral("WANN"), QStringLiteral("--silent"), QStringLiteral("DNS"),
                                QStringLiteral("--module"), Mod(0)}));
    ASSERT_NO_FATAL_FAILURE(FindModule(150, 1));
    const struct {
        bool goOn;
        std::vector<TOrderStatus> statuses;  // VER, WANN, MAC, DNS, UART
        std::vector<bool> reported;
    } rows[] = {
        {false, {osSuccess, osFailure, osUnExecuted, osUnExecuted, osUnExecuted}, {true, true, false, false, false}},
        {true, {osSuccess, osFailure, osSuccess, osRequestTimedOut, osSuccess}, {true, true, true, true, true}},
    };
    for (const auto& row : rows) {
        TOrderRunner runner(hub);
        runner.setbGoOnAfterFailure(row.goOn);
        QSignalSpy finished(&runner, &TOrderRunner::Finished);
        QSignalSpy told(&runner, &TOrderRunner::OrderFinished);
        const QList<TOrder*> orders{Query(QStringLiteral("VER")), Query(QStringLiteral("WANN")), Query(QStringLiteral("MAC")),
                                    Query(QStringLiteral("DNS")), Query(QStringLiteral("UART"))};
        ASSERT_TRUE(runner.Run(dev, orders));
        ASSERT_TRUE(finished.wait(20000)) << "go on: " << row.goOn;
        ASSERT_EQ(runner.Results().size(), size_t(orders.size()));
        for (size_t i = 0; i < size_t(orders.size()); ++i) {
            EXPECT_EQ(runner.Results()[i].Order, orders[qsizetype(i)]);
            EXPECT_EQ(runner.Results()[i].Status, row.statuses[i]) << "go on: " << row.goOn << ", order " << i;
            EXPECT_EQ(runner.Results()[i].bReported, row.reported[i]) << "go on: " << row.goOn << ", order " << i;
        }
        EXPECT_EQ(told.size(), qsizetype(std::count(row.reported.begin(), row.reported.end(), true)));
        EXPECT_TRUE(dev->Queue().isEmpty());
        QTest::qWait(0);
        EXPECT_EQ(finished.size(), 1);
    }
}

TEST_F(OrderRunner, EndsWhenTheTransceiverGoesAway)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--silent"), QStringLiteral("VER"), QStringLiteral("--module"), Mod(0)}));
    ASSERT_NO_FATAL_FAILURE(FindModule(600000, 3));
    TOrderRunner runner(hub);
    QSignalSpy finished(&runner, &TOrderRunner::Finished);
    ASSERT_TRUE(runner.Run(dev, {Query(QStringLiteral("VER")), Query(QStringLiteral("MAC"))}));
    hub.SetTrx(nullptr);
    dev = nullptr;
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(runner.bRunning());
    EXPECT_FALSE(runner.Results()[0].bReported);
    EXPECT_EQ(runner.Results()[1].Status, osUnExecuted);
    // Without a transceiver nothing can run.
    EXPECT_FALSE(runner.Run(nullptr, {}));
}
