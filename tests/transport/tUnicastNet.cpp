// Searching by unicast beyond the broadcast domain: a lab with a router in front of a third network of
// simulated modules, which the PC's broadcasts do not reach.
#include "uDmDatabase.h"
#include "uNetTestKit.h"
#include "uPublic.h"
#include "uUdpTrx.h"
#include "uUnicastSweep.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <optional>

namespace {

// Address of module number no on network lan, as the lab lays them out.
QString Mod(int lan, int no) { return TTwoLanLab::ModuleIp(lan, no); }

class UnicastNet : public NetLabTest {
protected:
    TMemoryLineView view;
    std::unique_ptr<TUdpTrx> trx;
    std::vector<std::pair<TOrder*, TOrderStatus>> results;

    void SetUp() override
    {
        // The base class may skip the test or fail; the routed network is added only when it did
        // neither.
        NetLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Adds a third network behind a router, reached from the PC through its fourth address.
        ASSERT_TRUE(FLab->AddRoutedLan()) << FLab->sError().toStdString();
    }
    void TearDown() override
    {
        // The transceiver is destroyed before the lab is torn down.
        trx.reset();
        NetLabTest::TearDown();
    }
    void MakeTrx()
    {
        EnterPc();
        gbWaitModuleRespond = true;
        trx = std::make_unique<TUdpTrx>();
        trx->CreatLogCtrl(&view);
        trx->SetQueueParams(3600000, 2);
        trx->RegisterOnRcvQuery([this](TDevice*, TQueryOrder* o) { results.emplace_back(o, o->OrderStatus()); });
        trx->RegisterOnRcvSave([this](TDevice*, TSaveOrder* o) { results.emplace_back(o, o->OrderStatus()); });
    }
    TDevice* Dev(const QString& ip) const
    {
        for (int i = 0; i < trx->GetDevices()->Count(); ++i)
            if (trx->GetDevices()->GetItem(i)->DsIp() == ip)
                return trx->GetDevices()->GetItem(i);
        return nullptr;
    }
    // True only when every listed address has a device.
    bool HasDevs(const QStringList& AIps) const
    {
        for (const QString& ip : AIps)
            if (!Dev(ip))
                return false;
        return true;
    }
    // The search counters of one local address; nullopt when no binding has that address.
    std::optional<TrSearchFigures> Figures(const QString& AsLocalIp) const
    {
        for (const TrSearchFigures& f : trx->SearchFigures())
            if (f.sLocalIp == AsLocalIp)
                return f;
        return std::nullopt;
    }
    std::string LogText() const { return view.Texts().join(QLatin1Char('\n')).toStdString(); }
};

TEST_F(UnicastNet, BroadcastFindsTheLocalModulesTheListAlsoTheRoutedOnesOnTheRoutersBinding)
{
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--modules"), Mod(1, 0) + QStringLiteral("+2")}));
    QProcess* routed = StartSim(3, 3, {QStringLiteral("--log"), QStringLiteral("--modules"), Mod(3, 0) + QStringLiteral("+3")});
    ASSERT_TRUE(routed);
    MakeTrx();

    // The broadcast alone: the two modules of the PC's own network, while the routed network hears nothing.
    QSignalSpy sent(trx.get(), &TUdpTrx::SearchSent);
    trx->Search();
    // With no host list the search completes inside the call, so the signal has already fired
    // once.
    EXPECT_EQ(sent.size(), 1) << "no list: all sent at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasDevs({Mod(1, 0), Mod(1, 1)}); }, 5000)) << LogText();
    EXPECT_EQ(trx->GetDevices()->Count(), 2);
    // The routed simulator logs " <- " for each datagram it receives; its absence shows the
    // broadcast did not cross the router.
    EXPECT_FALSE(TNetLab::Output(routed).contains(" <- ")) << TNetLab::Output(routed).toStdString();

    // With the routed range (and a local module named again), the routed modules answer too, each once,
    // on the PC's address towards the router.
    QString error;
    // A /22 covers 1024 addresses; without network and broadcast that leaves 1022 hosts, plus the
    // local module named again gives the 1023 addresses of the hint below.
    ASSERT_TRUE(trx->setsSearchHosts(QStringLiteral("10.3.0.0/22, ") + Mod(1, 0), error)) << error.toStdString();
    trx->Search();
    // With a list the sweep is paced, so completion is waited for.
    ASSERT_TRUE(sent.wait(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasDevs({Mod(3, 0), Mod(3, 1), Mod(3, 2)}); }, 10000)) << LogText() << TNetLab::Output(routed).toStdString();
    EXPECT_EQ(trx->GetDevices()->Count(), 5) << LogText();
    // The binding whose local address is the PC's address towards the router.
    const int rtIndex = trx->UdpSvr()->BindingOfLocalIp(TTwoLanLab::csPcIp4);
    ASSERT_GE(rtIndex, 0);
    for (int no = 0; no < 3; ++no) {
        const TDevice* d = Dev(Mod(3, no));
        EXPECT_EQ(d->BindIP(), TTwoLanLab::csPcIp4);
        EXPECT_EQ(d->BindIndex(), rtIndex);
        EXPECT_EQ(d->BindPeerIP(), Mod(3, no));
        EXPECT_EQ(d->BindPeerPort(), 48899);
    }
    EXPECT_EQ(Dev(Mod(1, 0))->BindIP(), TTwoLanLab::csPcIp1) << "the local module keeps the binding it answered on";

