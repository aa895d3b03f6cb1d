// zykcfg-cli upgrades that confirm their result, and rollouts of one image to the modules of a sheet, against
// simulated modules that restart after a good image (with a new version, with the old one, or never again)
// or refuse it, across the namespace lab.
#include "uUpgradeTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The PC's address in lan1; every sheet row and every --local-ip uses it unless a test gives
// another.
const QString cPc1 = TTwoLanLab::csPcIp1;

// Fixture shared by every test. Each test gets a fresh temporary folder for its images, sheets,
// history and journals, and a list of the simulators it spawned. A test starts simulators, runs
// zykcfg-cli in the PC namespace, and then compares the CLI's text or JSON lines with what the
// simulators logged. TearDown stops every simulator still listed, so the next test starts with
// none answering.
class RolloutEndToEnd : public SharedLabTest {
protected:
    // The lab is shared by the whole suite, so its extra addresses are added once: 50 in lan1 (the
    // fifty-module test needs them all), 20 in lan2 for the crowd of fast answerers, and one in
    // the third network, which sits behind the router that AddRoutedLan sets up.
    static void SetUpTestSuite()
    {
        SharedLabTest::SetUpTestSuite();
        // Only a lab that came up is extended; otherwise nothing is added here.
        if (SuiteLab() && SuiteLab()->IsOk()) {
            SuiteLab()->AddModuleAddrs(1, 50);
            SuiteLab()->AddModuleAddrs(2, 20);
            SuiteLab()->AddRoutedLan();
            SuiteLab()->AddModuleAddrs(3, 1);
        }
    }
    // Simulators that a test already stopped itself were taken out of FSims at that point, so none
    // is killed twice.
    void TearDown() override
    {
        for (QProcess* p : FSims)
            FLab->Kill(p);
        FSims.clear();
        SharedLabTest::TearDown();
    }

    // Writes AData under AsName in this test's folder and returns the path. A failed write is only
    // flagged by EXPECT, so the test goes on with that path.
    QString Firmware(const QString& AsName, const QByteArray& AData)
    {
        const QString path = FDir.filePath(AsName);
        EXPECT_TRUE(WriteFile(path, AData));
        return path;
    }

    // A simulator in lan1 playing the modules AIps (discovery answers and the upgrade side), which expect the
    // image of AsFirmware and after it do what AAfter says.
    QProcess* Sim(const QStringList& AIps, const QString& AsFirmware, const QStringList& AAfter) { return SimIn(FLab->sLan1, AIps, AsFirmware, AAfter); }
    // Builds the simulator's command line: the image it expects, a BOOTP request every 500 ms and
    // a 300 ms restart, then AAfter, then one --module per address. AAfter comes after the
    // defaults, so a case can give one of them again, as the 3300 ms restart case does with
    // --fw-restart-ms.
    QProcess* SimIn(const QString& AsNs, const QStringList& AIps, const QString& AsFirmware, const QStringList& AAfter)
    {
        QStringList args{QStringLiteral("--fw-expect"), AsFirmware, QStringLiteral("--fw-bootp-every"), QStringLiteral("500"),
                         QStringLiteral("--fw-restart-ms"), QStringLiteral("300")};
        args += AAfter;
        for (const QString& ip : AIps)
            args += QStringList{QStringLiteral("--module"), ip};
        // Waits up to 10 s for "ready", so the CLI never searches before the simulator can answer.
        // The simulator is listed in FSims even when that wait fails, so TearDown still stops it.
        QProcess* sim = FLab->Spawn(AsNs, QStringLiteral(ZYK_MODSIM), args);
        EXPECT_TRUE(TNetLab::WaitOutput(sim, "ready", 10000)) << TNetLab::Output(sim).constData();
        FSims << sim;
        return sim;
    }

    static QString MacOf(const QString& AsIp)
    {
        return QStringLiteral("02A0%1").arg(QHostAddress(AsIp).toIPv4Address(), 8, 16, QLatin1Char('0')).toUpper();
    }
    // AiCount consecutive lan1 module addresses starting at index AiFrom; for example, Ips(2, 3)
    // gives indices 2, 3 and 4.
    static QStringList Ips(int AiFrom, int AiCount)
    {
        QStringList ips;
        for (int i = AiFrom; i < AiFrom + AiCount; ++i)
            ips << TTwoLanLab::ModuleIp(1, i);
        return ips;
    }

    // Writes a header line and one row per address (derived MAC, address, local IP). The file is
    // always sheet.csv, so each call overwrites the last sheet and returns the same path. A
    // resumed rollout therefore names the same sheet as the run it resumes.
    QString Sheet(const QStringList& AIps, const QString& AsLocalIp = cPc1)
    {
        QString text = QStringLiteral("MAC,IP,Local IP\n");
        for (const QString& ip : AIps)
            text += QStringLiteral("%1,%2,%3\n").arg(MacOf(ip), ip, AsLocalIp);
        const QString path = FDir.filePath(QStringLiteral("sheet.csv"));
        EXPECT_TRUE(WriteFile(path, text.toUtf8()));
        return path;
    }

    // Runs zykcfg-cli upgrade in the PC namespace with the history of this test; its exit status, its
    // output in AsOut (stdout and stderr).
    int Upgrade(const QStringList& AArgs, QString& AsOut)
    {
        // The history lives in this test's folder, so image tags and sizes remembered by earlier
        // tests never reach this one. The run may take up to 120 s.
        return FLab->Run(FLab->sPc,
                         QStringList{QStringLiteral(ZYK_CLI), QStringLiteral("upgrade"), QStringLiteral("--history"),
                                     FDir.filePath(QStringLiteral("history.ini"))}
                             + AArgs,
                         &AsOut, 120000);
    }

