// Transport switching and the serial actions against the simulator on a pseudo-terminal: what the user
// types reaches the module byte for byte, a port that cannot be opened stays closed, switching closes an
// open port before the network transceiver exists, and settings reach an open port at once.
#include "uDmDatabase.h"
#include "uIniOpt.h"
#include "uPtyKit.h"
#include "uPublic.h"
#include "uResText.h"
#include "uRichEditCtrl.h"
#include "uSendHub.h"
#include "uTransportSwitch.h"
#include "uUartTrx.h"
#include "uUdpTrx.h"

#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The exact notice texts, including their trailing spaces, which Notices matches against the
// view's entries.
const QString csOk = QStringLiteral("Enter config mode Succeed   (^_^) ");
const QString csFail = QStringLiteral("Enter config mode Failure!   T_T ");

// The database is copied into the test's own folder, so options a test inserts never reach the
// source file.
class TransportSwitchSerial : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TDmDatabase db;
    TMemoryLineView view;
    std::unique_ptr<TRichEditCtrl> mainLog;
    TSendHub hub;
    std::unique_ptr<TTransportSwitch> sw;
    std::unique_ptr<TPtySim> sim;

    void SetUp() override
    {
        // This guard runs first in SetUp, so every test of the fixture is skipped before anything
        // is copied or opened, including the one that uses no simulator.
        SKIP_UNLESS_SOCAT();
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db"))));
        ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
        mainLog = std::make_unique<TRichEditCtrl>(&view, QString());
        sw = std::make_unique<TTransportSwitch>(hub, db, &view, mainLog.get());
    }
    void TearDown() override
    {
        // The hub is emptied first, then the switch is destroyed, then the simulator, so nothing
        // still refers to a transceiver or holds the pseudo-terminal when it goes.
        hub.SetTrx(nullptr);
        sw.reset();
        sim.reset();
    }
    // The simulator on a fresh pair, and the serial fields naming its end at 115200 baud.
    void StartSim(const QStringList& AArgs = {})
    {
        sim = std::make_unique<TPtySim>(AArgs, QStringLiteral(ZYK_DATA_DB));
        ASSERT_TRUE(sim->IsOk()) << sim->sError().toStdString();
        TrSerialTexts t;
        t.sComName = sim->sPort();
        // Only the port name is set; the other fields keep their defaults, which the open log
        // shows as (115200,None,_8,_1,100).
        sw->ApplySerialSettings(t);
    }
    // What the simulator read from the line, one entry per read, line ends shown as \r and \n.
    QStringList SimReceived()
    {
        QStringList got;
        // The prefix "serial <-  " is 11 characters long: six for "serial", one space, two for
        // "<-" and two more spaces. mid(11) therefore leaves only the text that was read.
        for (const QByteArray& line : sim->Output().split('\n'))
            if (line.startsWith("serial <-  "))
                got << QString::fromLatin1(line.mid(11));
        return got;
    }
    // Waits for `AsShown` as a read after the one found last, so each text is seen in the order sent.
    bool SimGets(const QString& AsShown)
    {
        // The search starts at iSimSeen, and a match moves iSimSeen past the matched entry. For
        // example, once "+++" is found at index 0, iSimSeen is 1, so a later call for "+++" needs
        // a second read. The wait gives up after 5000 ms.
        return QTest::qWaitFor([&] {
            const qsizetype at = SimReceived().indexOf(AsShown, iSimSeen);
            if (at < 0)
                return false;
            iSimSeen = at + 1;
            return true;
        }, 5000);
    }
    qsizetype iSimSeen = 0;
    // An empty tag counts matching entries under any tag.
    int Notices(const QString& AsText) const { return view.CountEntries(QString(), AsText); }
};

}  // namespace

