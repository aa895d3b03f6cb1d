// The upgrade server and the upgrade logic on real sockets: the PC side in one namespace with two networks,
// the module side in the lan namespaces (BOOTP requests from 0.0.0.0 through a packet socket).
#include "uFwUpSvr.h"
#include "uFwUpTrigger.h"
#include "uIniFwUp.h"
#include "uMemoryLineView.h"
#include "uPortOwner.h"
#include "uProFun.h"
#include "uTftpProtocol.h"
#include "uUpgradeProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString cMac = QStringLiteral("02A0B1A1B2C3");
const QString cPc1 = TTwoLanLab::csPcIp1;  // binding 0
const QString cPc2 = TTwoLanLab::csPcIp2;  // binding 1
const QString cDev = QStringLiteral("10.1.0.2");  // the module: lan1's own address

class FwUpTest : public SharedLabTest {
protected:
    void SetUp() override
    {
        SharedLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FIn = std::make_unique<TNetLab::TEnter>(FLab->sPc);  // the server and its thread live in pc
        FServer = TFwUpSvr::Create();
        FServer->CreatLogCtrl(&FView);
        FLan1 = std::make_unique<TModuleEnd>(*FLab, 1);
        FLan2 = std::make_unique<TModuleEnd>(*FLab, 2);
        ASSERT_TRUE(FLan1->IsOk() && FLan2->IsOk());
    }
    void TearDown() override
    {
        FLogic.reset();
        FServer.reset();
        QCoreApplication::processEvents();
        FIn.reset();
    }

    QStringList Log() const { return FView.Texts(); }
    int LogCount(const QString& AsPart) const
    {
        int n = 0;
        for (const QString& line : Log())
            n += line.contains(AsPart) ? 1 : 0;
        return n;
    }

    // Waits until the log holds AiCount lines with AsPart, then until the server's thread has finished
    // handling them (a call through that thread returns only after the handler it is in), then delivers what
    // the handlers sent to this thread. What a handler did not do by then, it does not do.
    bool WaitHandled(const QString& AsPart, int AiCount)
    {
        if (!QTest::qWaitFor([&] { return LogCount(AsPart) >= AiCount; }, 10000))
            return false;
        FServer->GetbServerActive();
        QCoreApplication::processEvents();
        return true;
    }

    QString Firmware(const QString& AsName, const QByteArray& AData)
    {
        const QString path = FDir.filePath(AsName);
        EXPECT_TRUE(WriteFile(path, AData));
        return path;
    }

    // The logic of one window, with its recording view and its own settings.
    void MakeLogic()
    {
        FLogic = TFwUpLogic::Create(FServer, &FIni, &FLogicView);
        FLogic->setClock([this] { return FiNowMs.load(); });
    }

    std::unique_ptr<TNetLab::TEnter> FIn;
    TMemoryLineView FView;
    std::shared_ptr<TFwUpSvr> FServer;
    std::unique_ptr<TModuleEnd> FLan1, FLan2;
    QTemporaryDir FDir;
    TIniFwUp FIni;
    TRecordingView FLogicView;
    std::shared_ptr<TFwUpLogic> FLogic;
    std::atomic<qint64> FiNowMs{1000000};
};

} // namespace

// --- the server ----------------------------------------------------------------------------------------------

