// The send queue and timer logic of TTrx, driven tick by tick; a fake transport records what is sent.
#include "uParseImpl.h"
#include "uPublic.h"
#include "uTRX.h"
#include "uUdpTrx.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One captured transmission: the device it was addressed to and the exact text, so tests can check
// both the target and the order of sends.
struct TSent {
    TDevice* Dev;
    QString sText;
};

// TTrx with its transport replaced. DoSendStr records instead of writing, and the devices are the
// base class's FDevices, so only the base class's queue and timer logic runs for real.
class TFakeTrx : public TTrx {
public:
    // Every transmission in the order DoSendStr was called; tests index it, count it per device
    // and clear it between phases.
    std::vector<TSent> Sent;
    // Called after each transmission, as if the module answered at once (a serial transport's wait).
    std::function<void(TDevice*, const QString&)> OnSent;

    // The text is recorded before OnSent runs. A handler that parses an answer and so triggers the
    // next send therefore appends that send after this one, and Sent stays in transmission order.
    void DoSendStr(TDevice* ADev, const QString& AsStr) override
    {
        Sent.push_back({ADev, AsStr});
        if (OnSent)
            OnSent(ADev, AsStr);
    }
    // These overrides return fixed values or do nothing; the tests never depend on them.
    TDevice* GetCurrentDev() override { return nullptr; }
    void SetCurrentDev(TDevice*) override {}
    // Handing out FDevices lets AddDev and the tick logic work on the same device list.
    TDevices* GetDevices() override { return &FDevices; }
    QString GetDevsRowCaption() override { return {}; }
    void SetTrxParam(const std::any&) override {}
    bool GetIsActive() override { return true; }
    bool SetIsActive(bool) override { return true; }
    void Search() override {}
    TRichEditCtrl* CreatLogCtrl(ILineView*) override { return nullptr; }

    // Adds a device bound to the given IP on port 48899, with name "N", version "V1" and a MAC
    // built from the last octet, so each test IP gets its own MAC.
    TDevice* AddDev(const QString& ip)
    {
        TrBinding b;
        b._sPeerIP = ip;
        b._wPeerPort = 48899;
        return FDevices.AddEx(ip, TSimMac(ip), QStringLiteral("N"), QStringLiteral("V1"), b);
    }
    static QString TSimMac(const QString& ip) { return QStringLiteral("02A0B1C2D3%1").arg(ip.section(QLatin1Char('.'), 3).toInt(), 2, 16, QLatin1Char('0')).toUpper(); }
    // Counts transmissions to one device, for tests where several devices share a tick.
    int SentTo(TDevice* d) const
    {
        return int(std::count_if(Sent.begin(), Sent.end(), [d](const TSent& s) { return s.Dev == d; }));
    }
};

// One report seen through a registered callback. Status is copied when the report arrives, because
// the order's status can change afterwards.
struct TEvent {
    QString sKind;
    TOrder* Order;
    TOrderStatus Status;
};

class TrxTest : public ::testing::Test {
protected:
    TFakeTrx trx;
    std::vector<TEvent> events;
    QStringList strs;

    void SetUp() override
    {
        // A global shared by every test; setting it here means each test starts from the same
        // value whatever an earlier test left.
        gbWaitModuleRespond = true;
        // With the timer stopped, no real timer event can interleave, so each tmrSendTimer() call
        // below is exactly one tick.
        trx.tmrSend()->stop();  // ticks are driven by hand
        trx.RegisterOnRcvQuery([this](TDevice*, TQueryOrder* o) { events.push_back({QStringLiteral("query"), o, o->OrderStatus()}); });
        trx.RegisterOnRcvSave([this](TDevice*, TSaveOrder* o) { events.push_back({QStringLiteral("save"), o, o->OrderStatus()}); });
        trx.RegisterOnRcvStr([this](TDevice*, const QString& s) { strs << s; });
    }
    // Puts the order at the tail of the queue by hand instead of through QueueOrders. It then
    // waits for the next tick rather than going out at once, which is the distinction the test at
    // 460 relies on.
    static void Queue(TDevice* d, TOrder* o)
    {
        o->setOrderStatus(osUnExecuted);
        d->Queue().enqueue(o);
    }
    // Adds one parameter slot; a query's answer value lands there, as the test at 370 reads back
    // with GetItem(0).
    static TQueryOrder* QueueQuery(TDevice* d, const QString& word)
    {
        TQueryOrder* q = d->Orders().AddQuery(word);
        q->Params().Add();
        Queue(d, q);
        return q;
    }
};

