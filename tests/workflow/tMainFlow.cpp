// The main window's logic as one object: which actions it offers and enables, and what the status bar says,
// over the network (simulated modules in a throwaway lab) and over a serial line (the simulator on a
// pseudo-terminal).
#include "uDmDatabase.h"
#include "uLanguageKit.h"
#include "uMainFlow.h"
#include "uNetTestKit.h"
#include "uPtyKit.h"
#include "uResText.h"
#include "uRichEditCtrl.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The flow over a copy of the shipped command set (which starts in network mode).
struct TFlowRig {
    // The copied database lives in this folder and is deleted with the rig; members are destroyed
    // in reverse order, so Flow and Db go before the folder that holds the file.
    QTemporaryDir Dir;
    TDmDatabase Db;
    TMemoryLineView View;
    TRichEditCtrl Log{&View, QString()};
    // Made only in Make, after the database has opened; as a later member it is destroyed before
    // Log, View and Db, which it was given.
    std::unique_ptr<TMainFlow> Flow;
    // One entry per FeatureSwitchesChanged, in order, so a test can check how many changes a step
    // caused and read each one.
    std::vector<TFeatureSwitches> Switches;
    // Each status text as emitted; tests compare the last one with what the flow should show now.
    QStringList Statuses;

    // Returns false if the copy or the open fails, leaving Flow null, so every test asserts on the
    // result before touching Flow.
    bool Make()
    {
        // Copying the shipped command set means anything the test writes lands in the throwaway
        // folder and not in the source database.
        if (!QFile::copy(QStringLiteral(ZYK_DATA_DB), Dir.filePath(QStringLiteral("data.db"))) ||
            Db.Open(Dir.path()) != TDmDatabase::orOk)
            return false;
        Flow = std::make_unique<TMainFlow>(Db, &View, &Log);
        // The receivers are lambdas with no context object, so with the default connection on one
        // thread they run inside the emitting call, and the vectors are current as soon as a flow
        // method returns.
        QObject::connect(Flow.get(), &TMainFlow::FeatureSwitchesChanged, [this](const TFeatureSwitches& s) { Switches.push_back(s); });
        QObject::connect(Flow.get(), &TMainFlow::StatusChanged, [this](const QString& s) { Statuses << s; });
        return true;
    }
};

class MainFlowNet : public NetLabTest {};

}  // namespace

TEST_F(MainFlowNet, NetworkModeOffersSearchAndCountsListedAndSelectedModules)
{
    // The simulator is asked for modules from ModuleIp(1, 0) with the suffix "+3"; the test then
    // waits for three listed modules.
    ASSERT_TRUE(StartSim(1, 3, {QStringLiteral("--modules"), TTwoLanLab::ModuleIp(1, 0) + QStringLiteral("+3")}));
    EnterPc();
    TFlowRig rig;
    ASSERT_TRUE(rig.Make());
    rig.Flow->Start();
    ASSERT_EQ(rig.Switches.size(), 1u);
    EXPECT_TRUE(rig.Switches[0].bDevicePanel);
    EXPECT_TRUE(rig.Switches[0].bSearch);
    EXPECT_FALSE(rig.Switches[0].bUartOpen);
    TrActionStates s = rig.Flow->ActionStates();
    EXPECT_TRUE(s.bSearch);
    EXPECT_FALSE(s.bUartOpen || s.bUartClose || s.bEnCfg || s.bEntm || s.bUartQuery);
    // The status takes the listed count then the selected count: (0, 0) at start, (3, 3) after all
    // three are listed and selected, and (0, 0) again after Clear.
    EXPECT_EQ(rig.Flow->StatusText(), LoadResText(resStatusNetwork).arg(0).arg(0));

    QSignalSpy states(rig.Flow.get(), &TMainFlow::ActionStatesChanged);
    rig.Flow->DevList().Search();
    // Search is switched off at once and comes back only when the discovery ends, which the wait
    // below also checks.
    EXPECT_FALSE(rig.Flow->ActionStates().bSearch) << "not again while the discovery's pause runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Flow->DevList().iListedCount() == 3 && rig.Flow->ActionStates().bSearch; }, 5000));
    rig.Flow->DevList().SelectAll();
    EXPECT_EQ(rig.Statuses.last(), LoadResText(resStatusNetwork).arg(3).arg(3));
    EXPECT_GE(states.size(), 2) << "the window hears of each change";
    rig.Flow->DevList().Clear();
    EXPECT_EQ(rig.Statuses.last(), LoadResText(resStatusNetwork).arg(0).arg(0));
    rig.Flow->Stop();
    // After Stop the hub has no sender left.
    EXPECT_EQ(rig.Flow->Hub().Send(), nullptr);
}