TEST_F(FwUpTest, TriggerGoesFromTheChosenBindingOrFromAll)
{
    ASSERT_TRUE(FServer->StartServer());
    EXPECT_EQ(FServer->IpList(), (QStringList{cPc1, cPc2}));
    const QByteArray trigger = BuildUpModeTrigger(cMac);
    struct TCase {
        int iIndex;
        QStringList From;
    };
    const TCase cases[] = {{1, {cPc2}}, {0, {cPc1}}, {-1, {cPc1, cPc2}}, {2, {cPc1, cPc2}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iIndex);
        FServer->TurnToUpMode(cMac, cDev, c.iIndex);
        QStringList from;
        for (const TTestDatagram& d : FLan1->Trigger().RecvCount(int(c.From.size()), 5000)) {
            EXPECT_EQ(d.Data, trigger);
            EXPECT_EQ(d.wPort, 9);
            from << d.From.toString();
        }
        EXPECT_EQ(from, c.From);
        EXPECT_TRUE(FLan1->Trigger().RecvAll(100).isEmpty());
    }
    EXPECT_EQ(LogCount(QStringLiteral("10.2.0.1:9 -> 10.1.0.2:9")), 3);
    EXPECT_EQ(LogCount(QStringLiteral("AA AA AA AA AA AA 02 A0 B1 A1 B2 C3 02 A0 B1 A1 B2 C3 02 A0 B1 A1 B2 C3 02 A0 B1 A1 B2 C3 ")), 6);

    const int lines = int(Log().size());
    for (const char* bad : {"02A0B1A1B2C", "02:A0:B1:A1:B2", "02A0B1A1B2G3"})
        FServer->TurnToUpMode(QString::fromLatin1(bad), cDev, -1);
    EXPECT_TRUE(FLan1->Trigger().RecvAll(300).isEmpty());
    EXPECT_EQ(Log().size(), lines);
}

TEST_F(FwUpTest, BootpRequestsAreFilteredLoggedAndAttributedToTheirBinding)
{
    ASSERT_TRUE(FServer->StartServer());
    auto probe = std::make_shared<TProbeObserver>(cDev);
    auto asleep = std::make_shared<TProbeObserver>(QStringLiteral("10.1.0.99"), false);
    FServer->RegisterObserver(probe);
    FServer->RegisterObserver(asleep);
    const QByteArray good = BootpRequest(cMac, "ABCD");
    struct TCase {
        const char* sWhat;
        QByteArray Data;
        bool bForwarded;
    };
    auto with = [&](int AiOffset, char AcValue) {
        QByteArray d = good;
        d[AiOffset] = AcValue;
        return d;
    };
    const TCase cases[] = {
        {"299 bytes", good.left(299), false},      {"301 bytes", good + '\0', false},
        {"broadcast flag", with(10, char(0x80)), false}, {"reply op", with(0, 2), false},
        {"hops", with(3, 1), false},               {"well-formed", good, true},
    };
    int forwarded = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const int logged = LogCount(QStringLiteral("[BOOTP] 10.1.0.1:67 <- 0.0.0.0:68"));
        ASSERT_TRUE(FLan1->SendBootp(c.Data));
        forwarded += c.bForwarded ? 1 : 0;
        ASSERT_TRUE(WaitHandled(QStringLiteral("[BOOTP] 10.1.0.1:67 <- 0.0.0.0:68"), logged + 1));
        EXPECT_EQ(probe->PacketCount(), forwarded);
    }
    EXPECT_EQ(asleep->PacketCount(), 0);  // not running: told nothing
    ASSERT_EQ(probe->PacketCount(), 1);
    EXPECT_EQ(probe->Packets[0].ToBytes(), good);
    const TFwUpBinding b1 = probe->Bindings[0];
    EXPECT_EQ(b1.sIP, cPc1);
    EXPECT_EQ(b1.wPort, 67);
    EXPECT_EQ(b1.sPeerIP, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(b1.wPeerPort, 68);
    EXPECT_EQ(b1.iIndex, 0);

    // The same request on the second network belongs to the second binding.
    ASSERT_TRUE(FLan2->SendBootp(good));
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe->PacketCount() == 2; }, 10000));
    EXPECT_EQ(probe->Bindings[1].iIndex, 1);
    EXPECT_EQ(probe->Bindings[1].sIP, cPc2);
    // Logged as received: the hex dump of all 300 bytes, two digits and a blank each.
    bool dumped = false;
    for (const QString& line : Log())
        dumped |= line == BytesToHexText(good, QStringLiteral(" "));
    EXPECT_TRUE(dumped);
}

