// The UDP endpoint and the network transceiver on a real two-network lab, against the simulator.
#include "uDmDatabase.h"
#include "uNetTestKit.h"
#include "uPortOwner.h"
#include "uPublic.h"
#include "uUdpTrx.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString csPc1 = TTwoLanLab::csPcIp1;
const QString csPc2 = TTwoLanLab::csPcIp2;

// Address of module number no on network lan, as the lab lays them out; the simulators are started
// on these same addresses.
QString Mod(int lan, int no) { return TTwoLanLab::ModuleIp(lan, no); }

// Debug mode on for one test, off again whatever happens.
class TDebugMode {
public:
    // Sets the global debug flag for the object's lifetime; the destructor always writes false
    // rather than the earlier value, so nested or pre-set debug mode is not restored.
    explicit TDebugMode(bool AbOn) { gbDebug = AbOn; }
    ~TDebugMode() { gbDebug = false; }
    // Copying is deleted so exactly one object resets the flag.
    TDebugMode(const TDebugMode&) = delete;
    TDebugMode& operator=(const TDebugMode&) = delete;
};

// ---------------------------------------------------------------- endpoint

class UdpSvrNet : public NetLabTest {};

TEST_F(UdpSvrNet, BindsEveryLocalAddressBroadcastsFromEachAndRebindsOnlyWhenNeeded)
{
    EnterPc();
    // Module-side listeners on both networks, to see where the broadcasts arrive.
    auto l1 = LanSocket(1, QStringLiteral("0.0.0.0"), 48899);
    // Listeners on the wildcard address of each network at the search port, so each one sees only
    // the broadcast that reaches its own network.
    auto l2 = LanSocket(2, QStringLiteral("0.0.0.0"), 48899);
    TMemoryLineView view;
    TUdpSvr svr;
    svr.CreatLogCtrl(&view);
    // One socket is expected per local address, in address order, each carrying its index and the
    // requested port.
    ASSERT_TRUE(svr.F5Bindings(48899));
    ASSERT_EQ(svr.BindingCount(), 2);
    EXPECT_EQ(svr.Binding(0)._sIP, csPc1);
    EXPECT_EQ(svr.Binding(1)._sIP, csPc2);
    EXPECT_EQ(svr.Binding(1)._iIndex, 1);
    EXPECT_EQ(svr.Binding(1)._wPort, 48899);
    // The local addresses are logged once as a single hint, CRLF-separated with a trailing blank
    // line; the rebind at the new port below raises this count to 2.
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Hint]"), QStringLiteral("Local IP:\r\n10.1.0.1\r\n10.2.0.1\r\n\r\n")), 1);

    // A second call with the same port must log nothing at all, which shows the existing bindings
    // are kept instead of being rebuilt.
    const qint64 before = view.LineCount();
    EXPECT_TRUE(svr.F5Bindings(48899));
    EXPECT_EQ(view.LineCount(), before);

    // The search word is broadcast once from every binding, each send logged with its own source
    // address in the head.
    svr.SearchDev(QStringLiteral("ZYK-SEARCH"), 48899);
    EXPECT_EQ(view.CountEntries(QStringLiteral("[10.1.0.1:48899 -> 255.255.255.255:48899]"), QStringLiteral("ZYK-SEARCH")), 1);
    EXPECT_EQ(view.CountEntries(QStringLiteral("[10.2.0.1:48899 -> 255.255.255.255:48899]"), QStringLiteral("ZYK-SEARCH")), 1);
    for (auto* l : {l1.get(), l2.get()}) {
        // Waits up to 2 s unless a datagram is already queued; on failure the whole log is printed
        // to show what was sent.
        ASSERT_TRUE(l->hasPendingDatagrams() || l->waitForReadyRead(2000))
            << (l == l1.get() ? "lan 1" : "lan 2") << "\n" << view.Texts().join(QLatin1Char('\n')).toStdString();
        const QNetworkDatagram dg = l->receiveDatagram();
        EXPECT_EQ(dg.data(), QByteArray("ZYK-SEARCH"));
        // The sender is the binding's own address and port, so each broadcast left through the
        // binding of its network rather than through a default route.
        EXPECT_EQ(dg.senderAddress().toString(), l == l1.get() ? csPc1 : csPc2);
        EXPECT_EQ(dg.senderPort(), 48899);
        // A 200 ms silence after the first datagram shows that no binding sent twice to the same
        // network.
        EXPECT_FALSE(l->waitForReadyRead(200)) << "one broadcast per network";
    }

    // Another port replaces every binding and lists the addresses again.
    ASSERT_TRUE(svr.F5Bindings(48900));
    // Every binding now carries the new port, not just the first.
    EXPECT_EQ(svr.Binding(0)._wPort, 48900);
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Hint]"), QStringLiteral("Local IP:")), 2);

    // An index that names no binding sends from all; characters above 127 go out as "?".
    svr.SendStrTo(Mod(1, 0), 7000, QStringLiteral("AT+NAME=M\u00FCller\r\n"), 5);
    EXPECT_EQ(view.CountEntries(QStringLiteral("-> ") + Mod(1, 0) + QStringLiteral(":7000]"), QStringLiteral("AT+NAME=M?ller")), 2);
    svr.SendStrTo(Mod(1, 0), 7000, QStringLiteral("X"), 1);
    EXPECT_EQ(view.CountEntries(QStringLiteral("[10.2.0.1:48900 -> ") + Mod(1, 0)), 2);
    EXPECT_EQ(view.CountEntries(QStringLiteral("[10.1.0.1:48900 -> ") + Mod(1, 0)), 1);

    // Deactivation must succeed and leave the endpoint inactive.
    ASSERT_TRUE(svr.setActive(false));
    EXPECT_FALSE(svr.Active());
}

