// The TFTP server against real clients (curl, tftp-hpa) and a hand-made one, across a veth link between
// two network namespaces.
#include "uTftpProtocol.h"
#include "uUpgradeTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tftp;

namespace {

// The server listens on the lab's pc address in the first LAN. Host() binds it to port 69 there,
// and every client sends its request to that address.
const QString cServerIp = TTwoLanLab::csPcIp1;
// This is the address the hand-made clients bind to in the lan1 namespace.
// RealClientsFetchByteIdenticalFiles also expects every completion's PeerIP to equal it, so curl
// and tftp-hpa, run in the same namespace, must leave from this address too.
const QString cClientIp = QStringLiteral("10.1.0.2");

// Each test gets a fresh temporary directory with two subdirectories: "out" for what the clients
// write and "serve" as the server's root. FHost is owned by the fixture, so the server lives until
// the test ends.
class TftpServerTest : public SharedLabTest {
protected:
    void SetUp() override
    {
        SharedLabTest::SetUp();
        // If the shared lab skipped or failed the test, SetUp returns before touching the
        // directories, and gtest then does not run the test body.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(FDir.isValid());
        // The result of mkpath is not checked. A missing directory shows up later as a failed
        // write in Serve or an empty download.
        FOut = FDir.filePath(QStringLiteral("out"));
        QDir().mkpath(FOut);
        FServe = FDir.filePath(QStringLiteral("serve"));
        QDir().mkpath(FServe);
    }

    // Starts the server in the pc namespace.
    void Host(const TTftpTiming& ATiming = {})
    {
        // TEnter holds the pc namespace only for this scope. The host is constructed inside it, so
        // whatever its constructor opens belongs to that namespace and not to the test's own.
        TNetLab::TEnter in(FLab->sPc);
        // A default-constructed TTftpTiming is passed when the test gives none. Tests that count
        // resends pass explicit values instead.
        FHost = std::make_unique<TTftpHost>(FServe, cServerIp, 69, ATiming);
        ASSERT_TRUE(FHost->IsActive());
    }

    // Serve writes the file into the server's root and returns the name unchanged, so callers can
    // use the name directly in a request. A failed write is reported but does not stop the test.
    QString Serve(const QString& AsName, const QByteArray& AData)
    {
        EXPECT_TRUE(WriteFile(QDir(FServe).filePath(AsName), AData));
        return AsName;
    }

    // curl fetches the file; the bytes it wrote (empty on failure, with the output in AsLog).
    QByteArray Curl(const QString& AsName, int AiBlksize, QString* AsLog = nullptr)
    {
        // A stale output file from an earlier case is removed first. Otherwise a curl that fails
        // without writing could appear to have fetched it.
        const QString out = QDir(FOut).filePath(AsName + QStringLiteral(".curl"));
        QFile::remove(out);
        // curl's own limit of 120 s is shorter than the 180 000 ms Run allows. curl therefore
        // stops and reports on its own before the lab kills it.
        QStringList argv{QStringLiteral("curl"), QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("120")};
        // A block size of 0 leaves --tftp-blksize off, so curl negotiates whatever it does by
        // default.
        if (AiBlksize > 0)
            argv << QStringLiteral("--tftp-blksize") << QString::number(AiBlksize);
        argv << QStringLiteral("-o") << out << QStringLiteral("tftp://%1/%2").arg(cServerIp, AsName);
        const int rc = FLab->Run(FLab->sLan1, argv, AsLog, 180000);
        if (rc != 0 && AsLog)
            *AsLog += QStringLiteral("\ncurl exit code %1").arg(rc);
        // On a non-zero exit, the bytes returned are the literal text "curl failed" instead of the
        // file. The caller's size and content checks then compare against that text.
        return rc == 0 ? ReadFile(out) : QByteArray("curl failed");
    }

    // tftp-hpa fetches the file in the mode ("octet" or "netascii").
    QByteArray TftpHpa(const QString& AsName, const QString& AsMode, QString* AsLog = nullptr)
    {
        const QString out = QDir(FOut).filePath(AsName + QStringLiteral(".hpa"));
        QFile::remove(out);
        // The exit code is not looked at. Success is judged only from the output file, which was
        // deleted before the run.
        FLab->Run(FLab->sLan1,
                  {QStringLiteral("tftp"), QStringLiteral("-m"), AsMode, cServerIp, QStringLiteral("-c"), QStringLiteral("get"), AsName, out},
                  AsLog, 180000);
        return ReadFile(out);
    }