TEST_F(FwUpTest, BootpReplyIsBroadcastFromTheBindingAsked)
{
    ASSERT_TRUE(FServer->StartServer());
    const QByteArray reply = BootpRequest(cMac, "ABCD");
    FServer->RespondBootp(reply, 300, 1);
    auto on2 = FLan2->Bootpc().RecvCount(1, 5000);
    ASSERT_EQ(on2.size(), 1);
    EXPECT_EQ(on2[0].From.toString(), cPc2);
    EXPECT_EQ(on2[0].wPort, 67);
    EXPECT_EQ(on2[0].Data, reply);
    EXPECT_TRUE(FLan1->Bootpc().RecvAll(100).isEmpty());
    EXPECT_TRUE(FLan2->Bootpc().RecvAll(100).isEmpty());
    EXPECT_EQ(LogCount(QStringLiteral("10.2.0.1:67 -> 255.255.255.255:68")), 1);

    FServer->RespondBootp(reply, 300, -1);  // out of range: every binding
    EXPECT_EQ(FLan1->Bootpc().RecvCount(1, 5000).size(), 1);
    EXPECT_EQ(FLan2->Bootpc().RecvCount(1, 5000).size(), 1);
    EXPECT_TRUE(FLan1->Bootpc().RecvAll(100).isEmpty() && FLan2->Bootpc().RecvAll(100).isEmpty());
    FServer->RespondBootp(reply, 200, 0);  // only the length asked for
    auto cut = FLan1->Bootpc().Recv(5000);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->Data.size(), 200);
}

TEST_F(FwUpTest, ObserversRegisterOnceAndTheLastOneLeavingStopsTheServer)
{
    ASSERT_TRUE(FServer->StartServer());
    auto a = std::make_shared<TProbeObserver>(cDev, false);  // finished but still registered
    auto b = std::make_shared<TProbeObserver>(QStringLiteral("10.1.0.20"));
    FServer->RegisterObserver(a);
    FServer->RegisterObserver(a);
    EXPECT_EQ(FServer->ObserverCount(), 1);
    FServer->RegisterObserver(b);
    EXPECT_TRUE(FServer->ObserverDevIpExists(cDev));
    EXPECT_FALSE(FServer->ObserverDevIpExists(QStringLiteral("10.1.0.21")));
    FServer->UnregisterObserver(a.get());
    EXPECT_TRUE(FServer->GetbServerActive());
    EXPECT_FALSE(FServer->ObserverDevIpExists(cDev));
    // An observer that is gone drops out by itself.
    b.reset();
    EXPECT_EQ(FServer->ObserverCount(), 0);
    FServer->UnregisterObserver(a.get());
    EXPECT_FALSE(FServer->GetbServerActive());
}

TEST_F(FwUpTest, PortHeldByAnotherProcessIsReportedAndBindingsFollowTheAddresses)
{
    QProcess* holder = FLab->Spawn(FLab->sPc, QStringLiteral("socat"), {QStringLiteral("-u"), QStringLiteral("UDP4-RECV:67"), QStringLiteral("/dev/null")});
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return FindUdpPortOwner(67).has_value(); }, 10000));
    EXPECT_FALSE(FServer->StartServer());
    EXPECT_FALSE(FServer->GetbServerActive());
    const QString warning = QStringLiteral("Port is occupied\r\nPort: 67\r\nProcess ID: %1\r\nPath: /usr/bin/socat").arg(holder->processId());
    EXPECT_EQ(LogCount(warning), 1) << Log().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LogCount(QStringLiteral("Port: 69")), 0);  // the check stops at the first taken port
    FLab->Kill(holder);

    ASSERT_TRUE(FServer->StartServer());
    EXPECT_EQ(FServer->IpList(), (QStringList{cPc1, cPc2}));
    // A new local address: the next start rebuilds the bindings and sends from the new one too.
    FServer->StopServer();
    ASSERT_EQ(FLab->Run(FLab->sPc, {QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.1.0.5/16"),
                                    QStringLiteral("dev"), FLab->sDev1}), 0);
    ASSERT_TRUE(FServer->StartServer());
    EXPECT_EQ(FServer->IpList(), (QStringList{cPc1, QStringLiteral("10.1.0.5"), cPc2}));
    FServer->TurnToUpMode(cMac, cDev, 1);
    auto got = FLan1->Trigger().Recv(5000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->From.toString(), QStringLiteral("10.1.0.5"));
    FLab->Run(FLab->sPc, {QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("del"), QStringLiteral("10.1.0.5/16"),
                          QStringLiteral("dev"), FLab->sDev1});
}

