// Writing parameters from the grid to simulated modules, read back from the simulator through the grid:
// over the network in a throwaway lab (root) and on a pseudo-terminal.
#include "tParamGridRig.h"
#include "uDevListModel.h"
#include "uNetTestKit.h"
#include "uPtyKit.h"
#include "uPublic.h"
#include "uResText.h"
#include "uUartTrx.h"
#include "uUdpTrx.h"

#include <QSignalSpy>

namespace {

QString Mod(int no) { return TTwoLanLab::ModuleIp(1, no); }

// Simulated modules found by a network transceiver; answered orders go out at once, without a tick.
class ParamWriteNet : public NetLabTest {
protected:
    TParamRig rig;
    QList<TDevice*> devs;  // in the order of their addresses
    std::vector<std::pair<TDevice*, int>> images;

    void Start(int AiModules, const QStringList& ASimArgs)
    {
        ASSERT_TRUE(StartSim(1, AiModules, ASimArgs));
        EnterPc();
        gbWaitModuleRespond = true;
        auto trx = std::make_unique<TUdpTrx>();
        trx->SetQueueParams(600000, 3);
        ASSERT_TRUE(rig.Make(std::move(trx)));
        QObject::connect(rig.Write.get(), &TParamWrite::DevImageRequested,
                         [this](TDevice* ADev, int AiImage) { images.emplace_back(ADev, AiImage); });
        rig.Hub.Send()->Search();
        TDevices* all = rig.Hub.Send()->GetDevices();
        ASSERT_TRUE(QTest::qWaitFor([&] { return all->Count() == AiModules; }, 5000));
        for (int no = 0; no < AiModules; ++no)
            for (int i = 0; i < all->Count(); ++i)
                if (all->GetItem(i)->DsIp() == Mod(no))
                    devs << all->GetItem(i);
        ASSERT_EQ(devs.size(), AiModules);
    }
    bool Idle(TDevice* ADev) { return QTest::qWaitFor([ADev] { return ADev->Queue().isEmpty(); }, 20000); }
    // Reads a module into the grid and waits until every queued read has its result.
    void ReadInto(TDevice* ADev)
    {
        rig.Read->QueryDevParams(ADev);
        ASSERT_TRUE(Idle(ADev)) << rig.TrxDump();
    }
    // The user commits `AsValue` in editor `AiEditor` of a command's row.
    void Edit(const QString& AsWord, int AiEditor, const QString& AsValue)
    {
        ASSERT_TRUE(rig.Grid->setData(rig.Grid->EditorIndex(rig.Row(AsWord), AiEditor), AsValue));
    }
    void TearDown() override
    {
        rig.Hub.SetTrx(nullptr);
        NetLabTest::TearDown();
    }
};

} // namespace

TEST_F(ParamWriteNet, AnEditWritesTheWholeCommandToEverySelectedModuleAndNoOther)
{
    ASSERT_NO_FATAL_FAILURE(Start(3, {QStringLiteral("--modules"), Mod(0) + QStringLiteral("+3")}));
    devs[0]->setDbChecked(true);
    devs[2]->setDbChecked(true);
    // The grid shows the unselected module; the write goes to the selected ones.
    ASSERT_NO_FATAL_FAILURE(ReadInto(devs[1]));
    ASSERT_NO_FATAL_FAILURE(Edit(QStringLiteral("UART"), 3, QStringLiteral("EVEN")));
    EXPECT_EQ(rig.MainLines(QStringLiteral("[Hint]"), QStringLiteral("Parity[UART]:NONE -> EVEN")), 1) << rig.MainDump();
    for (TDevice* d : {devs[0], devs[2]})
        ASSERT_TRUE(Idle(d)) << rig.TrxDump();
    const QString set = QStringLiteral("AT+UART=115200,8,1,EVEN,NFC");
    EXPECT_EQ(rig.SentTo(Mod(0)), QStringList{set});
    EXPECT_EQ(rig.SentTo(Mod(2)), QStringList{set});
    EXPECT_FALSE(rig.SentTo(Mod(1)).contains(set));
    for (TDevice* d : {devs[0], devs[2]})
        EXPECT_EQ(rig.MainLines(QStringLiteral("[Success]"),
                                QStringLiteral("%1-%2-[UART]").arg(LoadResText(resSetSuccess), d->DsMac())),
                  1);
    // Queued, then answered: the selected image both times, for the written modules only.
    const std::vector<std::pair<TDevice*, int>> want{{devs[0], TDevListModel::liSelected}, {devs[2], TDevListModel::liSelected}};
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(std::vector(images.begin(), images.begin() + 2), want);

    // Read back from the simulator.
    for (int no : {0, 2, 1}) {
        SCOPED_TRACE(no);
        ASSERT_NO_FATAL_FAILURE(ReadInto(devs[no]));
        EXPECT_EQ(rig.Values(QStringLiteral("UART")), no == 1 ? QStringLiteral("115200,8,1,NONE,NFC")
                                                                : QStringLiteral("115200,8,1,EVEN,NFC"));
    }
}

