// Whole upgrades of simulated modules (zykcfg-modsim's upgrade side) across the namespace lab: by the upgrade
// logic in this process, two modules at once, and by zykcfg-cli.
#include "uFwUpSvr.h"
#include "uFwUpTrigger.h"
#include "uIniFwUp.h"
#include "uMemoryLineView.h"
#include "uUpgradeProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString cPc1 = TTwoLanLab::csPcIp1;

class UpgradeEndToEnd : public SharedLabTest {
protected:
    static void SetUpTestSuite()
    {
        SharedLabTest::SetUpTestSuite();
        if (SuiteLab() && SuiteLab()->IsOk())
            SuiteLab()->AddModuleAddrs(1, 2);
    }
    void TearDown() override
    {
        for (QProcess* p : FSims)
            FLab->Kill(p);
        FSims.clear();
    }

    QString Firmware(const QString& AsName, const QByteArray& AData)
    {
        const QString path = FDir.filePath(AsName);
        EXPECT_TRUE(WriteFile(path, AData));
        return path;
    }

    // A simulator in lan1 playing the module at AsIp, which expects the image of AsFirmware.
    QProcess* Sim(const QString& AsIp, const QString& AsFirmware, const QStringList& AExtra = {})
    {
        QProcess* sim = FLab->Spawn(FLab->sLan1, QStringLiteral(ZYK_MODSIM),
                                    QStringList{QStringLiteral("--no-network"), QStringLiteral("--fw-expect"), AsFirmware,
                                                QStringLiteral("--fw-bootp-every"), QStringLiteral("500")}
                                        + AExtra + QStringList{QStringLiteral("--module"), AsIp});
        EXPECT_TRUE(TNetLab::WaitOutput(sim, "ready", 10000)) << TNetLab::Output(sim).constData();
        FSims << sim;
        return sim;
    }

    static QString MacOf(const QString& AsIp)
    {
        return QStringLiteral("02A0%1").arg(QHostAddress(AsIp).toIPv4Address(), 8, 16, QLatin1Char('0')).toUpper();
    }

    // Waits until the process has printed AText AiCount times.
    static bool WaitCount(QProcess* AProc, const QByteArray& AText, int AiCount, int AiTimeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return TNetLab::Output(AProc).count(AText) >= AiCount; }, AiTimeoutMs)
            && TNetLab::Output(AProc).count(AText) == AiCount;
    }

    QTemporaryDir FDir;
    QList<QProcess*> FSims;
};

} // namespace