    // zykcfg-cli upgrade started in the PC namespace with the history of this test, to be stopped by a signal.
    QProcess* StartUpgrade(const QStringList& AArgs)
    {
        // Returns at once, with the process running. Tests follow it with WaitCount and then
        // Interrupt.
        return FLab->Spawn(FLab->sPc, QStringLiteral(ZYK_CLI),
                           QStringList{QStringLiteral("upgrade"), QStringLiteral("--history"), FDir.filePath(QStringLiteral("history.ini"))} + AArgs);
    }
    // Waits until a process has printed AText AiCount times (or ends).
    static bool WaitCount(QProcess* AProc, const QByteArray& AText, int AiCount, int AiTimeoutMs)
    {
        // Polls in slices of at most 200 ms. When the deadline passes or the process ends, it
        // counts once more before giving up, so text that arrived with the process's end still
        // counts. For example, with AiCount 2 and a process that prints its second match and
        // exits, the result is true.
        QDeadlineTimer deadline(AiTimeoutMs);
        while (TNetLab::Output(AProc).count(AText) < AiCount) {
            if (deadline.hasExpired() || AProc->state() == QProcess::NotRunning)
                return TNetLab::Output(AProc).count(AText) >= AiCount;
            AProc->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        }
        return true;
    }
    // Signals a started upgrade and waits for its end; its exit status.
    static int Interrupt(QProcess* AProc, int AiSignal)
    {
        ::kill(pid_t(AProc->processId()), AiSignal);
        // A run still going after 120 s gives -1, as a crash does below. Tests expect 130 after
        // SIGINT and 143 after SIGTERM, which the CLI must return from a normal exit.
        if (!AProc->waitForFinished(120000))
            return -1;
        // Output is taken once more after the end, so the summary printed last is there for the
        // test that reads it next.
        TNetLab::Output(AProc);
        return AProc->exitStatus() == QProcess::NormalExit ? AProc->exitCode() : -1;
    }

    // The per-module JSON records of a rollout, by MAC, and its summary.
    static QHash<QString, QJsonObject> Results(const QString& AsOut, QJsonObject* ASummary = nullptr)
    {
        // Parses each output line as JSON on its own. Plain text lines give an empty object, whose
        // type matches neither "result" nor "summary", so mixed text and JSON is fine. A second
        // record for the same MAC replaces the first, and the last summary wins.
        QHash<QString, QJsonObject> results;
        for (const QString& line : AsOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (o.value(QStringLiteral("type")) == QLatin1String("result"))
                results.insert(o.value(QStringLiteral("mac")).toString(), o);
            else if (ASummary && o.value(QStringLiteral("type")) == QLatin1String("summary"))
                *ASummary = o;
        }
        return results;
    }
    // A module with no record gives an empty string (a const QHash lookup returns an empty
    // object), so a missing record fails the comparison instead of crashing.
    static QString Status(const QJsonObject& AResult) { return AResult.value(QStringLiteral("status")).toString(); }

    // Created per test and removed with the fixture, together with everything written into it.
    QTemporaryDir FDir;
    QList<QProcess*> FSims;
};

} // namespace