TEST_F(ParamWriteNet, WithNoModuleSelectedAnEditSendsNothingAndStaysInTheGrid)
{
    ASSERT_NO_FATAL_FAILURE(Start(1, {QStringLiteral("--module"), Mod(0)}));
    ASSERT_NO_FATAL_FAILURE(ReadInto(devs[0]));
    const int sent = int(rig.Sent().size());
    ASSERT_NO_FATAL_FAILURE(Edit(QStringLiteral("DNS"), 0, QStringLiteral("9.9.9.9")));
    EXPECT_EQ(rig.MainLines(QStringLiteral("[Hint]"), QStringLiteral("DNS server[DNS]:208.67.222.222 -> 9.9.9.9")), 1)
        << rig.MainDump();
    EXPECT_EQ(rig.MainLines(QStringLiteral("[Warn]"), LoadResText(resNoSelectedHint)), 1);
    EXPECT_TRUE(devs[0]->Queue().isEmpty());
    EXPECT_EQ(rig.Sent().size(), sent);
    EXPECT_EQ(rig.Values(QStringLiteral("DNS")), QStringLiteral("9.9.9.9"));
    EXPECT_EQ(devs[0]->Orders().FindQueryCmd(QStringLiteral("DNS"))->Params().GetItem(0)->sParamChanged(),
              QStringLiteral("9.9.9.9"));
    // A row never read shows its default, but its last read value, the old one, is empty.
    ASSERT_NO_FATAL_FAILURE(Edit(QStringLiteral("SOCKB"), 0, QStringLiteral("UDPC")));
    EXPECT_EQ(rig.MainLines(QStringLiteral("[Hint]"), QStringLiteral("Protocol[SOCKB]: -> UDPC")), 1) << rig.MainDump();
    EXPECT_TRUE(images.empty());
}

TEST_F(ParamWriteNet, AFailureInASetAllRunDropsTheRestWithOneFailureLine)
{
    // Set-all writes the rows of what a module only reports too: this module takes those sets and keeps its values.
    ASSERT_NO_FATAL_FAILURE(Start(1, {QStringLiteral("--fail"), QStringLiteral("WANN"), QStringLiteral("--ignore-set"), QStringLiteral("VER,MAC,SOCKLKA"),
                                      QStringLiteral("--module"), Mod(0)}));
    ASSERT_NO_FATAL_FAILURE(ReadInto(devs[0]));
    QStringList rows;
    for (const QModelIndex& row : rig.Grid->FlatRows())
        if (rig.Grid->bIsCommandRow(row))
            rows << QStringLiteral("AT+%1=%2").arg(rig.Grid->GetsCmdWordByGridRow(row), rig.Grid->GetsParamsByGridRow(row));
    const qsizetype wann = rows.indexOf(QRegularExpression(QStringLiteral("AT\\+WANN=.*")));
    ASSERT_GT(wann, 0);
    const int sent = int(rig.Sent().size());
    images.clear();
    rig.Write->SetAll();
    ASSERT_TRUE(Idle(devs[0])) << rig.TrxDump();
    EXPECT_EQ(rig.Sent().mid(sent), rows.mid(0, wann + 1));
    EXPECT_EQ(rig.MainLines(QStringLiteral("[Warn]"), LoadResText(resSetFail)), 1) << rig.MainDump();
    EXPECT_EQ(rig.MainLines(QStringLiteral("[Warn]"), QStringLiteral("%1-%2-[WANN]").arg(LoadResText(resSetFail), devs[0]->DsMac())), 1);
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images.back(), std::make_pair(devs[0], int(TDevListModel::liSetFailed)));
}