TEST_F(UpgradeEndToEnd, ModulesAreUpgradedOneOrTwoAtATime)
{
    const QString ipA = TTwoLanLab::ModuleIp(1, 0);
    const QString ipB = TTwoLanLab::ModuleIp(1, 1);
    // The same tag on both images: only the MAC tells whose BOOTP request is whose.
    const QString fwA = Firmware(QStringLiteral("a.bin"), "ZYK1" + TestBytes(300000, 1));
    const QString fwB = Firmware(QStringLiteral("b.bin"), "ZYK1" + TestBytes(70001, 2));
    QProcess* simA = Sim(ipA, fwA, {QStringLiteral("--fw-blksize"), QStringLiteral("1428")});
    QProcess* simB = Sim(ipB, fwB);

    TNetLab::TEnter in(FLab->sPc);
    const auto server = TFwUpSvr::Create();
    TMemoryLineView log;
    server->CreatLogCtrl(&log);
    const QString done = QStringLiteral("3. Transfer the file(success)");
    int round = 0;
    // Two windows at once, first with the do-not-verify-MAC box ticked (a new installation's default), then not.
    for (const bool noChkMac : {true, false}) {
        SCOPED_TRACE(noChkMac ? "MACs not verified" : "MACs verified");
        ++round;
        TIniFwUp ini;
        ini.FFwUpChkMac = noChkMac;
        TRecordingView viewA, viewB;
        const auto logicA = TFwUpLogic::Create(server, &ini, &viewA);
        const auto logicB = TFwUpLogic::Create(server, &ini, &viewB);
        for (const auto& [logic, fw, ip] : {std::tuple{logicA, fwA, ipA}, std::tuple{logicB, fwB, ipB}}) {
            logic->ParamInit(fw, MacOf(ip), ip, cPc1, 0);
            ASSERT_TRUE(logic->StartPressed(fw, MacOf(ip), ip, cPc1));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewA.Caption(3) == done && viewB.Caption(3) == done; }, 30000))
            << viewA.FHistory.join(QLatin1Char('\n')).toStdString() << "\n--\n" << viewB.FHistory.join(QLatin1Char('\n')).toStdString()
            << "\n--\n" << TNetLab::Output(simA).constData() << TNetLab::Output(simB).constData();
        EXPECT_TRUE(WaitCount(simA, MacOf(ipA).toLatin1() + " received 300000 bytes: ok", round)) << TNetLab::Output(simA).constData();
        EXPECT_TRUE(WaitCount(simB, MacOf(ipB).toLatin1() + " received 70001 bytes: ok", round)) << TNetLab::Output(simB).constData();
        for (const TRecordingView* view : {&viewA, &viewB}) {
            EXPECT_EQ(view->Caption(1), QStringLiteral("1. Enter upgrade state(success)"));
            EXPECT_EQ(view->Caption(2), QStringLiteral("2. Verify upgrade info(success)"));
            EXPECT_FALSE(view->Error(1) || view->Error(2) || view->Error(3));
            // The other module's request is the other window's business, not a mismatch of this one.
            EXPECT_FALSE(view->FHistory.join(QLatin1Char('\n')).contains(QLatin1String("does not match")));
        }
        EXPECT_FALSE(TNetLab::Output(simA).contains("failed") || TNetLab::Output(simB).contains("failed"));
        logicA->Close();
        logicB->Close();
    }

    // One module once more, by itself.
    TIniFwUp ini;
    TRecordingView view;
    const auto logic = TFwUpLogic::Create(server, &ini, &view);
    ASSERT_TRUE(logic->StartPressed(fwA, MacOf(ipA), ipA, cPc1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Caption(3) == done; }, 30000)) << view.FHistory.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(WaitCount(simA, " received 300000 bytes: ok", 3)) << TNetLab::Output(simA).constData();
}

TEST_F(UpgradeEndToEnd, ModuleWithAnotherFirmwareIsNotServed)
{
    const QString ip = TTwoLanLab::ModuleIp(1, 0);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ABCD" + TestBytes(5000, 3));
    QProcess* sim = Sim(ip, fw, {QStringLiteral("--fw-tag"), QStringLiteral("ABCE")});
    TNetLab::TEnter in(FLab->sPc);
    const auto server = TFwUpSvr::Create();
    TIniFwUp ini;
    TRecordingView view;
    const auto logic = TFwUpLogic::Create(server, &ini, &view);
    ASSERT_TRUE(logic->StartPressed(fw, MacOf(ip), ip, cPc1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Error(2); }, 10000)) << TNetLab::Output(sim).constData();
    EXPECT_EQ(view.Caption(2), QStringLiteral("2. Verify upgrade info(Firmware does not match)"));
    EXPECT_TRUE(TNetLab::WaitOutput(sim, "BOOTP request 2", 5000));  // unanswered, it asks again
    EXPECT_FALSE(TNetLab::Output(sim).contains("BOOTP reply"));
}