TEST(MainFlowSerial, SerialActionsFollowThePortAndTheStatusNamesIt)
{
    SKIP_UNLESS_SOCAT();
    TPtySim sim({}, QStringLiteral(ZYK_DATA_DB));
    ASSERT_TRUE(sim.IsOk()) << sim.sError().toStdString();
    TFlowRig rig;
    ASSERT_TRUE(rig.Make());
    // Switching to the serial line gives exactly one feature change: the device panel is hidden
    // and opening the port is offered.
    rig.Flow->Switch().UseUart();
    ASSERT_EQ(rig.Switches.size(), 1u);
    EXPECT_FALSE(rig.Switches[0].bDevicePanel);
    EXPECT_TRUE(rig.Switches[0].bUartOpen);
    // Only the port name is set; the other fields keep their defaults, which read as "115200,
    // None, 8 data bits, 1 stop bit, no flow control".
    TrSerialTexts t;
    t.sComName = sim.sPort();
    rig.Flow->Switch().ApplySerialSettings(t);

    struct TRow {
        const char* sWhen;
        bool bOpen;
    };
    // Checking "closed" before any open and "closed again" after one shows that both lead to the
    // same actions and status.
    for (const TRow& r : {TRow{"closed", false}, TRow{"open", true}, TRow{"closed again", false}}) {
        SCOPED_TRACE(r.sWhen);
        if (r.bOpen)
            ASSERT_TRUE(rig.Flow->Switch().OpenPort());
        else
            rig.Flow->Switch().ClosePort();
        const TrActionStates s = rig.Flow->ActionStates();
        EXPECT_FALSE(s.bSearch);
        EXPECT_EQ(s.bUartOpen, !r.bOpen);
        EXPECT_EQ(s.bUartClose, r.bOpen);
        EXPECT_EQ(s.bUartQuery, r.bOpen);
        EXPECT_EQ(s.bEnCfg, r.bOpen);
        EXPECT_EQ(s.bEntm, r.bOpen);
        EXPECT_EQ(rig.Flow->StatusText(), LoadResText(r.bOpen ? resStatusSerialOpen : resStatusSerialClosed)
                                              .arg(sim.sPort(), QStringLiteral("115200, None, 8 data bits, 1 stop bit, no flow control")));
        // Every status change is also emitted, so the last text heard matches what StatusText
        // returns.
        EXPECT_EQ(rig.Statuses.last(), rig.Flow->StatusText());
    }
    rig.Flow->Hub().SetTrx(nullptr);
}

TEST(MainFlowStatus, TheLineSettingsReadAsAUserSaysThemInBothLanguages)
{
    struct TRow {
        TrSerialTexts Texts;
        const char* sEnglish;
        const char* sChinese;
    };
    // The codes are turned into words, for example "_7" into "7 data bits", "_1_5" into "1.5 stop
    // bits", and "FC" or "NFC" into "flow control" or "no flow control".
    const TRow rows[] = {
        {{}, "115200, None, 8 data bits, 1 stop bit, no flow control", "115200, 无校验, 8 位数据位, 1 位停止位, 无流控"},
        {{QStringLiteral("ttyS1"), QStringLiteral("9600"), QStringLiteral("Even"), QStringLiteral("_7"), QStringLiteral("_1_5"), QStringLiteral("FC")},
         "9600, Even, 7 data bits, 1.5 stop bits, flow control", "9600, 偶校验, 7 位数据位, 1.5 位停止位, 流控"},
        {{QStringLiteral("ttyS1"), QStringLiteral("38400"), QStringLiteral("Space"), QStringLiteral("_5"), QStringLiteral("_2"), QStringLiteral("NFC")},
         "38400, Space, 5 data bits, 2 stop bits, no flow control", "38400, 空格校验, 5 位数据位, 2 位停止位, 无流控"},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.sEnglish);
        UseChineseTexts(false);
        EXPECT_EQ(TMainFlow::SerialLineText(r.Texts), QString::fromUtf8(r.sEnglish));
        UseChineseTexts(true);
        EXPECT_EQ(TMainFlow::SerialLineText(r.Texts), QString::fromUtf8(r.sChinese));
    }
    // Back to English so the texts of the tests that follow are not left in Chinese.
    UseChineseTexts(false);
}

