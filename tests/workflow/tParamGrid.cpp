// The parameter grid's tree model over real SQLite command sets: the tree's shape for the category cases,
// editors by kind, row look-ups, captions by language, the summary row and the click marker.
#include "uDmDatabase.h"
#include "uDevice.h"
#include "uLangStore.h"
#include "uParamGridModel.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The tree as text: S summary, D device, a category by its name with its children in brackets, +WORD a
// command row, a collapsed category marked with "-".
QString Shape(const TParamGridModel& AModel, const QModelIndex& AParent = {})
{
    // Each row becomes one token built from its internal row name, not from its shown caption, so
    // the shape does not change when captions change with the language.
    QStringList items;
    for (int r = 0; r < AModel.rowCount(AParent); ++r) {
        // Only column 0 is read; command rows also have editor columns, but the tree's children
        // hang off column 0.
        const QModelIndex i = AModel.index(r, 0, AParent);
        QString name = i.data(TParamGridModel::grRowName).toString();
        // The prefixes are cut by length: "cxGrid_Catg_" is 12 characters and "cxGrid_Cmd_" is 11,
        // so "cxGrid_Catg_Net" gives "Net" and "cxGrid_Cmd_NET" gives "+NET"; any other name also
        // loses 11 characters.
        if (name == QLatin1String("cxGrid_Devs_SelectedCount"))
            name = QStringLiteral("S");
        else if (name == QLatin1String("cxGrid_Dev_Dev"))
            name = QStringLiteral("D");
        else if (name.startsWith(QLatin1String("cxGrid_Catg_")))
            name = name.mid(12) + (AModel.bExpanded(i) ? QString() : QStringLiteral("-"));
        else
            name = QLatin1Char('+') + name.mid(11);
        // Brackets appear only when a row has children, so an empty category shows its bare name,
        // as "Uart" does in the duplicate-name case.
        if (AModel.rowCount(i) > 0)
            name += QLatin1Char('(') + Shape(AModel, i) + QLatin1Char(')');
        items << name;
    }
    // Siblings are separated by single spaces, e.g. "S D(Net(+NET) Uart(+UART))".
    return items.join(QLatin1Char(' '));
}

// One category table row: its name, the category that owns it ("Dev" puts it under the device
// row), its order value, and 1 or 0 for the expand flag.
struct TCatg {
    const char* sName;
    const char* sOwn;
    int iOrder;
    int iExpand;
};
// One command table row: its word, the category it belongs to, and its order value.
struct TCmd {
    const char* sName;
    const char* sCatg;
    int iOrder;
};

// A command set made by the program in an empty folder, filled from tables; each command gets one text
// parameter, so it has a query order.
class ParamGrid : public testing::Test {
protected:
    // Every test starts from a command set the program creates in a new temporary folder, so
    // tables hold only what the test inserts.
    void SetUp() override
    {
        ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
        auto trx = std::make_unique<TUdpTrx>();
        // The device comes from the transceiver's own device list, and `dev` is taken before the
        // hub receives the transceiver.
        dev = trx->GetDevices()->AddEx(QStringLiteral("10.0.0.5"), QStringLiteral("AABBCCDDEEFF"), QStringLiteral("m"),
                                       QStringLiteral("1"), TrBinding{});
        hub.SetTrx(std::move(trx));
    }
    // The transceiver goes while the model and the hub still exist; the last test shows that this
    // empties the grid.
    void TearDown() override { hub.SetTrx(nullptr); }