// Six cases against one module, each with a fresh simulator, check the exit status, the transfer
// step, the message about the module, and that the "not confirmed" line appears exactly when the
// exit is non-zero. A last run against a mute module checks that nothing is sent.
TEST_F(RolloutEndToEnd, OneModuleUpgradeReportsWhatTheModuleCameBackWith)
{
    const QString ip = TTwoLanLab::ModuleIp(1, 0);
    const QString mac = MacOf(ip);
    // Each image is a four-byte tag followed by test bytes; here 30004 bytes with the tag ZYK1.
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(30000, 1));
    struct TCase {
        const char* sName;
        QStringList SimAfter;
        QStringList CliExtra;
        int iExit;
        QString sSaid;
    };
    // In the late case the module restarts after 3300 ms while the CLI waits 3 s. It is back 300
    // ms after the wait ran out, and the extra search still confirms it with exit 0. A version
    // other than the expected one, the old version, or no answer at all gives exit 1.
    const TCase cases[] = {
        {"comes back with a new version", {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")}, {}, 0,
         QStringLiteral("confirmed: answers with version V2.0.0 (was V1.0.3)")},
        {"comes back with the version expected",
         {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")},
         {QStringLiteral("--expect-version"), QStringLiteral("V2.0.0")},
         0,
         QStringLiteral("confirmed: answers with version V2.0.0 (was V1.0.3)")},
        {"comes back with another version than expected",
         {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")},
         {QStringLiteral("--expect-version"), QStringLiteral("V2.1.0"), QStringLiteral("--reboot-wait"), QStringLiteral("4")},
         1,
         QStringLiteral("came back with version V2.0.0, not V2.1.0")},
        {"comes back just after its wait ran out: asked once more before it is called missing",
         {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0"), QStringLiteral("--fw-restart-ms"), QStringLiteral("3300")},
         {QStringLiteral("--reboot-wait"), QStringLiteral("3")},
         0,
         QStringLiteral("confirmed: answers with version V2.0.0 (was V1.0.3)")},
        {"comes back with the old version", {QStringLiteral("--fw-old-ver")}, {QStringLiteral("--reboot-wait"), QStringLiteral("4")}, 1,
         QStringLiteral("came back with the old version V1.0.3")},
        {"never comes back", {QStringLiteral("--fw-gone")}, {QStringLiteral("--reboot-wait"), QStringLiteral("4")}, 1,
         QStringLiteral("not seen again within 4 s")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sName);
        // A new simulator per case, so each case's log shows only its own run.
        QProcess* sim = Sim({ip}, fw, c.SimAfter);
        QString out;
        EXPECT_EQ(Upgrade(QStringList{QStringLiteral("--mac"), mac, QStringLiteral("--ip"), ip, QStringLiteral("--local-ip"), cPc1} + c.CliExtra
                              + QStringList{fw},
                          out),
                  c.iExit)
            << out.toStdString() << TNetLab::Output(sim).constData();
        EXPECT_TRUE(out.contains(QStringLiteral("3. Transfer the file(success)"))) << out.toStdString();
        EXPECT_TRUE(out.contains(mac + QLatin1Char(' ') + c.sSaid)) << out.toStdString();
        // Compares two bools: the line must be present for exit 1 and absent for exit 0.
        EXPECT_EQ(out.contains(QStringLiteral("the upgrade of %1 (%2) is not confirmed").arg(mac, ip)), c.iExit != 0) << out.toStdString();
        // Stopped and taken off the list here, so the next case's simulator alone answers for this
        // address and TearDown does not stop it again.
        FLab->Kill(sim);
        FSims.removeOne(sim);
    }

    // A module that does not answer a search before the upgrade has no version to compare: nothing is sent
    // unless the version to expect is given.
    QProcess* mute = Sim({ip}, fw, {QStringLiteral("--mute")});
    // Exit 1 with no --expect-version: without a version from before the upgrade, nothing could
    // confirm the upgrade.
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--mac"), mac, QStringLiteral("--ip"), ip, QStringLiteral("--local-ip"), cPc1, fw}, out), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("%1 did not answer a search on %2").arg(mac, cPc1))) << out.toStdString();
    // "trigger" in the simulator's log would mean the upgrade started; the mute module must never
    // see one.
    EXPECT_FALSE(TNetLab::Output(mute).contains("trigger")) << TNetLab::Output(mute).constData();
}

// Eight modules, four at a time, all come back with V2.0.0. A second part checks that the tag and
// the size this run remembered stop later images before any trigger.
TEST_F(RolloutEndToEnd, EightModulesFourAtATimeAreAllConfirmed)
{
    const QStringList ips = Ips(0, 8);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(40000, 2));
    QProcess* sim = Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--parallel"), QStringLiteral("4"), fw}, out), 0)
        << out.toStdString() << TNetLab::Output(sim).constData();
    for (const QString& ip : ips) {
        EXPECT_TRUE(out.contains(QStringLiteral("%1  %2  confirmed: answers with version V2.0.0 (was V1.0.3)").arg(MacOf(ip), ip.leftJustified(15))))
            << out.toStdString();
        EXPECT_TRUE(TNetLab::WaitOutput(sim, MacOf(ip).toLatin1() + " back with version V2.0.0", 5000));
        // Exactly one full reception per module: nothing was flashed twice, even with four
        // upgrades at once.
        EXPECT_EQ(TNetLab::Output(sim).count(MacOf(ip).toLatin1() + " received 40000 bytes: ok"), 1) << TNetLab::Output(sim).constData();
    }
    EXPECT_TRUE(out.endsWith(QStringLiteral("8 modules: 8 confirmed\n"))) << out.toStdString();

    // Each module's tag and the image's size are remembered: an image of another kind for them, or one far
    // larger than this one, is refused before any module is triggered.
    const QByteArray triggersBefore = QByteArray::number(TNetLab::Output(sim).count("trigger"));
    struct TCase {
        QString sFile;
        QStringList Extra;
        QString sSaid;
    };
    // The first image was 40004 bytes. 100004 is more than 80008, twice that size, and 10004 is
    // less than 20002, half of it. In the last case --force lets the size through but not the tag,
    // so ZYK2 is still refused. Every refusal exits with 2.
    const TCase refused[] = {
        {Firmware(QStringLiteral("other.bin"), "ZYK2" + TestBytes(40000, 3)), {}, QStringLiteral("the image's tag ZYK2 is not the tag ZYK1")},
        {Firmware(QStringLiteral("dump.bin"), "ZYK1" + TestBytes(100000, 4)), {}, QStringLiteral("more than twice the 40004 bytes")},
        {Firmware(QStringLiteral("cut.bin"), "ZYK1" + TestBytes(10000, 5)), {}, QStringLiteral("less than half the 40004 bytes")},
        {Firmware(QStringLiteral("dump2.bin"), "ZYK2" + TestBytes(100000, 6)), {QStringLiteral("--force")}, QStringLiteral("the image's tag ZYK2")},
    };
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.sFile.toStdString());
        EXPECT_EQ(Upgrade(QStringList{QStringLiteral("--sheet"), Sheet(ips)} + c.Extra + QStringList{c.sFile}, out), 2) << out.toStdString();
        EXPECT_TRUE(out.contains(c.sSaid)) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("no module was triggered"))) << out.toStdString();
    }
    EXPECT_EQ(QByteArray::number(TNetLab::Output(sim).count("trigger")), triggersBefore);
}

// Two refusing modules with --max-failures 2 and --parallel 4: the rollout exits 1, and in JSON
// every module still has a record.
TEST_F(RolloutEndToEnd, TwoModulesRefusingTheImageStopTheRolloutAfterTwoFailures)
{
    const QStringList ips = Ips(0, 8);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(40000, 7));
    // The first two of the sheet refuse the image.
    QProcess* refusing = Sim(ips.mid(0, 2), fw, {QStringLiteral("--fw-refuse")});
    // The remaining six modules come from a second simulator, so its log shows whether any of them
    // was triggered.
    QProcess* willing = Sim(ips.mid(2), fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--parallel"), QStringLiteral("4"), QStringLiteral("--max-failures"),
                       QStringLiteral("2"), QStringLiteral("--json"), fw},
                      out),
              1)
        << out.toStdString();
    QJsonObject summary;
    const QHash<QString, QJsonObject> results = Results(out, &summary);
    // ASSERT because the per-module checks below would index missing records.
    ASSERT_EQ(results.size(), 8) << out.toStdString();
    for (const QString& ip : ips.mid(0, 2)) {
        EXPECT_EQ(Status(results[MacOf(ip)]), QStringLiteral("failed")) << out.toStdString();
        // A refused image shows in the record as a failure of the transfer step, with the module's
        // address and the local address from the sheet.
        EXPECT_EQ(results[MacOf(ip)].value(QStringLiteral("message")).toString(), QStringLiteral("failed: 3. Transfer the file(failure)"));
        EXPECT_EQ(results[MacOf(ip)].value(QStringLiteral("ip")).toString(), ip);
        EXPECT_EQ(results[MacOf(ip)].value(QStringLiteral("local_ip")).toString(), cPc1);
        EXPECT_TRUE(TNetLab::WaitOutput(refusing, MacOf(ip).toLatin1() + " failed: refused the image", 5000));
    }
    // Two places in the limit, both taken by the two that failed: no other module was triggered.
    for (const QString& ip : ips.mid(2)) {
        EXPECT_EQ(Status(results[MacOf(ip)]), QStringLiteral("not-started")) << out.toStdString();
        EXPECT_FALSE(TNetLab::Output(willing).contains(MacOf(ip).toLatin1() + " trigger")) << ip.toStdString() << '\n' << TNetLab::Output(willing).constData();
    }
    // 2 failed + 6 not started + 0 confirmed accounts for all eight modules, and the rollout's
    // status is failed.
    EXPECT_EQ(summary.value(QStringLiteral("failed")).toInt(), 2);
    EXPECT_EQ(summary.value(QStringLiteral("not_started")).toInt(), 6);
    EXPECT_EQ(summary.value(QStringLiteral("confirmed")).toInt(), 0);
    EXPECT_EQ(summary.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    EXPECT_TRUE(out.contains(QStringLiteral("6 module(s) not started: 2 module(s) failed (--max-failures 2)"))) << out.toStdString();
}

