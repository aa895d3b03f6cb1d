// DefQueryOrders against real SQLite files: the shipped command set and small hand-made ones.
#include "uDmDatabase.h"
#include "uOrder.h"
#include "uModelPrint.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList Words(const TOrders& orders)
{
    QStringList words;
    for (int k = 0; k < orders.Count(); ++k)
        words.append(orders.GetItem(k)->AsQueryOrder() ? orders.GetItem(k)->AsQueryOrder()->sCmdWord() : "?");
    return words;
}

QStringList ParamNames(const TQueryOrder* order)
{
    QStringList names;
    for (int k = 0; k < order->Params().Count(); ++k)
        names.append(order->Params().GetItem(k)->sParamName());
    return names;
}

std::string Str(const QStringList& l) { return l.join(' ').toStdString(); }

class DefQueryOrders : public testing::Test {
protected:
    // A command database made by the program in an empty folder, then filled with `sql`.
    void Make(const QString& sql)
    {
        ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
        ASSERT_TRUE(db.Db().ExecBatch(sql)) << db.sLastError().toStdString();
    }

    QTemporaryDir dir;
    TDmDatabase db;
    TOrders orders;
};

} // namespace

TEST_F(DefQueryOrders, ShippedCommandSet)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_BIN_DIR "/data.db"), dir.filePath("data.db")));
    ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
    db.DefQueryOrders(orders);

    // every command with parameters, in category, command and parameter order; the actions without
    // parameters (ENTM, Z, RELD) get no order, so reading never sends them
    const QStringList withParams{"VER", "MID", "MAC", "E", "WEBU", "WANN", "DNS", "WEBPORT", "SEARCH", "SOCKA",
                                 "SOCKPORTA", "SOCKLKA", "SHORTOA", "TCPTOA", "KEEPALIVEA", "SOCKBEN", "SOCKB",
                                 "SOCKPORTB", "UART", "UARTTE", "RFCEN", "UARTFT", "UARTFL", "CANBAUD", "CANMODE",
                                 "CANTRANS", "CANFILTER", "CANFT", "REGEN", "NTPSER", "NTPEN", "HEARTEN", "HEARTTM",
                                 "HEARTDT"};
    EXPECT_EQ(Words(orders), withParams);

    // parameter count per command agrees with the param table
    const TDbCursor counts = db.Db().Query("SELECT param_own_cmd, count(*) AS n FROM param GROUP BY param_own_cmd");
    ASSERT_EQ(counts.RowCount(), withParams.size());
    for (int r = 0; r < counts.RowCount(); ++r) {
        const TQueryOrder* q = orders.FindQueryCmd(counts.Value(r, "param_own_cmd"));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->Params().Count(), counts.Value(r, "n").toInt()) << q->sCmdWord().toStdString();
    }

    const TQueryOrder* wann = orders.FindQueryCmd("WANN");
    ASSERT_NE(wann, nullptr);
    EXPECT_EQ(wann->sToSendText(), "AT+WANN\r\n");
    EXPECT_EQ(wann->sCatg(), "Network");
    EXPECT_EQ(wann->OrderStatus(), osUnExecuted);
    EXPECT_FALSE(wann->bExpand());
    EXPECT_EQ(ParamNames(wann), (QStringList{"wan_mode", "wan_ip", "wan_mask", "wan_gateway"}));
    const TOdrParam* mode = wann->Params().GetItem(0);
    EXPECT_EQ(mode->sParamCaption(), "地址类型");
    EXPECT_EQ(mode->sParamCaptionEn(), "Address mode");
    EXPECT_EQ(mode->sParamHint(), "静态地址或 DHCP");
    EXPECT_EQ(mode->sParamType(), "TcxComboBoxProperties");
    EXPECT_EQ(mode->sParamOptional(), "STATIC,DHCP");
    EXPECT_EQ(mode->sParamDef(), "STATIC");
    EXPECT_EQ(mode->sParamOwnCmd(), "WANN");
    EXPECT_TRUE(mode->sParamQueried().isEmpty());
    EXPECT_TRUE(mode->sParamChanged().isEmpty());
    // a command four category levels below the device row
    const TQueryOrder* keep = orders.FindQueryCmd("KEEPALIVEA");
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->sCatg(), "SocketAKeep");
    EXPECT_EQ(ParamNames(keep), (QStringList{"socka_keep", "socka_keep_s"}));
}

