// One suite for the transceiver interface, run over every transport: the network transceiver against the
// simulator in a namespace lab, and the serial transceiver against the simulator on a pseudo-terminal.
// The bodies see only ISend, the module's device and the transport's log.
#include "uMemoryLineView.h"
#include "uNetLab.h"
#include "uPtyKit.h"
#include "uUartTrx.h"
#include "uUdpTrx.h"

#include <gtest/gtest.h>

namespace {

// A transceiver that reaches one simulated module.
class TTrxRig {
public:
    virtual ~TTrxRig() = default;
    // Empty when the rig can run here.
    virtual QString SkipReason() const = 0;
    // The module with these module options (such as "--fail WANN"), and a transceiver that reaches it.
    virtual bool Start(const QStringList& AModuleArgs, QString& AsError) = 0;
    virtual ISend& Trx() = 0;
    virtual TDevice* Dev() = 0;
    TMemoryLineView View;
};

class TUdpRig : public TTrxRig {
public:
    QString SkipReason() const override { return TNetLab::SkipReason(); }
    bool Start(const QStringList& AModuleArgs, QString& AsError) override
    {
        FLab = std::make_unique<TTwoLanLab>();
        if (!FLab->IsOk() || !FLab->AddModuleAddrs(1, 1)) {
            AsError = FLab->sError();
            return false;
        }
        const QString ip = TTwoLanLab::ModuleIp(1, 0);
        QProcess* sim = FLab->Spawn(FLab->sLan1, QStringLiteral(ZYK_MODSIM),
                                    QStringList{QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB)} + AModuleArgs
                                        + QStringList{QStringLiteral("--module"), ip});
        if (!TNetLab::WaitOutput(sim, "ready:", 15000)) {
            AsError = QStringLiteral("simulator: ") + QString::fromLocal8Bit(TNetLab::Output(sim));
            return false;
        }
        FIn = std::make_unique<TNetLab::TEnter>(FLab->sPc);
        FTrx = std::make_unique<TUdpTrx>();
        FTrx->CreatLogCtrl(&View);
        FTrx->Search();
        if (!QTest::qWaitFor([this] { return FTrx->GetDevices()->Count() > 0; }, 5000)) {
            AsError = QStringLiteral("the module did not answer the search");
            return false;
        }
        return true;
    }
    ISend& Trx() override { return *FTrx; }
    TDevice* Dev() override { return FTrx->GetDevices()->GetItem(0); }
    ~TUdpRig() override
    {
        FTrx.reset();
        FIn.reset();
        FLab.reset();
    }

private:
    std::unique_ptr<TTwoLanLab> FLab;
    std::unique_ptr<TNetLab::TEnter> FIn;
    std::unique_ptr<TUdpTrx> FTrx;
};

class TUartRig : public TTrxRig {
public:
    QString SkipReason() const override { return TPtyPair::SkipReason(); }
    bool Start(const QStringList& AModuleArgs, QString& AsError) override
    {
        // Already in configuration mode: the suite is about orders, not the handshake.
        FSim = std::make_unique<TPtySim>(QStringList{QStringLiteral("--serial-config")} + AModuleArgs, QStringLiteral(ZYK_DATA_DB));
        if (!FSim->IsOk()) {
            AsError = FSim->sError();
            return false;
        }
        FTrx = std::make_unique<TUartTrx>();
        // Each order is answered before the next goes out: a short rest after each write will do.
        FTrx->setTiming({20, TUartTrx::ciHandshakeLimitMs});
        FTrx->CreatLogCtrl(&View);
        TrOpenCom p;
        p.sComName = FSim->sPort().toLocal8Bit();
        p.BaudRate = 115200;
        FTrx->SetTrxParam(p);
        if (!FTrx->SetIsActive(true)) {
            AsError = QStringLiteral("the port did not open: ") + FTrx->Comm()->sLastError();
            return false;
        }
        return true;
    }
    ISend& Trx() override { return *FTrx; }
    TDevice* Dev() override { return FTrx->GetCurrentDev(); }
    ~TUartRig() override
    {
        FTrx.reset();
        FSim.reset();
    }

private:
    std::unique_ptr<TPtySim> FSim;
    std::unique_ptr<TUartTrx> FTrx;
};

