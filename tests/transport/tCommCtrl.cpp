// TCommCtrl on real pseudo-terminals: open and close with their log lines, writes, blocks cut by size and
// by silence, the log's data formats, a port that vanishes while open, and settings changed while open.
#include "uCommCtrl.h"
#include "uMemoryLineView.h"
#include "uPtyKit.h"
#include "uRichEditCtrl.h"

#include <QSerialPort>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/ioctl.h>

namespace {

class CommCtrlTest : public ::testing::Test {
protected:
    std::unique_ptr<TPtyPair> pty;
    TPtyPeer peer;
    TMemoryLineView view;
    std::unique_ptr<TCommCtrl> comm;
    QList<QByteArray> blocks;

    void SetUp() override
    {
        SKIP_UNLESS_SOCAT();
        pty = std::make_unique<TPtyPair>();
        ASSERT_TRUE(pty->IsOk()) << pty->sError().toStdString();
        ASSERT_TRUE(peer.Open(pty->sB()));
        comm = std::make_unique<TCommCtrl>();
        comm->CreatLogCtrl(&view);
        comm->setsComName(pty->sA());
        comm->SetOnMyRcvData([this](TCommCtrl* ASender, const char* ABuf, quint16 ALen) {
            EXPECT_EQ(ASender, comm.get());
            blocks << QByteArray(ABuf, ALen);
        });
    }
    void TearDown() override
    {
        comm.reset();
        peer.Close();
        pty.reset();
    }
    bool WaitBlocks(int AiCount, int AiTimeoutMs = 3000)
    {
        return QTest::qWaitFor([&] { return blocks.size() >= AiCount; }, AiTimeoutMs);
    }
};

// termios of the program's end, read through a second descriptor (root passes the port's exclusive lock).
bool PortTermios(const QString& AsPath, termios& AOut)
{
    const int fd = ::open(QFile::encodeName(AsPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool ok = ::tcgetattr(fd, &AOut) == 0;
    ::close(fd);
    return ok;
}

// Digits to make a block up to its size.
QByteArray Filler(qsizetype AiSize)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < AiSize; ++i)
        bytes += char('0' + i % 10);
    return bytes;
}

}  // namespace

TEST(CommCtrlPure, ReadIntervalFollowsTheBaudRate)
{
    const struct {
        quint32 baud, ms;
    } rows[] = {{300, 250}, {1200, 250}, {1201, 251}, {2400, 236}, {4800, 207}, {9600, 148},
                {19200, 31}, {20000, 21}, {20001, 100}, {115200, 100}, {0, 250}};
    for (const auto& r : rows)
        EXPECT_EQ(TCommCtrl::ReadIntervalForBaud(r.baud), r.ms) << r.baud << " baud";
}

TEST(CommCtrlPure, SettingListsAndTexts)
{
    QStringList list;
    EXPECT_EQ(TCommCtrl::FillParityList(list, int(TParity::Mark)), 3);
    EXPECT_EQ(list, (QStringList{"None", "Odd", "Even", "Mark", "Space"}));
    EXPECT_EQ(TCommCtrl::FillParityList(list, 9), 0);
    EXPECT_EQ(TCommCtrl::FillByteSizeList(list, int(TByteSize::_7)), 2);
    EXPECT_EQ(list, (QStringList{"_5", "_6", "_7", "_8"}));
    EXPECT_EQ(TCommCtrl::FillByteSizeList(list, -1), 3);
    EXPECT_EQ(TCommCtrl::FillStopBitsList(list, int(TStopBits::_1_5)), 1);
    EXPECT_EQ(list, (QStringList{"_1", "_1_5", "_2"}));
    EXPECT_EQ(TCommCtrl::FillStopBitsList(list, 3), 0);

    EXPECT_EQ(TCommCtrl::TextToParity("Space"), 4);
    EXPECT_EQ(TCommCtrl::TextToParity("none"), -1);
    EXPECT_EQ(TCommCtrl::TextToByteSize("_5"), 0);
    EXPECT_EQ(TCommCtrl::TextToByteSize("8"), -1);
    EXPECT_EQ(TCommCtrl::TextToStopBits("_2"), 2);
    EXPECT_EQ(TCommCtrl::TextToStopBits(""), -1);
    EXPECT_EQ(TCommCtrl::TextToFcType("FC"), ftRtcCts);
    EXPECT_EQ(TCommCtrl::TextToFcType("FCR"), ftXonXoff);
    EXPECT_EQ(TCommCtrl::TextToFcType("NFC"), ftNone);
    EXPECT_EQ(TCommCtrl::TextToFcType("fc"), ftNone);

    // Whatever the machine has; the call must not fail.
    const QStringList ports = TCommCtrl::GetComList();
    for (const QString& p : ports)
        EXPECT_FALSE(p.isEmpty());
}

