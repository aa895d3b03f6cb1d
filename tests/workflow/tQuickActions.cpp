// Quick actions from the command database's `perform` table: their command texts, how they are made once
// and refreshed on every read (over a copy of the shipped command set, without a network), and where their
// texts go (the window's logic against simulated modules in a throwaway lab, read from the simulator's trace).
#include "uDevListLogic.h"
#include "uDmDatabase.h"
#include "uMainFlow.h"
#include "uNetTestKit.h"
#include "uParamGridModel.h"
#include "uQuickActions.h"
#include "uRichEditCtrl.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The shipped rows, in their order: name, English caption, bold, command text.
struct TShippedRow {
    const char* sName;
    const char* sCaptionEn;
    bool bBold;
    const char* sCommand;
};
const TShippedRow ShippedRows[] = {
    {"Z", "Restart", true, "AT+Z\r"},
    {"RELD", "Factory reset", true, "AT+RELD\r"},
    {"ENTM", "Leave config mode", false, "AT+ENTM\r"},
    {"QVER", "Query version", false, "AT+VER\r\n"},
    {"QLINK", "Link state", false, "AT+SOCKLKA\r\n"},
    {"CLRCNT", "Clear counters", false, "AT+CLRCNT\r\n"},
};
constexpr int ciShipped = int(std::size(ShippedRows));

bool CopyShippedDb(const QTemporaryDir& ADir, TDmDatabase& ADb)
{
    return QFile::copy(QStringLiteral(ZYK_DATA_DB), ADir.filePath(QStringLiteral("data.db"))) &&
           ADb.Open(ADir.path()) == TDmDatabase::orOk;
}

// The quick actions over a copy of the shipped command set, with one listed (not reachable) module so the
// row menu can be asked for.
class QuickActions : public testing::Test {
protected:
    QTemporaryDir dir;
    TDmDatabase db;
    TSendHub hub;
    TDevListLogic devList{hub};
    TParamGridModel grid{db, hub};
    TQuickActions quick{db, hub, devList, grid};
    QSignalSpy added{&quick, &TQuickActions::ActionAdded};
    QSignalSpy captions{&quick, &TQuickActions::CaptionChanged};

    void SetUp() override
    {
        ASSERT_TRUE(CopyShippedDb(dir, db));
        hub.SetTrx(std::make_unique<TUdpTrx>());
        hub.Trx()->PerformParseSearch(QStringLiteral("10.1.0.10,9CA525A1B20A,ZLDEV,V1.2"),
                                      TrBinding{QStringLiteral("10.1.0.1"), 48899, QStringLiteral("10.1.0.10"), 48899, 0});
        ASSERT_EQ(devList.iListedCount(), 1);
    }
    void TearDown() override { hub.SetTrx(nullptr); }

    // The row menu's entries after the fixed ones: caption and hint.
    QList<QPair<QString, QString>> MenuEntries() const
    {
        QList<QPair<QString, QString>> entries;
        const std::optional<TrLvMenu> menu = devList.RowMenu(0);
        for (int i = TDevListLogic::meFixedCount; menu && i < menu->Entries.size(); ++i)
            entries.append({menu->Entries[i].sCaption, menu->Entries[i].sHint});
        return entries;
    }
    QStringList CaptionsOfLastBuild(int AiRows) const
    {
        QStringList last;
        for (int i = int(captions.size()) - AiRows; i < captions.size(); ++i)
            last << captions[i][0].toString() + QLatin1Char('=') + captions[i][1].toString();
        return last;
    }
    bool Exec(const char* AsSql) { return db.Db().Exec(QString::fromUtf8(AsSql)); }
};

class QuickActionsNet : public NetLabTest {};

}  // namespace

TEST(QuickActionText, ContentEscapesBecomeLineEndsAndAnEmptyContentSendsTheName)
{
    struct TRow {
        const char* sName;
        const char* sContent;
        const char* sExpected;
    };
    const TRow rows[] = {
        {"Z", "", "AT+Z\r"},
        {"QVER", "AT+VER[0d][0a]", "AT+VER\r\n"},
        {"UP", "AT+A[0D][0A]AT+B[0d]", "AT+A\r\nAT+B\r"},
        {"MIX", "x[0D][0a][0A]", "x\r\n\n"},
        {"LF", "AT+Q[0a]", "AT+Q\n"},
        {"PLAIN", "AT+VER", "AT+VER"},
        // Only the exact bracketed forms are escapes.
        {"NEAR", "[0d [0x] 0d] [ 0a]", "[0d [0x] 0d] [ 0a]"},
        {"UNICODE", "AT+NAME=模块[0d]", "AT+NAME=模块\r"},
    };
    for (const TRow& r : rows)
        EXPECT_EQ(TQuickActions::CommandText(QString::fromUtf8(r.sName), QString::fromUtf8(r.sContent)), QString::fromUtf8(r.sExpected))
            << r.sName;
}