    // Every call binds a new socket to an ephemeral port, so each case starts as a new peer with
    // its own transfer ID.
    std::unique_ptr<TTestUdp> Client() { return std::make_unique<TTestUdp>(FLab->sLan1, cClientIp, 0); }

    QTemporaryDir FDir;
    QString FOut, FServe;
    std::unique_ptr<TTftpHost> FHost;
};

// Large files are compared by their hex SHA-256. A mismatch then prints two short hashes instead
// of megabytes of bytes.
QByteArray Sha(const QByteArray& AData) { return QCryptographicHash::hash(AData, QCryptographicHash::Sha256).toHex(); }

// Waits up to AiTimeoutMs for one datagram and returns nullopt on timeout or when the datagram
// does not parse. AFrom receives the sender, and its port is the server's per-transfer port, to
// which every later ACK and ERROR must go.
std::optional<TPacket> Expect(TTestUdp& AClient, int AiTimeoutMs, TTestDatagram* AFrom = nullptr)
{
    const auto d = AClient.Recv(AiTimeoutMs);
    if (!d)
        return std::nullopt;
    if (AFrom)
        *AFrom = *d;
    return ParsePacket(d->Data);
}

} // namespace

TEST_F(TftpServerTest, RealClientsFetchByteIdenticalFiles)
{
    Host();
    struct TCase {
        const char* sClient;
        int iBlksize;   // curl's --tftp-blksize; 0: not given
        qint64 iSize;
    };
    // The cases cover several boundaries. 4 * 512 is an exact multiple, so a final DATA with 0
    // bytes follows; size 0 is a single empty block; 3 * 512 + 17 and 200 * 1428 + 5 end with a
    // short block.
    const TCase cases[] = {
        {"curl", 0, 100000},
        {"curl", 512, 3 * 512 + 17},
        {"curl", 512, 4 * 512},  // ends with an empty block
        {"curl", 1428, 200 * 1428 + 5},
        {"curl", 1428, 0},
        {"curl", 8192, 40 * 8192 + 100},
        {"curl", 8192, 8 * 8192},
        {"tftp-hpa", 0, 150001},
        {"tftp-hpa", 0, 512},
    };
    // n numbers the cases from 1. It seeds TestBytes so each file differs, makes each file name
    // unique, and after the loop is the number of completions to wait for.
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 blksize %2 size %3").arg(c.sClient).arg(c.iBlksize).arg(c.iSize).toStdString());
        const QByteArray data = TestBytes(c.iSize, quint32(++n));
        const QString name = Serve(QStringLiteral("f%1.bin").arg(n), data);
        QString log;
        const QByteArray got = QLatin1String(c.sClient) == QLatin1String("curl") ? Curl(name, c.iBlksize, &log)
                                                                               : TftpHpa(name, QStringLiteral("octet"), &log);
        EXPECT_EQ(got.size(), data.size()) << log.toStdString();
        EXPECT_TRUE(got == data);
    }
    // On timeout, the message shows the host's status lines and how many completions did arrive.
    ASSERT_TRUE(FHost->WaitCompletions(n, 10000)) << FHost->Events().Statuses.join(QLatin1Char('\n')).toStdString() << " completions " << FHost->Events().Completions.size();
    for (const auto& [success, peer] : FHost->Events().Completions) {
        EXPECT_TRUE(success);
        EXPECT_EQ(peer.PeerIP, cClientIp);
    }
    // Every file stream the server opened must be closed once all transfers have completed.
    EXPECT_EQ(FHost->OpenStreams(), 0);
}

