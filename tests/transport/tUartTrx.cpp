// TUartTrx on pseudo-terminals: the configuration-mode handshake against the simulator (success, failure
// after 3000 ms, a second start cancelling the first, a closed port), the wait after each write, the single
// device and the serial settings record.
#include "uMemoryLineView.h"
#include "uPtyKit.h"
#include "uPublic.h"
#include "uResText.h"
#include "uRichEditCtrl.h"
#include "uUartTrx.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

const QString csOk = QStringLiteral("Enter config mode Succeed   (^_^) ");
const QString csFail = QStringLiteral("Enter config mode Failure!   T_T ");

// Sent and received blocks of the port's log, as "> text" and "< text", in order.
QStringList Traffic(const TMemoryLineView& AView)
{
    QStringList out;
    for (const TSerialLogEntry& e : SerialLogEntries(AView)) {
        if (e.sHead.startsWith(QStringLiteral(">[Tx ->]")))
            out << QStringLiteral("> ") + e.sMsg;
        else if (e.sHead.startsWith(QStringLiteral(">[Rx <-]")))
            out << QStringLiteral("< ") + e.sMsg;
    }
    return out;
}

class UartTrxTest : public ::testing::Test {
protected:
    std::unique_ptr<TPtySim> sim;
    TMemoryLineView portView;
    TMemoryLineView mainView;
    std::unique_ptr<TRichEditCtrl> mainLog;
    std::unique_ptr<TUartTrx> trx;
    QStringList texts;
    std::vector<std::pair<TOrder*, TOrderStatus>> results;

    void SetUp() override { SKIP_UNLESS_SOCAT(); }
    void TearDown() override
    {
        trx.reset();
        sim.reset();
    }
    // The simulator on a fresh pair and the transceiver on its other end, open at 115200 baud.
    void Start(const QStringList& ASimArgs)
    {
        sim = std::make_unique<TPtySim>(ASimArgs, QStringLiteral(ZYK_DATA_DB));
        ASSERT_TRUE(sim->IsOk()) << sim->sError().toStdString();
        MakeTrx(sim->sPort());
        ASSERT_TRUE(trx->SetIsActive(true)) << DumpLog(portView);
    }
    void MakeTrx(const QString& AsPort)
    {
        trx = std::make_unique<TUartTrx>();
        trx->CreatLogCtrl(&portView);
        mainLog = std::make_unique<TRichEditCtrl>(&mainView, QString());
        TrOpenCom p;
        p.sComName = AsPort.toLocal8Bit();
        p.BaudRate = 115200;
        trx->SetTrxParam(p);
        trx->SetQueueParams(300, 1);
        trx->RegisterOnRcvStr([this](TDevice*, const QString& s) { texts << s; });
        trx->RegisterOnRcvQuery([this](TDevice*, TQueryOrder* o) { results.emplace_back(o, o->OrderStatus()); });
        trx->RegisterOnRcvSave([this](TDevice*, TSaveOrder* o) { results.emplace_back(o, o->OrderStatus()); });
    }
    int Notices(const QString& AsText) const { return CountSerialEntries(mainView, QString(), AsText); }
    TQueryOrder* QueueQuery(const QString& AsWord)
    {
        TDevice* d = trx->GetCurrentDev();
        TQueryOrder* q = d->Orders().AddQuery(AsWord);
        q->Params().Add();
        d->Queue().enqueue(q);
        return q;
    }
    bool RunQueue(int AiMs = 8000)
    {
        TDevice* d = trx->GetCurrentDev();
        return WaitFor([d] { return d->Queue().isEmpty(); }, AiMs);
    }
};

}  // namespace

