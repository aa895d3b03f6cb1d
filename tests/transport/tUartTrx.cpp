// TUartTrx on pseudo-terminals: the configuration-mode handshake against the simulator (success, failure
// at the limit, a second start cancelling the first, a closed port), the rest of the line after each write,
// the single device and the serial settings record. The timing is shortened: the tests wait for events,
// not for the real limit.
#include "uMemoryLineView.h"
#include "uPtyKit.h"
#include "uPublic.h"
#include "uResText.h"
#include "uRichEditCtrl.h"
#include "uUartTrx.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString csOk = QStringLiteral("Enter config mode Succeed   (^_^) ");
const QString csFail = QStringLiteral("Enter config mode Failure!   T_T ");

// A short rest for tests whose writes are each answered before the next; a limit long enough for any answer
// (tests wait for the answer, not for the limit), and a short one for tests that wait for the failure.
constexpr int ciTestRestMs = 20;
constexpr int ciLongLimitMs = 10000;
constexpr int ciShortLimitMs = 300;

// Returns once a precise timer started now, due in AiMs, has fired: every timer of the program that was due by
// then (a cancelled step that would still act, say) has had its turn first.
::testing::AssertionResult TimersDueWithin(int AiMs)
{
    QTimer marker;
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    bool fired = false;
    QObject::connect(&marker, &QTimer::timeout, [&fired] { fired = true; });
    marker.start(AiMs);
    if (QTest::qWaitFor([&fired] { return fired; }, AiMs + 10000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a " << AiMs << " ms timer did not fire";
}

// Sent and received blocks of the port's log, as "> text" and "< text", in order.
QStringList Traffic(const TMemoryLineView& AView)
{
    QStringList out;
    for (const TLogEntry& e : AView.Entries()) {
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
    void Start(const QStringList& ASimArgs, int AiLimitMs = ciLongLimitMs, int AiRestMs = ciTestRestMs)
    {
        sim = std::make_unique<TPtySim>(ASimArgs, QStringLiteral(ZYK_DATA_DB));
        ASSERT_TRUE(sim->IsOk()) << sim->sError().toStdString();
        MakeTrx(sim->sPort(), AiLimitMs, AiRestMs);
        ASSERT_TRUE(trx->SetIsActive(true)) << DumpLog(portView);
    }
    void MakeTrx(const QString& AsPort, int AiLimitMs = ciLongLimitMs, int AiRestMs = ciTestRestMs)
    {
        trx = std::make_unique<TUartTrx>();
        trx->setTiming({AiRestMs, AiLimitMs});
        trx->CreatLogCtrl(&portView);
        mainLog = std::make_unique<TRichEditCtrl>(&mainView, QString());
        TrOpenCom p;
        p.sComName = AsPort.toLocal8Bit();
        p.BaudRate = 115200;
        trx->SetTrxParam(p);
        // The tests drive the ticks where they want time-outs: an answer, however late, never meets a resend.
        trx->SetQueueParams(3600000, 1);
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
        trx->QueueOrders(d, {q});
        return q;
    }
    bool RunQueue(int AiMs = 8000)
    {
        TDevice* d = trx->GetCurrentDev();
        return QTest::qWaitFor([d] { return d->Queue().isEmpty(); }, AiMs);
    }
    // A query outside configuration mode: nobody answers. Ticks by hand: the one it counts from, its
    // resend, its time-out, the report.
    TOrderStatus UnansweredQuery()
    {
        TQueryOrder* q = QueueQuery(QStringLiteral("VER"));
        for (int tick = 0; tick < 4; ++tick)
            trx->tmrSendTimer();
        return trx->GetCurrentDev()->Queue().isEmpty() ? q->OrderStatus() : osWaitResult;
    }
    // The handshake's pending waits and delayed steps (its limit among them).
    int PendingJobs() const { return trx->findChild<TSignalJobs*>()->PendingCount(); }
    bool Waiting(const QString& AsSignal) const { return trx->findChild<TSignalJobs*>()->IsWaiting(AsSignal); }
};

}  // namespace

TEST_F(UartTrxTest, HandshakeSucceedsThenAtCommandsUntilEntm)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    // Outside configuration mode the module forwards, it does not answer.
    EXPECT_EQ(UnansweredQuery(), osRequestTimedOut);

    std::vector<TUartTrx::THandshakeResult> done;
    bool eventRan = false;
    QTimer::singleShot(0, [&eventRan] { eventRan = true; });
    trx->EnterCfgMode(mainLog.get(), [&done](TUartTrx::THandshakeResult r) { done.push_back(r); });
    EXPECT_FALSE(eventRan) << "no event is handled inside the start: the rest after \"+++\" is a timer";
    EXPECT_TRUE(trx->LineBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !done.empty(); }, 5000)) << DumpLog(portView);
    EXPECT_EQ(done, std::vector<TUartTrx::THandshakeResult>{TUartTrx::hrSucceed});
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsIdle);
    EXPECT_EQ(CountSerialEntries(mainView, ">[Success]", csOk), 1) << DumpLog(mainView);
    EXPECT_EQ(Traffic(portView).mid(Traffic(portView).indexOf("> +++")), (QStringList{"> +++", "< a", "> a", "< +ok"}));
    EXPECT_TRUE(texts.contains("a") && texts.contains("+ok"));
    EXPECT_EQ(PendingJobs(), 0) << "no limit is left to strike after a success";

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return Traffic(portView).endsWith("< OK\r\n"); }, 2000)) << DumpLog(portView);
    EXPECT_TRUE(Traffic(portView).contains("> AT+ENTM\r\n"));
    EXPECT_EQ(UnansweredQuery(), osRequestTimedOut);
}