TEST_F(TftpServerTest, NetasciiRoundTripWithTftpHpa)
{
    Host();
    QByteArray text;
    // The text mixes three line endings. Lines with i divisible by 7 end in CR LF (0, 7, 77 …).
    // Otherwise, lines with i divisible by 11 carry a bare CR followed by more text and an LF (11,
    // 22 …). All other lines end in a plain LF.
    for (int i = 0; i < 3000; ++i)
        text += QByteArray("line ") + QByteArray::number(i) + (i % 7 == 0 ? "\r\n" : i % 11 == 0 ? "\rbare cr\n" : "\n");
    // A trailing bare CR is the last byte, so its encoded CR NUL pair is the very end of the
    // transfer.
    text += "ends with CR\r";
    const QString name = Serve(QStringLiteral("text.txt"), text);
    QString log;
    const QByteArray got = TftpHpa(name, QStringLiteral("netascii"), &log);
    EXPECT_EQ(got.size(), text.size()) << log.toStdString();
    EXPECT_TRUE(got == text);
    ASSERT_TRUE(FHost->WaitCompletions(1, 10000));
    EXPECT_TRUE(FHost->Events().Completions[0].first);
}

TEST_F(TftpServerTest, NetasciiOnTheWireAndModeNames)
{
    Host();
    // 8 file bytes encode to 13 wire bytes. Block 1 carries "a CR LF b CR NUL c CR", so the CR of
    // the next pair ends block 1 and its LF opens block 2. Block 2 has 5 bytes, which ends the
    // transfer.
    Serve(QStringLiteral("t.txt"), QByteArray("a\nb\rc\n\n\r", 8));
    // Expected wire bytes: LF -> CR LF, CR -> CR NUL; block size 8 splits pairs across blocks.
    const QByteArray wire("a\r\nb\r\0c\r\n\r\n\r\0", 13);
    struct TCase {
        QString sMode;
        QByteArray Expected;
    };
    // Mode names are matched without regard to case, and "binary" is served exactly like "octet",
    // with the bytes unchanged.
    const TCase cases[] = {{QStringLiteral("netascii"), wire}, {QStringLiteral("NetAscii"), wire},
                           {QStringLiteral("octet"), QByteArray("a\nb\rc\n\n\r", 8)}, {QStringLiteral("binary"), QByteArray("a\nb\rc\n\n\r", 8)},
                           {QStringLiteral("OCTET"), QByteArray("a\nb\rc\n\n\r", 8)}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sMode.toStdString());
        auto client = Client();
        // Asking for blksize 8 makes the server answer with an OACK first, and it keeps the blocks
        // small enough to split the encoded pairs.
        ASSERT_TRUE(client->Send(cServerIp, 69, BuildRequest(opRrq, QStringLiteral("t.txt"), c.sMode, {{QStringLiteral("blksize"), QStringLiteral("8")}})));
        TTestDatagram from;
        auto oack = Expect(*client, 5000, &from);
        ASSERT_TRUE(oack && oack->Opcode == opOack);
        EXPECT_EQ(FindOption(oack->Options, QStringLiteral("blksize")), QStringLiteral("8"));
        QByteArray got;
        std::uint16_t block = 0;
        bool done = false;
        // ACK 0 goes to the port the OACK came from, not to 69. It confirms the options and lets
        // DATA 1 follow.
        client->Send(cServerIp, from.wPort, BuildAck(0));
        while (!done) {
            auto data = Expect(*client, 5000);
            ASSERT_TRUE(data && data->Opcode == opData);
            // Blocks must arrive numbered one after the other. The cast keeps the comparison in 16
            // bits.
            ASSERT_EQ(data->wBlock, std::uint16_t(block + 1));
            block = data->wBlock;
            got += data->Data;
            // The first DATA shorter than the granted 8 bytes ends the loop. Its ACK is still sent
            // so that the server can finish the transfer.
            done = data->Data.size() < 8;
            client->Send(cServerIp, from.wPort, BuildAck(block));
        }
        EXPECT_EQ(got, c.Expected);
    }
}