TEST(TransportSwitchRules, FreeTextGetsALineEndOnlyWhenItIsAnUnfinishedAtCommand)
{
    const struct {
        const char* typed;
        const char* sent;
    } rows[] = {
        {"at+ver", "at+ver\r\n"},          {"AT+VER", "AT+VER\r\n"},          {"At+WANN\n", "At+WANN\n\r\n"},
        {"AT+VER\r", "AT+VER\r"},          {"AT+VER\r\n", "AT+VER\r\n"},      {"+++", "+++"},
        {"a", "a"},                        {"hello at", "hello at"},          {" AT+VER", " AT+VER"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TTransportSwitch::FreeTextToSend(QString::fromLatin1(row.typed)), QString::fromLatin1(row.sent)) << row.typed;
}

TEST(TransportSwitchRules, SettingTextsFallBackWhereTheyMeanNothing)
{
    // One valid text sets both the search port and the bind port. Every bad text falls back to
    // 48899, including "0x10", because this parser takes no hex.
    EXPECT_EQ(TTransportSwitch::SearchParam(QStringLiteral("W"), QStringLiteral("48950"))._iSearchPort, 48950);
    EXPECT_EQ(TTransportSwitch::SearchParam(QStringLiteral("W"), QStringLiteral("48950"))._iBindPort, 48950);
    for (const char* bad : {"", "port", "0", "65536", "-1", "0x10"})
        EXPECT_EQ(TTransportSwitch::SearchParam(QStringLiteral("W"), QString::fromLatin1(bad))._iSearchPort, 48899) << bad;

    TrSerialTexts t;
    t.sComName = QStringLiteral("/dev/pts/7");
    t.sBaud = QStringLiteral("9600");
    t.sParity = QStringLiteral("Even");
    t.sByteSize = QStringLiteral("_7");
    t.sStopBits = QStringLiteral("_2");
    t.sFc = QStringLiteral("FC");
    TrOpenCom p = TTransportSwitch::OpenComFromTexts(t);
    EXPECT_EQ(p.sComName, "/dev/pts/7");
    EXPECT_EQ(p.BaudRate, 9600u);
    EXPECT_EQ(p.Parity, TParity::Even);
    EXPECT_EQ(p.ByteSize, TByteSize::_7);
    EXPECT_EQ(p.StopBits, TStopBits::_2);
    EXPECT_EQ(p.FcType, ftRtcCts);
    // The read interval timeout is 50 whatever the texts say.
    EXPECT_EQ(p.iReadIntervalTimeout, 50u);

    t.sBaud = QStringLiteral("fast");
    // Texts are matched case-sensitively: "even" misses "Even" and falls to None. "8" and "1.5"
    // are not list names, so they get the defaults _8 and _1, and "fast" gets 115200.
    t.sParity = QStringLiteral("even");
    t.sByteSize = QStringLiteral("8");
    t.sStopBits = QStringLiteral("1.5");
    t.sFc = QStringLiteral("NFC");
    p = TTransportSwitch::OpenComFromTexts(t);
    EXPECT_EQ(p.BaudRate, 115200u);
    EXPECT_EQ(p.Parity, TParity::None);
    EXPECT_EQ(p.ByteSize, TByteSize::_8);
    EXPECT_EQ(p.StopBits, TStopBits::_1);
    EXPECT_EQ(p.FcType, ftNone);
}

TEST_F(TransportSwitchSerial, OpenConfigModeAndFreeTextReachTheModuleByteForByte)
{
    ASSERT_NO_FATAL_FAILURE(StartSim());
    QSignalSpy features(sw.get(), &TTransportSwitch::ApplyFeatureSwitchesRequested);
    QSignalSpy clear(sw.get(), &TTransportSwitch::ClearViewsRequested);
    QSignalSpy port(sw.get(), &TTransportSwitch::PortStateChanged);
    QSignalSpy modeEnabled(sw.get(), &TTransportSwitch::ModeActionsEnabledChanged);

    sw->UseUart();
    ASSERT_NE(sw->UartTrx(), nullptr);
    EXPECT_FALSE(sw->bNetwork());
    // The feature switches are asked for once, with false for the serial transport, and both views
    // are cleared once.
    EXPECT_EQ(features.size(), 1);
    EXPECT_EQ(features.at(0).at(0).toBool(), false);
    EXPECT_EQ(clear.size(), 1);
    EXPECT_EQ(modeEnabled.size(), 2);  // off during the switch, on again
    EXPECT_TRUE(sw->bModeActionsEnabled());
    EXPECT_EQ(giSendIntervalMs, gIniOpt.FATUartSendIntervalMs);
    EXPECT_EQ(sw->UartTrx()->tmrSend()->interval(), gIniOpt.FATUartSendIntervalMs);
    // The query orders come from the database copied in SetUp.
    EXPECT_GT(sw->UartTrx()->GetCurrentDev()->Orders().Count(), 10) << "the command set's query orders";
    EXPECT_FALSE(sw->bPortOpen()) << "a switch does not open the port";
    EXPECT_EQ(TTransportSwitch::PortButtonCaption(sw->bPortOpen()), LoadResText(resCptActionUartOpen));

    ASSERT_TRUE(sw->OpenPort()) << DumpLog(view);
    EXPECT_TRUE(sw->bPortOpen());
    EXPECT_EQ(port.last().at(0).toBool(), true);
    EXPECT_EQ(TTransportSwitch::PortButtonCaption(sw->bPortOpen()), LoadResText(resCptActionUartClose));
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Success]"), sim->sPort() + QStringLiteral(" (115200,None,_8,_1,100) Opend ")), 1)
        << DumpLog(view);

    QSignalSpy busy(sw.get(), &TTransportSwitch::EnCfgBusyChanged);
    sw->EnterCfgMode();
    // Busy turns on and off before EnterCfgMode returns, while the success notice arrives later
    // from the event loop.
    EXPECT_EQ(busy.size(), 2);
    EXPECT_FALSE(sw->bEnCfgBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Notices(csOk) == 1; }, 5000)) << DumpLog(view);
    // The simulator shows "+++" and then "a" as two separate reads.
    EXPECT_TRUE(SimGets(QStringLiteral("+++")) && SimGets(QStringLiteral("a"))) << SimReceived().join(QLatin1Char('|')).toStdString();

    QSignalSpy sending(sw.get(), &TTransportSwitch::SendingChanged);
    sw->SendFreeText(QStringLiteral("at+ver"));
    EXPECT_EQ(sending.size(), 2);
    // The simulator prints line ends as the visible characters \r and \n, which is why the C++
    // strings escape the backslash.
    EXPECT_TRUE(SimGets(QStringLiteral("at+ver\\r\\n"))) << SimReceived().join(QLatin1Char('|')).toStdString();
    sw->SendFreeText(QStringLiteral("AT+MAC\r"));
    EXPECT_TRUE(SimGets(QStringLiteral("AT+MAC\\r"))) << SimReceived().join(QLatin1Char('|')).toStdString();

    sw->LeaveCfgMode();
    EXPECT_TRUE(SimGets(QStringLiteral("AT+ENTM\\r\\n"))) << SimReceived().join(QLatin1Char('|')).toStdString();

    // Transparent again: "+++" starts the module's handshake, so it must arrive as exactly three bytes.
    sw->SendFreeText(QStringLiteral("+++"));
    ASSERT_TRUE(SimGets(QStringLiteral("+++"))) << SimReceived().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(SimReceived().last(), QStringLiteral("+++"));
    // One "+++" came from the handshake and one from the free text, so the view logs two sent
    // "+++" entries.
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Tx ->]"), QStringLiteral("+++")), 2) << DumpLog(view);

    sw->ClosePort();
    EXPECT_FALSE(sw->bPortOpen());
    EXPECT_EQ(port.last().at(0).toBool(), false);
    EXPECT_EQ(TTransportSwitch::PortButtonCaption(sw->bPortOpen()), LoadResText(resCptActionUartOpen));
}