TEST_F(UdpSvrNet, ABurstIsReadInOrderInSlicesThatLetTheEventLoopRun)
{
    EnterPc();
    TUdpSvr svr;
    // Three more than a whole number of per-turn slices, so the reader needs at least six turns
    // and the last one is partial.
    const int burst = 5 * TUdpSvr::ciDatagramsPerTurn + 3;
    std::vector<int> got;
    int ticksDuringBurst = 0;
    // Each payload is its sequence number as text, so the order received can be checked against
    // the order sent.
    svr.setOnRead([&got](const QByteArray& d, const TrBinding&) { got.push_back(d.toInt()); });
    ASSERT_TRUE(svr.F5Bindings(48899));
    // A socket on network 1 at a module-side address, sending to the PC's first address.
    auto stranger = LanSocket(1, QStringLiteral("10.1.0.2"), 5556);
    // All writes happen before the event loop runs, so the whole burst is queued at the PC when
    // reading starts.
    for (int i = 0; i < burst; ++i)
        ASSERT_GT(stranger->writeDatagram(QByteArray::number(i), QHostAddress(csPc1), 48899), 0);
    // Everything is queued at the PC before the event loop sees the first datagram; a zero timer counts
    // the loop's turns while the burst is being read.
    QTimer tick;
    // Counts only the turns where some but not all of the burst has been delivered, meaning the
    // reader returned to the loop in mid-burst.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!got.empty() && int(got.size()) < burst)
            ++ticksDuringBurst;
    });
    // A zero-interval timer fires once per event-loop turn.
    tick.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(got.size()) == burst; }, 5000)) << got.size();
    for (int i = 0; i < burst; ++i)
        ASSERT_EQ(got[size_t(i)], i) << "in the order sent";
    // If the reader drained everything in one call this stays 0, because no turn could fall
    // between the first and the last datagram.
    EXPECT_GE(ticksDuringBurst, 1) << "the event loop ran between slices";
    // And the socket still hears what comes after a burst.
    ASSERT_GT(stranger->writeDatagram(QByteArray::number(burst), QHostAddress(csPc1), 48899), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return int(got.size()) == burst + 1; }, 5000)) << "nothing after the burst";
}