TEST_F(TftpServerTest, OptionsNegotiatedTimeoutNotGrantedAndNoDataBeforeAck0)
{
    Host();
    const QByteArray data = TestBytes(5000, 7);
    Serve(QStringLiteral("opt.bin"), data);
    struct TCase {
        TOptions Asked;
        QString sBlksize;  // granted; empty: not in the OACK
        QString sTsize;
        bool bOack;
    };
    // The five cases show the rules. The timeout option is dropped, and tsize 0 is answered with
    // the file size, 5000. An upper-case BLKSIZE of 100000 is cut to 65464 and keeps no tsize. A
    // blksize of 4 and the unknown "foo" grant nothing, and neither does timeout alone; with
    // nothing granted there is no OACK.
    const TCase cases[] = {
        {{{QStringLiteral("blksize"), QStringLiteral("1428")}, {QStringLiteral("tsize"), QStringLiteral("0")}, {QStringLiteral("timeout"), QStringLiteral("6")}},
         QStringLiteral("1428"), QStringLiteral("5000"), true},
        {{{QStringLiteral("BLKSIZE"), QStringLiteral("100000")}}, QStringLiteral("65464"), QString(), true},
        {{{QStringLiteral("tsize"), QStringLiteral("0")}}, QString(), QStringLiteral("5000"), true},
        {{{QStringLiteral("blksize"), QStringLiteral("4")}, {QStringLiteral("foo"), QStringLiteral("bar")}}, QString(), QString(), false},
        {{{QStringLiteral("timeout"), QStringLiteral("1")}}, QString(), QString(), false},
    };
    for (const TCase& c : cases) {
        // The trace names each case by the first option it asks for.
        SCOPED_TRACE(c.Asked.first().first.toStdString());
        auto client = Client();
        ASSERT_TRUE(client->Send(cServerIp, 69, BuildRequest(opRrq, QStringLiteral("opt.bin"), QStringLiteral("octet"), c.Asked)));
        TTestDatagram from;
        auto first = Expect(*client, 5000, &from);
        ASSERT_TRUE(first);
        if (!c.bOack) {
            // No option granted: plain RFC 1350, DATA 1 of 512 bytes at once.
            EXPECT_EQ(first->Opcode, opData);
            EXPECT_EQ(first->wBlock, 1);
            EXPECT_EQ(first->Data.size(), 512);
            // The client ends each case with an ERROR, so the server stops resending. It needs no
            // ACK to do so.
            client->Send(cServerIp, from.wPort, BuildError(ecNotDefined, QStringLiteral("enough")));
            continue;
        }
        ASSERT_EQ(first->Opcode, opOack);
        // value_or turns an option missing from the OACK into an empty string, which the case uses
        // for "not granted".
        EXPECT_EQ(FindOption(first->Options, QStringLiteral("blksize")).value_or(QString()), c.sBlksize);
        EXPECT_EQ(FindOption(first->Options, QStringLiteral("tsize")).value_or(QString()), c.sTsize);
        EXPECT_FALSE(FindOption(first->Options, QStringLiteral("timeout")));
        // Without ACK 0 only the OACK comes again (its timer), never DATA.
        for (const TTestDatagram& d : client->RecvAll(700)) {
            auto p = ParsePacket(d.Data);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->Opcode, opOack);
        }
        client->Send(cServerIp, from.wPort, BuildAck(0));
        auto data1 = Expect(*client, 5000);
        ASSERT_TRUE(data1 && data1->Opcode == opData);
        EXPECT_EQ(data1->wBlock, 1);
        // Without a granted blksize, DATA 1 carries the default of 512 bytes.
        const int blk = c.sBlksize.isEmpty() ? 512 : c.sBlksize.toInt();
        EXPECT_EQ(data1->Data, data.left(blk));
        client->Send(cServerIp, from.wPort, BuildError(ecNotDefined, QStringLiteral("enough")));
    }
}