template <class TRig>
class TrxSuite : public ::testing::Test {
protected:
    TRig rig;
    std::vector<std::pair<TOrder*, TOrderStatus>> results;
    QStringList texts;

    void Start(const QStringList& AModuleArgs = {})
    {
        if (const QString why = rig.SkipReason(); !why.isEmpty())
            ZYK_SKIP(why.toStdString());
        QString problem;
        ASSERT_TRUE(rig.Start(AModuleArgs, problem)) << problem.toStdString();
        ISend& trx = rig.Trx();
        // The test drives the ticks: an answer, however late, never meets a resend.
        trx.SetQueueParams(3600000, 2);
        trx.RegisterOnRcvQuery([this](TDevice*, TQueryOrder* o) { results.emplace_back(o, o->OrderStatus()); });
        trx.RegisterOnRcvSave([this](TDevice*, TSaveOrder* o) { results.emplace_back(o, o->OrderStatus()); });
        trx.RegisterOnRcvStr([this](TDevice*, const QString& s) { texts << s; });
    }
    TQueryOrder* Query(const QString& AsWord, int AiParams = 1)
    {
        TQueryOrder* q = rig.Dev()->Orders().AddQuery(AsWord);
        for (int i = 0; i < AiParams; ++i)
            q->Params().Add();
        return q;
    }
    void Queue(const QList<TOrder*>& AOrders) { rig.Trx().QueueOrders(rig.Dev(), AOrders); }
    // `AiCount` ticks of the send timer, at once.
    void Ticks(int AiCount)
    {
        auto* core = dynamic_cast<TTrx*>(&rig.Trx());
        ASSERT_NE(core, nullptr);
        for (int i = 0; i < AiCount; ++i)
            core->tmrSendTimer();
    }
    bool RunQueue(int AiMs = 10000)
    {
        TDevice* d = rig.Dev();
        return QTest::qWaitFor([d] { return d->Queue().isEmpty(); }, AiMs);
    }
    // The AT texts the transport sent, in order (not the network's search keyword).
    QStringList Sent() const
    {
        QStringList out;
        for (const TLogEntry& e : rig.View.Entries())
            if (e.sHead.startsWith(QStringLiteral(">[Tx ->]")) && e.sMsg.startsWith(QStringLiteral("AT")))
                out << e.sMsg;
        return out;
    }
};

using TRigs = ::testing::Types<TUdpRig, TUartRig>;
class TRigNames {
public:
    template <class T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, TUdpRig> ? "Udp" : "Uart";
    }
};
TYPED_TEST_SUITE(TrxSuite, TRigs, TRigNames);

}  // namespace

TYPED_TEST(TrxSuite, QueuedQueriesAreAnsweredAndAWriteIsReadBack)
{
    ASSERT_NO_FATAL_FAILURE(this->Start());
    // No tick comes during this test: the first order goes out at once on an idle device, each next one
    // right after the answer before it.
    this->rig.Trx().SetQueueParams(3600000, 2);
    TQueryOrder* ver = this->Query("VER");
    TQueryOrder* wann = this->Query("WANN", 4);
    this->Queue({ver, wann});
    ASSERT_TRUE(this->RunQueue()) << DumpLog(this->rig.View);
    EXPECT_EQ(ver->OrderStatus(), osSuccess);
    EXPECT_EQ(ver->Params().GetItem(0)->sParamQueried(), "V1.0.3");
    EXPECT_EQ(wann->OrderStatus(), osSuccess);
    EXPECT_EQ(wann->Params().GetItem(1)->sParamQueried(), "192.168.0.7");

    TSaveOrder* save = this->rig.Dev()->Orders().AddSave("WANN", "DHCP,10.9.9.9,255.255.0.0,10.9.0.1");
    this->Queue({save, wann});
    ASSERT_TRUE(this->RunQueue());
    EXPECT_EQ(save->OrderStatus(), osSuccess);
    EXPECT_EQ(wann->Params().GetItem(0)->sParamQueried(), "DHCP");
    EXPECT_EQ(wann->Params().GetItem(1)->sParamQueried(), "10.9.9.9");
    ASSERT_EQ(this->results.size(), 4u);
    EXPECT_EQ(this->results[2].first, save);
    // Each order went out once.
    EXPECT_EQ(this->Sent(), (QStringList{"AT+VER\r\n", "AT+WANN\r\n", "AT+WANN=DHCP,10.9.9.9,255.255.0.0,10.9.0.1\r\n", "AT+WANN\r\n"}));
}