// A module counts toward --max-failures from its trigger until it is back. With a limit of 1, the
// first module, which never returns, holds the only place, so --parallel 3 never starts a second
// module.
TEST_F(RolloutEndToEnd, TheFailureLimitCountsModulesFromTheirTriggerUntilTheyAreBack)
{
    // The first two never come back: with a limit of one, the second is never triggered, whatever --parallel says.
    const QStringList ips = Ips(0, 6);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(30000, 11));
    QProcess* gone = Sim(ips.mid(0, 2), fw, {QStringLiteral("--fw-gone")});
    QProcess* willing = Sim(ips.mid(2), fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--parallel"), QStringLiteral("3"), QStringLiteral("--max-failures"),
                       QStringLiteral("1"), QStringLiteral("--reboot-wait"), QStringLiteral("3"), fw},
                      out),
              1)
        << out.toStdString();
    // The first module took the image and then went away for good.
    EXPECT_TRUE(TNetLab::WaitOutput(gone, MacOf(ips[0]).toLatin1() + " gone", 5000)) << TNetLab::Output(gone).constData();
    // One trigger among both gone modules: the second never started.
    EXPECT_EQ(TNetLab::Output(gone).count(" trigger from "), 1) << TNetLab::Output(gone).constData();
    EXPECT_FALSE(TNetLab::Output(willing).contains(" trigger from ")) << TNetLab::Output(willing).constData();
    // The summary names the module left failed and every module the limit kept from starting.
    QStringList notStarted;
    // The five modules kept from starting: the second gone module and the four willing ones, each
    // as "MAC (address)", joined by ", " in sheet order.
    for (const QString& ip : ips.mid(1))
        notStarted << QStringLiteral("%1 (%2)").arg(MacOf(ip), ip);
    // Checks the whole summary block: the counts, the failed module, then the modules not started
    // together with the reason.
    EXPECT_TRUE(out.contains(QStringLiteral("6 modules: 0 confirmed, 1 failed, 5 not started\n  failed: %1 (%2)\n  not started: %3 (1 module(s) failed (--max-failures 1))\n")
                                 .arg(MacOf(ips[0]), ips[0], notStarted.join(QStringLiteral(", ")))))
        << out.toStdString();
}

// With --canary 2 the first two modules go alone. ips[0] refuses the image and ips[1] is
// confirmed; the other four are not started, and each record names the canary that failed. A
// second run in which every canary succeeds upgrades all six.
TEST_F(RolloutEndToEnd, TheRestWaitsForTheCanariesAndIsNotStartedWhenOneFails)
{
    const QStringList ips = Ips(0, 6);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(30000, 12));
    QProcess* refusing = Sim(ips.mid(0, 1), fw, {QStringLiteral("--fw-refuse")});
    QProcess* willing = Sim(ips.mid(1), fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--canary"), QStringLiteral("2"), QStringLiteral("--json"), fw}, out), 1)
        << out.toStdString();
    QJsonObject summary;
    const QHash<QString, QJsonObject> results = Results(out, &summary);
    EXPECT_EQ(Status(results[MacOf(ips[0])]), QStringLiteral("failed")) << out.toStdString();
    EXPECT_EQ(Status(results[MacOf(ips[1])]), QStringLiteral("confirmed")) << out.toStdString();
    EXPECT_TRUE(TNetLab::WaitOutput(refusing, MacOf(ips[0]).toLatin1() + " failed: refused the image", 5000));
    for (const QString& ip : ips.mid(2)) {
        EXPECT_EQ(Status(results[MacOf(ip)]), QStringLiteral("not-started")) << out.toStdString();
        EXPECT_EQ(results[MacOf(ip)].value(QStringLiteral("message")).toString(),
                  QStringLiteral("not started: the canary %1 (%2) failed").arg(MacOf(ips[0]), ips[0]));
        // None of the four behind the canaries got a trigger.
        EXPECT_FALSE(TNetLab::Output(willing).contains(MacOf(ip).toLatin1() + " trigger")) << TNetLab::Output(willing).constData();
    }
    EXPECT_EQ(summary.value(QStringLiteral("not_started")).toInt(), 4);

    // All canaries back: the rest follow.
    for (QProcess* p : FSims)
        FLab->Kill(p);
    FSims.clear();
    // One simulator now plays all six modules, each willing.
    Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    // A journal of its own, so this run starts afresh rather than resuming the first run's
    // journal. All six are confirmed in this run, exit 0.
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--canary"), QStringLiteral("2"), QStringLiteral("--journal"),
                       FDir.filePath(QStringLiteral("second.json")), fw},
                      out),
              0)
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("6 modules: 6 confirmed\n"))) << out.toStdString();
}