TEST_F(UartTrxTest, ModuleWithoutOkFailsAtTheLimitAfterTheRest)
{
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--serial-no-ok")}, ciShortLimitMs, 100));
    std::vector<TUartTrx::THandshakeResult> done;
    QElapsedTimer clock;
    clock.start();
    trx->EnterCfgMode(mainLog.get(), [&done](TUartTrx::THandshakeResult r) { done.push_back(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !done.empty(); }, 5000));
    EXPECT_GE(clock.elapsed(), 100 + ciShortLimitMs) << "the limit counts from the end of the rest after \"+++\"";
    EXPECT_EQ(done, std::vector<TUartTrx::THandshakeResult>{TUartTrx::hrFailure});
    EXPECT_EQ(CountSerialEntries(mainView, ">[Warn]", csFail), 1) << DumpLog(mainView);
    EXPECT_EQ(Notices(csOk), 0);
    EXPECT_EQ(Traffic(portView), (QStringList{"> +++", "< a", "> a"}));
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsIdle);
    EXPECT_EQ(PendingJobs(), 0) << "nothing waits any more: a late \"+ok\" changes nothing";
    EXPECT_EQ(mainView.LineCount(), 2);
}

TEST_F(UartTrxTest, AnswerSplitByAPauseIsNotTheHandshake)
{
    // "+ok" arrives as "+" and "ok", more than the read interval (100 ms at 115200 baud) apart.
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--serial-split"), QStringLiteral("300")}));
    bool finished = false;
    trx->EnterCfgMode(mainLog.get(), [&finished](TUartTrx::THandshakeResult) { finished = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.contains("ok"); }, 5000)) << DumpLog(portView);
    EXPECT_EQ(Traffic(portView), (QStringList{"> +++", "< a", "> a", "< +", "< ok"}));
    EXPECT_TRUE(texts.contains("+"));
    // Neither piece raised "+ok": the handshake still waits for it, and ends only at its limit.
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsWaitOk);
    EXPECT_TRUE(Waiting(TUartTrx::csSignalOk));
    EXPECT_FALSE(finished);
    EXPECT_EQ(Notices(csOk), 0);
}

