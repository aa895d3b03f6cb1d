// Profiles applied to several simulated modules at once over a real network transceiver, in a throwaway
// lab: each module's writes and read-backs get their own result, whatever the others do.
#include "uNetTestKit.h"
#include "uProfileApply.h"
#include "uProfileBackup.h"
#include "uPublic.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The address TTwoLanLab::ModuleIp gives module `no` with 1 as its first argument; the tests pass
// these to the simulator's --module and --modules flags and match devices and results against
// them.
QString Mod(int no) { return TTwoLanLab::ModuleIp(1, no); }

// NetLabTest provides the lab and simulator, and the hub owns whichever transceiver FindModules
// installs, so each test reaches devices and commands only through `hub`.
class ProfileApply : public NetLabTest {
protected:
    // TearDown clears it before the lab is torn down, so no transceiver outlives the simulator it
    // talks to.
    TSendHub hub;

    // A transceiver ticking every `AiIntervalMs` and the first `AiCount` modules that answer, by address.
    QList<TDevice*> FindModules(int AiCount, quint32 AiIntervalMs)
    {
        EnterPc();
        // This is a global, so it stays set for every later test in the same process too.
        gbWaitModuleRespond = true;
        auto trx = std::make_unique<TUdpTrx>();
        // The second test passes 600000 ms, so once the search has run, its queued commands get no
        // tick before the transceiver is dropped.
        trx->SetQueueParams(AiIntervalMs, 1);
        // The hub takes ownership, and any transceiver it held before is replaced.
        hub.SetTrx(std::move(trx));
        hub.Send()->Search();
        // A shortfall here is only an EXPECT, so the caller's size ASSERT is what stops the test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return hub.Send()->GetDevices()->Count() >= AiCount; }, 10000));
        // Devices are collected in module order, not in the order their answers arrived, so job m,
        // Results()[m] and Mod(m) all refer to the same module. Devices at other addresses are
        // skipped, and a module that never answered simply makes the list shorter.
        QList<TDevice*> devs;
        for (int i = 0; i < AiCount; ++i)
            for (int d = 0; d < hub.Send()->GetDevices()->Count(); ++d)
                if (hub.Send()->GetDevices()->GetItem(d)->DsIp() == Mod(i))
                    devs << hub.Send()->GetDevices()->GetItem(d);
        return devs;
    }
    void TearDown() override
    {
        // The transceiver is dropped while the simulator is still running, before the base class
        // shuts the lab down.
        hub.SetTrx(nullptr);
        NetLabTest::TearDown();
    }
};

// The rows table below indexes outcomes in this same order: MID, WANN, DNS, UART.
QList<TProfileEntry> Entries()
{
    return {{QStringLiteral("MID"), QStringLiteral("Pump A"), 1},
            {QStringLiteral("WANN"), QStringLiteral("STATIC,10.1.0.50,255.255.0.0,10.1.0.1"), 2},
            {QStringLiteral("DNS"), QStringLiteral("1.1.1.1"), 3},
            {QStringLiteral("UART"), QStringLiteral("9600,8,1,NONE,NFC"), 4}};
}

}  // namespace