TEST_F(UartTrxTest, HandshakeSucceedsThenAtCommandsUntilEntm)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    // Outside configuration mode the module forwards, it does not answer.
    TQueryOrder* before = QueueQuery(QStringLiteral("VER"));
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(before->OrderStatus(), osRequestTimedOut);

    std::vector<TUartTrx::THandshakeResult> done;
    QElapsedTimer clock;
    clock.start();
    trx->EnterCfgMode(mainLog.get(), [&done](TUartTrx::THandshakeResult r) { done.push_back(r); });
    EXPECT_GE(clock.elapsed(), 190) << "the write of \"+++\" is followed by 200 ms of event processing";
    ASSERT_TRUE(WaitFor([&] { return !done.empty(); }, 3000)) << DumpLog(portView);
    EXPECT_EQ(done, std::vector<TUartTrx::THandshakeResult>{TUartTrx::hrSucceed});
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsIdle);
    EXPECT_EQ(CountSerialEntries(mainView, ">[Success]", csOk), 1) << DumpLog(mainView);
    EXPECT_EQ(Traffic(portView).mid(Traffic(portView).indexOf("> +++")), (QStringList{"> +++", "< a", "> a", "< +ok"}));
    EXPECT_TRUE(texts.contains("a") && texts.contains("+ok"));

    // The limit does not strike after a success.
    QTest::qWait(3400);
    EXPECT_EQ(Notices(csFail), 0) << DumpLog(mainView);
    EXPECT_EQ(done.size(), 1u);

    // Configuration mode: queued orders are answered.
    results.clear();
    TQueryOrder* ver = QueueQuery(QStringLiteral("VER"));
    TQueryOrder* mac = QueueQuery(QStringLiteral("MAC"));
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(ver->OrderStatus(), osSuccess);
    EXPECT_EQ(mac->OrderStatus(), osSuccess);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(ver->Params().GetItem(0)->sParamQueried(), "V1.0.3");

    // Back to transparent mode: no more answers.
    trx->LeaveCfgMode();
    ASSERT_TRUE(WaitFor([&] { return Traffic(portView).endsWith("< OK\r\n"); }, 2000)) << DumpLog(portView);
    EXPECT_TRUE(Traffic(portView).contains("> AT+ENTM\r\n"));
    TQueryOrder* after = QueueQuery(QStringLiteral("VER"));
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(after->OrderStatus(), osRequestTimedOut);
}

TEST_F(UartTrxTest, ModuleWithoutOkFailsAfterTheLimit)
{
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--serial-no-ok")}));
    std::vector<TUartTrx::THandshakeResult> done;
    QElapsedTimer clock;
    clock.start();
    trx->EnterCfgMode(mainLog.get(), [&done](TUartTrx::THandshakeResult r) { done.push_back(r); });
    ASSERT_TRUE(WaitFor([&] { return !done.empty(); }, 5000));
    const qint64 took = clock.elapsed();
    EXPECT_GE(took, 3000 + 190);
    EXPECT_LT(took, 3000 + 200 + 1500);
    EXPECT_EQ(done, std::vector<TUartTrx::THandshakeResult>{TUartTrx::hrFailure});
    EXPECT_EQ(CountSerialEntries(mainView, ">[Warn]", csFail), 1) << DumpLog(mainView);
    EXPECT_EQ(Notices(csOk), 0);
    EXPECT_EQ(Traffic(portView), (QStringList{"> +++", "< a", "> a"}));
    // Nothing waits any more: a late "+ok" changes nothing.
    QTest::qWait(300);
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsIdle);
    EXPECT_EQ(mainView.LineCount(), 2);
}

TEST_F(UartTrxTest, AnswerSplitByAPauseIsNotTheHandshake)
{
    // "+ok" arrives as "+" and "ok", more than the read interval (100 ms at 115200 baud) apart.
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--serial-split"), QStringLiteral("300")}));
    bool finished = false;
    trx->EnterCfgMode(mainLog.get(), [&finished](TUartTrx::THandshakeResult) { finished = true; });
    ASSERT_TRUE(WaitFor([&] { return finished; }, 5000));
    EXPECT_EQ(Notices(csFail), 1) << DumpLog(mainView);
    EXPECT_EQ(Traffic(portView), (QStringList{"> +++", "< a", "> a", "< +", "< ok"}));
    EXPECT_TRUE(texts.contains("+") && texts.contains("ok"));
}