TEST_F(TftpServerTest, DuplicateAcksCauseNoResend)
{
    // A long timer: anything that comes twice within the test is a resend caused by an ACK.
    Host({3000, 3000, 3000, 10000});
    // 3 * 512 + 1 bytes give four DATA blocks, the last one carrying a single byte.
    Serve(QStringLiteral("dup.bin"), TestBytes(512 * 3 + 1, 3));
    auto client = Client();
    client->Send(cServerIp, 69, BuildRequest(opRrq, QStringLiteral("dup.bin"), QStringLiteral("octet")));
    TTestDatagram from;
    auto d1 = Expect(*client, 5000, &from);
    ASSERT_TRUE(d1 && d1->Opcode == opData && d1->wBlock == 1);
    // Three copies of ACK 1 must produce exactly one DATA 2. Answering each duplicate would double
    // the traffic at every later block.
    for (int i = 0; i < 3; ++i)
        client->Send(cServerIp, from.wPort, BuildAck(1));
    auto d2 = Expect(*client, 5000);
    ASSERT_TRUE(d2 && d2->Opcode == opData);
    EXPECT_EQ(d2->wBlock, 2);
    EXPECT_TRUE(client->RecvAll(600).isEmpty());  // DATA 2 once, for three ACKs
    // An old ACK after a newer one changes nothing either.
    client->Send(cServerIp, from.wPort, BuildAck(2));
    auto d3 = Expect(*client, 5000);
    ASSERT_TRUE(d3 && d3->wBlock == 3);
    // ACKs for blocks already acknowledged, sent after ACK 2, must cause no DATA.
    client->Send(cServerIp, from.wPort, BuildAck(1));
    client->Send(cServerIp, from.wPort, BuildAck(2));
    EXPECT_TRUE(client->RecvAll(600).isEmpty());
    client->Send(cServerIp, from.wPort, BuildAck(3));
    auto d4 = Expect(*client, 5000);
    ASSERT_TRUE(d4 && d4->wBlock == 4 && d4->Data.size() == 1);
    client->Send(cServerIp, from.wPort, BuildAck(4));
    ASSERT_TRUE(FHost->WaitCompletions(1, 10000));
    EXPECT_TRUE(FHost->Events().Completions[0].first);
}

TEST_F(TftpServerTest, StrangerGetsError5AndTransferGoesOn)
{
    // The timers are far longer than the test, so nothing the stranger sees can be a timed resend.
    Host({3000, 3000, 3000, 10000});
    const QByteArray data = TestBytes(700, 4);
    Serve(QStringLiteral("s.bin"), data);
    auto client = Client();
    // The stranger is a second socket on the same address but a different port. To the server it
    // is a different transfer ID.
    auto stranger = Client();
    client->Send(cServerIp, 69, BuildRequest(opRrq, QStringLiteral("s.bin"), QStringLiteral("octet")));
    TTestDatagram from;
    auto d1 = Expect(*client, 5000, &from);
    ASSERT_TRUE(d1 && d1->wBlock == 1);
    // The stranger's ACK goes to the live transfer's port. The server answers it with error 5 and
    // must not count it as the client's ACK 1.
    stranger->Send(cServerIp, from.wPort, BuildAck(1));
    auto error = Expect(*stranger, 5000);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Opcode, opError);
    EXPECT_EQ(error->wErrorCode, ecUnknownTid);
    // The real client saw nothing of it and goes on.
    client->Send(cServerIp, from.wPort, BuildAck(1));
    auto d2 = Expect(*client, 5000);
    ASSERT_TRUE(d2 && d2->Opcode == opData && d2->wBlock == 2);
    // 700 bytes arrive as 512 followed by 188, and together they must equal the file.
    EXPECT_EQ(d1->Data + d2->Data, data);
    client->Send(cServerIp, from.wPort, BuildAck(2));
    ASSERT_TRUE(FHost->WaitCompletions(1, 10000));
    EXPECT_TRUE(FHost->Events().Completions[0].first);
}