TEST_F(UdpSvrNet, ReceptionLogsKindsDecodesAsciiAndDropsOverlongDatagrams)
{
    EnterPc();
    TMemoryLineView view;
    TUdpSvr svr;
    svr.CreatLogCtrl(&view);
    std::vector<std::pair<QByteArray, TrBinding>> got;
    svr.setOnRead([&got](const QByteArray& d, const TrBinding& b) { got.emplace_back(d, b); });
    ASSERT_TRUE(svr.F5Bindings(48899));
    auto stranger = LanSocket(2, QStringLiteral("10.2.0.2"), 5555);
    // Two text answers, a single byte above 127, a 9000-byte and an 8192-byte datagram, then a
    // marker; the writes must not be truncated by the sending socket.
    const QList<QByteArray> sends{"ERROR\r\n", "+ERR\r\n", QByteArray("\xC8", 1), QByteArray(9000, 'x'), QByteArray(8192, 'y'), "after"};
    for (const QByteArray& d : sends)
        ASSERT_EQ(stranger->writeDatagram(d, QHostAddress(csPc2), 48899), d.size());
    // The sender's datagrams arrive in order, so once "after" is delivered every earlier one has
    // been handled or dropped.
    ASSERT_TRUE(QTest::qWaitFor([&got] { return !got.empty() && got.back().first == "after"; }, 5000));

    // Six sent minus the 9000-byte one gives 5; the 8192-byte one is delivered whole, at got[3].
    ASSERT_EQ(got.size(), 5u) << "the 9000-byte datagram is dropped, reception goes on";
    EXPECT_EQ(got[0].second._sPeerIP, QStringLiteral("10.2.0.2"));
    EXPECT_EQ(got[0].second._wPeerPort, 5555);
    EXPECT_EQ(got[0].second._iIndex, 1);
    EXPECT_EQ(got[0].second._sIP, csPc2);
    EXPECT_EQ(got[3].first.size(), 8192);
    // A byte above 127 decodes to the Unicode replacement character rather than a Latin-1 letter.
    EXPECT_EQ(TUdpSvr::DecodeAscii(got[2].first), QString(QChar(QChar::ReplacementCharacter)));

    const auto entries = view.Entries();
    // Finds the colour of the reception entry with this exact message from this peer on this
    // binding; the fallback colour makes a missing entry fail the comparisons below.
    auto colorOf = [&entries](const QString& msg) {
        for (const TLogEntry& e : entries)
            if (e.sMsg == msg && e.sHead.contains(QStringLiteral("[10.2.0.1:48899 <- 10.2.0.2:5555]")))
                return e.Color;
        return TLogColor::WindowText();
    };
    // The log colours a reply as an error or as success; "+ERR" is expected green here, not red.
    EXPECT_EQ(colorOf(QStringLiteral("ERROR\r\n")), TLogColor::Rgb(255, 0, 0));   // ltRxErr
    EXPECT_EQ(colorOf(QStringLiteral("+ERR\r\n")), TLogColor::Rgb(0, 128, 0));    // ltRxOk
    // The overlong datagram is reported once as a warning naming its size and sender.
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Warn]"), QStringLiteral("9000 bytes from 10.2.0.2:5555")), 1);
}

TEST_F(UdpSvrNet, PortHeldByAnotherProcessIsNamedInTheLogAndNothingIsBound)
{
    // An outside process receives on the search port on the PC's side, so the endpoint cannot bind
    // it.
    QProcess* holder = FLab->Spawn(FLab->sPc, QStringLiteral("socat"), {QStringLiteral("-u"), QStringLiteral("UDP4-RECV:48899"), QStringLiteral("-")});
    ASSERT_NE(holder, nullptr);
    EnterPc();
    std::optional<TPortOwner> owner;
    // Polls until the holder's socket is visible to the port-owner lookup, storing the result
    // inside the predicate; this also waits for socat to have bound.
    ASSERT_TRUE(QTest::qWaitFor([&owner] { return (owner = FindUdpPortOwner(48899)).has_value(); }, 5000));
    EXPECT_EQ(owner->iPid, holder->processId());

    TMemoryLineView view;
    TUdpTrx trx;
    trx.CreatLogCtrl(&view);
    // Search tries to bind and fails, leaving the transceiver inactive with no binding at all, not
    // even a partial set.
    trx.Search();
    EXPECT_FALSE(trx.GetIsActive());
    EXPECT_EQ(trx.UdpSvr()->BindingCount(), 0);
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Hint]"), QStringLiteral("Local IP:")), 1);
    // The warning names the port, the holder's process ID and the path of its executable, which
    // contains "socat".
    const QString warn = QStringLiteral("Port is occupied\r\nPort: 48899\r\nProcess ID: %1\r\nPath: ").arg(holder->processId());
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Warn]"), warn), 1) << view.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Warn]"), QStringLiteral("socat")), 1);
    // Nothing is sent when binding fails.
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Tx ->]")), 0);

    // Once the holder is gone, activating again binds both addresses.
    FLab->Kill(holder);
    EXPECT_TRUE(trx.SetIsActive(true));
    EXPECT_EQ(trx.UdpSvr()->BindingCount(), 2);
}