TEST_F(FwUpTest, ReadRequestsAreLoggedAndServedOnlyWhenAnObserverGrants)
{
    ASSERT_TRUE(FServer->StartServer());
    auto probe = std::make_shared<TProbeObserver>(cDev);
    FServer->RegisterObserver(probe);
    const QString out = FDir.filePath(QStringLiteral("got.bin"));
    auto fetch = [&] {
        QFile::remove(out);
        QString log;
        FLab->Run(FLab->sLan1, {QStringLiteral("tftp"), cPc1, QStringLiteral("-c"), QStringLiteral("get"), QStringLiteral("fw.bin"), out}, &log, 30000);
        return log;
    };
    const QString refusedLog = fetch();
    EXPECT_TRUE(refusedLog.contains(QLatin1String("Error code 2"))) << refusedLog.toStdString();
    EXPECT_EQ(LogCount(QStringLiteral("[TFTP] 10.1.0.1:69 <- 10.1.0.2:")), 1);
    EXPECT_EQ(LogCount(QStringLiteral(" Request file fw.bin")), 1);
    EXPECT_EQ(probe->ReadRequests.size(), 1);

    const QByteArray image = TestBytes(3000, 1);
    probe->sGrantFile = Firmware(QStringLiteral("image.bin"), image);
    fetch();
    EXPECT_EQ(ReadFile(out), image);
    // The observer hears of the end on the server's thread, after the log line: wait for the observer itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { QMutexLocker lock(&probe->FLock); return probe->Completions.size() == 1; }, 30000));
    EXPECT_EQ(LogCount(QStringLiteral(" firmware upgrade success")), 1);
    QMutexLocker lock(&probe->FLock);
    EXPECT_TRUE(probe->Completions[0].first);
    EXPECT_EQ(probe->Completions[0].second.PeerIP, cDev);
}

// --- the logic of one window ----------------------------------------------------------------------------------

TEST_F(FwUpTest, StartChecksItsInputAndSendsTheTrigger)
{
    MakeLogic();
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ABCD" + TestBytes(1024, 2));
    const QString three = Firmware(QStringLiteral("three.bin"), "ABC");
    struct TCase {
        const char* sWhat;
        QString sFile, sMac, sDevIp, sLoIp;
    };
    const TCase refused[] = {
        {"short MAC", fw, QStringLiteral("02A0B1A1B2C"), cDev, cPc1},
        {"MAC with G", fw, QStringLiteral("02A0B1A1B2G3"), cDev, cPc1},
        {"module IP", fw, cMac, QStringLiteral("10.1.0"), cPc1},
        {"local IP", fw, cMac, cDev, QStringLiteral("10.1.0.256")},
        {"missing file", FDir.filePath(QStringLiteral("none.bin")), cMac, cDev, cPc1},
        {"3-byte file", three, cMac, cDev, cPc1},
    };
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.sWhat);
        EXPECT_FALSE(FLogic->StartPressed(c.sFile, c.sMac, c.sDevIp, c.sLoIp));
        EXPECT_FALSE(FLogic->bEnable());
        EXPECT_FALSE(FLogic->SwWaitBootp().IsRunning());
    }
    EXPECT_TRUE(FLan1->Trigger().RecvAll(200).isEmpty());
    EXPECT_EQ(FServer->ObserverCount(), 0);
    EXPECT_TRUE(FIni.FFwUpDevMac.isEmpty());

    FIni.FFwUpChkMac = false;
    FLogic->ParamInit(fw, cMac, cDev, cPc1, 0);
    EXPECT_EQ(FLogicView.FParams, (QStringList{fw, cMac, cDev, cPc1, QStringLiteral("0")}));
    ASSERT_TRUE(FLogic->StartPressed(fw, QStringLiteral("02a0 b1a1 b2c3"), cDev, cPc1));
    EXPECT_TRUE(FLogic->bEnable());
    auto trigger = FLan1->Trigger().Recv(5000);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->Data, BuildUpModeTrigger(cMac));
    EXPECT_EQ(trigger->From.toString(), cPc1);
    EXPECT_EQ(FIni.FFwUpDevMac, cMac);
    EXPECT_EQ(FIni.FFwUpDevIp, cDev);
    EXPECT_EQ(FIni.FFwUpLoIp, cPc1);
    EXPECT_EQ(FIni.FFwUpPath, fw);
    EXPECT_FALSE(FIni.FFwUpChkMac);

    // A second window for the same module is refused, silently.
    TRecordingView otherView;
    auto other = TFwUpLogic::Create(FServer, &FIni, &otherView);
    EXPECT_FALSE(other->StartPressed(fw, cMac, cDev, cPc1));
    EXPECT_TRUE(FLan1->Trigger().RecvAll(200).isEmpty());
}