TEST_F(UpgradeEndToEnd, CliRunsTheWholeExchangeAndPrintsTheSteps)
{
    const QString ip = TTwoLanLab::ModuleIp(1, 1);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(200000, 4));
    QProcess* sim = Sim(ip, fw);
    // The simulator answers no search: the upgrade is not waited for (that has its own tests).
    const QStringList base{QStringLiteral(ZYK_CLI), QStringLiteral("upgrade"), QStringLiteral("--mac"),
                           MacOf(ip).insert(2, QLatin1Char(':')), QStringLiteral("--ip"), ip, QStringLiteral("--local-ip"), cPc1,
                           QStringLiteral("--no-confirm"), QStringLiteral("--history"), FDir.filePath(QStringLiteral("history.ini"))};
    QString out;
    EXPECT_EQ(FLab->Run(FLab->sPc, base + QStringList{fw}, &out, 60000), 0) << out.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected{QStringLiteral("1. Enter upgrade state(30s,Please wait a moment)"), QStringLiteral("1. Enter upgrade state(success)"),
                               QStringLiteral("2. Verify upgrade info(30s,Please wait a moment)"), QStringLiteral("2. Verify upgrade info(success)"),
                               QStringLiteral("3. Transfer the file(Please wait patiently...)"), QStringLiteral("3. Transfer the file(success)")};
    // The count-down lines come only when the timer ticks in between; the rest in this order.
    QStringList steps;
    for (const QString& line : lines)
        if (!line.contains(QLatin1String("s,Please wait a moment")))
            steps << line;
    const QString reply = QStringLiteral("BOOTP reply to %1: address %2").arg(MacOf(ip), ip);
    EXPECT_EQ(steps, (QStringList{expected[1], reply, expected[3], expected[4], expected[5]})) << out.toStdString();
    EXPECT_TRUE(TNetLab::WaitOutput(sim, " received 200000 bytes: ok", 5000));

    // The same as JSON lines: the steps and the reply with the MAC it answered.
    QString json;
    EXPECT_EQ(FLab->Run(FLab->sPc, base + QStringList{QStringLiteral("--json"), fw}, &json, 60000), 0) << json.toStdString();
    QList<QJsonObject> objects;
    for (const QString& line : json.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        EXPECT_TRUE(doc.isObject()) << line.toStdString();
        objects << doc.object();
    }
    const QJsonObject replyObject{{QStringLiteral("type"), QStringLiteral("bootp")},
                                  {QStringLiteral("mac"), MacOf(ip)},
                                  {QStringLiteral("ip"), ip},
                                  {QStringLiteral("status"), QStringLiteral("reply")},
                                  {QStringLiteral("message"), reply}};
    EXPECT_TRUE(objects.contains(replyObject)) << json.toStdString();
    // The last step before the summary, which closes the records.
    ASSERT_GE(objects.size(), 2);
    EXPECT_EQ(objects[objects.size() - 2], (QJsonObject{{QStringLiteral("type"), QStringLiteral("progress")},
                                                         {QStringLiteral("step"), 3},
                                                         {QStringLiteral("status"), QStringLiteral("ok")},
                                                         {QStringLiteral("message"), expected[5]}}))
        << json.toStdString();
    EXPECT_EQ(objects.last().value(QStringLiteral("type")).toString(), QStringLiteral("summary")) << json.toStdString();
    EXPECT_EQ(objects.last().value(QStringLiteral("status")).toString(), QStringLiteral("ok")) << json.toStdString();
    EXPECT_TRUE(WaitCount(sim, " received 200000 bytes: ok", 2)) << TNetLab::Output(sim).constData();

    // Bad input is refused before anything is sent; a wrong firmware fails with exit status 1.
    struct TCase {
        QStringList Args;
        int iExit;
    };
    const TCase cases[] = {
        {{QStringLiteral(ZYK_CLI), QStringLiteral("upgrade"), QStringLiteral("--mac"), QStringLiteral("02A0"), QStringLiteral("--ip"), ip,
          QStringLiteral("--local-ip"), cPc1, QStringLiteral("--no-confirm"), fw},
         2},
        {base + QStringList{FDir.filePath(QStringLiteral("missing.bin"))}, 2},
        {{QStringLiteral(ZYK_CLI), QStringLiteral("upgrade"), QStringLiteral("--mac"), MacOf(ip), QStringLiteral("--ip"), ip,
          QStringLiteral("--local-ip"), QStringLiteral("10.9.9.9"), QStringLiteral("--no-confirm"), fw},
         2},
        {base + QStringList{QStringLiteral("--verify-mac"), QStringLiteral("--no-verify-mac"), fw}, 2},
        // Another firmware: the module refuses it at step 2, unless the history knows its tag from before.
        {base + QStringList{QStringLiteral("--history"), FDir.filePath(QStringLiteral("fresh.ini")), Firmware(QStringLiteral("other.bin"), "ZYK2" + TestBytes(100, 5))}, 1},
        {base + QStringList{Firmware(QStringLiteral("other.bin"), "ZYK2" + TestBytes(100, 5))}, 2},
    };
    for (const TCase& c : cases) {
        QString text;
        EXPECT_EQ(FLab->Run(FLab->sPc, c.Args, &text, 60000), c.iExit) << text.toStdString();
        EXPECT_FALSE(text.isEmpty());
    }
}