TEST_F(ParamWriteNet, SetAllWritesEveryCommandRowWithDefaultsForRowsNeverRead)
{
    // Set-all writes the rows of what a module only reports too: this module takes those sets and keeps its values.
    ASSERT_NO_FATAL_FAILURE(Start(1, {QStringLiteral("--ignore-set"), QStringLiteral("VER,MAC,SOCKLKA"), QStringLiteral("--module"), Mod(0)}));
    devs[0]->setDbChecked(true);
    // The module's SocketB differs from the command set's defaults.
    ASSERT_NO_FATAL_FAILURE(ReadInto(devs[0]));
    const QModelIndex socketB = rig.Grid->GridRowByName(QStringLiteral("cxGrid_Catg_SocketB"));
    rig.Grid->SetExpanded(socketB, true);
    rig.Read->QueryCatgRowParams(socketB);
    ASSERT_TRUE(Idle(devs[0]));
    ASSERT_NO_FATAL_FAILURE(Edit(QStringLiteral("SOCKB"), 0, QStringLiteral("UDPC")));
    ASSERT_TRUE(Idle(devs[0]));

    // A fresh read leaves SocketB collapsed and unread: its row holds the defaults.
    ASSERT_NO_FATAL_FAILURE(ReadInto(devs[0]));
    ASSERT_EQ(rig.Style(QStringLiteral("SOCKB")), csWaitQueryResult);
    // A command without parameters gets a row without editors and without a command word: never written.
    devs[0]->Orders().AddQuery(QStringLiteral("RELD"))->setsCatg(QStringLiteral("Advanced"));
    rig.Grid->BuildParamGrid(devs[0]);
    ASSERT_TRUE(rig.Row(QStringLiteral("RELD")).isValid());
    ASSERT_EQ(rig.Grid->EditorCount(rig.Row(QStringLiteral("RELD"))), 0);
    QStringList rows;
    for (const QModelIndex& row : rig.Grid->FlatRows())
        if (rig.Grid->bIsCommandRow(row) && rig.Grid->EditorCount(row) > 0)
            rows << QStringLiteral("AT+%1=%2").arg(rig.Grid->GetsCmdWordByGridRow(row), rig.Grid->GetsParamsByGridRow(row));
    const int sent = int(rig.Sent().size());
    rig.Write->SetAll();
    EXPECT_EQ(devs[0]->Queue().size(), rows.size());
    ASSERT_TRUE(Idle(devs[0])) << rig.TrxDump();
    EXPECT_EQ(rig.Sent().mid(sent), rows);
    EXPECT_FALSE(rig.Sent().contains(QStringLiteral("AT+=")));
    EXPECT_TRUE(rows.contains(QStringLiteral("AT+SOCKB=TCPC,192.168.0.202,8235")));
    EXPECT_EQ(rig.MainLines(QStringLiteral("[Success]"), LoadResText(resSetSuccess)), int(rows.size()) + 1);

    rig.Grid->SetExpanded(rig.Grid->GridRowByName(QStringLiteral("cxGrid_Catg_SocketB")), true);
    rig.Read->QueryCatgRowParams(rig.Grid->GridRowByName(QStringLiteral("cxGrid_Catg_SocketB")));
    ASSERT_TRUE(Idle(devs[0])) << rig.TrxDump();
    EXPECT_EQ(rig.Values(QStringLiteral("SOCKB")), QStringLiteral("TCPC,192.168.0.202,8235"));
}

TEST_F(ParamWriteNet, AFailedWriteMarksOnlyThatModule)
{
    ASSERT_NO_FATAL_FAILURE(Start(2, {QStringLiteral("--fail"), QStringLiteral("WANN"), QStringLiteral("--module"), Mod(0),
                                      QStringLiteral("--reset"), QStringLiteral("--module"), Mod(1)}));
    ASSERT_NO_FATAL_FAILURE(ReadInto(devs[1]));
    devs[0]->setDbChecked(true);
    devs[1]->setDbChecked(true);
    images.clear();
    ASSERT_NO_FATAL_FAILURE(Edit(QStringLiteral("WANN"), 0, QStringLiteral("DHCP")));
    for (TDevice* d : devs)
        ASSERT_TRUE(Idle(d)) << rig.TrxDump();
    EXPECT_EQ(rig.MainLines(QStringLiteral("[Warn]"), QStringLiteral("%1-%2-[WANN]").arg(LoadResText(resSetFail), devs[0]->DsMac())), 1)
        << rig.MainDump();
    EXPECT_EQ(rig.MainLines(QStringLiteral("[Success]"), QStringLiteral("%1-%2-[WANN]").arg(LoadResText(resSetSuccess), devs[1]->DsMac())), 1);
    int last0 = -1, last1 = -1;
    for (const auto& [dev, image] : images)
        (dev == devs[0] ? last0 : last1) = image;
    EXPECT_EQ(last0, int(TDevListModel::liSetFailed));
    EXPECT_EQ(last1, int(TDevListModel::liSelected));
}

TEST(ParamWriteSerial, AnEditReachesTheModuleOnTheLine)
{
    SKIP_UNLESS_SOCAT();
    TPtySim sim({QStringLiteral("--serial-config")}, QStringLiteral(ZYK_DATA_DB));
    ASSERT_TRUE(sim.IsOk()) << sim.sError().toStdString();
    TParamRig rig;
    TUartTrx* uart = MakeSerialRig(rig, sim.sPort());
    ASSERT_NE(uart, nullptr) << rig.TrxDump();
    TDevice* dev = uart->GetCurrentDev();
    const auto idle = [dev] { return QTest::qWaitFor([dev] { return dev->Queue().isEmpty(); }, 30000); };
    rig.Read->QueryCurrentDev();
    ASSERT_TRUE(idle()) << rig.TrxDump();
    ASSERT_TRUE(rig.Grid->setData(rig.Grid->EditorIndex(rig.Row(QStringLiteral("UART")), 0), QStringLiteral("9600")));
    ASSERT_TRUE(idle()) << rig.TrxDump();
    EXPECT_TRUE(rig.Sent().contains(QStringLiteral("AT+UART=9600,8,1,NONE,NFC"))) << rig.TrxDump();
    rig.Read->QueryCurrentDev();
    ASSERT_TRUE(idle()) << rig.TrxDump();
    EXPECT_EQ(rig.Values(QStringLiteral("UART")), QStringLiteral("9600,8,1,NONE,NFC"));
}