TEST_F(UartTrxTest, SecondStartCancelsTheFirst)
{
    // Answers come 500 ms late, so the first handshake is still waiting when the second starts. The two
    // "+++" keep the real rest between them, or the module would see one "++++++".
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--serial-slow"), QStringLiteral("500")}, ciLongLimitMs, TUartTrx::ciSendWaitMs));
    std::vector<int> done1, done2;
    trx->EnterCfgMode(mainLog.get(), [&done1](TUartTrx::THandshakeResult r) { done1.push_back(r); });
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsWaitA);
    trx->EnterCfgMode(mainLog.get(), [&done2](TUartTrx::THandshakeResult r) { done2.push_back(r); });
    EXPECT_EQ(done1, std::vector<int>{TUartTrx::hrCancelled});
    EXPECT_EQ(trx->PendingWrites(), 1) << "the second \"+++\" waits for the rest after the first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !done2.empty(); }, 8000)) << DumpLog(portView);
    EXPECT_EQ(done2, std::vector<int>{TUartTrx::hrSucceed});
    EXPECT_EQ(PendingJobs(), 0) << "the first run armed no limit of its own";
    EXPECT_EQ(Notices(csOk), 1) << DumpLog(mainView);
    EXPECT_EQ(Notices(csFail), 0) << DumpLog(mainView);
    EXPECT_EQ(done1.size(), 1u);
}

TEST_F(UartTrxTest, StartDuringTheRestAfterAnEarlierStart)
{
    // The second start comes while the line still rests after the first "+++": when that rest ends, the
    // first run must not arm its limit.
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--serial-no-ok")}, ciShortLimitMs, TUartTrx::ciSendWaitMs));
    std::vector<int> done1, done2;
    QElapsedTimer clock;
    clock.start();
    trx->EnterCfgMode(mainLog.get(), [&done1](TUartTrx::THandshakeResult r) { done1.push_back(r); });
    trx->EnterCfgMode(mainLog.get(), [&done2](TUartTrx::THandshakeResult r) { done2.push_back(r); });
    EXPECT_EQ(done1, std::vector<int>{TUartTrx::hrCancelled});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !done2.empty(); }, 5000));
    EXPECT_EQ(done2, std::vector<int>{TUartTrx::hrFailure});
    EXPECT_GE(clock.elapsed(), 2 * TUartTrx::ciSendWaitMs + ciShortLimitMs) << "two rests, then the second run's limit";
    EXPECT_EQ(PendingJobs(), 0);
    EXPECT_EQ(Notices(csFail), 1) << DumpLog(mainView);
}

TEST_F(UartTrxTest, HandshakeOnAClosedPortFailsAtTheLimitWithoutARest)
{
    ASSERT_NO_FATAL_FAILURE(Start({}, ciShortLimitMs));
    trx->SetIsActive(false);
    portView.Clear();
    bool finished = false;
    QElapsedTimer clock;
    clock.start();
    trx->EnterCfgMode(mainLog.get(), [&finished](TUartTrx::THandshakeResult) { finished = true; });
    EXPECT_FALSE(trx->LineBusy()) << "no rest after a write that failed";
    EXPECT_EQ(CountSerialEntries(portView, "[Warn]", "Send failure !"), 1) << DumpLog(portView);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 4000));
    EXPECT_GE(clock.elapsed(), ciShortLimitMs);
    EXPECT_EQ(Notices(csFail), 1);
}

TEST_F(UartTrxTest, TransceiverDestroyedDuringAHandshake)
{
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--serial-no-ok")}, ciShortLimitMs));
    bool called = false;
    trx->EnterCfgMode(mainLog.get(), [&called](TUartTrx::THandshakeResult) { called = true; });
    ASSERT_TRUE(QTest::qWaitFor([this] { return trx->HandshakeState() == TUartTrx::hsWaitOk; }, 5000));
    trx.reset();
    // Past the limit the destroyed run would have had (its timer started before this one): nothing of it may run.
    ASSERT_TRUE(TimersDueWithin(ciTestRestMs + ciShortLimitMs));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 1; }, 2000));
    EXPECT_EQ(texts[0], "+ok");
    EXPECT_EQ(mainView.LineCount(), 0);

    // While waiting for "a": "a\r\n" and "xa" are not "a". Each block is handled once it is a text.
    bool finished = false;
    trx->EnterCfgMode(mainLog.get(), [&finished](TUartTrx::THandshakeResult) { finished = true; });
    EXPECT_EQ(peer.ReadCount(3), QByteArray("+++"));
    for (const QByteArray& block : {QByteArray("a\r\n"), QByteArray("xa")}) {
        const qsizetype before = texts.size();
        peer.Write(block);
        ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() > before; }, 2000));
        EXPECT_EQ(texts.last(), QString::fromLatin1(block));
        EXPECT_TRUE(Waiting(TUartTrx::csSignalA)) << block.constData();
    }
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsWaitA);
    EXPECT_TRUE(peer.ReadNow().isEmpty()) << "no \"a\" sent back";
    // Then a real "a", and "+ok" inside a longer block.
    peer.Write("a");
    EXPECT_EQ(peer.ReadCount(1), QByteArray("a"));
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsWaitOk);
    peer.Write("+ok\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.contains("+ok\r\n"); }, 2000));
    EXPECT_TRUE(Waiting(TUartTrx::csSignalOk));
    EXPECT_EQ(trx->HandshakeState(), TUartTrx::hsWaitOk);
    EXPECT_FALSE(finished);
    EXPECT_EQ(Notices(csOk), 0);
}