TEST_F(ProfileApply, EachModuleAndCommandGetsItsOwnOutcome)
{
    // Module 0 takes everything; 1 keeps its WANN; 2 refuses DNS; 3 never answers UART.
    ASSERT_TRUE(StartSim(1, 4, {QStringLiteral("--module"), Mod(0), QStringLiteral("--ignore-set"), QStringLiteral("WANN"), QStringLiteral("--module"), Mod(1),
                                QStringLiteral("--reset"), QStringLiteral("--fail"), QStringLiteral("DNS"), QStringLiteral("--module"), Mod(2),
                                QStringLiteral("--reset"), QStringLiteral("--silent"), QStringLiteral("UART"), QStringLiteral("--module"), Mod(3)}));
    // FindModules returns devices in module order, so devs[m] is module m.
    const QList<TDevice*> devs = FindModules(4, 150);
    ASSERT_EQ(devs.size(), 4);
    TProfileApply apply(hub);
    QSignalSpy finished(&apply, &TProfileApply::Finished);
    QSignalSpy moduleDone(&apply, &TProfileApply::ModuleFinished);
    QList<TApplyJob> jobs;
    for (TDevice* d : devs)
        jobs << TApplyJob{d, Entries()};
    ASSERT_TRUE(apply.Start(jobs));
    // Start refuses while a run is in progress. The first run must be left untouched, because all
    // four of its results are checked below.
    EXPECT_FALSE(apply.Start(jobs)) << "a second run while one goes on";
    ASSERT_TRUE(finished.wait(60000));
    // ModuleFinished fires once per module, even for modules whose commands failed or timed out.
    EXPECT_EQ(moduleDone.size(), 4);

    // Row m holds the expected result for Mod(m); written is false only where the write was
    // refused or never answered.
    const struct {
        std::vector<TeApplyOutcome> outcomes;  // MID, WANN, DNS, UART
        std::vector<bool> written;
    } rows[] = {
        {{aoConfirmed, aoConfirmed, aoConfirmed, aoConfirmed}, {true, true, true, true}},
        {{aoConfirmed, aoReadsBack, aoConfirmed, aoConfirmed}, {true, true, true, true}},
        {{aoConfirmed, aoConfirmed, aoFailed, aoConfirmed}, {true, true, false, true}},
        {{aoConfirmed, aoConfirmed, aoConfirmed, aoTimedOut}, {true, true, true, false}},
    };
    ASSERT_EQ(apply.Results().size(), 4u);
    for (size_t m = 0; m < 4; ++m) {
        const TApplyModuleResult& r = apply.Results()[m];
        EXPECT_TRUE(r.bDone);
        EXPECT_EQ(r.sIp, Mod(int(m)));
        ASSERT_EQ(r.Cmds.size(), 4u);
        for (size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(r.Cmds[c].Outcome, rows[m].outcomes[c]) << "module " << m << ", " << r.Cmds[c].sCmd.toStdString();
            EXPECT_EQ(r.Cmds[c].bWritten, rows[m].written[c]) << "module " << m << ", " << r.Cmds[c].sCmd.toStdString();
        }
        // Only module 0 has all four commands aoConfirmed. A single aoReadsBack, aoFailed or
        // aoTimedOut makes bAllConfirmed false.
        EXPECT_EQ(r.bAllConfirmed(), m == 0);
    }
    // The WANN write was accepted but ignored, so the read-back shows the value the module already
    // had.
    EXPECT_EQ(apply.Results()[1].Cmds[1].sReadBack, QStringLiteral("STATIC,192.168.0.7,255.255.255.0,192.168.0.1")) << "the module's old value";
    // sAnswer keeps the module's reply to the refused DNS write.
    EXPECT_EQ(apply.Results()[2].Cmds[2].sAnswer, QStringLiteral("ERR"));
    EXPECT_EQ(TProfileApply::OutcomeText(apply.Results()[1].Cmds[1]), QStringLiteral("reads back otherwise"));
    EXPECT_EQ(TProfileApply::OutcomeText(apply.Results()[3].Cmds[3]), QStringLiteral("timed out"));
    // Zero-time wait lets queued events run, so a late second Finished would still be counted.
    QTest::qWait(0);
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(ProfileApply, ARunEndsEarlyWhenTheTransceiverGoesAway)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--silent"), QStringLiteral("MID"), QStringLiteral("--module"), Mod(0)}));
    const QList<TDevice*> devs = FindModules(1, 600000);
    ASSERT_EQ(devs.size(), 1);
    TProfileApply apply(hub);
    QSignalSpy finished(&apply, &TProfileApply::Finished);
    // The transceiver goes away right after Start, so the run has to end without any answers
    // arriving.
    ASSERT_TRUE(apply.Start({TApplyJob{devs[0], Entries()}}));
    hub.SetTrx(nullptr);
    ASSERT_TRUE(finished.wait(5000));
    // Every command reports aoNotSent, because none left before the transceiver was removed.
    for (const TApplyCmdResult& c : apply.Results()[0].Cmds)
        EXPECT_EQ(c.Outcome, aoNotSent) << c.sCmd.toStdString();
    EXPECT_FALSE(apply.Start({TApplyJob{nullptr, Entries()}})) << "no transceiver, no run";
}

