// Batches against simulated modules in a throwaway lab: what each module received, in order, read from
// the simulator's trace; after each run a marker text goes to the selected modules, so the trace is known
// to hold everything the run sent before anything is checked.
#include "uBatchRunner.h"
#include "uNetTestKit.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QSignalSpy>

namespace {

// Address of module `no` on lan 1, the lan the simulator and the PC share here.
QString Mod(int no) { return TTwoLanLab::ModuleIp(1, no); }

// The simulator's trace prints CR and LF as the escaped text \r\n, hence the doubled backslashes.
const QString csMarker = QStringLiteral("AT+MARK\\r\\n");

class BatchRunnerNet : public NetLabTest {
protected:
    QProcess* sim = nullptr;
    TSendHub hub;
    TBatchRunner runner{hub};

    void SetUp() override
    {
        NetLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // --log makes the simulator print the trace that Received reads; three modules are started
        // on lan 1.
        sim = StartSim(1, 3, {QStringLiteral("--log"), QStringLiteral("--modules"), Mod(0) + QStringLiteral("+3")});
        ASSERT_TRUE(sim);
        EnterPc();
        hub.SetTrx(std::make_unique<TUdpTrx>());
        QSignalSpy newDev(&hub, &TSendHub::NewDev);
        hub.Send()->Search();
        // All three modules must be found, since Select matches devices by their IP and an unfound
        // module could not be selected.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hub.Send()->GetDevices()->Count() == 3; }, 5000));
    }
    void TearDown() override
    {
        // The transceiver is dropped before the lab is torn down.
        hub.SetTrx(nullptr);
        NetLabTest::TearDown();
    }
    void Select(std::initializer_list<int> AModules)
    {
        TDevices* devs = hub.Send()->GetDevices();
        // Every device is unchecked first, so an empty list leaves none selected.
        for (int i = 0; i < devs->Count(); ++i)
            devs->GetItem(i)->setDbChecked(false);
        for (int no : AModules)
            for (int i = 0; i < devs->Count(); ++i)
                if (devs->GetItem(i)->BindPeerIP() == Mod(no))
                    devs->GetItem(i)->setDbChecked(true);
    }
    // The texts module `AiNo` received from the PC, as the simulator's trace prints them.
    QStringList Received(int AiNo) const
    {
        QStringList texts;
        // Trace lines read "<module> <- <PC address>:<port>  <text>"; section from index 1 takes
        // everything after the first double space as the text.
        const QString head = Mod(AiNo) + QStringLiteral(" <- ") + TTwoLanLab::csPcIp1 + QLatin1Char(':');
        for (const QString& line : QString::fromUtf8(TNetLab::Output(sim)).split(QLatin1Char('\n')))
            if (line.startsWith(head))
                texts << line.section(QStringLiteral("  "), 1);
        return texts;
    }
    // Runs the rows to their end, then sends the marker to `AMarkTo` and waits for it to arrive.
    void RunAndMark(std::initializer_list<int> AMarkTo, const std::function<void()>& AAfterStart = {})
    {
        QSignalSpy finished(&runner, &TBatchRunner::Finished);
        QString error;
        ASSERT_TRUE(runner.Run(&error)) << error.toStdString();
        // AAfterStart runs right after Run has returned, by which time the first row has already
        // been sent.
        if (AAfterStart)
            AAfterStart();
        ASSERT_TRUE(finished.wait(10000));
        Select(AMarkTo);
        // The marker goes out only after Finished, so once it shows in a module's trace everything
        // the run sent to that module is taken to be there too.
        hub.Send()->SendStrToDevs(QStringLiteral("AT+MARK\r\n"));
        for (int no : AMarkTo)
            ASSERT_TRUE(QTest::qWaitFor([&] { return Received(no).contains(csMarker); }, 5000)) << TNetLab::Output(sim).toStdString();
    }
    void SetRow(int AiKey, bool AbChosen, const QString& AsCommand, bool AbHex, const QString& AsDelay)
    {
        runner.SetRow(AiKey, TrBatchRow{AbChosen, AsCommand, AbHex, true, AsDelay});
    }
};

}  // namespace

TEST_F(BatchRunnerNet, TheChosenRowsReachEverySelectedModuleInRowOrder)
{
    SetRow(0, true, QStringLiteral("AT+MID=BATCH1"), false, QStringLiteral("50"));
    SetRow(1, false, QStringLiteral("AT+MID=NOTCHOSEN"), false, QString());
    SetRow(2, true, QStringLiteral("AT+VER"), true, QString());
    SetRow(5, true, QStringLiteral("AT+MID=BATCH3"), false, QStringLiteral("20"));
    Select({0, 2});
    RunAndMark({0, 2});
    // The hex row arrives as hex text followed by CR LF, the unchosen row is missing, and the
    // marker comes last.
    const QStringList expected{QStringLiteral("AT+MID=BATCH1\\r\\n"), QStringLiteral("41542B564552\\r\\n"), QStringLiteral("AT+MID=BATCH3\\r\\n"), csMarker};
    EXPECT_EQ(Received(0), expected);
    EXPECT_EQ(Received(2), expected);
    EXPECT_TRUE(Received(1).isEmpty()) << "module 1 is not selected";
}

TEST_F(BatchRunnerNet, StopInTheFirstDelaySendsNothingMore)
{
    for (int k = 0; k < 3; ++k)
        SetRow(k, true, QStringLiteral("AT+MID=R%1").arg(k), false, QStringLiteral("2000"));
    Select({1});
    // Stop comes while R0's 2000 ms delay is running, so R1 and R2 are never sent.
    RunAndMark({1}, [this] { runner.Stop(); });
    EXPECT_EQ(Received(1), (QStringList{QStringLiteral("AT+MID=R0\\r\\n"), csMarker}));
}

TEST_F(BatchRunnerNet, WithNoModuleSelectedNothingIsSent)
{
    SetRow(0, true, QStringLiteral("AT+MID=NOBODY"), false, QStringLiteral("10"));
    SetRow(1, true, QStringLiteral("AT+VER"), false, QStringLiteral("10"));
    Select({});
    // The marker goes to all three modules so each trace is known to be complete, which proves
    // none received a row.
    RunAndMark({0, 1, 2});
    for (int no : {0, 1, 2})
        EXPECT_EQ(Received(no), QStringList{csMarker}) << "module " << no;
}