TEST_F(TftpServerTest, RequestsThatAreRefused)
{
    Host();
    Serve(QStringLiteral("there.bin"), "x");
    struct TCase {
        const char* sWhat;
        QByteArray Request;
        std::uint16_t wCode;
    };
    // Both a write request and a missing file are refused with access violation (2). An unknown
    // mode or an absent one is refused with illegal operation (4). The raw request is opcode 1,
    // the 9-character name and its NUL, 12 bytes, with no mode field.
    const TCase cases[] = {
        {"write request", BuildRequest(opWrq, QStringLiteral("new.bin"), QStringLiteral("octet")), ecAccessViolation},
        {"missing file", BuildRequest(opRrq, QStringLiteral("nothere.bin"), QStringLiteral("octet")), ecAccessViolation},
        {"unknown mode", BuildRequest(opRrq, QStringLiteral("there.bin"), QStringLiteral("mail")), ecIllegalOperation},
        {"no mode", QByteArray("\0\1there.bin\0", 12), ecIllegalOperation},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sWhat);
        auto client = Client();
        client->Send(cServerIp, 69, c.Request);
        auto error = Expect(*client, 5000);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Opcode, opError);
        EXPECT_EQ(error->wErrorCode, c.wCode);
    }
    // A write from a real client fails with the server's error.
    const QString local = FDir.filePath(QStringLiteral("upload.bin"));
    WriteFile(local, "payload");
    QString log;
    // tftp-hpa's put is refused. Its log must show error code 2, and nothing may appear in the
    // server's root.
    FLab->Run(FLab->sLan1, {QStringLiteral("tftp"), cServerIp, QStringLiteral("-c"), QStringLiteral("put"), local, QStringLiteral("upload.bin")}, &log, 30000);
    EXPECT_TRUE(log.contains(QLatin1String("Error code 2"))) << log.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(FServe).filePath(QStringLiteral("upload.bin"))));
    // A refused request starts no transfer and reports no completion.
    EXPECT_EQ(FHost->TransferCount(), 0);
    EXPECT_TRUE(FHost->Events().Completions.isEmpty());
}

TEST_F(TftpServerTest, ClientErrorEndsTransferAtOnceUnanswered)
{
    // Timers far beyond the test: nothing but the client's ERROR can end the transfer.
    Host({600000, 600000, 600000, 600000});
    Serve(QStringLiteral("e.bin"), TestBytes(5000, 5));
    auto client = Client();
    client->Send(cServerIp, 69, BuildRequest(opRrq, QStringLiteral("e.bin"), QStringLiteral("octet")));
    TTestDatagram from;
    // The first answer is DATA 1, and its sender gives the transfer port to which the ERROR is
    // aimed.
    ASSERT_TRUE(Expect(*client, 5000, &from));
    client->Send(cServerIp, from.wPort, BuildError(ecDiskFull, QStringLiteral("disk full")));
    ASSERT_TRUE(FHost->WaitCompletions(1, 10000));
    // A transfer ended by the client's ERROR completes as failed.
    EXPECT_FALSE(FHost->Events().Completions[0].first);
    // For 500 ms nothing may come back, neither an ERROR nor a resend.
    EXPECT_TRUE(client->RecvAll(500).isEmpty());  // no answer to an ERROR
    EXPECT_EQ(FHost->OpenStreams(), 0);
}

TEST_F(TftpServerTest, SilentClientGetsResendsThenError0)
{
    // With a first wait of 50 ms doubling up to a bound of 200 ms, DATA 1 is resent after 50, 100,
    // 200, 200 … ms until the 1000 ms give-up time.
    Host({50, 20, 200, 1000});
    Serve(QStringLiteral("gone.bin"), TestBytes(5000, 6));
    auto client = Client();
    client->Send(cServerIp, 69, BuildRequest(opRrq, QStringLiteral("gone.bin"), QStringLiteral("octet")));
    // Everything up to the server's ERROR (the give-up time comes after a second).
    QList<TTestDatagram> got;
    auto isError = [](const TTestDatagram& AData) {
        const auto p = ParsePacket(AData.Data);
        return p && p->Opcode == opError;
    };
    // Datagrams are collected until the newest one parses as an ERROR. Each wait is up to 10 s.
    while (got.isEmpty() || !isError(got.last())) {
        auto d = client->Recv(10000);
        ASSERT_TRUE(d) << "no ERROR after " << got.size() << " datagrams";
        got.append(*d);
    }
    int data1 = 0;
    // Every datagram before the final ERROR must be a copy of DATA 1, because the client never
    // acknowledges anything.
    for (int i = 0; i + 1 < got.size(); ++i) {
        auto p = ParsePacket(got[i].Data);
        ASSERT_TRUE(p && p->Opcode == opData && p->wBlock == 1);
        ++data1;
    }
    EXPECT_GE(data1, 3);  // resent, with a growing interval, up to the give-up time
    // The 3 to 12 range leaves room for scheduling delays around the roughly seven copies the
    // timing yields.
    EXPECT_LE(data1, 12);
    auto last = ParsePacket(got.last().Data);
    ASSERT_TRUE(last && last->Opcode == opError);
    EXPECT_EQ(last->wErrorCode, ecNotDefined);
    ASSERT_TRUE(FHost->WaitCompletions(1, 10000));
    EXPECT_FALSE(FHost->Events().Completions[0].first);
}