// ---------------------------------------------------------------- network transceiver

class UdpTrxNet : public NetLabTest {
protected:
    TMemoryLineView view;
    // Held by pointer so that TearDown can destroy it before the base class tears down the lab.
    std::unique_ptr<TUdpTrx> trx;
    std::vector<TDevice*> newDevs;
    // Each status is copied when the callback fires, so later changes to the order do not alter
    // what was recorded.
    std::vector<std::pair<TOrder*, TOrderStatus>> results;
    std::vector<std::pair<TDevice*, QString>> texts;
    TDmDatabase db;
    // The database is copied here so that writes during a test never reach the source file.
    QTemporaryDir tmp;

    void MakeTrx()
    {
        EnterPc();
        // Set globally before the transceiver is made and never reset in this fixture.
        gbWaitModuleRespond = true;
        trx = std::make_unique<TUdpTrx>();
        trx->CreatLogCtrl(&view);
        // The tests drive the ticks where they want time-outs: an answer, however late, never meets a resend.
        trx->SetQueueParams(3600000, 2);
        // The callbacks only record what they receive; checks read these vectors after waiting.
        trx->RegisterOnNewDev([this](TDevice* d) { newDevs.push_back(d); });
        trx->RegisterOnRcvQuery([this](TDevice*, TQueryOrder* o) { results.emplace_back(o, o->OrderStatus()); });
        trx->RegisterOnRcvSave([this](TDevice*, TSaveOrder* o) { results.emplace_back(o, o->OrderStatus()); });
        trx->RegisterOnRcvStr([this](TDevice* d, const QString& s) { texts.emplace_back(d, s); });
    }
    void TearDown() override
    {
        // The transceiver is destroyed before the lab is torn down.
        trx.reset();
        NetLabTest::TearDown();
    }
    bool SearchFor(size_t AiCount)
    {
        trx->Search();
        // True once at least AiCount devices have been reported within 5 s; extra devices do not
        // make it fail.
        return QTest::qWaitFor([&] { return newDevs.size() >= AiCount; }, 5000);
    }
    TDevice* Dev(const QString& ip) const
    {
        // Linear search by the device's IP; nullptr when no device has it.
        for (int i = 0; i < trx->GetDevices()->Count(); ++i)
            if (trx->GetDevices()->GetItem(i)->DsIp() == ip)
                return trx->GetDevices()->GetItem(i);
        return nullptr;
    }
    bool RunQueue(TDevice* d, int AiMs = 15000)
    {
        // Also true when the queue is emptied by dropping orders after a failure or time-out, so
        // callers check statuses afterwards.
        return QTest::qWaitFor([d] { return d->Queue().isEmpty(); }, AiMs);
    }
    void OpenDb()
    {
        // Copies the shipped database into the temporary directory and opens that copy.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), tmp.filePath(QStringLiteral("data.db"))));
        ASSERT_EQ(db.Open(tmp.path()), TDmDatabase::orOk);
    }
    TQueryOrder* QueueQuery(TDevice* d, const QString& word)
    {
        // Adds one empty parameter slot to receive the queried value, then queues only this order
        // and returns it for later checks.
        TQueryOrder* q = d->Orders().AddQuery(word);
        q->Params().Add();
        trx->QueueOrders(d, {q});
        return q;
    }
};

