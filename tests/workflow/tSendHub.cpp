// The current transceiver's events reach every listener: a real network transceiver against the
// simulator in a throwaway lab, with two listeners of each signal.
#include "uNetTestKit.h"
#include "uPublic.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QSignalSpy>

namespace {

// The address of module `no`, taken from TTwoLanLab::ModuleIp with 1 as its first argument, as in
// the other lab tests.
QString Mod(int no) { return TTwoLanLab::ModuleIp(1, no); }

class SendHub : public NetLabTest {
protected:
    TSendHub hub;
    // Not owned: it points at the transceiver the hub holds and is valid only until the hub
    // replaces it.
    TUdpTrx* trx = nullptr;

    void MakeTrx()
    {
        EnterPc();
        gbWaitModuleRespond = true;
        auto made = std::make_unique<TUdpTrx>();
        // The pointer is taken before the move, because `made` is empty afterwards.
        trx = made.get();
        trx->SetQueueParams(200, 2);
        hub.SetTrx(std::move(made));
    }
    void TearDown() override
    {
        hub.SetTrx(nullptr);
        NetLabTest::TearDown();
    }
};

// Two listeners of one signal, kept as plain lists.
template <typename... TArgs>
struct TTwoListeners {
    // Each connection appends to its own vector, so comparing First with Second shows that both
    // listeners got the same events in the same order.
    std::vector<std::tuple<TArgs...>> First, Second;
};

}  // namespace

TEST_F(SendHub, TwoListenersOnOneTransceiverBothReceiveEveryEvent)
{
    // Module 2's search answer carries a name containing a comma, so it arrives as
    // SearchAnswerNotUnderstood rather than NewDev. That gives two new devices and one answer not
    // understood.
    ASSERT_TRUE(StartSim(1, 3, {QStringLiteral("--modules"), Mod(0) + QStringLiteral("+2"),  //
                                QStringLiteral("--reset"), QStringLiteral("--name"), QStringLiteral("BAD,NAME"),
                                QStringLiteral("--module"), Mod(2)}));
    MakeTrx();
    TTwoListeners<TDevice*> newDev;
    TTwoListeners<TDevice*, TQueryOrder*, TOrderStatus> query;
    TTwoListeners<TDevice*, TSaveOrder*, TOrderStatus> save;
    TTwoListeners<TDevice*, QString> str;
    TTwoListeners<QString> notUnderstood;
    for (auto* list : {&newDev.First, &newDev.Second})
        QObject::connect(&hub, &TSendHub::NewDev, [list](TDevice* d) { list->emplace_back(d); });
    for (auto* list : {&query.First, &query.Second})
        QObject::connect(&hub, &TSendHub::RcvQuery, [list](TDevice* d, TQueryOrder* o) { list->emplace_back(d, o, o->OrderStatus()); });
    for (auto* list : {&save.First, &save.Second})
        QObject::connect(&hub, &TSendHub::RcvSave, [list](TDevice* d, TSaveOrder* o) { list->emplace_back(d, o, o->OrderStatus()); });
    for (auto* list : {&str.First, &str.Second})
        QObject::connect(&hub, &TSendHub::RcvStr, [list](TDevice* d, const QString& s) { list->emplace_back(d, s); });
    for (auto* list : {&notUnderstood.First, &notUnderstood.Second})
        QObject::connect(&hub, &TSendHub::SearchAnswerNotUnderstood, [list](const QString& s, const TrBinding&) { list->emplace_back(s); });

    hub.Send()->Search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return newDev.First.size() == 2 && notUnderstood.First.size() == 1; }, 5000));
    EXPECT_EQ(newDev.First, newDev.Second);
    EXPECT_EQ(notUnderstood.First, notUnderstood.Second);
    EXPECT_TRUE(std::get<0>(notUnderstood.First[0]).contains(QLatin1String("BAD,NAME")));

    TDevice* dev = std::get<0>(newDev.First[0]);
    TQueryOrder* ver = dev->Orders().AddQuery(QStringLiteral("VER"));
    ver->Params().Add();
    TSaveOrder* name = dev->Orders().AddSave(QStringLiteral("MID"), QStringLiteral("HUB"));
    // A command the module does not know, expected to end in osFailure.
    TQueryOrder* nothing = dev->Orders().AddQuery(QStringLiteral("NOSUCH"));
    nothing->Params().Add();
    // Each order is marked unexecuted before it is queued, then run in the order enqueued: VER,
    // MID, NOSUCH.
    for (TOrder* o : std::initializer_list<TOrder*>{ver, name, nothing}) {
        o->setOrderStatus(osUnExecuted);
        dev->Queue().enqueue(o);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dev->Queue().isEmpty(); }, 10000));
    // Two query events, for VER and NOSUCH; the save goes out on RcvSave.
    ASSERT_EQ(query.First.size(), 2u);
    EXPECT_EQ(query.First, query.Second);
    EXPECT_EQ(std::get<2>(query.First[0]), osSuccess);
    EXPECT_EQ(std::get<1>(query.First[1]), nothing);
    EXPECT_EQ(std::get<2>(query.First[1]), osFailure);
    ASSERT_EQ(save.First.size(), 1u);
    EXPECT_EQ(save.First, save.Second);
    EXPECT_EQ(std::get<2>(save.First[0]), osSuccess);
    // At least one raw string per command; the search can add more.
    EXPECT_GE(str.First.size(), 3u);
    EXPECT_EQ(str.First, str.Second);
}

TEST_F(SendHub, ReplacingTheTransceiverTellsListenersFirstAndStopsItsEvents)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), Mod(0)}));
    MakeTrx();
    QSignalSpy changed(&hub, &TSendHub::SendChanged);
    QSignalSpy newDev(&hub, &TSendHub::NewDev);
    // The old interface is kept so the listener can check that it still works while the listener
    // is being told.
    ISend* old = hub.Send();
    // A listener may still look at the old transceiver's devices when told; they are gone after.
    int devsWhenTold = -1;
    QObject listener;
    QObject::connect(&hub, &TSendHub::SendChanged, &listener, [&](ISend* s) {
        // Reacts only to the removal notice, which carries null.
        if (!s)
            devsWhenTold = old->GetDevices()->Count();
    });
    hub.Send()->Search();
    ASSERT_TRUE(newDev.wait(5000));
    hub.SetTrx(nullptr);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<ISend*>(), nullptr);
    // The old transceiver still had its one device when listeners were told, so the notice comes
    // before it is destroyed.
    EXPECT_EQ(devsWhenTold, 1);
    EXPECT_EQ(hub.Send(), nullptr);

    MakeTrx();
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[1][0].value<ISend*>(), hub.Send());
    hub.Send()->Search();
    ASSERT_TRUE(newDev.wait(5000));
    // One NewDev per transceiver; the removed one sent no more events.
    EXPECT_EQ(newDev.size(), 2);
}