TEST_F(DefQueryOrders, CategoryDepthSharedParameterNamesAndOrdering)
{
    Make(R"SQL(
INSERT INTO category (catg_name, catg_own_category, catg_order) VALUES
  ('Top', 'Dev', 1), ('L2', 'Top', 1), ('L3', 'L2', 1), ('L4', 'L3', 1), ('L5', 'L4', 1), ('L6', 'L5', 1),
  ('Second', 'Dev', 2), ('Orphan', 'Nowhere', 0);
INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) VALUES
  ('LATE', 'Second', 1), ('TOPB', 'Top', 2), ('TOPA', 'Top', 1), ('DEEP4', 'L4', 3), ('DEEP5', 'L5', 4),
  ('DEEP6', 'L6', 5), ('M1', 'Second', 2), ('M2', 'Second', 3), ('LOST', 'Orphan', 1);
INSERT INTO param (param_name, param_caption, param_def, param_own_cmd, param_order) VALUES
  ('topa_2', 'second', 'b', 'TOPA', 2), ('topa_1', 'first', 'a', 'TOPA', 1), ('topb', NULL, NULL, 'TOPB', 1),
  ('deep4', 'd4', '', 'DEEP4', 1), ('deep5', 'd5', '', 'DEEP5', 1), ('deep6', 'd6', '', 'DEEP6', 1),
  ('late', '', '', 'LATE', 1), ('MODE', 'mode of M1', 'm1', 'M1', 1), ('MODE', 'mode of M2', 'm2', 'M2', 1),
  ('m2_other', '', '', 'M2', 2), ('lost', '', '', 'LOST', 1);
)SQL");
    db.DefQueryOrders(orders);
    // by top-level category, then down the category path, then by cmd_order (a command on an upper category
    // sorts with the deepest path below it, so within one chain cmd_order decides); a command in a
    // sixth-level category is out of the query's reach, as is one outside the tree under "Dev"
    EXPECT_EQ(Words(orders), (QStringList{"TOPA", "TOPB", "DEEP4", "DEEP5", "LATE", "M1", "M2"})) << Str(Words(orders));
    EXPECT_EQ(orders.FindQueryCmd("DEEP6"), nullptr);
    EXPECT_EQ(orders.FindQueryCmd("LOST"), nullptr);

    const TQueryOrder* topa = orders.FindQueryCmd("TOPA");
    ASSERT_NE(topa, nullptr);
    EXPECT_EQ(ParamNames(topa), (QStringList{"topa_1", "topa_2"}));  // by param_order, not by row id
    EXPECT_EQ(topa->Params().sParamsDef(), "a,b");
    EXPECT_EQ(topa->sCatg(), "Top");
    const TQueryOrder* topb = orders.FindQueryCmd("TOPB");
    ASSERT_NE(topb, nullptr);
    EXPECT_TRUE(topb->Params().GetItem(0)->sParamCaption().isEmpty());  // NULL reads as empty
    const TQueryOrder* deep4 = orders.FindQueryCmd("DEEP4");
    ASSERT_NE(deep4, nullptr);
    EXPECT_EQ(deep4->sCatg(), "L4");
    EXPECT_EQ(ParamNames(deep4), QStringList{"deep4"});

    // two commands with a parameter named MODE: the command-set query keeps one row per parameter name,
    // so exactly one MODE parameter reaches the orders
    int modes = 0;
    for (const char* word : {"M1", "M2"})
        if (const TQueryOrder* q = orders.FindQueryCmd(word))
            modes += int(ParamNames(q).count("MODE"));
    EXPECT_EQ(modes, 1);
    ASSERT_NE(orders.FindQueryCmd("M2"), nullptr);
    EXPECT_TRUE(ParamNames(orders.FindQueryCmd("M2")).contains("m2_other"));
}

TEST_F(DefQueryOrders, CommandsWithoutParametersGetNoOrder)
{
    Make(R"SQL(
INSERT INTO category (catg_name, catg_own_category, catg_order) VALUES ('Top', 'Dev', 1), ('Empty', 'Dev', 2);
INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) VALUES ('Z', 'Top', 1), ('RELD', 'Top', 2), ('VER', 'Top', 3);
INSERT INTO param (param_name, param_own_cmd, param_order) VALUES ('ver', 'VER', 1);
)SQL");
    db.DefQueryOrders(orders);
    EXPECT_EQ(Words(orders), QStringList{"VER"});
    EXPECT_EQ(orders.FindQueryCmd("VER")->Params().Count(), 1);
}

TEST_F(DefQueryOrders, ReplacesEveryOrderAndIsRepeatable)
{
    Make(R"SQL(
INSERT INTO category (catg_name, catg_own_category, catg_order) VALUES ('Top', 'Dev', 1);
INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) VALUES ('VER', 'Top', 1), ('MID', 'Top', 2);
INSERT INTO param (param_name, param_own_cmd, param_order, param_def) VALUES ('ver', 'VER', 1, ''), ('mid', 'MID', 1, 'x');
)SQL");
    TOrderQueue queue;
    orders.AttachQueue(&queue);
    orders.AddSave("MID", "left,from,a,write");
    TQueryOrder* stale = orders.AddQuery("VER");
    stale->Params().Add()->setsParamQueried("old");
    queue.enqueue(stale);

    db.DefQueryOrders(orders);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(Words(orders), (QStringList{"VER", "MID"}));
    EXPECT_TRUE(orders.FindQueryCmd("VER")->Params().GetItem(0)->sParamQueried().isEmpty());
    db.DefQueryOrders(orders);
    EXPECT_EQ(Words(orders), (QStringList{"VER", "MID"}));
    EXPECT_EQ(orders.FindQueryCmd("MID")->Params().sParamsDef(), "x");
    orders.AttachQueue(nullptr);
}

TEST_F(DefQueryOrders, AnEmptyCommandSetGivesNoOrders)
{
    ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
    orders.AddQuery("VER");
    db.DefQueryOrders(orders);
    EXPECT_EQ(orders.Count(), 0);
    // a file that is no database stands in as an empty command set
    QFile junk(dir.filePath("other/data.db"));
    QDir().mkpath(dir.filePath("other"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    TDmDatabase bad;
    EXPECT_EQ(bad.Open(dir.filePath("other")), TDmDatabase::orNotDatabase);
    orders.AddQuery("VER");
    bad.DefQueryOrders(orders);
    EXPECT_EQ(orders.Count(), 0);
}