TEST(CommCtrlPure, DefaultsAfterCreation)
{
    TCommCtrl comm;
    EXPECT_EQ(comm.sComName(), "ttyS0");
    EXPECT_EQ(comm.BaudRate(), 9600u);
    EXPECT_EQ(comm.Parity(), TParity::None);
    EXPECT_EQ(comm.ByteSize(), TByteSize::_8);
    EXPECT_EQ(comm.StopBits(), TStopBits::_1);
    EXPECT_FALSE(comm.bOutxCtsFlow());
    EXPECT_EQ(comm.DtrControl(), TDtrControl::DtrDisable);
    EXPECT_EQ(comm.RtsControl(), TRtsControl::RtsDisable);
    EXPECT_EQ(comm.iReadIntervalTimeout(), 20u);
    EXPECT_EQ(comm.XonChar(), 0x11);
    EXPECT_EQ(comm.XoffChar(), 0x13);
    EXPECT_FALSE(comm.OpenStatus());
    EXPECT_EQ(comm.LogCtrl(), nullptr);
}

TEST(CommCtrlPure, PortsThatCannotOpen)
{
    QTemporaryFile plain;
    ASSERT_TRUE(plain.open());
    for (const QString& name : {QStringLiteral("ttyZK_missing"), QStringLiteral("/nonexistent/ttyX"), plain.fileName(), QString()}) {
        TMemoryLineView view;
        TCommCtrl comm;
        TRichEditCtrl* log = comm.CreatLogCtrl(&view);
        log->setWhois(QStringLiteral("stale"));
        comm.setsComName(name);
        EXPECT_FALSE(comm.Open()) << name.toStdString();
        EXPECT_FALSE(comm.OpenStatus());
        EXPECT_TRUE(log->Whois().isEmpty());
        EXPECT_FALSE(comm.sLastError().isEmpty());
        const auto entries = view.Entries();
        ASSERT_EQ(entries.size(), 1u) << DumpLog(view);
        EXPECT_EQ(entries[0].sHead.left(7), ">[Warn]");
        EXPECT_EQ(entries[0].sMsg, name + " Open Failure ");
        // Writing to it fails too, with its own warning.
        EXPECT_FALSE(comm.SendStr("AT\r\n"));
        EXPECT_EQ(CountSerialEntries(view, "[Warn]", "Send failure !"), 1);
    }
}

TEST(CommCtrlPure, CloseOfAPortNeverOpened)
{
    TMemoryLineView view;
    TCommCtrl comm;
    comm.CreatLogCtrl(&view);
    EXPECT_TRUE(comm.Close());
    EXPECT_EQ(CountSerialEntries(view, "[Success]", "Serial port ttyS0 closed"), 1) << DumpLog(view);
}

TEST_F(CommCtrlTest, OpenLogsSettingsAndStoresTheReadInterval)
{
    ASSERT_TRUE(comm->Open()) << comm->sLastError().toStdString();
    EXPECT_TRUE(comm->OpenStatus());
    EXPECT_EQ(comm->iReadIntervalTimeout(), 148u);
    EXPECT_EQ(comm->LogCtrl()->Whois(), pty->sA());
    auto entries = view.Entries();
    ASSERT_EQ(entries.size(), 1u) << DumpLog(view);
    EXPECT_TRUE(entries[0].sHead.startsWith(">[Success][" + pty->sA() + "]")) << entries[0].sHead.toStdString();
    EXPECT_EQ(entries[0].sMsg, pty->sA() + " (9600,None,_8,_1,148) Opend ");

    // Opening again closes first without a "closed" line, and recomputes the interval.
    comm->setBaudRate(115200);
    // (A pseudo-terminal knows neither parity nor fewer than 8 data bits: those stay at their defaults.)
    comm->setStopBits(TStopBits::_2);
    ASSERT_TRUE(comm->Open()) << comm->sLastError().toStdString();
    entries = view.Entries();
    ASSERT_EQ(entries.size(), 2u) << DumpLog(view);
    EXPECT_EQ(entries[1].sMsg, pty->sA() + " (115200,None,_8,_2,100) Opend ");

    EXPECT_TRUE(comm->Close());
    EXPECT_FALSE(comm->OpenStatus());
    entries = view.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[2].sHead.contains("[" + pty->sA() + "]"));  // written before the source is cleared
    EXPECT_EQ(entries[2].sMsg, "Serial port " + pty->sA() + " closed");
    EXPECT_TRUE(comm->LogCtrl()->Whois().isEmpty());
    EXPECT_FALSE(comm->SendStr("x"));
}