TEST_F(FwUpTest, BootpRequestsAreAnsweredOnlyWhenTheyFit)
{
    MakeLogic();
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ABCD" + TestBytes(1024, 2));
    ASSERT_TRUE(FLogic->StartPressed(fw, cMac, cDev, cPc1));
    ASSERT_TRUE(FLan1->Trigger().Recv(5000));
    const QString step2 = FLogicView.Caption(2);

    // Wrong source address or port: ignored, nothing shown, nothing answered.
    ASSERT_TRUE(FLan1->SendBootp(BootpRequest(cMac, "ABCD"), cDev, 68));
    ASSERT_TRUE(FLan1->SendBootp(BootpRequest(cMac, "ABCD"), QStringLiteral("0.0.0.0"), 67));
    ASSERT_TRUE(WaitHandled(QStringLiteral("[BOOTP] 10.1.0.1:67 <- 10.1.0.2:68"), 1));
    ASSERT_TRUE(WaitHandled(QStringLiteral("[BOOTP] 10.1.0.1:67 <- 0.0.0.0:67"), 1));
    EXPECT_TRUE(FLan1->Bootpc().RecvAll(300).isEmpty());
    EXPECT_EQ(FLogicView.Caption(2), step2);
    EXPECT_TRUE(FLogicView.Caption(1).startsWith(QStringLiteral("1. Enter upgrade state")));
    EXPECT_FALSE(FLogicView.Caption(1).contains(QLatin1String("success")));

    // The box is ticked (a fresh Cfg.ini): any MAC with the right tag is answered.
    EXPECT_TRUE(FLogic->bNoChkMac());
    ASSERT_TRUE(FLan1->SendBootp(BootpRequest(QStringLiteral("0A0B0C0D0E0F"), "ABCD", 0xCAFEBABE)));
    auto reply = FLan1->Bootpc().Recv(5000);
    ASSERT_TRUE(reply);
    // Unticked: a wrong MAC is shown on step 2 and the wait goes on.
    FLogic->setbNoChkMac(false);
    ASSERT_TRUE(FLan1->SendBootp(BootpRequest(QStringLiteral("0A0B0C0D0E0F"), "ABCD")));
    EXPECT_TRUE(FLan1->Bootpc().RecvAll(300).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return FLogicView.Caption(2) == QStringLiteral("2. Verify upgrade info(MAC does not match)"); }, 10000));
    EXPECT_FALSE(FLogicView.Error(2));
    EXPECT_TRUE(FLogic->bEnable());

    // The right MAC: the reply is the request with op 2 and the three addresses filled in.
    const QByteArray request = BootpRequest(cMac, "ABCD", 0x01020304);
    ASSERT_TRUE(FLan1->SendBootp(request));
    reply = FLan1->Bootpc().Recv(5000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->From.toString(), cPc1);
    EXPECT_EQ(reply->wPort, 67);
    QByteArray expected = request;
    expected[0] = 2;
    expected.replace(12, 4, QByteArray::fromHex("0A010002"));  // client address: the module
    expected.replace(16, 4, QByteArray::fromHex("0A010002"));  // assigned address: the module
    expected.replace(20, 4, QByteArray::fromHex("0A010001"));  // server: the local IP chosen
    EXPECT_EQ(reply->Data.toHex(), expected.toHex());
    // The TFTP wait starts after the reply has gone out: wait for it, not for the reply or step 1 before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FLogic->SwWaitTftp().IsRunning(); }, 10000));
    EXPECT_EQ(FLogicView.Caption(1), QStringLiteral("1. Enter upgrade state(success)"));
    EXPECT_FALSE(FLogic->SwWaitBootp().IsRunning());

    // The same request on the second network is answered there, from that network's address,
    // whatever binding the trigger used.
    ASSERT_TRUE(FLan2->SendBootp(request));
    auto on2 = FLan2->Bootpc().Recv(5000);
    ASSERT_TRUE(on2);
    EXPECT_EQ(on2->From.toString(), cPc2);
    EXPECT_TRUE(FLan1->Bootpc().RecvAll(200).isEmpty());
}

