// Profiles applied to several simulated modules at once over a real network transceiver, in a throwaway
// lab: each module's writes and read-backs get their own result, whatever the others do.
#include "uNetTestKit.h"
#include "uProfileApply.h"
#include "uPublic.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QSignalSpy>

namespace {

QString Mod(int no) { return TTwoLanLab::ModuleIp(1, no); }

class ProfileApply : public NetLabTest {
protected:
    TSendHub hub;

    // A transceiver ticking every `AiIntervalMs` and the first `AiCount` modules that answer, by address.
    QList<TDevice*> FindModules(int AiCount, quint32 AiIntervalMs)
    {
        EnterPc();
        gbWaitModuleRespond = true;
        auto trx = std::make_unique<TUdpTrx>();
        trx->SetQueueParams(AiIntervalMs, 1);
        hub.SetTrx(std::move(trx));
        hub.Send()->Search();
        EXPECT_TRUE(QTest::qWaitFor([&] { return hub.Send()->GetDevices()->Count() >= AiCount; }, 10000));
        QList<TDevice*> devs;
        for (int i = 0; i < AiCount; ++i)
            for (int d = 0; d < hub.Send()->GetDevices()->Count(); ++d)
                if (hub.Send()->GetDevices()->GetItem(d)->DsIp() == Mod(i))
                    devs << hub.Send()->GetDevices()->GetItem(d);
        return devs;
    }
    void TearDown() override
    {
        hub.SetTrx(nullptr);
        NetLabTest::TearDown();
    }
};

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
    const QList<TDevice*> devs = FindModules(4, 150);
    ASSERT_EQ(devs.size(), 4);
    TProfileApply apply(hub);
    QSignalSpy finished(&apply, &TProfileApply::Finished);
    QSignalSpy moduleDone(&apply, &TProfileApply::ModuleFinished);
    QList<TApplyJob> jobs;
    for (TDevice* d : devs)
        jobs << TApplyJob{d, Entries()};
    ASSERT_TRUE(apply.Start(jobs));
    EXPECT_FALSE(apply.Start(jobs)) << "a second run while one goes on";
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(moduleDone.size(), 4);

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
        EXPECT_EQ(r.bAllConfirmed(), m == 0);
    }
    EXPECT_EQ(apply.Results()[1].Cmds[1].sReadBack, QStringLiteral("STATIC,192.168.0.7,255.255.255.0,192.168.0.1")) << "the module's old value";
    EXPECT_EQ(apply.Results()[2].Cmds[2].sAnswer, QStringLiteral("ERR"));
    EXPECT_EQ(TProfileApply::OutcomeText(apply.Results()[1].Cmds[1]), QStringLiteral("reads back otherwise"));
    EXPECT_EQ(TProfileApply::OutcomeText(apply.Results()[3].Cmds[3]), QStringLiteral("timed out"));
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
    ASSERT_TRUE(apply.Start({TApplyJob{devs[0], Entries()}}));
    hub.SetTrx(nullptr);
    ASSERT_TRUE(finished.wait(5000));
    for (const TApplyCmdResult& c : apply.Results()[0].Cmds)
        EXPECT_EQ(c.Outcome, aoNotSent) << c.sCmd.toStdString();
    EXPECT_FALSE(apply.Start({TApplyJob{nullptr, Entries()}})) << "no transceiver, no run";
}