// A backup holds what each module had of the commands it is about to get; applied to the module, it puts
// the module back. A module that cannot be read in full gets no backup, and Save() says why.
TEST_F(ProfileApply, ABackupTakenBeforeWritingRestoresTheModule)
{
    ASSERT_TRUE(StartSim(1, 3, {QStringLiteral("--name"), QStringLiteral("OLD-%n"), QStringLiteral("--modules"), Mod(0) + QStringLiteral("+2"),
                                QStringLiteral("--reset"), QStringLiteral("--silent"), QStringLiteral("DNS"), QStringLiteral("--module"), Mod(2)}));
    const QList<TDevice*> devs = FindModules(3, 150);
    ASSERT_EQ(devs.size(), 3);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("backups/new"));
    // A fixed time gives predictable file names: this instant appears as 20261213-070509 in the
    // names below.
    const QDateTime at(QDate(2026, 12, 13), QTime(7, 5, 9), Qt::UTC);
    // One backup of module 0 from this very second exists already: the new one takes another name.
    ASSERT_TRUE(QDir().mkpath(folder));
    // An empty file already sits under module 0's name for this second, so Save must choose
    // another name.
    QFile taken(QDir(folder).filePath(QStringLiteral("02A00A01000A-20261213-070509.profile")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    TProfileBackup backup(hub);
    QSignalSpy finished(&backup, &TProfileBackup::Finished);
    QList<TApplyJob> jobs;
    for (TDevice* d : devs)
        jobs << TApplyJob{d, Entries()};
    ASSERT_TRUE(backup.Start(jobs));
    EXPECT_FALSE(backup.Start(jobs)) << "a second backup while one goes on";
    ASSERT_TRUE(finished.wait(60000));
    QStringList problems;
    // Save returns false because module 2 could not be read in full, yet it still writes the
    // backups for modules 0 and 1.
    EXPECT_FALSE(backup.Save(folder, QStringLiteral("applying site.profile"), at, problems));
    EXPECT_EQ(problems, QStringList{QStringLiteral("no backup of module 02A00A01000C (10.1.0.12): DNS: timed out")});
    const std::vector<TBackupResult>& saved = backup.Results();
    ASSERT_EQ(saved.size(), 3u);
    // The taken name gets "-2" added before the extension.
    EXPECT_EQ(saved[0].sFile, QDir(folder).filePath(QStringLiteral("02A00A01000A-20261213-070509-2.profile")));
    EXPECT_EQ(saved[1].sFile, QDir(folder).filePath(QStringLiteral("02A00A01000B-20261213-070509.profile")));
    // Module 2 gets no file; its problem line above explains why.
    EXPECT_TRUE(saved[2].sFile.isEmpty());

    QFile file(saved[1].sFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Comment lines come first, then one NAME=value line per entry in the order of Entries().
    EXPECT_EQ(text, QByteArray("# ZykCfg parameter profile\n# backup before applying site.profile\n# module 02A00A01000B \"OLD-2\" at 10.1.0.11\n"
                               "# version V1.0.3\n# exported 2026-12-13T07:05:09Z\n"
                               "MID=OLD-2\nWANN=STATIC,192.168.0.7,255.255.255.0,192.168.0.1\nDNS=208.67.222.222\nUART=115200,8,1,NONE,NFC\n"));

    // Written over, then restored from its backup: the module holds its old values again.
    TProfileApply apply(hub);
    // The same spy and TProfileApply serve two runs one after the other; after each wait,
    // Results() describes only that run.
    QSignalSpy applied(&apply, &TProfileApply::Finished);
    ASSERT_TRUE(apply.Start({TApplyJob{devs[1], Entries()}}));
    ASSERT_TRUE(applied.wait(60000));
    ASSERT_TRUE(apply.Results()[0].bAllConfirmed());
    TProfile restore;
    // The backup text is parsed back, with exactly the four command names allowed, to give the
    // restore entries.
    ASSERT_TRUE(TProfile::Parse(text, TProfileCommandSet({QStringLiteral("MID"), QStringLiteral("WANN"), QStringLiteral("DNS"), QStringLiteral("UART")}),
                                restore, problems))
        << problems.join(QLatin1Char('|')).toStdString();
    // A new Start is allowed here because the previous run has finished.
    ASSERT_TRUE(apply.Start({TApplyJob{devs[1], restore.Entries}}));
    ASSERT_TRUE(applied.wait(60000));
    const TApplyModuleResult& back = apply.Results()[0];
    ASSERT_EQ(back.Cmds.size(), 4u);
    EXPECT_TRUE(back.bAllConfirmed());
    EXPECT_EQ(back.Cmds[0].sReadBack, QStringLiteral("OLD-2"));
    EXPECT_EQ(back.Cmds[1].sReadBack, QStringLiteral("STATIC,192.168.0.7,255.255.255.0,192.168.0.1"));
}