TEST_F(FwUpTest, WrongFirmwareTagEndsTheUpgrade)
{
    MakeLogic();
    const QString fw = Firmware(QStringLiteral("fw.bin"), QByteArray::fromHex("41424344") + TestBytes(100, 3));
    ASSERT_TRUE(FLogic->StartPressed(fw, cMac, cDev, cPc1));
    ASSERT_TRUE(FLan1->SendBootp(BootpRequest(cMac, QByteArray::fromHex("41424345"))));
    // The end is shown after the error step: wait for the end itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FLogicView.FEnables.size() > 1 && !FLogicView.FEnables.last(); }, 10000));
    EXPECT_TRUE(FLogicView.Error(2));
    EXPECT_EQ(FLogicView.Caption(2), QStringLiteral("2. Verify upgrade info(Firmware does not match)"));
    EXPECT_FALSE(FLogic->bEnable());
    EXPECT_TRUE(FLan1->Bootpc().RecvAll(300).isEmpty());
    // Ended: a correct request now goes unanswered.
    ASSERT_TRUE(FLan1->SendBootp(BootpRequest(cMac, QByteArray::fromHex("41424344"))));
    EXPECT_TRUE(FLan1->Bootpc().RecvAll(300).isEmpty());
    EXPECT_TRUE(FServer->ObserverDevIpExists(cDev));  // still registered until started again or closed
    FLogic->Close();
    EXPECT_FALSE(FServer->ObserverDevIpExists(cDev));
    EXPECT_FALSE(FServer->GetbServerActive());
}

TEST_F(FwUpTest, CountDownsTimeOutOnTheThirtyFirstSecond)
{
    MakeLogic();
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ABCD" + TestBytes(100, 3));
    ASSERT_TRUE(FLogic->StartPressed(fw, cMac, cDev, cPc1));
    FLogic->Tick();
    EXPECT_EQ(FLogicView.Caption(1), QStringLiteral("1. Enter upgrade state(30s,Please wait a moment)"));
    FiNowMs += 30999;
    FLogic->Tick();
    EXPECT_EQ(FLogicView.Caption(1), QStringLiteral("1. Enter upgrade state(0s,Please wait a moment)"));
    EXPECT_TRUE(FLogic->bEnable());
    FiNowMs += 1;
    FLogic->Tick();
    EXPECT_EQ(FLogicView.Caption(1), QStringLiteral("1. Enter upgrade state(Timeout30s,failure)"));
    EXPECT_TRUE(FLogicView.Error(1));
    EXPECT_FALSE(FLogic->bEnable());
    EXPECT_FALSE(FLogic->SwWaitBootp().IsRunning());

    // Started again, the BOOTP step succeeds and the TFTP wait counts down on step 2.
    ASSERT_TRUE(FLogic->StartPressed(fw, cMac, cDev, cPc1));
    EXPECT_EQ(FLogicView.Caption(1), QStringLiteral("1. Enter upgrade state"));
    EXPECT_FALSE(FLogicView.Error(1));
    ASSERT_TRUE(FLan1->SendBootp(BootpRequest(cMac, "ABCD")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FLogic->SwWaitTftp().IsRunning(); }, 10000));
    FLogic->Tick();
    EXPECT_EQ(FLogicView.Caption(1), QStringLiteral("1. Enter upgrade state(success)"));
    EXPECT_EQ(FLogicView.Caption(2), QStringLiteral("2. Verify upgrade info(30s,Please wait a moment)"));
    FiNowMs += 31000;
    FLogic->Tick();
    EXPECT_EQ(FLogicView.Caption(2), QStringLiteral("2. Verify upgrade info(Timeout30s,failure)"));
    EXPECT_FALSE(FLogic->bEnable());
}