TEST_F(UdpTrxNet, DiscoveryOnTwoNetworksAndEachModulesOrdersLeaveThroughItsOwnBinding)
{
    // Network 1 gets the module run from Mod(1, 0), network 2 a single module whose simulator logs
    // what it receives.
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--modules"), Mod(1, 0) + QStringLiteral("+2")}));
    QProcess* sim2 = StartSim(2, 1, {QStringLiteral("--log"), QStringLiteral("--module"), Mod(2, 0)});
    ASSERT_TRUE(sim2);
    MakeTrx();
    ASSERT_TRUE(SearchFor(3));
    for (int lan : {1, 2}) {
        TDevice* d = Dev(Mod(lan, 0));
        ASSERT_NE(d, nullptr);
        // Each module is bound to the PC address of its own network: binding 0 for network 1,
        // binding 1 for network 2.
        EXPECT_EQ(d->BindIP(), lan == 1 ? csPc1 : csPc2);
        EXPECT_EQ(d->BindIndex(), lan - 1);
        EXPECT_EQ(d->BindPeerIP(), Mod(lan, 0));
        EXPECT_EQ(d->BindPeerPort(), 48899);
        EXPECT_EQ(d->DsVer(), QStringLiteral("V1.0.3"));
    }
    TDevice* d2 = Dev(Mod(2, 0));
    // A free text to the network-2 module; the reply comes back through the text callback.
    trx->SendStrToDev(d2, QStringLiteral("AT+VER\r\n"));
    // On time-out the second simulator's output is printed, showing whether the command arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.empty(); }, 3000)) << TNetLab::Output(sim2).toStdString();
    EXPECT_EQ(texts[0].first, d2);
    EXPECT_EQ(texts[0].second, QStringLiteral("+VER:V1.0.3\r\n"));
    EXPECT_EQ(view.CountEntries(QStringLiteral("[10.2.0.1:48899 -> ") + Mod(2, 0) + QStringLiteral(":48899]")), 1);
    EXPECT_EQ(view.CountEntries(QStringLiteral("[10.1.0.1:48899 -> ") + Mod(2, 0)), 0);

    // Each module once: after an answer from every module of lan1 too, every search answer sent before it
    // has arrived (a network answers in order); none of them made a second device.
    for (int no : {0, 1})
        trx->SendStrToDev(Dev(Mod(1, no)), QStringLiteral("AT+VER\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() >= 3; }, 3000));
    // Three texts mean every module answered, and the count stays 3: duplicate search answers made
    // no second device.
    EXPECT_EQ(trx->GetDevices()->Count(), 3) << "each module once";
}

TEST_F(UdpTrxNet, AnswerFormatsNameFirstQuotedNamesAndTrailingLineEnds)
{
    // Simulator options apply in order until a reset: a plain CRLF answer, a name-first answer, a
    // quoted name with a space, a name-first answer that keeps the quoted name, and an unquoted
    // name containing a comma.
    ASSERT_TRUE(StartSim(1, 5, {QStringLiteral("--crlf"), QStringLiteral("--name"), QStringLiteral("PLAIN"), QStringLiteral("--module"), Mod(1, 0),
                                QStringLiteral("--reset"), QStringLiteral("--name-first"), QStringLiteral("--name"), QStringLiteral("FIRST"), QStringLiteral("--module"), Mod(1, 1),
                                QStringLiteral("--reset"), QStringLiteral("--quote-name"), QStringLiteral("--name"), QStringLiteral("MY NAME"), QStringLiteral("--module"), Mod(1, 2),
                                QStringLiteral("--name-first"), QStringLiteral("--module"), Mod(1, 3),
                                QStringLiteral("--reset"), QStringLiteral("--name"), QStringLiteral("BAD,NAME"), QStringLiteral("--module"), Mod(1, 4)}));
    MakeTrx();
    // In debug mode an unreadable search answer is also written to the log as a warning.
    const TDebugMode debug(true);
    // The signal carries the raw answer and the binding it was received on.
    QSignalSpy notUnderstood(trx.get(), &TTrx::SearchAnswerNotUnderstood);
    ASSERT_TRUE(SearchFor(4));
    // Every module answers once: four devices and one answer that cannot be read.
    ASSERT_TRUE(QTest::qWaitFor([&notUnderstood] { return notUnderstood.size() >= 1; }, 5000));
    EXPECT_EQ(trx->GetDevices()->Count(), 4) << "an unquoted name with a comma gives five fields: no discovery answer";
    ASSERT_EQ(notUnderstood.size(), 1);
    // The comma splits the name, giving five fields instead of four.
    EXPECT_EQ(notUnderstood[0][0].toString(), Mod(1, 4) + QStringLiteral(",02A00A01000E,BAD,NAME,V1.0.3"));
    const auto bad = notUnderstood[0][1].value<TrBinding>();
    EXPECT_EQ(bad._sPeerIP, Mod(1, 4));
    EXPECT_EQ(bad._wPeerPort, 48899);
    EXPECT_EQ(bad._sIP, csPc1);
    EXPECT_EQ(bad._wPort, 48899);
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Warn]"),
                           QStringLiteral("Discovery answer from %1:48899 (received on 10.1.0.1:48899) not understood: %1,02A00A01000E,BAD,NAME,V1.0.3").arg(Mod(1, 4))),
              1)
        << view.Texts().join(QLatin1Char('\n')).toStdString();
    const struct {
        int no;
        const char* name;
    } rows[] = {{0, "PLAIN"}, {1, "FIRST"}, {2, "MY NAME"}, {3, "MY NAME"}};
    for (const auto& r : rows) {
        TDevice* d = Dev(Mod(1, r.no));
        ASSERT_NE(d, nullptr) << r.no;
        EXPECT_EQ(d->DsName(), QString::fromLatin1(r.name));
        // Expected MAC for module no is 02A00A0100 followed by 10+no in two hex digits: no 0 gives
        // 02A00A01000A and no 4 gives 02A00A01000E, as in the bad answer.
        EXPECT_EQ(d->DsMac(), QStringLiteral("02A00A0100%1").arg(10 + r.no, 2, 16, QLatin1Char('0')).toUpper());
    }
    EXPECT_EQ(Dev(Mod(1, 4)), nullptr);
}