TEST_F(UartTrxTest, SecondStartCancelsTheFirst)
{
    // Answers come 500 ms late, so the first handshake is still waiting when the second starts.
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--serial-slow"), QStringLiteral("500")}));
    std::vector<int> done1, done2;
    trx->EnterCfgMode(mainLog.get(), [&done1](TUartTrx::THandshakeResult r) { done1.push_back(r); });
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsWaitA);
    trx->EnterCfgMode(mainLog.get(), [&done2](TUartTrx::THandshakeResult r) { done2.push_back(r); });
    EXPECT_EQ(done1, std::vector<int>{TUartTrx::hrCancelled});
    ASSERT_TRUE(WaitFor([&] { return !done2.empty(); }, 4000)) << DumpLog(portView);
    EXPECT_EQ(done2, std::vector<int>{TUartTrx::hrSucceed});
    QTest::qWait(3600);  // past the first run's limit too
    EXPECT_EQ(Notices(csOk), 1) << DumpLog(mainView);
    EXPECT_EQ(Notices(csFail), 0) << DumpLog(mainView);
    EXPECT_EQ(done1.size(), 1u);
    EXPECT_EQ(done2.size(), 1u);
}

TEST_F(UartTrxTest, StartFromInsideTheWaitOfAnEarlierStart)
{
    // The second start comes while the first is still in the wait after writing "+++": the first must not
    // arm its limit when it gets control back.
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--serial-no-ok")}));
    std::vector<int> done1, done2;
    QElapsedTimer clock;
    qint64 secondAt = -1;
    QTimer::singleShot(50, trx.get(), [&] {
        secondAt = clock.elapsed();
        trx->EnterCfgMode(mainLog.get(), [&done2](TUartTrx::THandshakeResult r) { done2.push_back(r); });
    });
    clock.start();
    trx->EnterCfgMode(mainLog.get(), [&done1](TUartTrx::THandshakeResult r) { done1.push_back(r); });
    ASSERT_GE(secondAt, 0);
    EXPECT_EQ(done1, std::vector<int>{TUartTrx::hrCancelled});
    ASSERT_TRUE(WaitFor([&] { return !done2.empty(); }, 5000));
    EXPECT_EQ(done2, std::vector<int>{TUartTrx::hrFailure});
    EXPECT_GE(clock.elapsed() - secondAt, 3000 + 190);
    QTest::qWait(1000);
    EXPECT_EQ(Notices(csFail), 1) << DumpLog(mainView);
}

TEST_F(UartTrxTest, HandshakeOnAClosedPortFailsWithoutWaiting)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    trx->SetIsActive(false);
    portView.Clear();
    bool finished = false;
    QElapsedTimer clock;
    clock.start();
    trx->EnterCfgMode(mainLog.get(), [&finished](TUartTrx::THandshakeResult) { finished = true; });
    EXPECT_LT(clock.elapsed(), 180) << "no wait after a write that failed";
    EXPECT_EQ(CountSerialEntries(portView, "[Warn]", "Send failure !"), 1) << DumpLog(portView);
    ASSERT_TRUE(WaitFor([&] { return finished; }, 4000));
    EXPECT_GE(clock.elapsed(), 2990);
    EXPECT_EQ(Notices(csFail), 1);
}

TEST_F(UartTrxTest, TransceiverDestroyedDuringAHandshake)
{
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--serial-no-ok")}));
    bool called = false;
    trx->EnterCfgMode(mainLog.get(), [&called](TUartTrx::THandshakeResult) { called = true; });
    QTest::qWait(300);
    trx.reset();
    QTest::qWait(3300);
    EXPECT_FALSE(called);
    EXPECT_EQ(Notices(csFail), 0);
    EXPECT_EQ(CountSerialEntries(portView, "[Success]", "Serial port " + sim->sPort() + " closed"), 1) << DumpLog(portView);
}

