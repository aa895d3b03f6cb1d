/*
 * Tests for the comma-list helpers and the parameter types. SplitParamList splits on commas with
 * quoting, SplitQuotedText also trims blanks around items, and JoinParamList quotes what it must
 * so that splitting its result gives the items back. A TOdrParam has default, queried and changed
 * slots numbered -1, 0 and 1, and TOdrParams writes a list across one slot of its parameters and
 * joins that slot back into a list.
 */
#include "uModelPrint.h"
#include "uParam.h"

#include <gtest/gtest.h>

namespace {

QString Text(const char* s) { return QString::fromUtf8(s); }

// Three value slots read back from a parameter list.
QStringList Slot(const TOdrParams& params, int slot)
{
    QStringList values;
    // One value per parameter, in list order, so the result compares directly with a table row.
    for (int k = 0; k < params.Count(); ++k)
        values.append(params.GetItem(k)->sParamValue(slot));
    return values;
}

void AddParams(TOdrParams& params, int count)
{
    for (int k = 0; k < count; ++k)
        params.Add()->setsParamName(QStringLiteral("p%1").arg(k));
}

} // namespace

// Items keep their spaces and control characters. Quotes protect commas, a doubled quote gives one
// quote, an unclosed quote runs to the end, and text after a closing quote joins the item. An
// empty text has no items, while a lone comma gives two empty ones.
TEST(SplitParamList, FollowsTheCommaListRules)
{
    struct Row {
        const char* text;
        QStringList items;
    };
    const Row rows[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,,c", {"a", "", "c"}},
        {"a,b,", {"a", "b", ""}},
        {",", {"", ""}},
        {",,,", {"", "", "", ""}},
        {" a , b ", {" a ", " b "}},                  // spaces belong to the items
        {"a\tb\r\n,c", {"a\tb\r\n", "c"}},
        {"\"x,y\"", {"x,y"}},                         // quoted comma
        {"\"x,y\",z", {"x,y", "z"}},
        {"\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},  // doubled quotes stand for one
        {"\"\"", {""}},
        {"\"\",\"\"", {"", ""}},
        {"\"open,to,the end", {"open,to,the end"}},  // unclosed quote runs to the end
        {"\"", {""}},
        {"\"ab\"cd,e", {"abcd", "e"}},               // text after the closing quote stays in the item
        {"a\"b,c", {"a\"b", "c"}},                   // a quote inside an item is an ordinary character
        {"a,\"b", {"a", "b"}},
        {"\"a\",", {"a", ""}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SplitParamList(Text(r.text)), r.items) << r.text;
}

// A limit of 0 gives no items, and ten thousand commas limited to 3 give just three empty items.
TEST(SplitParamList, StopsAfterTheRequestedItems)
{
    EXPECT_EQ(SplitParamList("a,b,c,d", 2), (QStringList{"a", "b"}));
    EXPECT_EQ(SplitParamList("a,", 1), (QStringList{"a"}));
    EXPECT_EQ(SplitParamList("a,b", 0), QStringList{});
    EXPECT_EQ(SplitParamList(QString(10000, QLatin1Char(',')), 3), (QStringList{"", "", ""}));
}

// Blanks outside quotes separate items and are trimmed, so blanks alone give no items and blanks
// after the last comma give no final item, while a bare trailing comma does.
TEST(SplitQuotedText, BlanksSeparateOutsideQuotes)
{
    struct Row {
        const char* text;
        QStringList items;
    };
    const Row rows[] = {
        {"", {}},
        {" \r\n\t", {}},
        {"192.168.0.7,02A0B1C2D3E4,NAME,V1.0.3\r\n", {"192.168.0.7", "02A0B1C2D3E4", "NAME", "V1.0.3"}},
        {"  a , b  ", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b", ""}},
        {"a,b, ", {"a", "b"}},                        // blanks after the last comma: no final item
        {"\"MY NAME\",x", {"MY NAME", "x"}},
        {"\"a \"\"b\"\"\"", {"a \"b\""}},
        {"\"unclosed, with space", {"unclosed, with space"}},
        {"\"q\"r s", {"qr", "s"}},
        {"\x01" "a\x1f" "b\x20", {"a", "b"}},         // codes 1 to 32 are blanks
        {",", {"", ""}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SplitQuotedText(Text(r.text), QLatin1Char(',')), r.items) << r.text;
    // NUL (code 0) is no blank: it stays inside its item
    EXPECT_EQ(SplitQuotedText(QString("a") + QChar(0) + "b,c", QLatin1Char(',')),
              (QStringList{QString("a") + QChar(0) + "b", "c"}));
}

// Commas, quotes at the start or in the middle, surrounding spaces and empty values all survive
// the round trip; plain values join with no quotes.
TEST(JoinParamList, RoundTripsThroughSplitParamList)
{
    const QStringList values{"plain", "", "with,comma", "\"starts quoted", "mid\"quote", " spaced "};
    EXPECT_EQ(SplitParamList(JoinParamList(values)), values);
    EXPECT_EQ(JoinParamList({"DHCP", "192.168.0.7"}), "DHCP,192.168.0.7");
}

// Slot s maps to index s+1 of the expected list: -1 is the default, 0 the queried value, 1 the
// changed value.
TEST(TOdrParam, ValueSlotsByNumber)
{
    TOdrParam p;
    p.setsParamValue(-1, "def");
    p.setsParamValue(0, "queried");
    p.setsParamValue(1, "changed");
    EXPECT_EQ(p.sParamDef(), "def");
    EXPECT_EQ(p.sParamQueried(), "queried");
    EXPECT_EQ(p.sParamChanged(), "changed");
    for (int slot : {-1, 0, 1})
        EXPECT_EQ(p.sParamValue(slot), (QStringList{"def", "queried", "changed"}[slot + 1]));
    // any other number reads the default and writes nothing
    for (int slot : {5, -2, 2, 1000}) {
        EXPECT_EQ(p.sParamValue(slot), "def");
        p.setsParamValue(slot, "lost");
    }
    EXPECT_EQ(p.sParamDef(), "def");
    EXPECT_EQ(p.sParamQueried(), "queried");
    EXPECT_EQ(p.sParamChanged(), "changed");
}

// Changed means the queried and changed values differ; both start empty.
TEST(TOdrParam, ChangedWhenQueriedAndChangedDiffer)
{
    TOdrParam p;
    EXPECT_FALSE(p.bIsChanged());
    p.setsParamChanged("x");
    EXPECT_TRUE(p.bIsChanged());
    p.setsParamQueried("x");
    EXPECT_FALSE(p.bIsChanged());
    p.setsParamDef("other");  // the default plays no part
    EXPECT_FALSE(p.bIsChanged());
}

// Missing items leave empty strings, extra items are dropped, and quotes are honoured. Every slot
// starts as old, so the two slots not written must still read old afterwards.
TEST(TOdrParams, WritingAListDistributesItsItems)
{
    struct Row {
        int params;
        const char* text;
        QStringList values;
    };
    const Row rows[] = {
        {3, "a,,c", {"a", "", "c"}},
        {3, "a", {"a", "", ""}},
        {2, "a,b,c,d", {"a", "b"}},
        {3, "", {"", "", ""}},
        {1, "\"x,y\"", {"x,y"}},
        {2, "\"x,y\",z", {"x,y", "z"}},
        {2, "DHCP,192.168.0.7", {"DHCP", "192.168.0.7"}},
    };
    for (const Row& r : rows) {
        for (int slot : {-1, 0, 1}) {
            TOdrParams params;
            AddParams(params, r.params);
            for (int k = 0; k < r.params; ++k)
                for (int any : {-1, 0, 1})
                    params.GetItem(k)->setsParamValue(any, "old");
            switch (slot) {
            case -1: params.setsParamsDef(Text(r.text)); break;
            case 0: params.setsParamsQueried(Text(r.text)); break;
            default: params.setsParamsChanged(Text(r.text)); break;
            }
            EXPECT_EQ(Slot(params, slot), r.values) << r.text << " slot " << slot;
            // the other slots are untouched
            for (int other : {-1, 0, 1}) {
                if (other != slot) {
                    EXPECT_EQ(Slot(params, other), QStringList(r.params, "old")) << r.text;
                }
            }
        }
    }
}

// An item holding a comma is quoted again on joining; the unwritten changed slot joins three empty
// values as two commas.
TEST(TOdrParams, ReadingAListJoinsTheSlot)
{
    TOdrParams params;
    AddParams(params, 3);
    params.setsParamsQueried("a,\"b,c\",d");
    EXPECT_EQ(params.sParamsQueried(), "a,\"b,c\",d");
    EXPECT_EQ(params.sParamsChanged(), ",,");
}

// With no parameters a list write goes nowhere, and GetItem gives null for any index.
TEST(TOdrParams, EmptyListIgnoresWritesAndGivesNoItems)
{
    TOdrParams params;
    params.setsParamsQueried("a,b");
    EXPECT_EQ(params.Count(), 0);
    EXPECT_EQ(params.GetItem(0), nullptr);
    EXPECT_EQ(params.GetItem(-1), nullptr);
    EXPECT_FALSE(params.bIsParamsChanged());
}

// Writing queried 1,2,3 makes every parameter differ from its empty changed value; writing the
// same changed values clears that, and one changed item sets it again.
TEST(TOdrParams, ChangedWhenAnyParameterChanged)
{
    TOdrParams params;
    AddParams(params, 3);
    EXPECT_FALSE(params.bIsParamsChanged());
    params.setsParamsQueried("1,2,3");
    EXPECT_TRUE(params.bIsParamsChanged());
    params.setsParamsChanged("1,2,3");
    EXPECT_FALSE(params.bIsParamsChanged());
    params.GetItem(2)->setsParamChanged("4");
    EXPECT_TRUE(params.bIsParamsChanged());
}

// Four thousand items land one per parameter, in order.
TEST(TOdrParams, LongListsWithManyCommas)
{
    TOdrParams params;
    AddParams(params, 4000);
    QStringList values;
    for (int k = 0; k < 4000; ++k)
        values.append(QString::number(k));
    params.setsParamsQueried(values.join(','));
    EXPECT_EQ(Slot(params, 0), values);
    // far more items than parameters: only the first ones are kept
    TOdrParams two;
    AddParams(two, 2);
    two.setsParamsQueried(QString(100000, QLatin1Char(',')));
    EXPECT_EQ(Slot(two, 0), (QStringList{"", ""}));
}