// The first tick runs with no devices, the second with one device whose queue is empty; neither
// sends, and neither stops the timer.
TEST_F(TrxTest, TickWithoutQueuedOrdersSendsNothingAndKeepsTheTimerRunning)
{
    trx.tmrSend()->start();
    trx.tmrSendTimer();
    trx.AddDev(QStringLiteral("10.0.0.5"));
    trx.tmrSendTimer();
    EXPECT_TRUE(trx.Sent.empty());
    EXPECT_TRUE(trx.tmrSend()->isActive());
}

// Each round uses a fresh transport with its own resend count. With resend 1, ticks 1 and 2 send,
// tick 3 marks the order timed out and tick 4 reports it, so Sent ends at 2. The four orders
// behind it stay unexecuted and are never sent.
TEST_F(TrxTest, UnansweredOrderIsSentResendPlusOneTimesThenTimedOutAndTheRestDropped)
{
    for (int resend : {0, 1, 3}) {
        SCOPED_TRACE(resend);
        TFakeTrx t;
        t.tmrSend()->stop();
        t.SetQueueParams(1000, resend);
        // SetQueueParams restarts the timer (see the test at 525), so it is stopped again
        // afterwards.
        t.tmrSend()->stop();
        std::vector<TEvent> ev;
        t.RegisterOnRcvQuery([&ev](TDevice*, TQueryOrder* o) { ev.push_back({QStringLiteral("query"), o, o->OrderStatus()}); });
        TDevice* d = t.AddDev(QStringLiteral("10.0.0.5"));
        std::vector<TQueryOrder*> qs;
        for (const char* w : {"VER", "MAC", "WANN", "DNS", "UART"})
            qs.push_back(QueueQuery(d, QString::fromLatin1(w)));
        for (int tick = 1; tick <= resend + 1; ++tick) {
            t.tmrSendTimer();
            EXPECT_EQ(int(t.Sent.size()), tick);
            EXPECT_EQ(qs[0]->OrderStatus(), osWaitResult);
        }
        t.tmrSendTimer();  // marked timed out, nothing sent
        EXPECT_EQ(int(t.Sent.size()), resend + 1);
        EXPECT_EQ(qs[0]->OrderStatus(), osRequestTimedOut);
        EXPECT_TRUE(ev.empty());
        t.tmrSendTimer();  // reported, queue cleared
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].Order, qs[0]);
        EXPECT_EQ(ev[0].Status, osRequestTimedOut);
        EXPECT_TRUE(d->Queue().isEmpty());
        for (size_t i = 1; i < qs.size(); ++i)
            EXPECT_EQ(qs[i]->OrderStatus(), osUnExecuted);
        // Once the queue is cleared, a further tick sends nothing more.
        t.tmrSendTimer();
        EXPECT_EQ(int(t.Sent.size()), resend + 1);
        for (const TSent& s : t.Sent)
            EXPECT_EQ(s.sText, QStringLiteral("AT+VER\r\n"));
    }
}

// One tick sends only the head of each device's queue, with devices taken in the order they were
// added; a's MAC query waits.
TEST_F(TrxTest, EachTickSendsTheHeadOfEveryDeviceInListOrder)
{
    TDevice* a = trx.AddDev(QStringLiteral("10.0.0.5"));
    TDevice* b = trx.AddDev(QStringLiteral("10.0.0.6"));
    QueueQuery(a, QStringLiteral("VER"));
    QueueQuery(a, QStringLiteral("MAC"));
    QueueQuery(b, QStringLiteral("WANN"));
    trx.tmrSendTimer();
    ASSERT_EQ(trx.Sent.size(), 2u);
    EXPECT_EQ(trx.Sent[0].Dev, a);
    EXPECT_EQ(trx.Sent[0].sText, QStringLiteral("AT+VER\r\n"));
    EXPECT_EQ(trx.Sent[1].Dev, b);
    EXPECT_EQ(trx.Sent[1].sText, QStringLiteral("AT+WANN\r\n"));
}