TEST_F(UdpTrxNet, ReadsTheWholeCommandSetThenAWriteIsKeptAndReadBack)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), Mod(1, 0)}));
    MakeTrx();
    OpenDb();
    ASSERT_TRUE(SearchFor(1));
    TDevice* d = newDevs[0];
    // Fills the device's order list from the database; more than 20 orders means the whole command
    // set.
    db.DefQueryOrders(d->Orders());
    ASSERT_GT(d->Orders().Count(), 20);
    QList<TOrder*> all;
    for (int i = 0; i < d->Orders().Count(); ++i)
        all << d->Orders().GetItem(i);
    trx->QueueOrders(d, all);
    ASSERT_TRUE(RunQueue(d));
    // One result per order, each recorded when its reply arrives.
    ASSERT_EQ(int(results.size()), d->Orders().Count());
    for (const auto& [order, status] : results)
        EXPECT_EQ(status, osSuccess) << order->sToSendText().toStdString();
    TQueryOrder* ver = d->Orders().FindQueryCmd(QStringLiteral("VER"));
    ASSERT_NE(ver, nullptr);
    EXPECT_EQ(ver->Params().GetItem(0)->sParamQueried(), QStringLiteral("V1.0.3"));
    TQueryOrder* wann = d->Orders().FindQueryCmd(QStringLiteral("WANN"));
    ASSERT_NE(wann, nullptr);
    // A multi-field reply is joined with commas in the order the module sent it.
    EXPECT_EQ(wann->Params().sParamsQueried(), QStringLiteral("STATIC,192.168.0.7,255.255.255.0,192.168.0.1"));

    results.clear();
    // The save goes first and the query second, so the re-read shows whether the module kept the
    // written value.
    TSaveOrder* save = d->Orders().AddSave(QStringLiteral("WANN"), QStringLiteral("DHCP,10.9.9.9,255.255.0.0,10.9.0.1"));
    trx->QueueOrders(d, {save, wann});
    ASSERT_TRUE(RunQueue(d));
    ASSERT_EQ(results.size(), 2u);
    // The save reports first, in queue order.
    EXPECT_EQ(results[0], std::make_pair(static_cast<TOrder*>(save), osSuccess));
    EXPECT_EQ(results[1].second, osSuccess);
    EXPECT_EQ(wann->Params().sParamsQueried(), QStringLiteral("DHCP,10.9.9.9,255.255.0.0,10.9.0.1"));
}