    // The figures: a broadcast from every address, each unicast from the address its route leaves from.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Figures(TTwoLanLab::csPcIp4) && Figures(TTwoLanLab::csPcIp4)->iModules == 3; }, 5000));
    const TrSearchFigures rt = *Figures(TTwoLanLab::csPcIp4);
    EXPECT_EQ(rt.iBroadcasts, 1);
    // All 1022 routed hosts go out from the router-side address; the local module's one unicast is
    // counted on 10.1.0.1.
    EXPECT_EQ(rt.iUnicasts, 1022u);
    EXPECT_GE(rt.iReceived, 3);
    EXPECT_EQ(rt.iUnreadable, 0);
    const TrSearchFigures lan1 = *Figures(TTwoLanLab::csPcIp1);
    EXPECT_EQ(lan1.iBroadcasts, 1);
    EXPECT_EQ(lan1.iUnicasts, 1u);
    // The local module answered the unicast but was already a device, so no new module is counted.
    EXPECT_EQ(lan1.iModules, 0) << "already listed";
    EXPECT_EQ(Figures(TTwoLanLab::csPcIp2)->iUnicasts, 0u);
    EXPECT_EQ(trx->iUnicastNoRoute(), 0u);
    const QStringList lines = trx->SearchFiguresLines();
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("LOCAL")));
    // One row per local address: address, broadcasts, unicasts, any received count, modules, and
    // two zero counters.
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^10\\.4\\.0\\.1 +1 +1022 +\\d+ +3 +0 +0$"))).size() == 1) << lines.join('\n').toStdString();
    // The sweep is summed up in one line, not one per address.
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Hint]"), QStringLiteral("Searching 1023 addresses by unicast")), 1) << LogText();
    // Unicasts to the routed range are not logged one entry per address.
    EXPECT_EQ(view.CountEntries(QStringLiteral("-> 10.3.0.")), 0);
}

TEST_F(UnicastNet, ARoutedModuleIsReadAndWrittenThroughTheBindingItAnsweredOn)
{
    ASSERT_TRUE(StartSim(3, 1, {QStringLiteral("--module"), Mod(3, 0)}));
    MakeTrx();
    // Debug mode puts the search figures in the log; the guard turns it off even when an assertion
    // returns early.
    gbDebug = true;  // the search's figures go to the log
    const auto debugOff = qScopeGuard([] { gbDebug = false; });
    QString error;
    // The list names only the routed module, so the sweep is a single unicast.
    ASSERT_TRUE(trx->setsSearchHosts(Mod(3, 0), error));
    trx->Search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dev(Mod(3, 0)) != nullptr; }, 5000)) << LogText();
    TDevice* d = Dev(Mod(3, 0));
    // Two WANN queries with four parameter slots each, around a save, so the value is read before
    // and after the write.
    TQueryOrder* before = d->Orders().AddQuery(QStringLiteral("WANN"));
    TQueryOrder* wann = d->Orders().AddQuery(QStringLiteral("WANN"));
    for (TQueryOrder* q : {before, wann})
        for (int i = 0; i < 4; ++i)
            q->Params().Add();
    TSaveOrder* save = d->Orders().AddSave(QStringLiteral("WANN"), QStringLiteral("DHCP,10.9.9.9,255.255.0.0,10.9.0.1"));
    trx->QueueOrders(d, {before, save, wann});
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 3; }, 15000)) << LogText();
    for (const auto& [order, status] : results)
        EXPECT_EQ(status, osSuccess) << order->sToSendText().toStdString();
    EXPECT_EQ(before->Params().sParamsQueried(), QStringLiteral("STATIC,192.168.0.7,255.255.255.0,192.168.0.1"));
    EXPECT_EQ(wann->Params().sParamsQueried(), QStringLiteral("DHCP,10.9.9.9,255.255.0.0,10.9.0.1"));
    // All three WANN commands leave from the router-side address, the binding the module answered
    // on.
    EXPECT_EQ(view.CountEntries(QStringLiteral("[10.4.0.1:48899 -> %1:48899]").arg(Mod(3, 0)), QStringLiteral("AT+WANN")), 3) << LogText();
    EXPECT_EQ(view.CountEntries(QStringLiteral("[10.1.0.1:48899 -> %1").arg(Mod(3, 0))), 0);
    // In debug mode the figures of the search follow it in the log, the module counted on the router's side.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.CountEntries(QStringLiteral("[Hint]"), QStringLiteral("Search figures:")) == 1; }, 10000)) << LogText();
    // The router-side row: one broadcast, one unicast, any received count, one module, two zeros.
    EXPECT_TRUE(view.Texts().join(QLatin1Char('\n')).contains(QRegularExpression(QStringLiteral("\\n10\\.4\\.0\\.1 +1 +1 +\\d+ +1 +0 +0(\\r|\\n|$)"))))
        << LogText();
}