// A run is interrupted after two confirmations and then run again with the same arguments. The
// second run must report the confirmed ones as already current and upgrade only the rest, each
// module receiving the image once.
TEST_F(RolloutEndToEnd, AnInterruptedRolloutSaysWhereEachModuleStandsAndResumesWithoutFlashingTwice)
{
    const QStringList ips = Ips(0, 8);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(40000, 13));
    QProcess* sim = Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    // Two modules at a time from trigger to return (--max-failures counts those on their way too).
    const QStringList args{QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--max-failures"), QStringLiteral("2"), QStringLiteral("--json"), fw};
    QProcess* first = StartUpgrade(args);
    // ASSERT: without two confirmations, the interrupt and resume below would test nothing.
    ASSERT_TRUE(WaitCount(first, "\"status\":\"confirmed\"", 2, 60000)) << TNetLab::Output(first).constData();
    // 130 is the exit status expected after SIGINT.
    EXPECT_EQ(Interrupt(first, SIGINT), 130) << TNetLab::Output(first).constData();
    const QString firstOut = QString::fromUtf8(TNetLab::Output(first));
    QJsonObject summary;
    const QHash<QString, QJsonObject> before = Results(firstOut, &summary);
    // Every module is accounted for, and the summary comes last on standard output.
    EXPECT_EQ(before.size(), 8) << firstOut.toStdString();
    EXPECT_EQ(summary.value(QStringLiteral("status")).toString(), QStringLiteral("interrupted")) << firstOut.toStdString();
    EXPECT_EQ(summary.value(QStringLiteral("modules")).toInt(), 8);
    EXPECT_TRUE(firstOut.contains(QStringLiteral("SIGINT: starting no further upgrade"))) << firstOut.toStdString();
    EXPECT_TRUE(firstOut.contains(QStringLiteral("run the same command again to resume it"))) << firstOut.toStdString();
    const QString journal = summary.value(QStringLiteral("journal")).toString();
    // With no --journal, the journal is kept in the history's folder, and its name carries the
    // sheet's and the image's names.
    EXPECT_EQ(QFileInfo(journal).absolutePath(), QFileInfo(FDir.filePath(QStringLiteral("history.ini"))).absolutePath());
    EXPECT_TRUE(QFileInfo(journal).fileName().contains(QStringLiteral("sheet")) && journal.contains(QStringLiteral("fw"))) << journal.toStdString();
    // The history is written too.
    EXPECT_TRUE(QFileInfo::exists(FDir.filePath(QStringLiteral("history.ini"))));

    QString out;
    // Same arguments as the first run, so the run resumes from that journal; exit 0 once all are
    // confirmed.
    EXPECT_EQ(Upgrade(args, out), 0) << out.toStdString();
    const QHash<QString, QJsonObject> after = Results(out);
    for (const QString& ip : ips) {
        const QString mac = MacOf(ip);
        SCOPED_TRACE(mac.toStdString());
        // Modules the first run had confirmed must now be "already-current", with a message that
        // says so; every other module is newly "confirmed".
        const bool wasDone = Status(before[mac]) == QLatin1String("confirmed");
        EXPECT_EQ(Status(after[mac]), wasDone ? QStringLiteral("already-current") : QStringLiteral("confirmed")) << out.toStdString();
        if (wasDone) {
            EXPECT_EQ(after[mac].value(QStringLiteral("message")).toString(), QStringLiteral("already on V2.0.0 (confirmed by an earlier run)"));
        }
        EXPECT_TRUE(TNetLab::WaitOutput(sim, mac.toLatin1() + " back with version V2.0.0", 5000));
        // One reception per MAC across both runs.
        EXPECT_EQ(TNetLab::Output(sim).count(mac.toLatin1() + " received 40000 bytes: ok"), 1) << TNetLab::Output(sim).constData();
    }
}

// Fifty modules, eight at a time: stopped once by SIGINT and once by SIGTERM, then run to the end.
// Across all three outputs, each module must be confirmed exactly once and flashed exactly once.
TEST_F(RolloutEndToEnd, FiftyModulesInterruptedTwiceAndResumedTwiceAreEachConfirmedOnce)
{
    const QStringList ips = Ips(0, 50);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(20000, 14));
    QProcess* sim = Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    const QStringList args{QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--parallel"), QStringLiteral("8"), QStringLiteral("--max-failures"),
                           QStringLiteral("8"), QStringLiteral("--json"), fw};
    QStringList outputs;
    // Stopped by SIGINT, then by SIGTERM, each after a few more modules were confirmed; then to the end.
    const std::pair<int, int> stops[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& [signo, code] : stops) {
        QProcess* run = StartUpgrade(args);
        // Each run reports earlier confirmations as already current, so ten "confirmed" records in
        // a run are ten new modules from that run.
        ASSERT_TRUE(WaitCount(run, "\"status\":\"confirmed\"", 10, 120000)) << TNetLab::Output(run).constData();
        EXPECT_EQ(Interrupt(run, signo), code) << TNetLab::Output(run).constData();
        outputs << QString::fromUtf8(TNetLab::Output(run));
    }
    QString out;
    EXPECT_EQ(Upgrade(args, out), 0) << out.toStdString();
    outputs << out;
    // Counts "confirmed" per MAC over all three outputs; a module confirmed by two runs would
    // reach 2.
    QHash<QString, int> confirmed;
    for (const QString& o : outputs)
        for (const QJsonObject& r : Results(o))
            if (Status(r) == QLatin1String("confirmed"))
                ++confirmed[r.value(QStringLiteral("mac")).toString()];
    for (const QString& ip : ips) {
        const QByteArray mac = MacOf(ip).toLatin1();
        EXPECT_EQ(confirmed.value(MacOf(ip)), 1) << ip.toStdString();
        EXPECT_TRUE(TNetLab::WaitOutput(sim, mac + " back with version V2.0.0", 5000));
        EXPECT_EQ(TNetLab::Output(sim).count(mac + " received 20000 bytes: ok"), 1) << ip.toStdString();
    }
    // The final run still writes a record for all fifty modules, including those done earlier.
    EXPECT_TRUE(Results(out).size() == 50);
}