TEST_F(UpgradeEndToEnd, CliServesOnlyTheModuleNamedWhileAnotherAsksForAnAddress)
{
    const QString ipA = TTwoLanLab::ModuleIp(1, 0);
    const QString ipB = TTwoLanLab::ModuleIp(1, 1);
    const QString macA = MacOf(ipA), macB = MacOf(ipB);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(300000, 6));
    QProcess* simA = Sim(ipA, fw, {QStringLiteral("--fw-bootp-tries"), QStringLiteral("1000")});
    // B, like a boot loader, takes any address it is given; an earlier attempt left it asking for one.
    QProcess* simB = Sim(ipB, fw, {QStringLiteral("--fw-any-address"), QStringLiteral("--fw-bootp-every"), QStringLiteral("50"),
                                   QStringLiteral("--fw-bootp-tries"), QStringLiteral("1000")});
    TTestUdp pc(FLab->sPc, cPc1, 0);
    ASSERT_TRUE(pc.Send(ipB, 9, BuildUpModeTrigger(macB)));
    ASSERT_TRUE(TNetLab::WaitOutput(simB, "BOOTP request 2", 5000)) << TNetLab::Output(simB).constData();
    const QStringList upgradeA{QStringLiteral(ZYK_CLI), QStringLiteral("upgrade"), QStringLiteral("--mac"), macA,
                               QStringLiteral("--ip"), ipA, QStringLiteral("--local-ip"), cPc1, QStringLiteral("--no-confirm"),
                               QStringLiteral("--history"), FDir.filePath(QStringLiteral("history.ini"))};

    // MACs verified (the default). The PC drops A's BOOTP requests (its MAC at byte 28 of the BOOTP payload)
    // until the command has named B, so B certainly asks during the upgrade; then A's next request goes through.
    const QString hold = FDir.filePath(QStringLiteral("hold.nft"));
    ASSERT_TRUE(WriteFile(hold, QStringLiteral("table inet holdA {\n  chain in {\n    type filter hook input priority 0; policy accept;\n"
                                               "    udp dport 67 @th,288,48 0x%1 drop\n  }\n}\n")
                                    .arg(macA.toLower())
                                    .toLatin1()));
    auto release = [&] {
        FLab->Run(FLab->sPc, {QStringLiteral("nft"), QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("inet"), QStringLiteral("holdA")});
    };
    ASSERT_EQ(FLab->Run(FLab->sPc, {QStringLiteral("nft"), QStringLiteral("-f"), hold}), 0);
    auto releaseAtEnd = qScopeGuard(release);
    QProcess* cli = FLab->Spawn(FLab->sPc, upgradeA[0], upgradeA.mid(1) + QStringList{fw});
    ASSERT_NE(cli, nullptr);
    const QString named = QStringLiteral("BOOTP request from %1, not the module named (%2): not answered").arg(macB, macA);
    EXPECT_TRUE(TNetLab::WaitOutput(cli, named.toLatin1(), 10000)) << TNetLab::Output(cli).constData();
    releaseAtEnd.dismiss();
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cli->state() == QProcess::NotRunning; }, 60000));
    QString out = QString::fromLocal8Bit(TNetLab::Output(cli));
    EXPECT_EQ(cli->exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(TNetLab::WaitOutput(simA, " received 300000 bytes: ok", 5000)) << TNetLab::Output(simA).constData();
    EXPECT_TRUE(TNetLab::Output(simA).contains("BOOTP request 2"));  // its first request was held back
    EXPECT_TRUE(out.contains(QStringLiteral("BOOTP reply to %1: address %2").arg(macA, ipA))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("BOOTP reply to %1").arg(macB))) << out.toStdString();
    EXPECT_EQ(out.count(macB), 1) << out.toStdString();  // named once, however often it asks
    EXPECT_FALSE(TNetLab::Output(simB).contains("BOOTP reply"));

    // Not verified, with A switched off: B is the only one asking, takes A's address and the image. The
    // steps all succeed, yet the command fails and names B.
    FLab->Kill(simA);
    FSims.removeOne(simA);
    EXPECT_EQ(FLab->Run(FLab->sPc, upgradeA + QStringList{QStringLiteral("--no-verify-mac"), fw}, &out, 60000), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("3. Transfer the file(success)"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("BOOTP reply to %1: address %2").arg(macB, ipA))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("a BOOTP reply gave %1 to %2, so the image may have gone there").arg(ipA, macB))) << out.toStdString();
    EXPECT_TRUE(TNetLab::WaitOutput(simB, " received 300000 bytes: ok", 5000)) << TNetLab::Output(simB).constData();
}