// The "OK" answer reports the save as a success and sends the DNS save from inside
// PerformParseOrder, without waiting for a tick. The raw text still reaches OnRcvStr, and only the
// now-waiting DNS order remains queued.
TEST_F(TrxTest, SuccessfulAnswerReportsAndSendsTheNextOrderAtOnce)
{
    TDevice* d = trx.AddDev(QStringLiteral("10.0.0.5"));
    TSaveOrder* s1 = d->Orders().AddSave(QStringLiteral("WANN"), QStringLiteral("DHCP"));
    TSaveOrder* s2 = d->Orders().AddSave(QStringLiteral("DNS"), QStringLiteral("8.8.8.8"));
    Queue(d, s1);
    Queue(d, s2);
    trx.tmrSendTimer();
    ASSERT_EQ(trx.Sent.size(), 1u);
    trx.PerformParseOrder(d, QStringLiteral("OK\r\n"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].sKind, QStringLiteral("save"));
    EXPECT_EQ(events[0].Status, osSuccess);
    ASSERT_EQ(trx.Sent.size(), 2u);
    // A save goes out as "AT+", the word, "=", the value and CRLF.
    EXPECT_EQ(trx.Sent[1].sText, QStringLiteral("AT+DNS=8.8.8.8\r\n"));
    EXPECT_EQ(d->Queue().size(), 1);
    EXPECT_EQ(strs, QStringList{QStringLiteral("OK\r\n")});
}

// What the module sends before its answer (a late search answer, the second answer to an earlier resent
// command) neither fails nor confirms the waiting set; the module's own answer decides, and the next order
// goes out only then.
TEST_F(TrxTest, StrayTextsBeforeTheAnswerDecideNothing)
{
    // One round ends with "OK" and one with "ERR=-4", each on a fresh transport so the first
    // round's reports cannot leak into the second.
    for (const QString& answer : {QStringLiteral("OK\r\n"), QStringLiteral("ERR=-4\r\n")}) {
        TFakeTrx fresh;
        fresh.tmrSend()->stop();
        std::vector<TOrderStatus> verdicts;
        fresh.RegisterOnRcvSave([&verdicts](TDevice*, TSaveOrder* o) { verdicts.push_back(o->OrderStatus()); });
        TDevice* d = fresh.AddDev(QStringLiteral("10.0.0.5"));
        TSaveOrder* wann = d->Orders().AddSave(QStringLiteral("WANN"), QStringLiteral("DHCP"));
        Queue(d, wann);
        Queue(d, d->Orders().AddSave(QStringLiteral("DNS"), QStringLiteral("8.8.8.8")));
        fresh.tmrSendTimer();
        // None of these settles the waiting WANN save, not even the text that carries "OK" after
        // another command's echo.
        for (const QString& stray : {QStringLiteral("10.0.0.5,02A0B1C2D305,N,V1"), QStringLiteral("+VER:V1\r\n"),
                                     QStringLiteral("AT+MID=x\r\nOK\r\n"), QStringLiteral("ZYK-SEARCH")})
            fresh.PerformParseOrder(d, stray);
        EXPECT_TRUE(verdicts.empty()) << answer.toStdString();
        EXPECT_EQ(wann->OrderStatus(), osWaitResult);
        EXPECT_EQ(fresh.Sent.size(), 1u);
        fresh.PerformParseOrder(d, answer);
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdicts[0], answer.startsWith(QLatin1String("OK")) ? osSuccess : osFailure);
        // An error answer sends nothing further, because a failure empties the queue (see the test
        // at 307).
        EXPECT_EQ(fresh.Sent.size(), answer.startsWith(QLatin1String("OK")) ? 2u : 1u);
    }
}

