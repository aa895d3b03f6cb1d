// The search settings reach the network transceiver: a module that listens on another port for another
// word is found once the search fields say so, in a throwaway lab.
#include "uDmDatabase.h"
#include "uIniSearch.h"
#include "uNetTestKit.h"
#include "uSendHub.h"
#include "uTransportSwitch.h"
#include "uUdpTrx.h"

#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

class TransportSwitchNet : public NetLabTest {
protected:
    QTemporaryDir dir;
    TDmDatabase db;
    TMemoryLineView view;
    TSendHub hub;
    std::unique_ptr<TTransportSwitch> sw;

    void SetUp() override
    {
        NetLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
        sw = std::make_unique<TTransportSwitch>(hub, db, &view);
    }
    void TearDown() override
    {
        hub.SetTrx(nullptr);
        sw.reset();
        NetLabTest::TearDown();
    }
};

}  // namespace

TEST_F(TransportSwitchNet, ChangedSearchWordAndPortFindTheModuleStartedWithThem)
{
    const QString ip = TTwoLanLab::ModuleIp(1, 0);
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), ip, QStringLiteral("--port"), QStringLiteral("48950"),
                                QStringLiteral("--search-word"), QStringLiteral("OTHER-WORD")}));
    EnterPc();
    sw->UseUdp();
    ASSERT_TRUE(sw->bNetwork());
    std::vector<TDevice*> found;
    QObject listening;  // the connection ends with the test
    QObject::connect(&hub, &TSendHub::NewDev, &listening, [&found](TDevice* ADev) { found.push_back(ADev); });

    sw->ApplySearchSettings(QStringLiteral("OTHER-WORD"), QStringLiteral("48950"));
    EXPECT_EQ(gIniSearch.FSearchWord, QStringLiteral("OTHER-WORD"));
    EXPECT_EQ(gIniSearch.FSearchPort, 48950);
    hub.Send()->Search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !found.empty(); }, 5000)) << view.Texts().join('\n').toStdString();
    TDevice* dev = found.front();
    EXPECT_EQ(dev->DsIp(), ip);
    EXPECT_EQ(dev->BindPeerPort(), 48950);

    // A switch applies what gIniSearch holds; a port that is no number falls back to 48899.
    sw->ApplySearchSettings(QStringLiteral("OTHER-WORD"), QStringLiteral("port"));
    EXPECT_EQ(gIniSearch.FSearchPort, 48899);
    auto* udp = dynamic_cast<TUdpTrx*>(hub.Send());
    ASSERT_NE(udp, nullptr);
    EXPECT_EQ(udp->iSearchPort(), 48899);
    EXPECT_EQ(udp->sSearchWord(), QStringLiteral("OTHER-WORD"));
}

// The window's list of addresses also searched: a routed module is found through it; a malformed list is kept
// as typed, said, and searches nothing until corrected; word and port changes keep the list.
TEST_F(TransportSwitchNet, TheAddressListFindsARoutedModuleAndAMalformedOneSearchesNothing)
{
    ASSERT_TRUE(FLab->AddRoutedLan()) << FLab->sError().toStdString();
    const QString ip = TTwoLanLab::ModuleIp(3, 0);
    ASSERT_TRUE(StartSim(3, 1, {QStringLiteral("--module"), ip}));
    EnterPc();
    const auto restore = qScopeGuard([] { gIniSearch.FSearchHosts.clear(); });
    sw->UseUdp();
    sw->ApplySearchSettings(gsDefSearchWord, QStringLiteral("48899"));  // whatever an earlier test left
    std::vector<TDevice*> found;
    QObject listening;
    QObject::connect(&hub, &TSendHub::NewDev, &listening, [&found](TDevice* ADev) { found.push_back(ADev); });

    EXPECT_EQ(sw->ApplySearchHosts(QStringLiteral("10.3.0.0/24")), QString());
    EXPECT_EQ(gIniSearch.FSearchHosts, QStringLiteral("10.3.0.0/24"));
    hub.Send()->Search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !found.empty(); }, 5000)) << view.Texts().join('\n').toStdString();
    EXPECT_EQ(found.front()->DsIp(), ip);
    EXPECT_EQ(found.front()->BindIP(), TTwoLanLab::csPcIp4);

    const QString problem = sw->ApplySearchHosts(QStringLiteral("10.3.0.0/8"));
    EXPECT_TRUE(problem.contains(QStringLiteral("10.3.0.0/8: a /8 holds"))) << problem.toStdString();
    EXPECT_EQ(gIniSearch.FSearchHosts, QStringLiteral("10.3.0.0/8"));
    view.Clear();
    hub.Send()->Search();
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Warn]"), QStringLiteral("Search not sent: the list of addresses to search is malformed: ") + problem), 1)
        << view.Texts().join('\n').toStdString();
    EXPECT_EQ(view.CountEntries(QStringLiteral("->")), 0);

    EXPECT_EQ(sw->ApplySearchHosts(QStringLiteral("10.3.0.10")), QString());
    sw->ApplySearchSettings(QStringLiteral("OTHER-WORD"), QStringLiteral("48899"));
    auto* udp = dynamic_cast<TUdpTrx*>(hub.Send());
    ASSERT_NE(udp, nullptr);
    EXPECT_EQ(udp->sSearchHosts(), QStringLiteral("10.3.0.10"));
    EXPECT_EQ(udp->SearchHosts().Count(), 1u);
    // A new network transceiver starts with the list in force.
    sw->UseUdp();
    udp = dynamic_cast<TUdpTrx*>(hub.Send());
    ASSERT_NE(udp, nullptr);
    EXPECT_EQ(udp->sSearchHosts(), QStringLiteral("10.3.0.10"));
}