TEST_F(UdpTrxNet, ModuleThatStopsAnsweringTimesOutItsOrderAndTheRestIsDropped)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--stop-after"), QStringLiteral("2"), QStringLiteral("--module"), Mod(1, 0)}));
    MakeTrx();
    // Overrides the fixture's setting with a single retry.
    trx->SetQueueParams(3600000, 1);
    ASSERT_TRUE(SearchFor(1));
    TDevice* d = newDevs[0];
    std::vector<TQueryOrder*> qs;
    QList<TOrder*> all;
    for (const char* w : {"VER", "MAC", "WANN", "DNS", "UART"}) {
        qs.push_back(d->Orders().AddQuery(QString::fromLatin1(w)));
        qs.back()->Params().Add();
        all << qs.back();
    }
    trx->QueueOrders(d, all);
    // Two answers, each sending the next order; then WANN waits for an answer that never comes.
    ASSERT_TRUE(QTest::qWaitFor([this] { return results.size() == 2; }, 5000));
    // The third order has been sent and is waiting for an answer.
    ASSERT_EQ(qs[2]->OrderStatus(), osWaitResult);
    // Ticks: the one WANN counts from, its resend, its time-out, the report.
    for (int tick = 0; tick < 4; ++tick)
        trx->tmrSendTimer();
    EXPECT_TRUE(d->Queue().isEmpty());
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].second, osSuccess);
    EXPECT_EQ(results[1].second, osSuccess);
    // Only the timed-out order is reported; DNS and UART are dropped without a callback and stay
    // unexecuted.
    EXPECT_EQ(results[2], std::make_pair(static_cast<TOrder*>(qs[2]), osRequestTimedOut));
    EXPECT_EQ(qs[3]->OrderStatus(), osUnExecuted);
    EXPECT_EQ(qs[4]->OrderStatus(), osUnExecuted);
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Tx ->]"), QStringLiteral("AT+WANN")), 2) << "first send and one resend";
    // The orders after the time-out are never sent.
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Tx ->]"), QStringLiteral("AT+DNS")), 0);
}

TEST_F(UdpTrxNet, FailureAnswerIsReportedAndDropsTheRestOfTheQueue)
{
    // The simulator answers WANN with an error reply.
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--fail"), QStringLiteral("WANN"), QStringLiteral("--module"), Mod(1, 0)}));
    MakeTrx();
    ASSERT_TRUE(SearchFor(1));
    TDevice* d = newDevs[0];
    QueueQuery(d, QStringLiteral("VER"));
    TQueryOrder* wann = QueueQuery(d, QStringLiteral("WANN"));
    TQueryOrder* dns = QueueQuery(d, QStringLiteral("DNS"));
    ASSERT_TRUE(RunQueue(d));
    // VER succeeds and WANN fails; DNS gets no report because the queue is dropped after the
    // failure.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], std::make_pair(static_cast<TOrder*>(wann), osFailure));
    EXPECT_EQ(dns->OrderStatus(), osUnExecuted);
    // The module's error reply is logged once as a reception.
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Rx <-]"), QStringLiteral("ERR")), 1);
}