TEST_F(UartTrxTest, BlocksThatMerelyContainTheAnswersRaiseNothing)
{
    // A raw far end instead of the simulator: every block is chosen by the test.
    TPtyPair pty;
    ASSERT_TRUE(pty.IsOk()) << pty.sError().toStdString();
    TPtyPeer peer;
    ASSERT_TRUE(peer.Open(pty.sB()));
    MakeTrx(pty.sA());
    ASSERT_TRUE(trx->SetIsActive(true));

    // "+ok" with no handshake running: logged and offered to parsing only.
    peer.Write("+ok");
    ASSERT_TRUE(WaitFor([&] { return texts.size() == 1; }, 2000));
    EXPECT_EQ(texts[0], "+ok");
    EXPECT_EQ(mainView.LineCount(), 0);

    // While waiting for "a": "a\r\n" and "xa" are not "a".
    bool finished = false;
    trx->EnterCfgMode(mainLog.get(), [&finished](TUartTrx::THandshakeResult) { finished = true; });
    EXPECT_EQ(peer.ReadCount(3), QByteArray("+++"));
    for (const QByteArray& block : {QByteArray("a\r\n"), QByteArray("xa")}) {
        peer.Write(block);
        QTest::qWait(250);
    }
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsWaitA);
    EXPECT_TRUE(peer.ReadNow().isEmpty()) << "no \"a\" sent back";
    // Then a real "a", and "+ok" inside a longer block.
    peer.Write("a");
    EXPECT_EQ(peer.ReadCount(1), QByteArray("a"));
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsWaitOk);
    peer.Write("+ok\r\n");
    ASSERT_TRUE(WaitFor([&] { return finished; }, 4000));
    EXPECT_EQ(Notices(csFail), 1);
    EXPECT_EQ(Notices(csOk), 0);
}

TEST_F(UartTrxTest, WriteWaitsOnlyWhenQueued)
{
    TPtyPair pty;
    ASSERT_TRUE(pty.IsOk()) << pty.sError().toStdString();
    TPtyPeer peer;
    ASSERT_TRUE(peer.Open(pty.sB()));
    MakeTrx(pty.sA());
    QElapsedTimer clock;
    clock.start();
    trx->SendStrToDev(trx->GetCurrentDev(), QStringLiteral("AT\r\n"));
    EXPECT_LT(clock.elapsed(), 180);
    EXPECT_EQ(CountSerialEntries(portView, "[Warn]", "Send failure !"), 1);

    ASSERT_TRUE(trx->SetIsActive(true));
    // A reply that arrives during the wait is handled inside it.
    bool replied = false;
    QTimer::singleShot(30, [&] { replied = peer.Write("OK\r\n"); });
    clock.restart();
    trx->SendStrToDevs(QStringLiteral("AT+\u00C4\r\n"));
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_TRUE(replied);
    EXPECT_EQ(texts, QStringList{"OK\r\n"});
    // Serial text goes out in the locale's encoding (UTF-8 here).
    EXPECT_EQ(peer.ReadNow(), QStringLiteral("AT+\u00C4\r\n").toLocal8Bit());
}

TEST(UartTrxPure, SingleDeviceAndFixedAnswers)
{
    TUartTrx trx;
    TDevices* devs = trx.GetDevices();
    ASSERT_EQ(devs->Count(), 1);
    TDevice* dev = trx.GetCurrentDev();
    EXPECT_EQ(dev, devs->GetItem(0));
    EXPECT_TRUE(dev->DbChecked());
    EXPECT_TRUE(dev->DsIp().isEmpty());
    trx.SetCurrentDev(nullptr);
    EXPECT_EQ(trx.GetCurrentDev(), dev);
    bool newDev = false;
    trx.RegisterOnNewDev([&newDev](TDevice*) { newDev = true; });
    trx.Search();
    EXPECT_FALSE(newDev);
    EXPECT_EQ(devs->Count(), 1);
    EXPECT_EQ(trx.GetDevsRowCaption(), LoadResText(resUartEffectDevsHint));
    EXPECT_FALSE(trx.GetIsActive());

    devs->Clear();
    TDevice* again = trx.GetCurrentDev();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->DbChecked());
    EXPECT_EQ(devs->Count(), 1);
}