TEST_F(UnicastNet, A22IsSentInSlicesOfTheChosenPace)
{
    // Modules near the two ends of the range and one in the middle.
    ASSERT_TRUE(FLab->AddAddrs(FLab->sLan3, FLab->sDev3, {QStringLiteral("10.3.2.1/32"), QStringLiteral("10.3.3.254/32")}));
    ASSERT_TRUE(StartSim(3, 1, {QStringLiteral("--module"), Mod(3, 0), QStringLiteral("--module"), QStringLiteral("10.3.2.1"),
                                QStringLiteral("--module"), QStringLiteral("10.3.3.254")}));
    MakeTrx();
    QString error;
    ASSERT_TRUE(trx->setsSearchHosts(QStringLiteral("10.3.0.0/22"), error));
    QSignalSpy sent(trx.get(), &TUdpTrx::SearchSent);
    QElapsedTimer clock;
    clock.start();
    trx->Search();
    // Right after the call the sweep is still running, so only its first slice has been sent.
    EXPECT_TRUE(trx->IsUnicastRunning()) << "paced, not sent in one go";
    ASSERT_TRUE(sent.wait(10000));
    const qint64 took = clock.elapsed();
    // The sweep is a child object of the transceiver, looked up to read its counters.
    const auto* sweep = trx->findChild<TUnicastSweep*>();
    ASSERT_NE(sweep, nullptr);
    // Slices needed for 1022 hosts, rounding up; with 256 per tick this would be (1022+255)/256 =
    // 4.
    const int slices = (1022 + TUnicastSweep::ciPerTick - 1) / TUnicastSweep::ciPerTick;
    EXPECT_EQ(sweep->iTicks(), slices);
    EXPECT_EQ(sweep->iSent(), 1022u);
    // The slices after the first wait for the timer: the pace is kept, never faster.
    EXPECT_GE(took, qint64(slices - 1) * TUnicastSweep::ciTickMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasDevs({Mod(3, 0), QStringLiteral("10.3.2.1"), QStringLiteral("10.3.3.254")}); }, 5000)) << LogText();
}

TEST_F(UnicastNet, AMalformedListSendsNothingAndSaysWhy)
{
    MakeTrx();
    auto listener = LanSocket(1, QStringLiteral("0.0.0.0"), 48899);
    // Each malformed list is refused, with the error kept for later reads.
    for (const char* bad : {"10.0.0.300", "a.b", "10.0.0.9-3", "10.0.0.0/8"}) {
        QString error;
        EXPECT_FALSE(trx->setsSearchHosts(QString::fromLatin1(bad), error)) << bad;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(trx->sSearchHostsError(), error);
        // Cleared so that only this search's log entries are counted.
        view.Clear();
        trx->Search();
        EXPECT_EQ(view.CountEntries(QStringLiteral("[Warn]"), QStringLiteral("Search not sent: the list of addresses to search is malformed: ") + error), 1)
            << LogText();
        // A refused list stops the whole search, broadcasts included.
        EXPECT_EQ(view.CountEntries(QStringLiteral("->")), 0) << "not even the broadcast";
    }
    // A good list lifts the refusal.
    QString error;
    // An empty list is accepted and lifts the refusal.
    ASSERT_TRUE(trx->setsSearchHosts(QString(), error));
    trx->Search();
    // Three broadcasts, one from each PC address: two local networks and the router side.
    EXPECT_EQ(view.CountEntries(QStringLiteral("-> 255.255.255.255")), 3);
    EXPECT_TRUE(listener->hasPendingDatagrams() || listener->waitForReadyRead(2000));
    // The network-1 listener receives the broadcast from the PC's address on that network.
    EXPECT_EQ(listener->receiveDatagram().senderAddress().toString(), TTwoLanLab::csPcIp1);
}

}  // namespace