    // ExecBatch runs several statements in one string; a failed ASSERT only leaves this helper, so
    // the calling test goes on.
    void Exec(const QString& AsSql) { ASSERT_TRUE(db.Db().ExecBatch(AsSql)) << db.sLastError().toStdString(); }
    // Each category gets the caption "中" plus its name, the English caption "En " plus its name,
    // and a hint; the caption tests expect these texts.
    void Fill(const std::vector<TCatg>& ACatgs, const std::vector<TCmd>& ACmds)
    {
        for (const TCatg& c : ACatgs)
            Exec(QStringLiteral("INSERT INTO category (catg_name, catg_caption, catg_caption_en, catg_hint, catg_own_category, "
                                "catg_order, catg_expand) VALUES ('%1', '中%1', 'En %1', 'hint %1', '%2', %3, %4);")
                     .arg(c.sName, c.sOwn)
                     .arg(c.iOrder)
                     .arg(c.iExpand));
        // Names are spliced into the SQL as they stand, so a name containing a single quote would
        // break the statement.
        for (const TCmd& c : ACmds) {
            Exec(QStringLiteral("INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) VALUES ('%1', '%2', %3);")
                     .arg(c.sName, c.sCatg)
                     .arg(c.iOrder));
            // Each command gets exactly one text parameter named "p_" plus the command, with the
            // default "d" plus the command and the captions 参数 and Value.
            Exec(QStringLiteral("INSERT INTO param (param_name, param_caption, param_caption_en, param_type, param_def, "
                                "param_own_cmd, param_order) VALUES ('p_%1', '参数', 'Value', 'TcxTextEditProperties', "
                                "'d%1', '%1', 1);")
                     .arg(c.sName));
        }
    }
    // The device's orders from the command set, then `AHand`: orders the command set cannot give (its
    // query only finds commands under categories of the device), each with one text parameter.
    void Build(const std::vector<TCmd>& AHand = {})
    {
        // Fills the device's orders from whatever the tables hold at this moment, so Fill has to
        // run before Build.
        db.DefQueryOrders(dev->Orders());
        // The hand-made orders are added after the command set's orders, so a repeated word, e.g.
        // "UART" in the duplicate case, comes second and loses.
        for (const TCmd& c : AHand) {
            TQueryOrder* q = dev->Orders().AddQuery(QString::fromUtf8(c.sName));
            q->setsCatg(QString::fromUtf8(c.sCatg));
            TOdrParam* p = q->Params().Add();
            p->setsParamOwnCmd(q->sCmdWord());
            p->setsParamType(QStringLiteral("TcxTextEditProperties"));
        }
        // The tree is built once, from every order added above; orders added after this call are
        // not in the grid until the next Build.
        model.BuildParamGrid(dev);
    }
    // Looks up a command row by the name GetCmdRowName makes from the word; an unknown word gives
    // an invalid index.
    QModelIndex Cmd(const char* AsWord) { return model.GridRowByName(TQueryOrder::GetCmdRowName(QString::fromUtf8(AsWord))); }

