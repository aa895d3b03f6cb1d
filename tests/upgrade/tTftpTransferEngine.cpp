// One TFTP transfer's engine without sockets: the test is the client and the clock, so every resend and
// time-out is checked to the microsecond.
#include "uTftpTransferEngine.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace tftp;

namespace {

// The engine's clock counts microseconds, so millisecond values are multiplied by this.
constexpr qint64 ciMs = 1000;

// What the engine sent, at which time.
struct TSent {
    // iAtUs is the rig's clock at the moment the engine handed the packet to the send callback.
    qint64 iAtUs;
    QByteArray Data;
};

// An engine over a buffer of AData; every packet it sends is recorded with the clock's time.
class TEngineRig {
public:
    // FData and FStream are declared before FEngine. They are therefore built before the engine
    // and destroyed after it, so the engine's stream stays valid for its whole life.
    TEngineRig(const QByteArray& AData, const TTftpNegotiation& ANegotiation = {}, const TTftpTiming& ATiming = {}, bool AbNetascii = false)
        : FData(AData), FStream(&FData)
    {
        FStream.open(QIODevice::ReadOnly);
        // The send callback records every packet with the rig's current time. This lets the tests
        // check resend times to the microsecond.
        FEngine = std::make_unique<TTftpTransferEngine>(FStream, ANegotiation, AbNetascii, ATiming,
                                                        [this](const char* AData, int AiSize) { Sent.append({iNowUs, QByteArray(AData, AiSize)}); });
    }
    TTftpTransferEngine& Engine() { return *FEngine; }
    // The engine reads no clock itself; every call hands it iNowUs.
    void Start() { FEngine->Start(iNowUs); }
    // The clock moves on and the engine is told.
    void Pass(qint64 AiUs)
    {
        // The clock is advanced first and the engine is told the new time. Any expired deadline
        // fires inside this call.
        iNowUs += AiUs;
        FEngine->TimePassed(iNowUs);
    }
    void Ack(std::uint16_t AwBlock) { Receive(BuildAck(AwBlock)); }
    // Received also gets the current time, which lets the engine measure the round trip of the
    // block being acknowledged.
    void Receive(const QByteArray& APacket) { FEngine->Received(APacket.constData(), int(APacket.size()), iNowUs); }
    // An unparsable last packet yields an empty TPacket, so the checks on it fail instead of
    // crashing.
    TPacket Last() const { return ParsePacket(Sent.last().Data).value_or(TPacket{}); }

