// The search settings reach the network transceiver: a module that listens on another port for another
// word is found once the search fields say so, in a throwaway lab.
#include "uDmDatabase.h"
#include "uIniSearch.h"
#include "uNetTestKit.h"
#include "uSendHub.h"
#include "uTransportSwitch.h"
#include "uUdpTrx.h"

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