TEST_F(CommCtrlTest, WritesReachTheOtherEndWhole)
{
    ASSERT_TRUE(comm->Open());
    EXPECT_TRUE(comm->SendStr("AT+VER\r\n"));
    EXPECT_EQ(peer.ReadCount(8), QByteArray("AT+VER\r\n"));
    EXPECT_EQ(CountSerialEntries(view, "[Tx ->]", "AT+VER\r\n"), 1) << DumpLog(view);

    // Empty writes fail and say so.
    EXPECT_FALSE(comm->SendStr(QByteArray()));
    EXPECT_FALSE(comm->SendPbuf("abc", 0));
    EXPECT_EQ(CountSerialEntries(view, "[Warn]", "Send failure !"), 2);

    // A text longer than 65535 bytes is not cut to its length modulo 65536.
    QByteArray big(65536 + 3, 'x');
    big[0] = 'A';
    big[big.size() - 1] = 'Z';
    EXPECT_TRUE(comm->SendStr(big));
    const QByteArray got = peer.ReadCount(big.size(), 10000);
    EXPECT_EQ(got.size(), big.size());
    EXPECT_EQ(got, big);
}

// A block ends at 1024 bytes or at the read interval's silence. The tests never race that silence: where
// pieces must stay together the interval is an hour and the block ends by size; where a pause must end a
// block the test waits for that block before it writes again.
TEST_F(CommCtrlTest, BlocksEndAtSilenceOrAt1024Bytes)
{
    comm->setBaudRate(1200);
    ASSERT_TRUE(comm->Open());
    EXPECT_EQ(comm->iReadIntervalTimeout(), 250u);
    comm->setiReadIntervalTimeout(3600000);

    // Pieces closer together than the interval make one block.
    const QByteArray answer("+VER:V1.0.3\r\nOK\r\n");
    peer.Write("+VER:");
    QTest::qWait(40);
    peer.Write("V1.0.3\r\nOK\r\n");
    peer.Write(Filler(1024 - answer.size()));
    ASSERT_TRUE(WaitBlocks(1));
    EXPECT_EQ(blocks[0].size(), 1024);
    EXPECT_TRUE(blocks[0].startsWith(answer));

    // A burst is cut into 1024-byte blocks.
    blocks.clear();
    const QByteArray burst = Filler(3 * 1024);
    peer.Write(burst);
    ASSERT_TRUE(WaitBlocks(3));
    ASSERT_EQ(blocks.size(), 3);
    for (const QByteArray& b : blocks)
        EXPECT_EQ(b.size(), 1024);
    EXPECT_EQ(blocks.join(), burst);

    // A pause longer than the interval splits an answer: the first piece is a block of its own before the
    // rest is even written.
    comm->setiReadIntervalTimeout(50);
    blocks.clear();
    peer.Write("+MAC:02A0");
    ASSERT_TRUE(WaitBlocks(1));
    peer.Write("C0A80001\r\n");
    ASSERT_TRUE(WaitBlocks(2));
    EXPECT_EQ(blocks, (QList<QByteArray>{"+MAC:02A0", "C0A80001\r\n"}));
}

TEST_F(CommCtrlTest, ShortIntervalAtHighBaudRates)
{
    comm->setBaudRate(115200);
    ASSERT_TRUE(comm->Open());
    EXPECT_EQ(comm->iReadIntervalTimeout(), 100u);
    peer.Write("a");
    ASSERT_TRUE(WaitBlocks(1));
    peer.Write("+ok");
    ASSERT_TRUE(WaitBlocks(2));
    EXPECT_EQ(blocks[0], QByteArray("a"));
    EXPECT_EQ(blocks[1], QByteArray("+ok"));
}