TEST_F(QuickActions, NothingExistsBeforeTheFirstReadThenEachRowGetsOneActionAndOneMenuEntryInTableOrder)
{
    EXPECT_TRUE(quick.Actions().isEmpty());
    EXPECT_TRUE(MenuEntries().isEmpty());
    quick.Build();
    ASSERT_EQ(added.size(), ciShipped);
    ASSERT_EQ(quick.Actions().size(), ciShipped);
    ASSERT_EQ(MenuEntries().size(), ciShipped);
    for (int i = 0; i < ciShipped; ++i) {
        const TShippedRow& r = ShippedRows[i];
        SCOPED_TRACE(r.sName);
        const auto made = added[i][0].value<TrQuickAction>();
        EXPECT_EQ(made.sName, QLatin1String(r.sName));
        EXPECT_EQ(made.bBold, r.bBold);
        EXPECT_EQ(made.sCommand, QLatin1String(r.sCommand));
        EXPECT_EQ(made.sCaption, QLatin1String(r.sCaptionEn));
        EXPECT_EQ(MenuEntries()[i], qMakePair(QString::fromLatin1(r.sCaptionEn), QString::fromLatin1(r.sCommand)));
    }
    EXPECT_EQ(captions.size(), ciShipped) << "each new action's caption follows it";
}

TEST_F(QuickActions, EveryReadRefreshesTheCaptionsWithoutMakingAnythingTwice)
{
    quick.Build();
    // Between reads: a caption and a command change, the language changes, a row is added first in order
    // and another leaves the table.
    ASSERT_TRUE(Exec("UPDATE perform SET pfm_caption = '重新启动', pfm_content = 'AT+OTHER[0d]', pfm_bolda = 0 WHERE pfm_name = 'Z'"));
    ASSERT_TRUE(Exec("INSERT INTO perform (pfm_name, pfm_caption, pfm_caption_en, pfm_bolda, pfm_content, pfm_order) "
                     "VALUES ('WANN', '广域网', 'WAN', 1, 'AT+WANN[0d][0a]', 0)"));
    ASSERT_TRUE(Exec("DELETE FROM perform WHERE pfm_name = 'CLRCNT'"));
    grid.setiLanguage(ciLangChinese);
    quick.Build();
    quick.Build();

    ASSERT_EQ(added.size(), ciShipped + 1) << "only the new row is made";
    const auto wann = added.last()[0].value<TrQuickAction>();
    EXPECT_EQ(wann.sName, QLatin1String("WANN"));
    EXPECT_EQ(wann.sCommand, QLatin1String("AT+WANN\r\n"));
    EXPECT_TRUE(wann.bBold);
    EXPECT_EQ(quick.Actions().size(), ciShipped + 1) << "a row that left the table keeps its action";
    EXPECT_EQ(quick.Actions().last().sName, QLatin1String("WANN")) << "a new action comes after the ones made before";

    const TrQuickAction* z = quick.Find(QStringLiteral("Z"));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->sCaption, QString::fromUtf8("重新启动"));
    EXPECT_EQ(z->sCommand, QLatin1String("AT+Z\r")) << "the command text stays as made";
    EXPECT_TRUE(z->bBold) << "so does the bold style";
    EXPECT_EQ(CaptionsOfLastBuild(ciShipped),
              QStringList({QString::fromUtf8("WANN=广域网"), QString::fromUtf8("Z=重新启动"), QString::fromUtf8("RELD=恢复出厂设置"),
                           QString::fromUtf8("ENTM=退出配置模式"), QString::fromUtf8("QVER=查询版本"), QString::fromUtf8("QLINK=连接状态")}))
        << "every present row is refreshed, in table order";

    const auto menu = MenuEntries();
    ASSERT_EQ(menu.size(), ciShipped + 1) << "no menu entry is made twice";
    EXPECT_EQ(menu[0], qMakePair(QString::fromUtf8("重新启动"), QStringLiteral("AT+Z\r")));
    EXPECT_EQ(menu[ciShipped - 1], qMakePair(QStringLiteral("Clear counters"), QStringLiteral("AT+CLRCNT\r\n")))
        << "a row that left the table keeps its last caption";
    EXPECT_EQ(menu[ciShipped], qMakePair(QString::fromUtf8("广域网"), QStringLiteral("AT+WANN\r\n")));
}