    // The folder is declared first so that it is created before the database opens in it and
    // removed only after the database is destroyed.
    QTemporaryDir dir;
    TDmDatabase db;
    TSendHub hub;
    TDevice* dev = nullptr;
    // The model holds on to the database and the hub, which are declared above it, so they are
    // built before it and destroyed after it.
    TParamGridModel model{db, hub};
    // The tester checks the model's consistency on each change it signals; in Fatal mode a broken
    // rule stops the test at once.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_F(ParamGrid, TreeShapeForTheCategoryCases)
{
    // Hand holds orders added outside the command set; sShape is the expected result of Shape.
    struct TCase {
        const char* sWhat;
        std::vector<TCatg> Catgs;
        std::vector<TCmd> Cmds;
        std::vector<TCmd> Hand;
        const char* sShape;
    };
    // In the duplicate case, "Uart" under Uart and the hand-made "UART" both match "UART" under
    // Net without regard to case, so the Uart category has no command row.
    const TCase cases[] = {
        {"sub-categories first, then the category's commands, whatever their order values",
         {{"Net", "Dev", 1, 1}, {"Uart", "Dev", 2, 1}, {"NetAdv", "Net", 1, 1}},
         {{"NET", "Net", 1}, {"ADV", "NetAdv", 2}, {"UART", "Uart", 3}},
         {},
         "S D(Net(NetAdv(+ADV) +NET) Uart(+UART))"},
        {"a child the query returns before its parent stays at the top level",
         {{"Basic", "Dev", 1, 1}, {"BasicSub", "Basic", 1, 1}},
         {{"VER", "Basic", 1}, {"SUB", "BasicSub", 2}},
         {},
         "S D(Basic(+VER)) BasicSub(+SUB)"},
        {"a parent that does not exist leaves its child at the top level",
         {{"Net", "Dev", 1, 1}, {"Lost", "Nowhere", 1, 1}},
         {{"NET", "Net", 1}},
         {{"L", "Lost", 2}},
         "S D(Net(+NET)) Lost(+L)"},
        {"a collapsed category keeps its command rows",
         {{"Net", "Dev", 1, 0}, {"Uart", "Dev", 2, 1}},
         {{"NET", "Net", 1}, {"UART", "Uart", 2}},
         {},
         "S D(Net-(+NET) Uart(+UART))"},
        {"a command whose category is missing goes to the top level below the device's subtree",
         {{"Net", "Dev", 1, 1}},
         {{"NET", "Net", 1}},
         {{"ORPHAN", "Gone", 2}},
         "S D(Net(+NET)) +ORPHAN"},
        {"a duplicate command name, in another case, is skipped: the first wins",
         {{"Net", "Dev", 1, 1}, {"Uart", "Dev", 2, 1}},
         {{"UART", "Net", 1}, {"Uart", "Uart", 2}},
         {{"UART", "Uart", 3}},
         "S D(Net(+UART) Uart)"},
        {"no categories at all",
         {},
         {},
         {{"VER", "Basic", 1}},
         "S D +VER"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sWhat);
        // All three tables are emptied between cases, because the same database, device and model
        // serve every case.
        Exec(QStringLiteral("DELETE FROM category; DELETE FROM cmd; DELETE FROM param;"));
        Fill(c.Catgs, c.Cmds);
        // Each case rebuilds the same model, so the tester also checks the move from one tree to
        // the next.
        Build(c.Hand);
        EXPECT_EQ(Shape(model), QString::fromUtf8(c.sShape));
    }
}

TEST_F(ParamGrid, CollapsedCategoryHidesItsCommandsAndTheirSubCategories)
{
    // Net is collapsed (expand 0) while NetAdv, its child, is expanded.
    Fill({{"Net", "Dev", 1, 0}, {"NetAdv", "Net", 1, 1}}, {{"NET", "Net", 1}, {"ADV", "NetAdv", 2}});
    Build();
    EXPECT_FALSE(model.GetCmdRowVisiable(Cmd("NET")));
    // ADV is hidden even though its own category is expanded, because a collapsed ancestor hides
    // its whole subtree.
    EXPECT_FALSE(model.GetCmdRowVisiable(Cmd("ADV")));
    EXPECT_TRUE(model.GetCmdRowVisiable(model.GridRowByName(QStringLiteral("cxGrid_Dev_Dev")))) << "a top-level row";
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Expanding goes through setData with the grExpanded role, as a view would do it.
    ASSERT_TRUE(model.setData(model.GridRowByName(QStringLiteral("cxGrid_Catg_Net")), true, TParamGridModel::grExpanded));
    // The expand toggle has to produce exactly one dataChanged signal.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(model.GetCmdRowVisiable(Cmd("NET")));
    // Opening Net makes both its own command row and the row under NetAdv visible again.
    EXPECT_TRUE(model.GetCmdRowVisiable(Cmd("ADV")));
}

TEST_F(ParamGrid, ShippedCommandSetBuildsOneCommandRowPerQueryOrder)
{
    QTemporaryDir shipped;
    // ZYK_DATA_DB names the shipped command set; the test works on a copy in a temporary folder,
    // so the shipped file is not written.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), shipped.filePath(QStringLiteral("data.db"))));
    TDmDatabase sdb;
    ASSERT_EQ(sdb.Open(shipped.path()), TDmDatabase::orOk);
    TParamGridModel grid(sdb, hub);
    QAbstractItemModelTester t(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The fixture's device gets its orders from the shipped set, while the fixture's own empty
    // database goes unused.
    sdb.DefQueryOrders(dev->Orders());
    grid.BuildParamGrid(dev);
    QStringList words;
    // FlatRows also includes category, device and summary rows; only command rows are counted.
    for (const QModelIndex& row : grid.FlatRows())
        if (grid.bIsCommandRow(row))
            words << grid.GetsCmdWordByGridRow(row);
    EXPECT_EQ(words.size(), dev->Orders().Count());
    // One name column plus one editor column for each parameter of the command that has the most
    // parameters.
    EXPECT_EQ(grid.columnCount(), 1 + 5) << "UART has five parameters, the most";
    // The query reaches Heartbeat and CanFilter before their parents: they stay at the top level.
    const QModelIndex heartbeat = grid.GridRowByName(QStringLiteral("cxGrid_Catg_Heartbeat"));
    ASSERT_TRUE(heartbeat.isValid());
    // An invalid parent means the category sits at the top level, beside the device row rather
    // than under it.
    EXPECT_FALSE(heartbeat.parent().isValid());
    const QModelIndex uart = grid.GridRowByName(QStringLiteral("cxGrid_Cmd_UART"));
    // A row's parameters are its editor values joined by commas in parameter order; here UART's
    // five defaults.
    EXPECT_EQ(grid.GetsParamsByGridRow(uart), QStringLiteral("115200,8,1,NONE,NFC"));
}

TEST_F(ParamGrid, EditorsByKind)
{
    Fill({{"Net", "Dev", 1, 1}}, {});
    // Five parameters cover the cases: a radio group, a combo box whose options hold a quoted
    // item, a text edit, an editor type the grid does not know, and a radio group whose default is
    // not among its options.
    Exec(QStringLiteral(
        "INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) VALUES ('SOCK', 'Net', 1);"
        "INSERT INTO param (param_name, param_caption, param_caption_en, param_hint, param_type, param_optional, param_def, "
        "param_own_cmd, param_order) VALUES "
        "('proto', '协议', 'Protocol', 'tcp or udp', 'TcxRadioGroupProperties', 'TCP,UDP', 'UDP', 'SOCK', 1),"
        "('mode', '模式', 'Mode', '', 'TcxComboBoxProperties', 'A, \"B,C\" D', 'A', 'SOCK', 2),"
        "('addr', '地址', 'Address', '', 'TcxTextEditProperties', '', '10.1.1.1', 'SOCK', 3),"
        "('odd', '其他', 'Other', '', 'TcxSpinEditProperties', '1,2', '7', 'SOCK', 4),"
        "('pick', '选择', 'Pick', '', 'TcxRadioGroupProperties', 'on,off', 'maybe', 'SOCK', 5);"));
    Build();
    const QModelIndex row = Cmd("SOCK");
    ASSERT_EQ(model.EditorCount(row), 5);
    struct TEdt {
        TeEditorKind Kind;
        QStringList Options;
        QVariant Value;
        const char* sCaption;
    };
    // The combo box's options 'A, "B,C" D' yield A, B,C and D: the quotes keep "B,C" whole, and
    // the space before D also splits.
    const TEdt want[] = {
        {ekRadioGroup, {"TCP", "UDP"}, QStringLiteral("UDP"), "Protocol"},
        {ekComboBox, {"A", "B,C", "D"}, QStringLiteral("A"), "Mode"},
        {ekTextEdit, {}, QStringLiteral("10.1.1.1"), "Address"},
        {ekTextEdit, {}, QVariant(), "Other"},  // unknown editor kind: no options, no initial value
        {ekRadioGroup, {"on", "off"}, QVariant(), "Pick"},  // no button's caption equals the default
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QModelIndex cell = model.EditorIndex(row, i);
        EXPECT_EQ(cell.data(TParamGridModel::grEditorKind).toInt(), int(want[i].Kind));
        EXPECT_EQ(cell.data(TParamGridModel::grOptions).toStringList(), want[i].Options);
        // EditRole holds the editor's starting value, which is the default unless the kind or the
        // options rule it out.
        EXPECT_EQ(cell.data(Qt::EditRole), want[i].Value);
        // With no language set, captions come from the English caption column.
        EXPECT_EQ(cell.data(TParamGridModel::grCaption).toString(), QString::fromUtf8(want[i].sCaption));
        // Editor i maps back to parameter i of SOCK's order, the only order the device has.
        EXPECT_EQ(model.EditorParam(row, i), static_cast<TQueryOrder*>(dev->Orders().GetItem(0))->Params().GetItem(i));
    }
    // The tooltip is the parameter's hint.
    EXPECT_EQ(model.EditorIndex(row, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("tcp or udp"));
    EXPECT_EQ(model.GetsCmdWordByGridRow(row), QStringLiteral("SOCK"));
    EXPECT_EQ(model.GetsParamsByGridRow(row), QStringLiteral("UDP,A,10.1.1.1,,"));
    // The command row's own text lists the parameter captions, separated by ", ".
    EXPECT_EQ(row.data().toString(), QStringLiteral("Protocol, Mode, Address, Other, Pick"));
    EXPECT_EQ(model.ContentStyle(row), csWaitQueryResult) << "a new row waits for its answer";
    // An editor cell on a row waiting for its answer is painted with this background colour.
    EXPECT_EQ(model.EditorIndex(row, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 128));
}

TEST_F(ParamGrid, ValuesJoinWithCommasAsTheyStand)
{
    Fill({{"Serial", "Dev", 1, 1}}, {});
    Exec(QStringLiteral(
        "INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) VALUES ('UART', 'Serial', 1);"
        "INSERT INTO param (param_name, param_type, param_def, param_own_cmd, param_order) VALUES "
        "('b', 'TcxTextEditProperties', '9600', 'UART', 1), ('d', 'TcxTextEditProperties', '8', 'UART', 2),"
        "('p', 'TcxTextEditProperties', 'NONE', 'UART', 3);"));
    Build();
    // Mixed case finds the row, because row names compare without regard to ASCII case.
    const QModelIndex row = Cmd("uArT");
    ASSERT_TRUE(row.isValid()) << "names compare without regard to ASCII case";
    EXPECT_EQ(model.GridRowByName(QStringLiteral("CXGRID_CMD_UART")), row);
    struct {
        QStringList values;
        const char* sText;
    } rows[] = {{{"9600", "8", "NONE"}, "9600,8,NONE"}, {{"9600", "", "NONE"}, "9600,,NONE"},
                {{"a,b", "\"q\"", ""}, "a,b,\"q\","}, {{"1"}, "1,,"}};
    // Each SetRowValues replaces every value; {"1"} after the third row gives "1,,", so editors
    // without a new value are emptied, not kept.
    for (const auto& r : rows) {
        model.SetRowValues(row, r.values);
        EXPECT_EQ(model.GetsParamsByGridRow(row), QString::fromUtf8(r.sText));
    }
    // A look-up needs the whole name, so a longer name that starts with an existing one finds
    // nothing.
    EXPECT_FALSE(model.GridRowByName(QStringLiteral("cxGrid_Cmd_UARTX")).isValid());
    // A row that is not a command row has no command word.
    EXPECT_EQ(model.GetsCmdWordByGridRow(model.GridRowByName(QStringLiteral("cxGrid_Dev_Dev"))), QString());
}

TEST_F(ParamGrid, CaptionsFollowTheLanguage)
{
    Fill({{"Net", "Dev", 1, 1}}, {{"NET", "Net", 1}});
    struct {
        int iLang;
        const char* sCatg;
        const char* sParam;
    } rows[] = {{0, "En Net", "Value"}, {ciLangEnglish, "En Net", "Value"}, {ciLangChinese, "中Net", "参数"}};
    for (const auto& r : rows) {
        // The language is set before Build, and captions are taken when the grid is built.
        model.setiLanguage(r.iLang);
        Build();
        EXPECT_EQ(model.GridRowByName(QStringLiteral("cxGrid_Catg_Net")).data().toString(), QString::fromUtf8(r.sCatg));
        EXPECT_EQ(model.EditorIndex(Cmd("NET"), 0).data(TParamGridModel::grCaption).toString(), QString::fromUtf8(r.sParam));
    }
    // Another language asks its dictionary, which learns the missing keys with their English captions.
    QMap<QString, QString> dictionary;
    // The dictionary receives each caption's key and its English text, and returns the caption to
    // show.
    model.SetCaptionDictionary([&](const QString& AsKey, const QString& AsEn) {
        if (!dictionary.contains(AsKey))
            dictionary.insert(AsKey, AsEn);
        return dictionary.value(AsKey);
    });
    // A language other than the two handled directly makes every caption go through the
    // dictionary.
    model.setiLanguage(1031);
    Build();
    EXPECT_EQ(model.GridRowByName(QStringLiteral("cxGrid_Catg_Net")).data().toString(), QStringLiteral("En Net"));
    // QMap's keys come back sorted, so this checks which keys were asked, not the order of the
    // calls: a category uses its row name, and a parameter uses its command row name, "-", and the
    // parameter name.
    EXPECT_EQ(dictionary.keys(), (QStringList{"cxGrid_Catg_Net", "cxGrid_Cmd_NET-p_NET"}));
    // A changed dictionary entry shows only after the next Build.
    dictionary[QStringLiteral("cxGrid_Catg_Net")] = QStringLiteral("Netz");
    Build();
    EXPECT_EQ(model.GridRowByName(QStringLiteral("cxGrid_Catg_Net")).data().toString(), QStringLiteral("Netz"));
}

TEST_F(ParamGrid, ALanguageSwitchRecaptionsTheShownRowsAndKeepsTheirValues)
{
    Fill({{"Net", "Dev", 1, 1}}, {{"NET", "Net", 1}});
    // The language store is shared by the whole program, so the test puts it back to -1 at the
    // end.
    TLanguageStore& texts = gLanguageStore();
    texts.LoadBuiltIn();
    // A checked device gives the summary row the device to name.
    dev->setDbChecked(true);
    const struct {
        int iLang;  // 0: the built-in English
        const char* sCatg;
        const char* sParam;
        const char* sDevRow;
    } steps[] = {{ciLangChinese, "中Net", "参数", "从设备读取到的参数"},
                 {0, "En Net", "Value", "Params request from the device"},
                 {ciLangChinese, "中Net", "参数", "从设备读取到的参数"}};
    bool built = false;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.iLang);
        // The store's index 0 is the Chinese text set here, and -1 falls back to the built-in
        // English.
        texts.setiActive(s.iLang == ciLangChinese ? 0 : -1);
        model.setiLanguage(s.iLang);
        // The grid is built once only; later steps switch the language on the grid that already
        // exists, so the value and style set here must survive.
        if (!built) {
            Build();
            model.UpdateDevsRow();
            // The value and the style are set as a reply would set them.
            model.SetRowValues(Cmd("NET"), {QStringLiteral("42")});
            model.SetContentStyle(Cmd("NET"), csQueryResultSuccess);
            built = true;
        } else {
            QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
            model.RefreshCaptions();
            // At least the category row, the editor and the device row change their captions, so
            // three or more dataChanged signals.
            EXPECT_GE(changed.size(), 3);
        }
        EXPECT_EQ(model.GridRowByName(QStringLiteral("cxGrid_Catg_Net")).data().toString(), QString::fromUtf8(s.sCatg));
        EXPECT_EQ(model.EditorIndex(Cmd("NET"), 0).data(TParamGridModel::grCaption).toString(), QString::fromUtf8(s.sParam));
        // The device row's caption begins with the translated text, and more follows it.
        EXPECT_TRUE(model.GridRowByName(QStringLiteral("cxGrid_Dev_Dev")).data().toString().startsWith(QString::fromUtf8(s.sDevRow)));
        EXPECT_EQ(model.GridRowByName(QStringLiteral("cxGrid_Devs_SelectedCount")).data().toString(), hub.Send()->GetDevsRowCaption());
        // What the module answered stays.
        EXPECT_EQ(model.EditorValue(Cmd("NET"), 0).toString(), QStringLiteral("42"));
        EXPECT_EQ(model.ContentStyle(Cmd("NET")), csQueryResultSuccess);
    }
    // The shared store goes back to the built-in English so that later tests see it unchanged.
    texts.setiActive(-1);
}

TEST_F(ParamGrid, SummaryRowFollowsTheSelectionAndShowsTheQuickBar)
{
    QSignalSpy bar(&model, &TParamGridModel::QuickBarVisibleChanged);
    // With no device checked, UpdateDevsRow on an empty grid adds only the summary row, and the
    // quick bar stays hidden, so no signal is sent.
    model.UpdateDevsRow();
    EXPECT_EQ(Shape(model), QStringLiteral("S")) << "selecting on an empty grid makes the summary row alone";
    EXPECT_EQ(bar.size(), 0);
    dev->setDbChecked(true);
    // Checking the device changes the summary row's caption, which now names the MAC, but adds no
    // device row.
    model.UpdateDevsRow();
    EXPECT_EQ(Shape(model), QStringLiteral("S"));
    const QModelIndex s = model.GridRowByName(QStringLiteral("cxGrid_Devs_SelectedCount"));
    EXPECT_EQ(s.data().toString(), hub.Send()->GetDevsRowCaption());
    EXPECT_TRUE(s.data().toString().contains(QLatin1String("AABBCCDDEEFF")));
    EXPECT_EQ(s.data(TParamGridModel::grImageIndex).toInt(), int(TParamGridModel::giSummary));
    EXPECT_EQ(s.data(TParamGridModel::grHeaderStyle).toInt(), int(hsImp));
    // The quick bar's visibility signal fires once, on the change to shown.
    ASSERT_EQ(bar.size(), 1);
    EXPECT_TRUE(bar[0][0].toBool());
    EXPECT_TRUE(model.bQuickBarVisible());
    Fill({{"Net", "Dev", 1, 1}}, {{"NET", "Net", 1}});
    Build();
    // Build adds the device subtree under the existing summary row.
    EXPECT_EQ(Shape(model), QStringLiteral("S D(Net(+NET))"));
    const QModelIndex d = model.GridRowByName(QStringLiteral("cxGrid_Dev_Dev"));
    EXPECT_EQ(d.data().toString(), TDevice::GetDevRowCaption(QStringLiteral("AABBCCDDEEFF")));
    EXPECT_EQ(d.data(Qt::ToolTipRole).toString(), QStringLiteral("AABBCCDDEEFF"));
    EXPECT_EQ(d.data(TParamGridModel::grImageIndex).toInt(), int(TParamGridModel::giDevice));
    // Unchecking the device leaves the tree as it is, but the last signal hides the quick bar.
    dev->setDbChecked(false);
    model.UpdateDevsRow();
    EXPECT_EQ(Shape(model), QStringLiteral("S D(Net(+NET))"));
    EXPECT_FALSE(bar.last()[0].toBool());
    // Building for no device removes every row, including the summary row.
    model.BuildParamGrid(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ParamGrid, ClickMarkerFollowsTheLastEditorClickedAndEditsAreCommitted)
{
    Fill({{"Net", "Dev", 1, 1}}, {});
    Exec(QStringLiteral(
        "INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) VALUES ('UART', 'Net', 1), ('DNS', 'Net', 2);"
        "INSERT INTO param (param_name, param_type, param_def, param_own_cmd, param_order) VALUES "
        "('b', 'TcxTextEditProperties', '9600', 'UART', 1), ('d', 'TcxTextEditProperties', '8', 'UART', 2),"
        "('s', 'TcxTextEditProperties', '1.1.1.1', 'DNS', 1);"));
    Build();
    const QModelIndex uart = Cmd("UART");
    const QModelIndex dns = Cmd("DNS");
    // The second argument is the editor that was clicked; -1 stands for a click on the row outside
    // its editors.
    model.RowClicked(uart, 1);
    EXPECT_EQ(model.PrevHitCmdRow(), uart);
    EXPECT_EQ(model.PrevHitEditor(), model.EditorIndex(uart, 1));
    // The clicked editor shows the marker image.
    EXPECT_EQ(model.EditorIndex(uart, 1).data(TParamGridModel::grImageIndex).toInt(), int(TParamGridModel::giMarker));
    // Clicking another row, even without an editor, removes the marker from the previous editor
    // and clears the remembered editor.
    model.RowClicked(dns, -1);
    EXPECT_EQ(model.PrevHitCmdRow(), dns);
    EXPECT_FALSE(model.PrevHitEditor().isValid());
    EXPECT_EQ(model.EditorIndex(uart, 1).data(TParamGridModel::grImageIndex).toInt(), int(TParamGridModel::giNone));
    model.RowClicked(dns, 0);
    // A click on the device row is remembered as a category row and forgets the remembered command
    // row.
    model.RowClicked(model.GridRowByName(QStringLiteral("cxGrid_Dev_Dev")), -1);
    EXPECT_EQ(model.PrevHitCatgRow(), model.GridRowByName(QStringLiteral("cxGrid_Dev_Dev")));
    EXPECT_FALSE(model.PrevHitCmdRow().isValid());
    EXPECT_FALSE(model.EditorIndex(dns, 0).data(TParamGridModel::grMarked).toBool());
    // The rebuild that follows drops even this latest click.
    model.RowClicked(uart, 0);
    Build();
    EXPECT_FALSE(model.PrevHitEditor().isValid()) << "a rebuild forgets the clicks";

    QSignalSpy committed(&model, &TParamGridModel::EditorValueCommitted);
    EXPECT_TRUE(model.flags(model.EditorIndex(Cmd("UART"), 0)).testFlag(Qt::ItemIsEditable));
    // index(0, 0) is the first top-level row, the summary row in these shapes, and it is not
    // selectable.
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsSelectable)) << "categories take no cursor";
    // Two values for two editors: the values change, but no commit is signalled.
    model.SetRowValues(Cmd("UART"), {QStringLiteral("4800"), QStringLiteral("7")});
    EXPECT_EQ(committed.size(), 0) << "values from a reply are no edit";
    // setData still succeeds when the value equals the current one, but no edit is reported.
    ASSERT_TRUE(model.setData(model.EditorIndex(Cmd("UART"), 0), QStringLiteral("4800")));
    EXPECT_EQ(committed.size(), 0) << "a commit without a change is no edit";
    ASSERT_TRUE(model.setData(model.EditorIndex(Cmd("UART"), 0), QStringLiteral("19200")));
    ASSERT_EQ(committed.size(), 1);
    // The signal carries the editor's index, so a listener knows which parameter changed.
    EXPECT_EQ(committed[0][0].value<QModelIndex>(), model.EditorIndex(Cmd("UART"), 0));
    EXPECT_EQ(model.GetsParamsByGridRow(Cmd("UART")), QStringLiteral("19200,7"));
    // While the grid is disabled, setData refuses every value.
    model.setbEnabled(false);
    EXPECT_FALSE(model.setData(model.EditorIndex(Cmd("UART"), 0), QStringLiteral("1"))) << "no edits while disabled";
    // DNS has a single parameter, so editor 1 does not exist.
    EXPECT_FALSE(model.setData(model.EditorIndex(Cmd("DNS"), 1), QStringLiteral("1"))) << "no such editor";
}

TEST_F(ParamGrid, SwitchingTheTransceiverEmptiesTheGrid)
{
    Fill({{"Net", "Dev", 1, 1}}, {{"NET", "Net", 1}});
    Build();
    ASSERT_GT(model.rowCount(), 0);
    // The grid follows the hub's transceiver: once the transceiver is gone, the grid has no rows.
    hub.SetTrx(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}