// "ERR" reports the head as failed and drops the DNS order behind it, so the two later ticks send
// nothing.
TEST_F(TrxTest, FailureAnswerEmptiesTheQueue)
{
    TDevice* d = trx.AddDev(QStringLiteral("10.0.0.5"));
    TQueryOrder* q = QueueQuery(d, QStringLiteral("WANN"));
    QueueQuery(d, QStringLiteral("DNS"));
    trx.tmrSendTimer();
    trx.PerformParseOrder(d, QStringLiteral("ERR\r\n"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Order, q);
    EXPECT_EQ(events[0].Status, osFailure);
    EXPECT_TRUE(d->Queue().isEmpty());
    trx.tmrSendTimer();
    trx.tmrSendTimer();
    EXPECT_EQ(trx.Sent.size(), 1u);
}

// A query answer arriving while nothing is queued reaches only OnRcvStr.
TEST_F(TrxTest, TextThatAnswersNoOrderOnlyRaisesOnRcvStr)
{
    TDevice* d = trx.AddDev(QStringLiteral("10.0.0.5"));
    trx.PerformParseOrder(d, QStringLiteral("+VER:V1\r\n"));
    EXPECT_EQ(strs.size(), 1);
    EXPECT_TRUE(events.empty());
}

// SendOrdersToDev sends straight through DoSendStr without queuing. VER is skipped because it was
// never expanded, while the expanded query and the save go out in list order.
TEST_F(TrxTest, SendOrdersToDevSkipsCollapsedQueriesAndSendsAtOnce)
{
    TDevice* d = trx.AddDev(QStringLiteral("10.0.0.5"));
    TOrders orders;
    orders.AddQuery(QStringLiteral("VER"));  // collapsed
    orders.AddQuery(QStringLiteral("WANN"))->setbExpand(true);
    orders.AddSave(QStringLiteral("DNS"), QStringLiteral("1.1.1.1"));
    trx.SendOrdersToDev(d, &orders, 3, 100);
    ASSERT_EQ(trx.Sent.size(), 2u);
    EXPECT_EQ(trx.Sent[0].sText, QStringLiteral("AT+WANN\r\n"));
    EXPECT_EQ(trx.Sent[1].sText, QStringLiteral("AT+DNS=1.1.1.1\r\n"));
    // Only selected devices receive the "to devices" sends.
    trx.Sent.clear();
    // d is not yet checked, so nothing is sent; after setDbChecked(true), SendOrdersToDevs sends
    // it the same two texts.
    trx.SendStrToDevs(QStringLiteral("AT\r\n"));
    EXPECT_TRUE(trx.Sent.empty());
    d->setDbChecked(true);
    trx.SendOrdersToDevs(&orders, 3, 100);
    EXPECT_EQ(trx.Sent.size(), 2u);
}

// Answers of one module must not count as ticks for another: with 50 modules read at once, a slow
// module would otherwise be resent to and timed out by the others' answers.
TEST_F(TrxTest, AnswersOfOneDeviceDoNotResendOrTimeOutAnother)
{
    // One resend is allowed. If the fast device's answers counted as ticks, the first would resend
    // to slow and the second would time it out.
    trx.SetQueueParams(1000, 1);
    trx.tmrSend()->stop();
    TDevice* slow = trx.AddDev(QStringLiteral("10.0.0.5"));
    TDevice* fast = trx.AddDev(QStringLiteral("10.0.0.6"));
    TQueryOrder* waiting = QueueQuery(slow, QStringLiteral("VER"));
    for (int i = 0; i < 10; ++i)
        QueueQuery(fast, QStringLiteral("VER"));
    trx.tmrSendTimer();
    // Each answer sends fast's next VER at once; ten answers empty its queue while slow's order
    // keeps a single transmission.
    for (int i = 0; i < 10; ++i)
        trx.PerformParseOrder(fast, QStringLiteral("+VER:V1\r\n"));
    EXPECT_TRUE(fast->Queue().isEmpty());
    EXPECT_EQ(trx.SentTo(slow), 1);
    EXPECT_EQ(waiting->OrderStatus(), osWaitResult);
    trx.PerformParseOrder(slow, QStringLiteral("+VER:V2\r\n"));
    EXPECT_EQ(waiting->OrderStatus(), osSuccess);
    // The text after "VER:" up to the line end is stored in the query's first parameter.
    EXPECT_EQ(waiting->Params().GetItem(0)->sParamQueried(), QStringLiteral("V2"));
}

// An order sent right after an answer waits at least one full interval before its first resend.
TEST_F(TrxTest, OrderSentBetweenTicksIsNotResentAtTheVeryNextTick)
{
    // MAC goes out inside PerformParseOrder, between ticks. The next tick neither resends it nor
    // raises iSendedNum, and only the tick after resends it (Sent 3, iSendedNum 1).
    TDevice* d = trx.AddDev(QStringLiteral("10.0.0.5"));
    QueueQuery(d, QStringLiteral("VER"));
    TQueryOrder* second = QueueQuery(d, QStringLiteral("MAC"));
    trx.tmrSendTimer();
    trx.PerformParseOrder(d, QStringLiteral("+VER:V1\r\n"));
    ASSERT_EQ(trx.Sent.size(), 2u);
    trx.tmrSendTimer();
    EXPECT_EQ(trx.Sent.size(), 2u);
    EXPECT_EQ(second->iSendedNum(), 0);
    trx.tmrSendTimer();
    EXPECT_EQ(trx.Sent.size(), 3u);
    EXPECT_EQ(second->iSendedNum(), 1);
}

// A transport that waits with event processing after each write may see the answer inside DoSendStr.
TEST_F(TrxTest, AnswerArrivingWhileSendingLeavesAConsistentQueue)
{
    // OnSent answers every send at once, so parsing re-enters the send path from inside DoSendStr.
    // One tick drains all twenty orders, each reported as a success exactly once.
    TDevice* d = trx.AddDev(QStringLiteral("10.0.0.5"));
    std::vector<TQueryOrder*> qs;
    for (int i = 0; i < 20; ++i)
        qs.push_back(QueueQuery(d, QStringLiteral("C%1").arg(i)));
    trx.OnSent = [this](TDevice* dev, const QString& text) {
        // "AT+C3\r\n" loses "AT+" and is trimmed to "C3", and the answer sent back is "+C3:v\r\n".
        const QString word = QString(text).remove(QStringLiteral("AT+")).trimmed();
        trx.PerformParseOrder(dev, QStringLiteral("+%1:v\r\n").arg(word));
    };
    trx.tmrSendTimer();
    EXPECT_TRUE(d->Queue().isEmpty());
    EXPECT_EQ(trx.Sent.size(), 20u);
    for (TQueryOrder* q : qs)
        EXPECT_EQ(q->OrderStatus(), osSuccess);
    EXPECT_EQ(events.size(), 20u);
}

// What happened to an order at each tick: how many transmissions so far, and its status after the tick.
struct TTickTrace {
    int iSent;
    TOrderStatus Status;
    // True once the report callback has run, at this tick or earlier.
    bool bReported;
    // The defaulted comparison lets EXPECT_EQ compare whole traces entry by entry.
    bool operator==(const TTickTrace&) const = default;
};

// Runs one VER order on a fresh device and returns a trace entry per tick until the order is
// reported. The order is queued either through QueueOrders or by hand, and AiSentBeforeTick
// returns the sends made before the first traced tick.
std::vector<TTickTrace> TraceUntilReported(bool AbQueueOrders, int AiReSendNum, int& AiSentBeforeTick)
{
    TFakeTrx t;
    t.SetQueueParams(1000, AiReSendNum);
    t.tmrSend()->stop();
    bool reported = false;
    t.RegisterOnRcvQuery([&reported](TDevice*, TQueryOrder*) { reported = true; });
    TDevice* d = t.AddDev(QStringLiteral("10.0.0.5"));
    TQueryOrder* q = d->Orders().AddQuery(QStringLiteral("VER"));
    t.tmrSendTimer();  // an idle tick: the clock runs before the order comes
    if (AbQueueOrders) {
        t.QueueOrders(d, {q});
    } else {
        q->setOrderStatus(osUnExecuted);
        d->Queue().enqueue(q);
    }
    AiSentBeforeTick = int(t.Sent.size());
    std::vector<TTickTrace> trace;
    // The bound of resend + 5 ticks exceeds the resend + 3 needed, so a missing report ends the
    // loop instead of hanging.
    for (int tick = 0; tick < AiReSendNum + 5 && !reported; ++tick) {
        t.tmrSendTimer();
        trace.push_back({int(t.Sent.size()), q->OrderStatus(), reported});
    }
    return trace;
}

// An order queued on an idle device goes out at once, and from then on its resends, time-out and report
// fall on the very ticks they would have fallen on had it waited for the tick.
TEST_F(TrxTest, OrderQueuedOnAnIdleDeviceGoesOutAtOnceWithTheClockOfTheComingTick)
{
    // With resend 1 both traces must read iSent 1, 2, 2, 2, with bReported true only on the last
    // entry. The send made at queueing time thus takes the place of the first tick's transmission
    // instead of adding one.
    for (int resend : {0, 1, 3}) {
        SCOPED_TRACE(resend);
        int sentEarly = -1;
        int sentByTick = -1;
        const std::vector<TTickTrace> early = TraceUntilReported(true, resend, sentEarly);
        const std::vector<TTickTrace> byTick = TraceUntilReported(false, resend, sentByTick);
        EXPECT_EQ(sentEarly, 1);
        EXPECT_EQ(sentByTick, 0);
        ASSERT_EQ(early.size(), size_t(resend + 3)) << "transmissions on resend + 1 ticks, time-out, report";
        EXPECT_EQ(early, byTick);
        EXPECT_EQ(early.back().iSent, resend + 1);
    }
}

TEST_F(TrxTest, QueueOrdersOnABusyDeviceWaitsItsTurnAndLeavesOtherDevicesAlone)
{
    // Two resends allowed, so the next tick resends the waiting orders rather than timing them
    // out.
    trx.SetQueueParams(1000, 2);
    trx.tmrSend()->stop();
    TDevice* busy = trx.AddDev(QStringLiteral("10.0.0.5"));
    TDevice* waiting = trx.AddDev(QStringLiteral("10.0.0.6"));
    TDevice* other = trx.AddDev(QStringLiteral("10.0.0.7"));
    TQueryOrder* head = QueueQuery(busy, QStringLiteral("VER"));
    TQueryOrder* sentBefore = QueueQuery(waiting, QStringLiteral("VER"));
    trx.tmrSendTimer();
    ASSERT_EQ(trx.Sent.size(), 2u);
    // Queued by hand, without a tick since: it belongs to the timer, not to another device's queueing.
    TQueryOrder* notYet = QueueQuery(other, QStringLiteral("MAC"));

    TQueryOrder* next = busy->Orders().AddQuery(QStringLiteral("MAC"));
    // busy already waits for head's answer, so QueueOrders only appends.
    trx.QueueOrders(busy, {next});
    EXPECT_EQ(trx.Sent.size(), 2u) << "the device already waits for an answer";
    EXPECT_EQ(next->OrderStatus(), osUnExecuted);
    EXPECT_EQ(busy->Queue().size(), 2);

    // Queueing on another device sends only that device's order.
    TDevice* idle = trx.AddDev(QStringLiteral("10.0.0.8"));
    TQueryOrder* first = idle->Orders().AddQuery(QStringLiteral("WANN"));
    trx.QueueOrders(idle, {first});
    ASSERT_EQ(trx.Sent.size(), 3u);
    EXPECT_EQ(trx.Sent[2].Dev, idle);
    EXPECT_EQ(notYet->OrderStatus(), osUnExecuted);
    EXPECT_EQ(sentBefore->iSendedNum(), 0);

    // The next tick resends the orders sent at the last tick and sends the one left to the timer; the
    // order sent between ticks is not resent yet.
    trx.tmrSendTimer();
    EXPECT_EQ(head->iSendedNum(), 1);
    EXPECT_EQ(sentBefore->iSendedNum(), 1);
    EXPECT_EQ(notYet->OrderStatus(), osWaitResult);
    EXPECT_EQ(first->iSendedNum(), 0);
    // first, sent between ticks, is not resent, so idle still has one transmission.
    EXPECT_EQ(trx.SentTo(idle), 1);

    // Answered, the busy device's queued order goes out at once.
    trx.PerformParseOrder(busy, QStringLiteral("+VER:V1\r\n"));
    EXPECT_EQ(next->OrderStatus(), osWaitResult);
    EXPECT_EQ(trx.Sent.back().Dev, busy);
    EXPECT_EQ(trx.Sent.back().sText, QStringLiteral("AT+MAC\r\n"));
}

// Each non-null order is set unexecuted and queued, and nullptr is skipped. On an idle device the
// head goes out at once, which is why done ends waiting while failed stays unexecuted behind it.
TEST_F(TrxTest, QueueOrdersMakesEveryOrderUnexecutedAndIgnoresUnknownDevices)
{
    TDevice* d = trx.AddDev(QStringLiteral("10.0.0.5"));
    TQueryOrder* done = d->Orders().AddQuery(QStringLiteral("VER"));
    TSaveOrder* failed = d->Orders().AddSave(QStringLiteral("DNS"), QStringLiteral("1.1.1.1"));
    done->setOrderStatus(osSuccess);
    failed->setOrderStatus(osFailure);
    trx.QueueOrders(d, {done, nullptr, failed});
    ASSERT_EQ(d->Queue().size(), 2);
    EXPECT_EQ(done->OrderStatus(), osWaitResult) << "read again, sent at once";
    EXPECT_EQ(failed->OrderStatus(), osUnExecuted);

    // A device that was never added to the transport's list.
    TDevice stranger;
    TQueryOrder* q = stranger.Orders().AddQuery(QStringLiteral("VER"));
    trx.QueueOrders(&stranger, {q});
    trx.QueueOrders(nullptr, {q});
    EXPECT_TRUE(stranger.Queue().isEmpty());
    // Neither the outside device nor nullptr caused a send, so the only send is done's.
    EXPECT_EQ(trx.Sent.size(), 1u);
}

// The new interval and resend count are stored and the timer is started again.
TEST_F(TrxTest, SetQueueParamsRestartsTheTimerWithTheNewInterval)
{
    trx.SetQueueParams(500, 2);
    EXPECT_TRUE(trx.tmrSend()->isActive());
    EXPECT_EQ(trx.tmrSend()->interval(), 500);
    EXPECT_EQ(trx.iReSendNum(), 2);
}

// An unreadable search answer raises SearchAnswerNotUnderstood with the text and the binding. A
// readable "ip,mac,name,version" line adds one device carrying that MAC and the binding's index,
// and raises OnNewDev.
TEST_F(TrxTest, DiscoveryAnswerAddsADeviceAndRaisesOnNewDev)
{
    std::vector<TDevice*> added;
    trx.RegisterOnNewDev([&added](TDevice* d) { added.push_back(d); });
    TrBinding b;
    b._sIP = QStringLiteral("10.0.0.1");
    b._sPeerIP = QStringLiteral("10.0.0.7");
    b._wPeerPort = 48899;
    b._iIndex = 1;
    QSignalSpy notUnderstood(&trx, &TTrx::SearchAnswerNotUnderstood);
    trx.PerformParseSearch(QStringLiteral("junk"), b);
    trx.PerformParseSearch(QStringLiteral("10.0.0.7,02A0B1C2D3E4,NAME,V1.0.3\r\n"), b);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(notUnderstood.size(), 1) << "the answer that was read raises nothing";
    EXPECT_EQ(notUnderstood[0][0].toString(), QStringLiteral("junk"));
    EXPECT_EQ(notUnderstood[0][1].value<TrBinding>()._sPeerIP, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(added[0]->DsMac(), QStringLiteral("02A0B1C2D3E4"));
    EXPECT_EQ(added[0]->BindIndex(), 1);
    EXPECT_EQ(trx.Devices().Count(), 1);
}

}  // namespace

// Discovery answers: UTF-8 when the bytes are UTF-8, else GB18030 (the Chinese national encoding).
TEST(DiscoveryAnswerText, IsUtf8ElseGb18030)
{
    struct Row {
        QByteArray bytes;
        QString text;
    };
    // The rows are plain ASCII, a UTF-8 name with non-ASCII letters, a name expected through the
    // GB18030 path, and empty input.
    const Row rows[] = {
        {"10.1.0.10,02A00A01000A,ZK-MODULE,V1.0.3", QStringLiteral("10.1.0.10,02A00A01000A,ZK-MODULE,V1.0.3")},
        {"10.1.0.10,02A00A01000A,Z\xc3\xbcrich \xce\xa9,V1", QStringLiteral("10.1.0.10,02A00A01000A,Z\u00fcrich \u03a9,V1")},
        {"10.1.0.10,02A00A01000A,\xb1\xc3\xd5\xbe\xd2\xbb\xba\xc5,V1", QStringLiteral("10.1.0.10,02A00A01000A,\u6cf5\u7ad9\u4e00\u53f7,V1")},
        {"", QString()},
    };
    // A failing row is identified by its bytes printed in hex.
    for (const Row& r : rows)
        EXPECT_EQ(TUdpTrx::DecodeDiscoveryAnswer(r.bytes), r.text) << r.bytes.toHex().toStdString();
}