TEST_F(MainFlowNet, AClickReadsTheModuleIntoTheGridAndAFailedWriteMarksOnlyItsRow)
{
    // Two modules; the second refuses writes of MID.
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--module"), TTwoLanLab::ModuleIp(1, 0), QStringLiteral("--fail"),
                                QStringLiteral("MID"), QStringLiteral("--module"), TTwoLanLab::ModuleIp(1, 1)}));
    EnterPc();
    TFlowRig rig;
    ASSERT_TRUE(rig.Make());
    rig.Flow->Start();
    TDevListLogic& devs = rig.Flow->DevList();
    devs.Search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return devs.iListedCount() == 2; }, 5000));
    // Discovery does not fix the order of the rows, so the module that accepts writes is found by
    // its IP.
    const int good = devs.Model()->DevByLvItem(0)->DsIp() == TTwoLanLab::ModuleIp(1, 0) ? 0 : 1;
    const int bad = 1 - good;

    // A click on the IP column of the good module reads it: the grid shows its version once answered.
    devs.LeftClick(good, 1);
    TParamGridModel& grid = rig.Flow->Grid();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex ver = grid.GridRowByName(QStringLiteral("cxGrid_Cmd_VER"));
        // The read is done once the VER row shows a successful query result.
        return ver.isValid() && grid.ContentStyle(ver) == csQueryResultSuccess;
    }, 10000));
    EXPECT_EQ(rig.Flow->Hub().Send()->GetCurrentDev(), devs.Model()->DevByLvItem(good));

    // Both selected, one value of MID committed: the good module takes it, the other's row is marked.
    devs.SelectAll();
    const QModelIndex mid = grid.GridRowByName(QStringLiteral("cxGrid_Cmd_MID"));
    ASSERT_TRUE(mid.isValid());
    // One committed value goes to every selected module, so both get the MID write and only the
    // simulator's refusal sets them apart.
    ASSERT_TRUE(grid.setData(grid.EditorIndex(mid, 0), QStringLiteral("FLOW-TEST"), Qt::EditRole));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Only the refusing module's row is marked as failed; the other row stays just selected.
        return devs.Model()->index(bad, 0).data(TDevListModel::lrImageIndex).toInt() == TDevListModel::liSetFailed;
    }, 10000));
    EXPECT_EQ(devs.Model()->index(good, 0).data(TDevListModel::lrImageIndex).toInt(), TDevListModel::liSelected);
    rig.Flow->Stop();
}

TEST_F(MainFlowNet, ARefusedReadLeavesTheModuleTheGridShowsCurrent)
{
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--modules"), TTwoLanLab::ModuleIp(1, 0) + QStringLiteral("+2")}));
    EnterPc();
    TFlowRig rig;
    ASSERT_TRUE(rig.Make());
    rig.Flow->Start();
    TDevListLogic& devs = rig.Flow->DevList();
    devs.Search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return devs.iListedCount() == 2; }, 5000));
    TDevice* a = devs.Model()->DevByLvItem(0);
    TDevice* b = devs.Model()->DevByLvItem(1);
    QSignalSpy rebuilt(&rig.Flow->Read(), &TParamRead::GridRebuilt);

    // A, then B, then A again while A's read still has orders queued: the last click is refused.
    devs.LeftClick(0, TDevListModel::lcIp);
    devs.LeftClick(1, TDevListModel::lcIp);
    // The refusal below only happens while A still has queued orders, so the test stops here if
    // A's read has already finished.
    ASSERT_FALSE(a->Queue().isEmpty()) << "A's read must still be running for the third click";
    devs.LeftClick(0, TDevListModel::lcIp);
    // The refused click leaves exactly one please-wait entry in the view, and no third grid
    // rebuild.
    EXPECT_EQ(rig.View.CountEntries(QString(), TParamRead::csPleaseWait), 1);
    ASSERT_EQ(rebuilt.size(), 2);
    EXPECT_EQ(rebuilt.last()[0].value<TDevice*>(), b) << "the grid shows B";
    EXPECT_EQ(rig.Flow->Hub().Send()->GetCurrentDev(), b) << "and B stays the module set-all writes to";

    // Once A's read is over, a click on A reads it and makes it current.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->Queue().isEmpty() && b->Queue().isEmpty(); }, 15000));
    devs.LeftClick(0, TDevListModel::lcIp);
    ASSERT_EQ(rebuilt.size(), 3);
    EXPECT_EQ(rebuilt.last()[0].value<TDevice*>(), a);
    EXPECT_EQ(rig.Flow->Hub().Send()->GetCurrentDev(), a);
    rig.Flow->Stop();
}