TEST_F(CommCtrlTest, LogFormatsForSentAndReceivedBlocks)
{
    const TLogColor blue = TLogColor::Rgb(0, 0, 255), green = TLogColor::Rgb(0, 128, 0), red = TLogColor::Rgb(255, 0, 0);
    struct Row {
        THexAscType hat;
        QByteArray rx;
        // expected entries after one write of "AT\r\n" and one received block, in order
        std::vector<std::pair<QString, TLogColor>> entries;
        bool lastBold;
    };
    const std::vector<Row> rows = {
        {haAsc, "+ERR:3\r\n", {{"AT\r\n", blue}, {"+ERR:3\r\n", red}}, true},
        {haHex, "+ERR:3\r\n", {{"41 54 0D 0A ", blue}, {"2B 45 52 52 3A 33 0D 0A ", green}}, false},
        {haUnknow, "+ERR:3\r\n", {{"41 54 0D 0A ", blue}, {"AT\r\n", blue}, {"2B 45 52 52 3A 33 0D 0A ", green}, {"+ERR:3\r\n", green}}, false},
        {haAsc, "OK +ERR:", {{"AT\r\n", blue}, {"OK +ERR:", green}}, false},
        {haAsc, "+err:1", {{"AT\r\n", blue}, {"+err:1", green}}, false},
    };
    ASSERT_TRUE(comm->Open());
    for (const Row& r : rows) {
        view.Clear();
        blocks.clear();
        comm->LogCtrl()->setDataHexAscType(r.hat);
        ASSERT_TRUE(comm->SendStr("AT\r\n"));
        peer.Write(r.rx);
        ASSERT_TRUE(WaitBlocks(1));
        const auto entries = view.Entries();
        ASSERT_EQ(entries.size(), r.entries.size()) << DumpLog(view);
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].sMsg, r.entries[i].first) << "row " << int(r.hat) << " entry " << i;
            EXPECT_EQ(entries[i].Color, r.entries[i].second) << "row " << int(r.hat) << " entry " << i;
        }
        EXPECT_EQ(entries.back().bBold, r.lastBold);
        peer.ReadNow();
    }
}

TEST_F(CommCtrlTest, ReceivedTextUsesTheLocaleEncoding)
{
    ASSERT_TRUE(comm->Open());
    const QByteArray utf8 = QStringLiteral("+MID:模块\r\n").toUtf8();
    peer.Write(utf8);
    ASSERT_TRUE(WaitBlocks(1));
    EXPECT_EQ(blocks[0], utf8);
    EXPECT_EQ(CountSerialEntries(view, "[Rx <-]", QString::fromLocal8Bit(utf8)), 1) << DumpLog(view);
}

TEST_F(CommCtrlTest, OtherEndVanishesWhileOpen)
{
    ASSERT_TRUE(comm->Open());
    peer.Write("x");
    ASSERT_TRUE(WaitBlocks(1));
    peer.Close();
    pty->Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !comm->OpenStatus(); }, 3000)) << DumpLog(view);
    // Whatever the loss had queued (a second error, a second close) runs before a marker posted now.
    bool drained = false;
    QTimer::singleShot(0, [&drained] { drained = true; });
    ASSERT_TRUE(QTest::qWaitFor([&drained] { return drained; }, 3000));
    EXPECT_EQ(CountSerialEntries(view, "[Warn]"), 1) << DumpLog(view);
    EXPECT_EQ(CountSerialEntries(view, "[Success]", "Serial port " + pty->sA() + " closed"), 1) << DumpLog(view);
    bool lostLine = false;
    for (const auto& e : view.Entries())
        lostLine = lostLine || e.sMsg.startsWith("Serial port " + pty->sA() + " lost: ");
    EXPECT_TRUE(lostLine) << DumpLog(view);
    EXPECT_FALSE(comm->SendStr("AT\r\n"));

    // A missing port fails to open; once it is back, it opens and works again. The dangling link goes too:
    // the pseudo-terminal it named may already belong to another program.
    ASSERT_TRUE(QFile::remove(pty->sA()));
    EXPECT_FALSE(comm->Open());
    ASSERT_TRUE(pty->Restart()) << pty->sError().toStdString();
    ASSERT_TRUE(peer.Open(pty->sB()));
    ASSERT_TRUE(comm->Open()) << comm->sLastError().toStdString();
    blocks.clear();
    peer.Write("back");
    ASSERT_TRUE(WaitBlocks(1));
    EXPECT_EQ(blocks[0], QByteArray("back"));
    EXPECT_TRUE(comm->SendStr("AT\r\n"));
    EXPECT_EQ(peer.ReadCount(4), QByteArray("AT\r\n"));
}