// The sheet's modules answer up to 700 ms late, while twenty modules in lan2 answer at once. With
// --wait 1500, all four sheet modules must still be found and confirmed.
TEST_F(RolloutEndToEnd, TheSearchBeforeTheStartWaitsForTheSlowerNetwork)
{
    // The sheet's modules answer late; many modules on the other network answer at once.
    const QStringList ips = Ips(0, 4);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(20000, 15));
    Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0"), QStringLiteral("--jitter"), QStringLiteral("700")});
    QStringList fast;
    for (int i = 0; i < 20; ++i)
        fast << TTwoLanLab::ModuleIp(2, i);
    // No extra options: these modules use only the defaults from SimIn.
    SimIn(FLab->sLan2, fast, fw, {});
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--wait"), QStringLiteral("1500"), fw}, out), 0) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("did not answer a search"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("4 modules: 4 confirmed\n"))) << out.toStdString();
}

// A module in the third network, reached through a router, with the sheet's local address set to
// the PC's address toward that router.
TEST_F(RolloutEndToEnd, ModulesBehindARouterAreSearchedByAddressWithHosts)
{
    const QString ip = TTwoLanLab::ModuleIp(3, 0);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(20000, 16));
    QProcess* sim = SimIn(FLab->sLan3, {ip}, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    const QStringList sheet{QStringLiteral("--sheet"), Sheet({ip}, TTwoLanLab::csPcIp4)};
    QString out;
    // A broadcast does not cross the router: without the list the module is not found and nothing is sent.
    EXPECT_EQ(Upgrade(sheet + QStringList{fw}, out), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("%1 (%2) did not answer a search").arg(MacOf(ip), ip))) << out.toStdString();
    // With it, the search finds the module and its trigger goes out (its BOOTP request would need a relay to
    // come back: the rollout is stopped by SIGTERM once the trigger arrived).
    QProcess* run = StartUpgrade(sheet + QStringList{QStringLiteral("--hosts"), ip, QStringLiteral("--json"), fw});
    // ASSERT: the interrupt below only means something once the trigger has reached the module.
    ASSERT_TRUE(TNetLab::WaitOutput(sim, MacOf(ip).toLatin1() + " trigger from", 30000)) << TNetLab::Output(run).constData();
    EXPECT_EQ(Interrupt(run, SIGTERM), 143) << TNetLab::Output(run).constData();
    // A module in progress when SIGTERM came is recorded as interrupted.
    EXPECT_EQ(Status(Results(QString::fromUtf8(TNetLab::Output(run)))[MacOf(ip)]), QStringLiteral("interrupted"));
}

// Four journals the CLI must not use (another sheet and image, not JSON, a folder, a path whose
// folder does not exist). Each stops the run before any trigger.
TEST_F(RolloutEndToEnd, AJournalOfAnotherSheetOrImageOrOneThatCannotBeWrittenStopsBeforeAnyTrigger)
{
    const QStringList ips = Ips(0, 2);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(1000, 17));
    QProcess* sim = Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    const QString sheet = Sheet(ips);
    const QString other = FDir.filePath(QStringLiteral("other.json"));
    // A well-formed journal that names another sheet and image; the run refuses it.
    ASSERT_TRUE(WriteFile(other, R"({"journal": "zykcfg rollout", "version": 1, "sheet": "/site/b.csv", "image": "/images/b.bin",
                                     "image_sha256": "0123456789abcdef0123", "modules": {}})"));
    const QString notJson = FDir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(WriteFile(notJson, "remember the milk\n"));
    // A folder named like a journal, for the case of a journal that cannot be read.
    QDir(FDir.path()).mkdir(QStringLiteral("folder.json"));
    struct TCase {
        QString sJournal;
        int iExit;
        QString sSaid;
    };
    // Exit 2 for a journal that belongs elsewhere or cannot be read, 3 for one that cannot be
    // written. The first message shows the first 16 characters of the journal's image_sha256.
    const TCase cases[] = {
        {other, 2,
         QStringLiteral("the journal %1 belongs to the sheet /site/b.csv and the image /images/b.bin (SHA-256 0123456789abcdef), not to the sheet %2 and the image %3")
             .arg(other, sheet, fw)},
        {notJson, 2, QStringLiteral("%1 is no rollout journal").arg(notJson)},
        {FDir.filePath(QStringLiteral("folder.json")), 2, QStringLiteral("cannot be read: it is a folder")},
        {FDir.filePath(QStringLiteral("missing/j.json")), 3, QStringLiteral("the journal %1 cannot be written").arg(FDir.filePath(QStringLiteral("missing/j.json")))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sJournal.toStdString());
        QString out;
        // --no-confirm keeps each case short. The checks only concern what happens before any
        // trigger.
        EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), sheet, QStringLiteral("--journal"), c.sJournal, QStringLiteral("--no-confirm"), fw}, out), c.iExit)
            << out.toStdString();
        EXPECT_TRUE(out.contains(c.sSaid)) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("no module was triggered"))) << out.toStdString();
    }
    // Across all four cases, the simulator never saw a trigger.
    EXPECT_FALSE(TNetLab::Output(sim).contains("trigger")) << TNetLab::Output(sim).constData();
}