    // The clock starts at 5 000 000 µs. All checks are made relative to iNowUs.
    qint64 iNowUs = 5000000;
    QList<TSent> Sent;

private:
    QByteArray FData;
    QBuffer FStream;
    std::unique_ptr<TTftpTransferEngine> FEngine;
};

// The block size comes with the options to grant. An empty option list means no OACK, and DATA 1
// goes out first.
TTftpNegotiation Blocks(int AiSize, TOptions AOack = {}) { return {AiSize, std::move(AOack)}; }

// A stream that fails on its first read.
class TBrokenDevice : public QIODevice {
protected:
    // Every read fails, so the engine hits a read error on its first block.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

} // namespace

TEST(TftpTransferEngine, ResendsOnTheTimerDoublingUpToTheBoundAndGivesUpWithError0)
{
    // The timing values are a first wait of 200 ms, a floor of 20 ms, a bound of 1000 ms and a
    // give-up time of 3000 ms.
    TEngineRig rig(QByteArray(100, 'x'), {}, {200, 20, 1000, 3000});
    rig.Start();
    ASSERT_EQ(rig.Sent.size(), 1);
    EXPECT_EQ(rig.Last().Opcode, opData);
    EXPECT_EQ(rig.Engine().DeadlineUs(), rig.iNowUs + 200 * ciMs);
    // Each expiry resends DATA 1 and doubles the wait: 200, 400, 800, then 1000 (the bound).
    const qint64 waits[] = {200, 400, 800, 1000};
    for (const qint64 wait : waits) {
        SCOPED_TRACE(wait);
        const qsizetype before = rig.Sent.size();
        // One microsecond before the deadline nothing is sent, and exactly at the deadline the
        // resend happens. Each resend must be byte-identical to the first DATA 1.
        rig.Pass(wait * ciMs - 1);
        EXPECT_EQ(rig.Sent.size(), before);  // one microsecond early: nothing
        rig.Pass(1);
        ASSERT_EQ(rig.Sent.size(), before + 1);
        EXPECT_EQ(rig.Sent.last().Data, rig.Sent.first().Data);
    }
    // 2400 ms after the first send; the next expiry comes at 3400 ms, past the give-up time of 3000.
    EXPECT_TRUE(rig.Engine().Running());
    // At 3400 ms the expiry falls past the give-up time, so the engine sends ERROR 0 and fails.
    rig.Pass(1000 * ciMs);
    EXPECT_EQ(rig.Engine().State(), TTftpTransferEngine::tsFailed);
    EXPECT_EQ(rig.Engine().sResult(), QStringLiteral("transfer timed out"));
    EXPECT_EQ(rig.Last().Opcode, opError);
    EXPECT_EQ(rig.Last().wErrorCode, ecNotDefined);
    // Ended: nothing more, whatever comes.
    const qsizetype total = rig.Sent.size();
    rig.Pass(10000 * ciMs);
    // After failing, the engine ignores both time and packets.
    rig.Ack(1);
    EXPECT_EQ(rig.Sent.size(), total);
}

TEST(TftpTransferEngine, TheTimerFollowsTheMeasuredRoundTripButNotAResentPacket)
{
    TEngineRig rig(QByteArray(512 * 5, 'r'), Blocks(512), {200, 20, 1000, 10000});
    rig.Start();
    // A 40 ms round trip: the next timeout is srtt + 4 * rttvar = 40 + 4 * 20 ms.
    rig.Pass(40 * ciMs);
    rig.Ack(1);
    EXPECT_EQ(rig.Engine().wBlock(), 2);
    EXPECT_EQ(rig.Engine().DeadlineUs() - rig.iNowUs, 120 * ciMs);
    // A 2 ms round trip: rttvar = (3 * 20 + 38) / 4 = 24.5, srtt = (7 * 40 + 2) / 8 = 35.25 ms.
    rig.Pass(2 * ciMs);
    rig.Ack(2);
    // 35 250 + 4 * 24 500 = 133 250 µs.
    EXPECT_EQ(rig.Engine().RtoUs(), 35250 + 4 * 24500);
    // Block 3 is resent once; its ACK may answer either copy, so it measures nothing.
    const qint64 rto = rig.Engine().RtoUs();
    // Passing exactly the rto fires the resend of block 3. The ACK that follows 1 ms later is
    // ambiguous, so it must leave both the rto and the next deadline unchanged.
    rig.Pass(rto);
    rig.Pass(1 * ciMs);
    rig.Ack(3);
    EXPECT_EQ(rig.Engine().RtoUs(), rto);
    EXPECT_EQ(rig.Engine().DeadlineUs() - rig.iNowUs, rto);

    // Quick round trips never bring the timer under its floor.
    TEngineRig fast(QByteArray(512 * 3, 'f'), Blocks(512), {200, 20, 1000, 10000});
    fast.Start();
    // A 10 µs round trip would give 10 + 4 * 5 = 30 µs. That is raised to the 20 ms floor.
    fast.Pass(10);
    fast.Ack(1);
    EXPECT_EQ(fast.Engine().RtoUs(), 20 * ciMs);
}

TEST(TftpTransferEngine, DuplicateAndStrayAcksSendNothing)
{
    // The default negotiation uses 512-byte blocks, so 3 * 512 + 1 bytes need four DATA packets.
    TEngineRig rig(QByteArray(512 * 3 + 1, 'd'));
    rig.Start();
    rig.Ack(1);
    ASSERT_EQ(rig.Sent.size(), 2);
    // ACK 1 again (the Sorcerer's Apprentice's trigger), an old ACK 0, a future ACK, a DATA, a short datagram.
    for (const QByteArray& packet : {BuildAck(1), BuildAck(1), BuildAck(0), BuildAck(7), BuildData(2, "ab", 2), QByteArray("\0\4", 2)})
        rig.Receive(packet);
    EXPECT_EQ(rig.Sent.size(), 2);
    // The engine still waits for ACK 2 after all of them.
    EXPECT_EQ(rig.Engine().wBlock(), 2);
    EXPECT_TRUE(rig.Engine().Running());
}

TEST(TftpTransferEngine, BlocksCarryTheFileAndTheLastOneIsShort)
{
    struct TCase {
        int iSize;
        int iBlock;
        int iPackets;  // DATA packets, the last one shorter than a block
    };
    // Each case gives the expected packet count. 0 and 511 bytes fit one packet. 512 bytes need a
    // full block plus an empty one, and 1025 bytes give 512, 512 and 1. 24 bytes in blocks of 8
    // give three full blocks and an empty one. 70 000 bytes give 65 464 and 4536.
    const TCase cases[] = {{0, 512, 1}, {511, 512, 1}, {512, 512, 2}, {1025, 512, 3}, {3 * 8, 8, 4}, {70000, 65464, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iSize << " bytes in blocks of " << c.iBlock);
        QByteArray data(c.iSize, Qt::Uninitialized);
        for (int i = 0; i < c.iSize; ++i)
            data[i] = char(i * 13);
        TEngineRig rig(data, Blocks(c.iBlock));
        rig.Start();
        QByteArray got;
        for (int i = 1; rig.Engine().Running(); ++i) {
            // This guard stops an engine that keeps sending from looping past the expected count.
            ASSERT_LE(i, c.iPackets);
            const TPacket p = rig.Last();
            ASSERT_EQ(p.Opcode, opData);
            ASSERT_EQ(p.wBlock, i);
            // The last packet carries size % block bytes, which is 0 when the size is an exact
            // multiple.
            EXPECT_EQ(p.Data.size(), i < c.iPackets ? c.iBlock : c.iSize % c.iBlock);
            got += p.Data;
            rig.Ack(p.wBlock);
        }
        EXPECT_EQ(rig.Sent.size(), c.iPackets);
        EXPECT_EQ(rig.Engine().State(), TTftpTransferEngine::tsSucceeded);
        EXPECT_EQ(got, data);
    }
}

TEST(TftpTransferEngine, BlockNumbersRollOverFrom65535ToZero)
{
    // 65537 full blocks of 8 bytes and a short one: block numbers 1..65535, 0, 1, 2.
    const int blocks = 65538;
    QByteArray data(qsizetype(blocks - 1) * 8 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i / 8);
    TEngineRig rig(data, Blocks(8));
    rig.Start();
    QList<std::uint16_t> numbers;
    QByteArray got;
    while (rig.Engine().Running()) {
        const TPacket p = rig.Last();
        numbers.append(p.wBlock);
        got += p.Data;
        rig.Ack(p.wBlock);
    }
    ASSERT_EQ(numbers.size(), blocks);
    // The 65535th packet carries number 65535, the next carries 0, and counting goes on from
    // there.
    EXPECT_EQ(numbers[65534], 65535);
    EXPECT_EQ(numbers[65535], 0);
    EXPECT_EQ(numbers[65536], 1);
    EXPECT_EQ(numbers.last(), 2);
    EXPECT_EQ(got, data);
    EXPECT_EQ(rig.Engine().State(), TTftpTransferEngine::tsSucceeded);
}

TEST(TftpTransferEngine, AnOackWaitsForAck0BeforeAnyData)
{
    const TOptions granted{{QStringLiteral("blksize"), QStringLiteral("8")}};
    TEngineRig rig(QByteArray("0123456789"), Blocks(8, granted), {200, 20, 1000, 10000});
    rig.Start();
    ASSERT_EQ(rig.Sent.size(), 1);
    EXPECT_EQ(rig.Last().Opcode, opOack);
    EXPECT_EQ(rig.Last().Options, granted);
    // Block 0 stands for the OACK still waiting to be acknowledged.
    EXPECT_EQ(rig.Engine().wBlock(), 0);
    // Without ACK 0 only the OACK comes again, on the timer.
    rig.Ack(1);
    rig.Pass(200 * ciMs);
    ASSERT_EQ(rig.Sent.size(), 2);
    EXPECT_EQ(rig.Last().Opcode, opOack);
    // ACK 0 brings DATA 1 at once. Its 8 bytes are followed by a final block of 2.
    rig.Ack(0);
    ASSERT_EQ(rig.Sent.size(), 3);
    EXPECT_EQ(rig.Last().Opcode, opData);
    EXPECT_EQ(rig.Last().Data, QByteArray("01234567"));
    rig.Ack(1);
    EXPECT_EQ(rig.Last().Data, QByteArray("89"));
    rig.Ack(2);
    EXPECT_EQ(rig.Engine().State(), TTftpTransferEngine::tsSucceeded);
}

TEST(TftpTransferEngine, TheClientsErrorEndsAtOnceUnansweredAndAReadErrorIsReported)
{
    TEngineRig rig(QByteArray(2000, 'e'));
    rig.Start();
    rig.Receive(BuildError(ecDiskFull, QStringLiteral("flash full")));
    EXPECT_EQ(rig.Engine().State(), TTftpTransferEngine::tsFailed);
    // The result names the client's error code and text. ecDiskFull is shown as code 3.
    EXPECT_EQ(rig.Engine().sResult(), QStringLiteral("client error 3: flash full"));
    // Only the first DATA was ever sent. The ERROR gets no reply, and no timer resends anything
    // later.
    EXPECT_EQ(rig.Sent.size(), 1);
    rig.Pass(100000 * ciMs);
    EXPECT_EQ(rig.Sent.size(), 1);

    TBrokenDevice broken;
    broken.open(QIODevice::ReadOnly);
    QList<QByteArray> sent;
    TTftpTransferEngine engine(broken, {}, false, {}, [&](const char* AData, int AiSize) { sent.append(QByteArray(AData, AiSize)); });
    // The failed first read makes Start send one ERROR and end the engine as failed.
    engine.Start(0);
    EXPECT_EQ(engine.State(), TTftpTransferEngine::tsFailed);
    EXPECT_EQ(engine.sResult(), QStringLiteral("read error in the served file"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(ParsePacket(sent[0])->Opcode, opError);

    TEngineRig aborted(QByteArray(2000, 'a'));
    aborted.Start();
    // Abort stores the given text as the result and sends nothing.
    aborted.Engine().Abort(QStringLiteral("transfer aborted"));
    EXPECT_EQ(aborted.Engine().sResult(), QStringLiteral("transfer aborted"));
    EXPECT_EQ(aborted.Sent.size(), 1);
}

TEST(TftpTransferEngine, NetasciiIsEncodedAcrossBlockBorders)
{
    // The same 8 bytes as in the server test, encoded by the engine alone. The CR LF pair split
    // across blocks 1 and 2 must still come out in order.
    TEngineRig rig(QByteArray("a\nb\rc\n\n\r", 8), Blocks(8), {}, true);
    rig.Start();
    QByteArray wire;
    while (rig.Engine().Running()) {
        wire += rig.Last().Data;
        rig.Ack(rig.Last().wBlock);
    }
    EXPECT_EQ(wire, QByteArray("a\r\nb\r\0c\r\n\r\n\r\0", 13));
}

TEST(TftpTransferEngine, OptionsAreGrantedAsTheServerAllows)
{
    QBuffer file;
    file.setData(QByteArray(5000, 'o'));
    file.open(QIODevice::ReadOnly);
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    const QString blk = QStringLiteral("blksize"), ts = QStringLiteral("tsize");
    struct TCase {
        const char* sWhat;
        TOptions Asked;
        int iMax;
        bool bNetascii;
        QIODevice* Stream;
        int iBlock;
        TOptions Oack;
    };
    // The cases show the rules. tsize 0 is answered with the stream's size. A blksize above the
    // server's most is cut to it and keeps the client's spelling "BlkSize". 7 is refused while 8
    // is granted elsewhere, and "x" is no number. timeout and unknown names are dropped. tsize is
    // left out for netascii, whose wire length is not the file's, and for an empty file.
    const TCase cases[] = {
        {"nothing asked", {}, 65464, false, &file, 512, {}},
        {"blksize and tsize", {{blk, QStringLiteral("1428")}, {ts, QStringLiteral("0")}}, 65464, false, &file, 1428,
         {{blk, QStringLiteral("1428")}, {ts, QStringLiteral("5000")}}},
        {"blksize above the server's most", {{QStringLiteral("BlkSize"), QStringLiteral("9000")}}, 4096, false, &file, 4096,
         {{QStringLiteral("BlkSize"), QStringLiteral("4096")}}},
        {"blksize too small or no number", {{blk, QStringLiteral("7")}, {blk, QStringLiteral("x")}}, 65464, false, &file, 512, {}},
        {"timeout and unknown options", {{QStringLiteral("timeout"), QStringLiteral("1")}, {QStringLiteral("foo"), QStringLiteral("bar")}}, 65464,
         false, &file, 512, {}},
        {"tsize of netascii", {{ts, QStringLiteral("0")}}, 65464, true, &file, 512, {}},
        {"tsize of an empty file", {{ts, QStringLiteral("0")}}, 65464, false, &empty, 512, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sWhat);
        // A refused block size falls back to 512. An empty Oack means nothing was granted.
        const TTftpNegotiation n = NegotiateOptions(c.Asked, c.iMax, c.bNetascii, *c.Stream);
        EXPECT_EQ(n.iBlockSize, c.iBlock);
        EXPECT_EQ(n.Oack, c.Oack);
    }
}