TEST_F(UartTrxTest, WritesAreSpacedByTheRestAndNeverWaitInside)
{
    constexpr int ciRestMs = 150;
    TPtyPair pty;
    ASSERT_TRUE(pty.IsOk()) << pty.sError().toStdString();
    TPtyPeer peer;
    ASSERT_TRUE(peer.Open(pty.sB()));
    MakeTrx(pty.sA(), ciLongLimitMs, ciRestMs);

    // A closed port: the write fails at once and the line does not rest.
    trx->SendStrToDev(trx->GetCurrentDev(), QStringLiteral("AT\r\n"));
    EXPECT_EQ(CountSerialEntries(portView, "[Warn]", "Send failure !"), 1);
    EXPECT_FALSE(trx->LineBusy());

    ASSERT_TRUE(trx->SetIsActive(true));
    bool eventRan = false;
    QTimer::singleShot(0, [&eventRan] { eventRan = true; });
    QElapsedTimer clock;
    clock.start();
    trx->SendStrToDevs(QStringLiteral("AT+\u00C4\r\n"));
    trx->SendStrToDev(trx->GetCurrentDev(), QStringLiteral("AT+VER\r\n"));
    EXPECT_FALSE(eventRan) << "nothing is handled inside a send";
    // Serial text goes out in the locale's encoding (UTF-8 here); the second write waits for the rest.
    EXPECT_EQ(Traffic(portView), QStringList{"> AT+\u00C4\r\n"});
    EXPECT_EQ(trx->PendingWrites(), 1);
    const QByteArray first = QStringLiteral("AT+\u00C4\r\n").toLocal8Bit();
    EXPECT_EQ(peer.ReadCount(first.size()), first);

    // An answer is handled from the event loop (before or after the rest ends).
    ASSERT_TRUE(peer.Write("OK\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.isEmpty(); }, 3000));
    EXPECT_EQ(texts, QStringList{"OK\r\n"});

    ASSERT_TRUE(QTest::qWaitFor([&] { return Traffic(portView).contains("> AT+VER\r\n"); }, 3000)) << DumpLog(portView);
    EXPECT_GE(clock.elapsed(), ciRestMs) << "the second write comes after the rest";
    EXPECT_EQ(Traffic(portView).first(), "> AT+\u00C4\r\n");
    EXPECT_EQ(peer.ReadCount(8), QByteArray("AT+VER\r\n"));
    EXPECT_EQ(trx->PendingWrites(), 0);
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
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return !ran.isEmpty(); }, 2000));
    EXPECT_EQ(ran, QStringList{"x"});

    jobs.WaitSignal("x", [&ran] { ran << "x2"; });
    jobs.Delay(50, [&ran] { ran << "late"; });
    EXPECT_EQ(jobs.PendingCount(), 2);
    jobs.Raise("x");
    jobs.Clear();
    EXPECT_EQ(jobs.PendingCount(), 0);
    ASSERT_TRUE(TimersDueWithin(50));  // the cleared wait's action and the delay would have run by now
    EXPECT_EQ(ran, QStringList{"x"});
}