// A journal that stops being writable in the middle of a rollout must end the run, say why, and
// keep every further module from starting.
TEST_F(RolloutEndToEnd, AJournalThatCannotBeWrittenAnyMoreStopsTheRolloutAndSaysSo)
{
    const QStringList ips = Ips(0, 6);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(20000, 19));
    QProcess* sim = Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    const QString journal = FDir.filePath(QStringLiteral("j.json"));
    QProcess* run = StartUpgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--max-failures"), QStringLiteral("1"), QStringLiteral("--journal"),
                                  journal, QStringLiteral("--json"), fw});
    // The first module is under way before the journal is taken away.
    ASSERT_TRUE(TNetLab::WaitOutput(sim, MacOf(ips[0]).toLatin1() + " trigger from", 30000)) << TNetLab::Output(run).constData();
    // The journal's place becomes a folder: the next state change cannot be written.
    ASSERT_TRUE(QFile::remove(journal));
    ASSERT_TRUE(QDir().mkdir(journal));
    ASSERT_TRUE(run->waitForFinished(120000));
    const QString out = QString::fromUtf8(TNetLab::Output(run));
    // A non-zero exit, whatever its value.
    EXPECT_NE(run->exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("the journal %1 cannot be written any more").arg(journal))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("no further upgrade starts"))) << out.toStdString();
    QJsonObject summary;
    Results(out, &summary);
    // With --max-failures 1, one module is in progress at a time. At most one or two had started
    // when the journal failed, so at least four of six are not started.
    EXPECT_GE(summary.value(QStringLiteral("not_started")).toInt(), 4) << out.toStdString();
    // The last module of the sheet was never triggered.
    EXPECT_FALSE(TNetLab::Output(sim).contains(MacOf(ips[5]).toLatin1() + " trigger")) << TNetLab::Output(sim).constData();
}

// Copies the CLI into a folder that is read-only for the command alone. Every history that cannot
// be kept makes the run stop with exit 2 before any trigger, and --force then sends the image
// anyway.
TEST_F(RolloutEndToEnd, AHistoryThatCannotBeKeptWhereItBelongsNeedsForce)
{
    // An installed program in a read-only folder keeps its settings in the user's folder: the history beside
    // the program (which knows the last image for this tag was 1000 bytes) is not the one that would be used.
    const QString app = FDir.filePath(QStringLiteral("app"));
    const QString home = FDir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(app) && QDir().mkpath(home));
    // The CLI looks for a history beside its own binary, so a copy in app is what lets app play
    // the installed program's folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_CLI), app + QStringLiteral("/zykcfg-cli")));
    // A history entry of 1000 bytes: had it been used, the 150004-byte image would be refused as
    // far too large.
    ASSERT_TRUE(WriteFile(app + QStringLiteral("/FwUpHistory.ini"), "[Sizes]\n5A594B31=1000\n"));
    const QStringList ips = Ips(0, 1);
    const QString fw = Firmware(QStringLiteral("big.bin"), "ZYK1" + TestBytes(150000, 18));
    QProcess* sim = Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    const QString sheet = Sheet(ips);
    // The program's folder is mounted read-only for the command alone, as an installed program's is.
    auto run = [&](const QStringList& AArgs, QString& AsOut) {
        QStringList cli{app + QStringLiteral("/zykcfg-cli"), QStringLiteral("upgrade"), QStringLiteral("--sheet"), sheet, QStringLiteral("--no-confirm")};
        cli += AArgs;
        cli << fw;
        const QString script = QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && XDG_CONFIG_HOME=\"$1\" && shift && "
                                              "export XDG_CONFIG_HOME && exec \"$@\"");
        return FLab->Run(FLab->sPc, QStringList{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                                QStringLiteral("sh"), app, home} + cli,
                         &AsOut, 120000);
    };
    // The history the CLI would use in the user's folder, under XDG_CONFIG_HOME.
    const QString userHistory = home + QStringLiteral("/zykcfg/FwUpHistory.ini");
    struct TCase {
        const char* sName;
        QStringList Args;
        QString sSaid;
    };
    const TCase refused[] = {
        {"the history beside the program is left behind", {},
         QStringLiteral("the upgrade history %1/FwUpHistory.ini beside the program cannot be kept up to date (its folder is read-only), and %2 in the "
                        "user's folder holds no history yet")
             .arg(app, userHistory)},
        {"a history in the read-only folder", {QStringLiteral("--history"), app + QStringLiteral("/FwUpHistory.ini")},
         QStringLiteral("the upgrade history %1/FwUpHistory.ini cannot be written").arg(app)},
        {"a history that is a folder", {QStringLiteral("--history"), home}, QStringLiteral("the upgrade history %1 is a folder").arg(home)},
    };
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.sName);
        QString out;
        // Exit 2 in each case, and the advice names both ways out.
        EXPECT_EQ(run(c.Args, out), 2) << out.toStdString();
        EXPECT_TRUE(out.contains(c.sSaid)) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("give --history FILE with a history that can be kept, or --force to send it anyway (no module was triggered)")))
            << out.toStdString();
    }
    // Nothing was triggered in any of the three refused runs.
    EXPECT_FALSE(TNetLab::Output(sim).contains("trigger")) << TNetLab::Output(sim).constData();
    // --force sends it, saying what goes unchecked.
    QString out;
    // --force passes even though the history beside the program still says 1000 bytes.
    EXPECT_EQ(run({QStringLiteral("--force")}, out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("the image is sent unchecked against earlier upgrades, as --force says"))) << out.toStdString();
    // The full 150000 bytes after the tag reached the module.
    EXPECT_TRUE(TNetLab::WaitOutput(sim, MacOf(ips[0]).toLatin1() + " received 150000 bytes: ok", 5000));
}