TEST_F(UdpTrxNet, EchoingModulesAreReadInWaitingMode)
{
    // Both modules echo the command; the second splits its echo, so a command's reply is read from
    // more than one datagram.
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--echo"), QStringLiteral("--module"), Mod(1, 0), QStringLiteral("--echo-split"), QStringLiteral("--module"), Mod(1, 1)}));
    MakeTrx();
    ASSERT_TRUE(SearchFor(2));
    for (int no : {0, 1}) {
        TDevice* d = Dev(Mod(1, no));
        ASSERT_NE(d, nullptr);
        TQueryOrder* q = QueueQuery(d, QStringLiteral("DNS"));
        ASSERT_TRUE(RunQueue(d));
        EXPECT_EQ(q->OrderStatus(), osSuccess) << no;
        EXPECT_EQ(q->Params().GetItem(0)->sParamQueried(), QStringLiteral("208.67.222.222"));
    }
}

TEST_F(UdpTrxNet, DatagramsFromStrangersOrFromAnotherPortAreOfferedToDiscoveryOnly)
{
    // The module never answers VER, so the order stays waiting for the rest of the test.
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--silent"), QStringLiteral("VER"), QStringLiteral("--module"), Mod(1, 0)}));
    MakeTrx();
    ASSERT_TRUE(SearchFor(1));
    TDevice* known = newDevs[0];
    TQueryOrder* q = QueueQuery(known, QStringLiteral("VER"));
    // The timer is stopped before and after the manual tick, so the order stays in waiting state
    // with no timer-driven resend.
    trx->tmrSend()->stop();
    trx->tmrSendTimer();  // sent, now waiting
    ASSERT_EQ(q->OrderStatus(), osWaitResult);
    trx->tmrSend()->stop();

    // The known module's address, another port: not its answer.
    auto samIpOtherPort = LanSocket(1, Mod(1, 0), 5000);
    samIpOtherPort->writeDatagram("+VER:FAKE\r\n", QHostAddress(csPc1), 48899);
    auto stranger = LanSocket(1, QStringLiteral("10.1.0.2"), 6000);
    // Made before the event loop runs, so it also catches the fake answer written above.
    QSignalSpy notUnderstood(trx.get(), &TTrx::SearchAnswerNotUnderstood);
    stranger->writeDatagram("hello", QHostAddress(csPc1), 48899);
    stranger->writeDatagram(QByteArray(9000, 'z'), QHostAddress(csPc1), 48899);
    // Another program's search is no answer, read or not.
    stranger->writeDatagram(trx->sSearchWord().toLatin1() + "\r\n", QHostAddress(csPc1), 48899);
    // A well-formed discovery answer from an unknown sender, which must produce a new device.
    stranger->writeDatagram("10.1.0.2,02A0B1C2D3E4,STRANGER,V9\r\n", QHostAddress(csPc1), 48899);
    // The stranger's datagrams arrive in order: once its discovery answer is in, every datagram sent
    // before it has been handled too.
    ASSERT_TRUE(QTest::qWaitFor([this] { return newDevs.size() == 2; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&notUnderstood] { return notUnderstood.size() >= 2; }, 3000));
    EXPECT_TRUE(texts.empty());
    // Exactly two unreadable answers: the overlong datagram is dropped before reaching discovery,
    // and the search word is ignored.
    ASSERT_EQ(notUnderstood.size(), 2) << "the fake answer and the greeting; not the search, not the overlong datagram";
    QStringList notRead{notUnderstood[0][0].toString(), notUnderstood[1][0].toString()};
    notRead.sort();
    EXPECT_EQ(notRead, QStringList({QStringLiteral("+VER:FAKE\r\n"), QStringLiteral("hello")}));
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Warn]"), QStringLiteral("not understood")), 0) << "only said in the log in debug mode";
    // The fake answer from the other port left the known module's order waiting.
    EXPECT_EQ(q->OrderStatus(), osWaitResult);
    EXPECT_EQ(newDevs[1]->DsName(), QStringLiteral("STRANGER"));
    // The new device is bound to the port its answer came from, not the search port.
    EXPECT_EQ(newDevs[1]->BindPeerPort(), 6000);
    EXPECT_EQ(trx->GetDevices()->Count(), 2);
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Warn]"), QStringLiteral("9000 bytes")), 1);
}

}  // namespace