TEST_F(CommCtrlTest, SettingsChangedWhileOpenReachThePort)
{
    ASSERT_TRUE(comm->Open());
    termios t{};
    if (!PortTermios(pty->sA(), t))
        ZYK_SKIP("the open port cannot be inspected here (not root)");
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);

    comm->setBaudRate(57600);
    comm->setStopBits(TStopBits::_2);
    comm->setbOutxCtsFlow(true);
    ASSERT_TRUE(PortTermios(pty->sA(), t));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    comm->setbOutxCtsFlow(false);
    comm->setbInxXonXoffFlow(true);
    ASSERT_TRUE(PortTermios(pty->sA(), t));
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE(t.c_iflag & IXOFF);
    comm->setbInxXonXoffFlow(false);
    EXPECT_EQ(CountSerialEntries(view, "[Warn]"), 0) << DumpLog(view);

    // A pseudo-terminal knows 8 data bits only: the refusal is named, the port stays open and usable, and
    // the next change still reaches it.
    comm->setByteSize(TByteSize::_7);
    EXPECT_EQ(CountSerialEntries(view, "[Warn]"), 1) << DumpLog(view);
    EXPECT_TRUE(comm->OpenStatus());
    comm->setBaudRate(19200);
    ASSERT_TRUE(PortTermios(pty->sA(), t));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(CountSerialEntries(view, "[Warn]"), 1) << DumpLog(view);
    // ... and an Open with it fails, with the port's reason kept for whoever asks.
    EXPECT_FALSE(comm->Open());
    EXPECT_FALSE(comm->sLastError().isEmpty());
    EXPECT_EQ(CountSerialEntries(view, "[Warn]", pty->sA() + " Open Failure "), 1) << DumpLog(view);
    comm->setByteSize(TByteSize::_8);
    ASSERT_TRUE(comm->Open());

    // The port name does not change under an open port; it applies at the next Open.
    comm->setsComName(QStringLiteral("ttyZK_missing"));
    EXPECT_TRUE(comm->OpenStatus());
    EXPECT_TRUE(comm->SendStr("still\r\n"));
    EXPECT_EQ(peer.ReadCount(7), QByteArray("still\r\n"));

    // The read interval applies at once: at an hour a pause of at least 500 ms no longer ends a block (at
    // 148 ms it would); the block ends by size.
    comm->setiReadIntervalTimeout(3600000);
    blocks.clear();
    peer.Write("12");
    QTest::qWait(500);
    peer.Write("34");
    peer.Write(Filler(1020));
    ASSERT_TRUE(WaitBlocks(1, 4000));
    EXPECT_EQ(blocks.size(), 1);
    EXPECT_TRUE(blocks[0].startsWith("1234"));
}

TEST_F(CommCtrlTest, AHandlerThatWaitsGetsTheNextBlockAfterItReturns)
{
    comm->setBaudRate(115200);
    ASSERT_TRUE(comm->Open());
    // The port and the timer that ends a block at the line's silence: the handler waits until "+ok" was
    // read and its silence is over, so the block is complete before the handler returns.
    auto* port = comm->findChild<QSerialPort*>();
    auto* blockEnd = comm->findChild<QTimer*>();
    ASSERT_TRUE(port && blockEnd);
    qint64 readAfterA = -1;
    QObject::connect(port, &QSerialPort::readyRead, [&readAfterA] {
        if (readAfterA >= 0)
            ++readAfterA;
    });
    QStringList order;
    int depth = 0;
    comm->SetOnMyRcvData([&](TCommCtrl*, const char* ABuf, quint16 ALen) {
        ++depth;
        order << QString::fromLatin1(ABuf, ALen) + QString::number(depth);
        if (ALen == 1 && ABuf[0] == 'a') {
            readAfterA = 0;
            peer.Write("+ok");
            EXPECT_TRUE(QTest::qWaitFor([&] { return readAfterA > 0 && !blockEnd->isActive(); }, 3000))
                << "the next block never completed while the handler waited";
        }
        --depth;
    });
    peer.Write("a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() >= 2; }, 3000));
    EXPECT_EQ(order, (QStringList{"a1", "+ok1"}));
}