TEST_F(TftpServerTest, VanishedClientEndsAsFailedAndLeavesNothing)
{
    Host({50, 20, 200, 1000});
    // A 16 MiB file is far more than can be sent before curl is killed, so the transfer is surely
    // still running.
    const QString name = Serve(QStringLiteral("big.bin"), TestBytes(16 << 20, 8));
    // The descriptor count taken before the spawn must be reached again once the failed transfer
    // is cleaned up.
    const int fdsBefore = OpenFdCount();
    QProcess* curl = FLab->Spawn(FLab->sLan1, QStringLiteral("curl"),
                                 {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("tftp://%1/%2").arg(cServerIp, name)});
    ASSERT_NE(curl, nullptr);
    // Killed as soon as its transfer runs, long before 16 MiB can have gone over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FHost->TransferCount() == 1; }, 10000));
    FLab->Kill(curl);
    // With no ACKs arriving, the 1000 ms give-up time ends the transfer as failed, well within the
    // 10 s wait.
    ASSERT_TRUE(FHost->WaitCompletions(1, 10000));
    EXPECT_FALSE(FHost->Events().Completions[0].first);
    EXPECT_EQ(FHost->TransferCount(), 0);
    EXPECT_EQ(FHost->OpenStreams(), 0);
    EXPECT_EQ(OpenFdCount(), fdsBefore);
}

TEST_F(TftpServerTest, BlockNumbersRollOverPast65535)
{
    Host();
    // 33 MiB at 512 bytes a block: 67585 blocks, so block numbers wrap from 65535 to 0.
    const QByteArray data = TestBytes((33 << 20) + 123, 9);
    const QString name = Serve(QStringLiteral("huge.bin"), data);
    QString log;
    // curl is forced to 512-byte blocks so the block count goes past 65535. The hashes are
    // compared instead of 33 MiB of bytes.
    const QByteArray got = Curl(name, 512, &log);
    EXPECT_EQ(got.size(), data.size()) << log.toStdString();
    EXPECT_EQ(Sha(got), Sha(data));
    ASSERT_TRUE(FHost->WaitCompletions(1, 10000));
    EXPECT_TRUE(FHost->Events().Completions[0].first);
}

TEST_F(TftpServerTest, LossyLinkGivesByteIdenticalFiles)
{
    // A longer first wait and a 10 s give-up time let the transfers ride out losses in a row.
    Host({200, 20, 1000, 10000});
    // 5% of the UDP datagrams arriving in each namespace are dropped: requests, OACKs, DATA and ACKs.
    const QString rules = FDir.filePath(QStringLiteral("lossy.nft"));
    WriteFile(rules, "table inet lossy {\n  chain in {\n    type filter hook input priority 0; policy accept;\n"
                     "    meta l4proto udp numgen random mod 100 < 5 drop\n  }\n}\n");
    // The rules go into both namespaces, so datagrams in both directions are dropped.
    for (const QString& ns : {FLab->sPc, FLab->sLan1})
        ASSERT_EQ(FLab->Run(ns, {QStringLiteral("nft"), QStringLiteral("-f"), rules}), 0);
    const QByteArray data = TestBytes(1 << 20, 10);
    const QString name = Serve(QStringLiteral("lossy.bin"), data);
    QString log;
    // Both clients fetch the same file over the lossy link. Only a byte-identical result passes.
    const QByteArray viaCurl = Curl(name, 1428, &log);
    EXPECT_EQ(Sha(viaCurl), Sha(data)) << log.toStdString();
    const QByteArray viaHpa = TftpHpa(name, QStringLiteral("octet"), &log);
    EXPECT_EQ(Sha(viaHpa), Sha(data)) << log.toStdString();
    // The table is removed from both namespaces afterwards. The exit codes are not checked.
    for (const QString& ns : {FLab->sPc, FLab->sLan1})
        FLab->Run(ns, {QStringLiteral("nft"), QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("inet"), QStringLiteral("lossy")});
}