TEST(UartTrxPure, SerialSettingsRecord)
{
    struct Row {
        TFcType fc;
        bool cts;
        TRtsControl rts;
    };
    for (const Row& r : {Row{ftNone, false, TRtsControl::RtsDisable}, Row{ftXonXoff, false, TRtsControl::RtsDisable},
                         Row{ftRtcCts, true, TRtsControl::RtsEnable}}) {
        TUartTrx trx;
        TrOpenCom p;
        p.sComName = QStringLiteral("ttyUSB3").toLocal8Bit();
        p.BaudRate = 57600;
        p.Parity = TParity::Space;
        p.ByteSize = TByteSize::_7;
        p.StopBits = TStopBits::_1_5;
        p.iReadIntervalTimeout = 50;
        p.FcType = r.fc;
        trx.SetTrxParam(&p);
        TCommCtrl* c = trx.Comm();
        EXPECT_EQ(c->sComName(), "ttyUSB3");
        EXPECT_EQ(c->BaudRate(), 57600u);
        EXPECT_EQ(c->Parity(), TParity::Space);
        EXPECT_EQ(c->ByteSize(), TByteSize::_7);
        EXPECT_EQ(c->StopBits(), TStopBits::_1_5);
        EXPECT_EQ(c->iReadIntervalTimeout(), 50u);
        EXPECT_EQ(c->bOutxCtsFlow(), r.cts) << int(r.fc);
        EXPECT_EQ(c->RtsControl(), r.rts) << int(r.fc);
        EXPECT_FALSE(c->bOutxXonXoffFlow());
        EXPECT_FALSE(c->bInxXonXoffFlow());
    }

    // Nothing, or a record of another transport, changes nothing.
    TUartTrx trx;
    trx.SetTrxParam(static_cast<const TrOpenCom*>(nullptr));
    trx.SetTrxParam(std::any());
    trx.SetTrxParam(QStringLiteral("ttyUSB0"));
    EXPECT_EQ(trx.Comm()->sComName(), "ttyS0");
    EXPECT_EQ(trx.Comm()->BaudRate(), 9600u);
}

TEST(UartTrxPure, DebugModeLogsHexAndAscii)
{
    TMemoryLineView view;
    for (bool debug : {false, true}) {
        gbDebug = debug;
        TUartTrx trx;
        EXPECT_EQ(trx.CreatLogCtrl(&view)->DataHexAscType(), debug ? haUnknow : haAsc);
    }
    gbDebug = false;
}

TEST(SignalJobs, WaitsRunOnceFromTheEventLoopAndClearStopsEverything)
{
    TSignalJobs jobs;
    QStringList ran;
    jobs.WaitSignal("x", [&ran] { ran << "x"; });
    EXPECT_FALSE(jobs.Raise("y"));
    EXPECT_TRUE(jobs.Raise("x"));
    EXPECT_TRUE(ran.isEmpty()) << "not inside Raise";
    EXPECT_FALSE(jobs.Raise("x")) << "once";
    QTest::qWait(20);
    EXPECT_EQ(ran, QStringList{"x"});

    jobs.WaitSignal("x", [&ran] { ran << "x2"; });
    jobs.Delay(50, [&ran] { ran << "late"; });
    EXPECT_EQ(jobs.PendingCount(), 2);
    jobs.Raise("x");
    jobs.Clear();
    EXPECT_EQ(jobs.PendingCount(), 0);
    QTest::qWait(120);
    EXPECT_EQ(ran, QStringList{"x"});
}