TEST_F(TransportSwitchSerial, APortThatCannotBeOpenedIsReportedAndStaysClosed)
{
    TrSerialTexts t;
    // A path in the empty temporary folder, so opening it fails without needing the simulator.
    t.sComName = dir.filePath(QStringLiteral("no-such-tty"));
    sw->ApplySerialSettings(t);
    sw->UseUart();
    QSignalSpy port(sw.get(), &TTransportSwitch::PortStateChanged);

    EXPECT_FALSE(sw->OpenPort());
    EXPECT_FALSE(sw->bPortOpen());
    // A failed open still reports the port state once, with false.
    ASSERT_EQ(port.size(), 1);
    EXPECT_EQ(port.at(0).at(0).toBool(), false);
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Warn]"), t.sComName + QStringLiteral(" Open Failure ")), 1) << DumpLog(view);
    EXPECT_EQ(TTransportSwitch::PortButtonCaption(sw->bPortOpen()), LoadResText(resCptActionUartOpen));

    // Nothing reaches a closed port, and saying so is the port's job.
    sw->SendFreeText(QStringLiteral("at+ver"));
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Warn]"), QStringLiteral("Send failure !")), 1) << DumpLog(view);
}

TEST_F(TransportSwitchSerial, SwitchingToTheNetworkClosesAnOpenPortBeforeTheNetworkTransceiverExists)
{
    ASSERT_NO_FATAL_FAILURE(StartSim());
    sw->UseUart();
    ASSERT_TRUE(sw->OpenPort()) << DumpLog(view);
    {
        QSerialPort held(sim->sPort());
        // Opening the same port a second time fails while the switch holds it; the same open
        // succeeds again after the switch.
        ASSERT_FALSE(held.open(QIODevice::ReadWrite)) << "an open port is held";
    }

    QStringList events;
    QObject listening;  // goes before `events`: the connections end with it
    const QString closed = QStringLiteral("Serial port %1 closed").arg(sim->sPort());
    // Each event is recorded when the signal fires, so the list keeps the order of closing the
    // port and installing the new transceiver.
    QObject::connect(sw.get(), &TTransportSwitch::PortStateChanged, &listening, [&](bool AbOpen) {
        events << QStringLiteral("port %1").arg(AbOpen ? "open" : "closed");
    });
    QObject::connect(&hub, &TSendHub::SendChanged, &listening, [&](ISend* ASend) {
        // The state of the close notice is captured the moment the hub reports the new
        // transceiver, so "logged" shows the notice came first.
        events << (ASend ? QStringLiteral("new %1, closed notice %2")
                                .arg(dynamic_cast<TUdpTrx*>(ASend) ? "network" : "other")
                                .arg(view.CountEntries(QString(), closed) > 0 ? "logged" : "missing")
                         : QStringLiteral("none"));
    });
    sw->UseUdp();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), QStringLiteral("port closed"));
    EXPECT_EQ(events.last(), QStringLiteral("new network, closed notice logged")) << events.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(sw->bNetwork());
    EXPECT_EQ(sw->UartTrx(), nullptr);
    EXPECT_FALSE(sw->bPortOpen());
    // The send interval now follows the UDP setting instead of the UART one.
    EXPECT_EQ(giSendIntervalMs, gIniOpt.FATUdpSendIntervalMs);

    // The port is free again: nobody holds it any more.
    QSerialPort probe(sim->sPort());
    EXPECT_TRUE(probe.open(QIODevice::ReadWrite)) << probe.errorString().toStdString();
}