TYPED_TEST(TrxSuite, FailureAnswerIsReportedAndDropsTheRestOfTheQueue)
{
    ASSERT_NO_FATAL_FAILURE(this->Start({"--fail", "WANN"}));
    TQueryOrder* wann = this->Query("WANN", 4);
    TQueryOrder* dns = this->Query("DNS");
    this->Queue({wann, dns});
    ASSERT_TRUE(this->RunQueue());
    this->Ticks(2);
    ASSERT_EQ(this->results.size(), 1u);
    EXPECT_EQ(this->results[0], std::make_pair(static_cast<TOrder*>(wann), osFailure));
    EXPECT_EQ(dns->OrderStatus(), osUnExecuted);
    EXPECT_EQ(this->Sent(), QStringList{"AT+WANN\r\n"});
}

TYPED_TEST(TrxSuite, SilentModuleTimesOutAfterTheResends)
{
    ASSERT_NO_FATAL_FAILURE(this->Start({"--silent", "VER"}));
    TQueryOrder* ver = this->Query("VER");
    TQueryOrder* mac = this->Query("MAC");
    this->Queue({ver, mac});
    // Sent at once, counted from the coming tick: two ticks that resend, one that times out, one that reports.
    this->Ticks(1);
    EXPECT_EQ(ver->iSendedNum(), 0);
    this->Ticks(4);
    EXPECT_TRUE(this->rig.Dev()->Queue().isEmpty());
    ASSERT_EQ(this->results.size(), 1u);
    EXPECT_EQ(this->results[0], std::make_pair(static_cast<TOrder*>(ver), osRequestTimedOut));
    EXPECT_EQ(mac->OrderStatus(), osUnExecuted);
    // A serial line writes them one rest apart.
    ASSERT_TRUE(QTest::qWaitFor([this] { return this->Sent().size() >= 3; }, 3000));
    EXPECT_EQ(this->Sent(), (QStringList{"AT+VER\r\n", "AT+VER\r\n", "AT+VER\r\n"})) << "resend count 2: three transmissions";
    EXPECT_TRUE(this->texts.isEmpty());
}

TYPED_TEST(TrxSuite, TextThatAnswersNoOrderRaisesOnlyOnRcvStr)
{
    ASSERT_NO_FATAL_FAILURE(this->Start());
    this->rig.Trx().SendStrToDev(this->rig.Dev(), "AT\r\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return this->texts.join(QString()).contains("OK\r\n"); }, 3000));
    EXPECT_EQ(this->texts, QStringList{"OK\r\n"});
    EXPECT_TRUE(this->results.empty());
}

TYPED_TEST(TrxSuite, DirectSendSkipsCollapsedQueries)
{
    ASSERT_NO_FATAL_FAILURE(this->Start());
    TOrders orders;
    TQueryOrder* collapsed = orders.AddQuery("VER");
    TQueryOrder* expanded = orders.AddQuery("MAC");
    expanded->setbExpand(true);
    orders.AddSave("DNS", "9.9.9.9");
    (void)collapsed;
    this->rig.Trx().SendOrdersToDev(this->rig.Dev(), &orders, 5, 100);
    // At once on the network; on a serial line the second after the rest that follows the first.
    ASSERT_TRUE(QTest::qWaitFor([this] { return this->Sent().size() >= 2; }, 3000));
    EXPECT_EQ(this->Sent(), (QStringList{"AT+MAC\r\n", "AT+DNS=9.9.9.9\r\n"}));
    // Direct orders have no queue, status or resend: answers are texts only.
    ASSERT_TRUE(QTest::qWaitFor([this] { return this->texts.join(QString()).contains("OK"); }, 3000));
    EXPECT_TRUE(this->results.empty());
    EXPECT_EQ(expanded->OrderStatus(), osUnExecuted);
}