// Seven modules come back and one never does. The rollout exits 1, names that module twice (its
// result and the summary), and confirms the other seven.
TEST_F(RolloutEndToEnd, RolloutWithAModuleThatNeverComesBackFailsNamingIt)
{
    const QStringList ips = Ips(0, 8);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(40000, 8));
    // The sixth module of the sheet is the one that never returns.
    const QString silentIp = ips[5];
    // The other seven modules are played by a single simulator.
    Sim(QStringList(ips.mid(0, 5)) + ips.mid(6), fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    QProcess* gone = Sim({silentIp}, fw, {QStringLiteral("--fw-gone")});
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--reboot-wait"), QStringLiteral("6"), fw}, out), 1) << out.toStdString();
    // The silent module did receive the whole image; it fails only because it never returns.
    EXPECT_TRUE(TNetLab::WaitOutput(gone, MacOf(silentIp).toLatin1() + " received 40000 bytes: ok", 5000));
    EXPECT_TRUE(out.contains(QStringLiteral("not upgraded: %1 (%2) not seen again within 6 s").arg(MacOf(silentIp), silentIp))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("8 modules: 7 confirmed, 1 failed\n  failed: %1 (%2)\n").arg(MacOf(silentIp), silentIp))) << out.toStdString();
    // Exactly seven confirmations, one per returning module.
    EXPECT_EQ(out.count(QStringLiteral("confirmed: answers with version V2.0.0")), 7) << out.toStdString();
}

// Seven malformed sheets, each refused with exit 2 before any trigger, then a sheet combined with
// an option for a single module.
TEST_F(RolloutEndToEnd, BadSheetsAreRefusedBeforeAnyModuleIsTriggered)
{
    const QStringList ips = Ips(0, 2);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(1000, 9));
    QProcess* sim = Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    const QString macA = MacOf(ips[0]), macB = MacOf(ips[1]);
    struct TCase {
        QByteArray Sheet;
        QString sSaid;
    };
    const TCase cases[] = {
        {QStringLiteral("%1,%2,%3\n%1,%4,%3\n").arg(macA, ips[0], cPc1, ips[1]).toUtf8(), QStringLiteral("line 2: %1 is listed on line 1 already").arg(macA)},
        {QStringLiteral("%1,%2,%3\n%4,%2,%3\n").arg(macA, ips[0], cPc1, macB).toUtf8(), QStringLiteral("line 2: address %1 is listed on line 1 already").arg(ips[0])},
        {QStringLiteral("%1,%2\n").arg(macA, ips[0]).toUtf8(), QStringLiteral("line 1: 2 columns")},
        {QStringLiteral("%1,%2,10.9.9.9\n").arg(macA, ips[0]).toUtf8(), QStringLiteral("line 1: 10.9.9.9 is not an address of this machine")},
        {QStringLiteral("# nothing\n\n").toUtf8(), QStringLiteral("names no module")},
        {QByteArray("\xff\xfe") + macA.toLatin1(), QStringLiteral("is not UTF-8 text")},
        {QStringLiteral("%1,%2,%3\n02A0GG,%2,%3\n").arg(macA, ips[0], cPc1).toUtf8(), QStringLiteral("line 2: 02A0GG is no MAC")},
    };
    // One path rewritten for each case.
    const QString path = FDir.filePath(QStringLiteral("bad.csv"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sSaid.toStdString());
        ASSERT_TRUE(WriteFile(path, c.Sheet));
        QString out;
        EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), path, fw}, out), 2) << out.toStdString();
        EXPECT_TRUE(out.contains(c.sSaid)) << out.toStdString();
    }
    // Options that name one module do not go with a sheet.
    QString out;
    // A sheet together with --mac is refused with exit 2.
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--mac"), macA, fw}, out), 2) << out.toStdString();
    // Nothing in this test ever reached a module.
    EXPECT_FALSE(TNetLab::Output(sim).contains("trigger")) << TNetLab::Output(sim).constData();
}

// Run under a terminal, each module at work shows as a progress line redrawn in place. The final
// screen holds only results and the summary.
TEST_F(RolloutEndToEnd, OnATerminalTheModulesAtWorkShowAsProgressLinesUnderTheResults)
{
    const QStringList ips = Ips(0, 2);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(20000, 10));
    Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    // script(1) gives the command a terminal of its own.
    const QString command = QStringList{QStringLiteral(ZYK_CLI), QStringLiteral("upgrade"), QStringLiteral("--history"),
                                        FDir.filePath(QStringLiteral("history.ini")), QStringLiteral("--sheet"), Sheet(ips), fw}
                                .join(QLatin1Char(' '));
    QString out;
    // script -q runs quietly, -e passes on the command's exit status, and -c gives the command.
    // The typescript goes to /dev/null; the output is read from script's own output.
    ASSERT_EQ(FLab->Run(FLab->sPc, {QStringLiteral("script"), QStringLiteral("-qec"), command, QStringLiteral("/dev/null")}, &out, 120000), 0)
        << out.toStdString();
    // The terminal turns each newline into a carriage return and a newline. Removing the carriage
    // returns lets the checks use plain "\n".
    out.remove(QLatin1Char('\r'));
    // ESC [J clears from the cursor to the end of the screen, which marks each redraw.
    const QString redraw = QStringLiteral("\x1b[J");
    for (const QString& ip : ips) {
        // The same layout as the final results: MAC, two spaces, the address padded to 15, two
        // spaces.
        const QString head = MacOf(ip) + QStringLiteral("  ") + ip.leftJustified(15) + QStringLiteral("  ");
        // While it ran: its step, then the wait for it to come back, each as a line redrawn in place.
        EXPECT_TRUE(out.contains(head + QStringLiteral("1. Enter upgrade state("))) << out.toStdString();
        EXPECT_TRUE(out.contains(head + QStringLiteral("transferred; waiting for it to answer with its new version\n"))) << out.toStdString();
        // Progress lines repeat during the run, but the confirmation appears exactly once.
        EXPECT_EQ(out.count(head + QStringLiteral("confirmed: ")), 1) << out.toStdString();
    }
    // The last redraw leaves the results and the summary, no progress line.
    const QString last = out.mid(out.lastIndexOf(redraw) + redraw.size());
    EXPECT_FALSE(last.contains(QStringLiteral("waiting for it"))) << out.toStdString();
    EXPECT_TRUE(last.endsWith(QStringLiteral("2 modules: 2 confirmed\n"))) << out.toStdString();
}