TEST_F(QuickActions, AnUnknownActionOrNoTransceiverSendsNothingAndDoesNotFail)
{
    // The transceiver's sends recorded instead of put on a network; the listed module selected, so a known
    // action reaches it.
    class TRecordingTrx : public TUdpTrx {
    public:
        QStringList Sent;
        void DoSendStr(TDevice*, const QString& AsStr) override { Sent << AsStr; }
    };
    auto owned = std::make_unique<TRecordingTrx>();
    TRecordingTrx* trx = owned.get();
    hub.SetTrx(std::move(owned));
    trx->PerformParseSearch(QStringLiteral("10.1.0.10,9CA525A1B20A,ZLDEV,V1.2"),
                            TrBinding{QStringLiteral("10.1.0.1"), 48899, QStringLiteral("10.1.0.10"), 48899, 0});
    devList.SelectAll();
    ASSERT_EQ(devList.iSelectedCount(), 1);
    quick.Build();
    quick.SendToSelected(QStringLiteral("NOSUCH"));
    EXPECT_TRUE(trx->Sent.isEmpty()) << trx->Sent.join(QLatin1Char('|')).toStdString();
    quick.SendToSelected(QStringLiteral("Z"));
    EXPECT_EQ(trx->Sent, QStringList{QStringLiteral("AT+Z\r")}) << "a known action does reach the module";
    hub.SetTrx(nullptr);
    quick.SendToSelected(QStringLiteral("Z"));
    EXPECT_EQ(quick.Actions().size(), ciShipped);
}

// A toolbar action goes to every selected module and no other; a menu entry only to the menu's module; and
// reads of two modules make the actions once. The read's own queries also reach the read modules, so only
// the quick actions' texts are counted, after a marker to every module shows the trace is complete.
TEST_F(QuickActionsNet, ToolbarActionsReachTheSelectedModulesAndMenuEntriesOnlyTheirModule)
{
    QProcess* sim = StartSim(1, 3, {QStringLiteral("--log"), QStringLiteral("--modules"), TTwoLanLab::ModuleIp(1, 0) + QStringLiteral("+3")});
    ASSERT_TRUE(sim);
    EnterPc();
    QTemporaryDir dir;
    TDmDatabase db;
    ASSERT_TRUE(CopyShippedDb(dir, db));
    TMemoryLineView view;
    TRichEditCtrl log(&view, QString());
    TMainFlow flow(db, &view, &log);
    flow.Start();
    TDevListLogic& devs = flow.DevList();
    TQuickActions& quick = flow.QuickActions();
    QSignalSpy added(&quick, &TQuickActions::ActionAdded);
    devs.Search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return devs.iListedCount() == 3; }, 5000));
    auto rowOf = [&](int AiModule) {
        for (int row = 0; row < devs.iListedCount(); ++row)
            if (devs.Model()->DevByLvItem(row)->DsIp() == TTwoLanLab::ModuleIp(1, AiModule))
                return row;
        return -1;
    };

    // Reading module 1, then module 0, makes the actions on the first read only.
    devs.LeftClick(rowOf(1), TDevListModel::lcIp);
    ASSERT_EQ(added.size(), ciShipped);
    devs.LeftClick(rowOf(0), TDevListModel::lcIp);
    EXPECT_EQ(added.size(), ciShipped);
    ASSERT_EQ(devs.RowMenu(0)->Entries.size(), TDevListLogic::meFixedCount + ciShipped);

    // Modules 0 and 2 selected: the toolbar's "Link state" goes to both.
    devs.LeftClick(rowOf(0), TDevListModel::lcSel);
    devs.LeftClick(rowOf(2), TDevListModel::lcSel);
    quick.SendToSelected(QStringLiteral("QLINK"));
    // Module 1's menu: "Clear counters" goes to it alone.
    const int clearCounters = TDevListLogic::meFixedCount + ciShipped - 1;
    ASSERT_EQ(devs.RowMenu(rowOf(1))->Entries[clearCounters].sCaption, QLatin1String("Clear counters"));
    devs.MenuEntryClicked(devs.Model()->DevByLvItem(rowOf(1))->DsMac(), clearCounters);

    auto received = [&](int AiModule) {
        QStringList texts;
        const QString head = TTwoLanLab::ModuleIp(1, AiModule) + QStringLiteral(" <- ");
        for (const QString& line : QString::fromUtf8(TNetLab::Output(sim)).split(QLatin1Char('\n')))
            if (line.startsWith(head))
                texts << line.section(QStringLiteral("  "), 1);
        return texts;
    };
    devs.SelectAll();
    flow.Hub().Send()->SendStrToDevs(QStringLiteral("AT+MARK\r\n"));
    for (int module : {0, 1, 2})
        ASSERT_TRUE(QTest::qWaitFor([&] { return received(module).contains(QStringLiteral("AT+MARK\\r\\n")); }, 5000))
            << TNetLab::Output(sim).toStdString();
    struct TExpect {
        int iModule;
        int iLinkState;
        int iClearCounters;
    };
    for (const TExpect& e : {TExpect{0, 1, 0}, TExpect{1, 0, 1}, TExpect{2, 1, 0}}) {
        const QStringList texts = received(e.iModule);
        EXPECT_EQ(texts.count(QStringLiteral("AT+SOCKLKA\\r\\n")), e.iLinkState) << "module " << e.iModule;
        EXPECT_EQ(texts.count(QStringLiteral("AT+CLRCNT\\r\\n")), e.iClearCounters) << "module " << e.iModule;
    }
    flow.Stop();
}