TEST_F(FwUpTest, TheModuleGetsTheFileWithoutItsTag)
{
    MakeLogic();
    const QByteArray body = TestBytes(1024, 4);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ABCD" + body);
    const QString four = Firmware(QStringLiteral("four.bin"), "ABCD");
    const QString out = FDir.filePath(QStringLiteral("got.bin"));
    auto fetch = [&] {
        QFile::remove(out);
        QString log;
        FLab->Run(FLab->sLan1, {QStringLiteral("tftp"), cPc1, QStringLiteral("-c"), QStringLiteral("get"), QStringLiteral("any-name"), out}, &log, 30000);
        return log;
    };

    // A file of exactly 4 bytes starts (its tag is read) but the module's read request is refused.
    ASSERT_TRUE(FLogic->StartPressed(four, cMac, cDev, cPc1));
    ASSERT_TRUE(FLan1->SendBootp(BootpRequest(cMac, "ABCD")));
    ASSERT_TRUE(FLan1->Bootpc().Recv(5000));
    EXPECT_TRUE(fetch().contains(QLatin1String("Error code 2")));
    EXPECT_TRUE(FLogic->bEnable());

    // A 1028-byte file: 1024 bytes go over the wire.
    ASSERT_TRUE(FLogic->StartPressed(fw, cMac, cDev, cPc1));
    ASSERT_TRUE(FLan1->SendBootp(BootpRequest(cMac, "ABCD")));
    ASSERT_TRUE(FLan1->Bootpc().Recv(5000));
    fetch();
    EXPECT_EQ(ReadFile(out), body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FLogicView.Caption(3) == QStringLiteral("3. Transfer the file(success)"); }, 10000))
        << FLogicView.FHistory.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(FLogicView.Error(3));
    EXPECT_EQ(FLogicView.Caption(2), QStringLiteral("2. Verify upgrade info(success)"));
    EXPECT_TRUE(FLogicView.FHistory.contains(QStringLiteral("3:3. Transfer the file(Please wait patiently...)")));
    EXPECT_FALSE(FLogic->bEnable());
    EXPECT_FALSE(FLogic->SwWaitTftp().IsRunning());
}

TEST_F(FwUpTest, AFailedTransferIsShownOnStepThree)
{
    MakeLogic();
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ABCD" + TestBytes(5000, 5));
    ASSERT_TRUE(FLogic->StartPressed(fw, cMac, cDev, cPc1));
    ASSERT_TRUE(FLan1->SendBootp(BootpRequest(cMac, "ABCD")));
    ASSERT_TRUE(FLan1->Bootpc().Recv(5000));
    // The module asks, takes one block and gives up with an error.
    TTestUdp client(FLab->sLan1, cDev, 0);
    client.Send(cPc1, 69, tftp::BuildRequest(tftp::opRrq, QStringLiteral("fw"), QStringLiteral("octet")));
    auto first = client.Recv(5000);
    ASSERT_TRUE(first);
    client.Send(cPc1, first->wPort, tftp::BuildError(tftp::ecDiskFull, QStringLiteral("flash full")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FLogicView.Error(3); }, 10000));
    EXPECT_EQ(FLogicView.Caption(3), QStringLiteral("3. Transfer the file(failure)"));
    EXPECT_FALSE(FLogic->bEnable());
    EXPECT_EQ(LogCount(QStringLiteral("10.1.0.2:%1 firmware upgrade failure").arg(client.Port())), 1);
}