TEST_F(TransportSwitchSerial, ABaudChangeWhileOpenReachesTheOpenPortAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartSim());
    sw->UseUart();
    ASSERT_TRUE(sw->OpenPort()) << DumpLog(view);

    // The pseudo-terminal keeps the line settings the program gave its end.
    auto lineSpeed = [this] {
        // Opens the pseudo-terminal without making it the controlling terminal and without
        // blocking, and reads the speed the program set on it. A speed of 0 stands for a failed
        // read, so a failure cannot match B115200.
        const int fd = ::open(QFile::encodeName(sim->sPort()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        const bool ok = fd >= 0 && ::tcgetattr(fd, &t) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok ? cfgetospeed(&t) : speed_t(0);
    };
    EXPECT_EQ(lineSpeed(), speed_t(B115200));

    TrSerialTexts t = sw->SerialTexts();
    t.sBaud = QStringLiteral("9600");
    sw->ApplySerialSettings(t);
    EXPECT_TRUE(sw->bPortOpen());
    EXPECT_EQ(sw->UartTrx()->Comm()->BaudRate(), 9600u);
    EXPECT_EQ(lineSpeed(), speed_t(B9600));

    t.sBaud = QStringLiteral("not a rate");
    sw->ApplySerialSettings(t);
    // A baud text that names no rate falls back to 115200, and that rate also reaches the open
    // port.
    EXPECT_EQ(lineSpeed(), speed_t(B115200));
}

TEST_F(TransportSwitchSerial, EnteringConfigModeTwiceCancelsTheFirstWithAtMostOneNotice)
{
    ASSERT_NO_FATAL_FAILURE(StartSim({QStringLiteral("--serial-no-ok")}));
    sw->UseUart();
    // A short limit: the module without "+ok" fails soon.
    TUartTiming timing;
    // With a 500 ms handshake limit, a first run that had not been cancelled would fail within
    // another 500 ms, inside the 1000 ms watched below.
    timing.iSendWaitMs = 20;
    timing.iHandshakeLimitMs = 500;
    sw->UartTrx()->setTiming(timing);
    ASSERT_TRUE(sw->OpenPort()) << DumpLog(view);

    sw->EnterCfgMode();
    sw->EnterCfgMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Notices(csFail) == 1; }, 5000)) << DumpLog(view);
    // A first run left going would strike within one more limit.
    EXPECT_FALSE(QTest::qWaitFor([&] { return Notices(csFail) + Notices(csOk) > 1; }, 2 * timing.iHandshakeLimitMs))
        << DumpLog(view);
    // The handshake must end idle, with no run left going.
    EXPECT_EQ(sw->UartTrx()->HandshakeState(), TUartTrx::hsIdle);
}

TEST_F(TransportSwitchSerial, StartsInTheTransportTheOptionNames)
{
    // The option is written to the database before each start, first "0" and then "1", so
    // StartDefault has to read it each time.
    for (const char* value : {"0", "1"}) {
        ASSERT_TRUE(db.InsOptItem("default_use_udp", value, "", "SYS"));
        // A new spy on each pass counts only the switch requested by this start.
        QSignalSpy features(sw.get(), &TTransportSwitch::ApplyFeatureSwitchesRequested);
        sw->StartDefault();
        const bool network = QByteArray(value) == "1";
        EXPECT_EQ(sw->bNetwork(), network) << value;
        EXPECT_EQ(sw->UartTrx() == nullptr, network) << value;
        ASSERT_EQ(features.size(), 1) << value;
        EXPECT_EQ(features.at(0).at(0).toBool(), network) << value;
    }
}
