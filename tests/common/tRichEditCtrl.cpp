/*
 * Tests TRichEditCtrl, the logger that writes each entry as a head line of bracketed tags followed
 * by the message line, against TMemoryLineView, which records each line's text, colour, weight and
 * point size. The head filter picks the tags, which always appear in a fixed order; the line type
 * picks the message colour and weight; and the global gbShowStream switch mutes traffic lines but
 * not notices. Further tests cover clearing once the view passes ciMaxLines, an exception thrown
 * by the view, and several threads writing at once.
 */
#include "uMemoryLineView.h"
#include "uPublic.h"
#include "uRichEditCtrl.h"

#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class RichEditCtrl : public testing::Test {
protected:
    // gbShowStream is global, so it is set before and after each test to keep one test's muting
    // from leaking into the next.
    void SetUp() override { gbShowStream = true; }
    void TearDown() override { gbShowStream = true; }
    TMemoryLineView view;
};

// The time tag from hours to milliseconds, such as [12:34:56:789].
const QString cTime = QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\]");

// Anchored at both ends so an extra tag in the head fails the match.
void ExpectHead(const QString& head, const QString& pattern)
{
    EXPECT_TRUE(QRegularExpression("^" + pattern + "$").match(head).hasMatch()) << head.toStdString() << " !~ " << pattern.toStdString();
}

} // namespace

TEST_F(RichEditCtrl, WritesAHeadAndAMessageLineInTheKindsStyle)
{
    // The second argument is the source that appears as a tag in the head.
    TRichEditCtrl log(&view, "COM3");
    log.setMsgFontSize(12);
    log.AddRxOk("+VER:1.0");
    const auto lines = view.Lines();
    ASSERT_EQ(lines.size(), 2u);
    ExpectHead(lines[0].sText, ">\\[Rx <-\\]\\[COM3\\]" + cTime);
    // The head is drawn at 8 points in window text, while the message takes the size set by
    // setMsgFontSize and the colour of its kind.
    EXPECT_EQ(lines[0].iPointSize, 8);
    EXPECT_FALSE(lines[0].bBold);
    EXPECT_EQ(lines[0].Color, TLogColor::WindowText());
    EXPECT_EQ(lines[1].sText, "+VER:1.0");
    EXPECT_EQ(lines[1].Color, TLogColor::Rgb(0, 128, 0));
    EXPECT_EQ(lines[1].iPointSize, 12);
    EXPECT_FALSE(lines[1].bBold);
    // One scroll request per entry, and every update bracket opened during the entry must be
    // closed again.
    EXPECT_EQ(view.ScrollRequests(), 1);
    EXPECT_EQ(view.OpenUpdates(), 0);
}

TEST_F(RichEditCtrl, EveryKindHasItsTagColourAndWeight)
{
    struct Row {
        TeLineType type;
        const char* tag;
        TLogColor color;
        bool bold;
    };
    const Row rows[] = {
        {ltTx, "Tx ->", TLogColor::Rgb(0, 0, 255), false},
        {ltRxOk, "Rx <-", TLogColor::Rgb(0, 128, 0), false},
        {ltRxErr, "Rx <-", TLogColor::Rgb(255, 0, 0), true},
        {ltRxOther, "Rx <-", TLogColor::WindowText(), true},
        {ltHint, "Hint", TLogColor::WindowText(), true},
        {ltWarn, "Warn", TLogColor::Rgb(255, 0, 0), true},
        {ltOk, "Success", TLogColor::Rgb(0, 128, 0), true},
        {ltCustom, "Custom", TLogColor::WindowText(), true},
    };
    // An empty source drops the source tag, and the filter keeps only the type tag, giving
    // ">[tag]".
    TRichEditCtrl log(&view, QString());
    log.setHeadFilter({htLineType});
    for (const Row& r : rows) {
        view.Clear();
        log.AddLine("m", r.type, QString(), haUnknow, QString());
        const auto lines = view.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].sText, QStringLiteral(">[%1]").arg(r.tag));
        EXPECT_EQ(lines[1].Color, r.color) << r.tag;
        EXPECT_EQ(lines[1].bBold, r.bold) << r.tag;
        // 24 points is the message size when setMsgFontSize was never called.
        EXPECT_EQ(lines[1].iPointSize, 24);
    }
}

TEST_F(RichEditCtrl, HeadPartsFollowTheFilterInTheirFixedOrder)
{
    struct Row {
        TsetHeadType filter;
        QString whois;
        THexAscType hat;
        QString pattern;  // empty: no head line
    };
    const QString date = QStringLiteral("\\[\\d{4}-\\d\\d-\\d\\d\\]");
    // Whatever order the filter lists them in, the head puts type, source, date, time and format
    // tag in that order; the format tag appears only for haHex or haAsc, htNull or an empty filter
    // drops the head, and a head that would be ">" alone is not written.
    const Row rows[] = {
        {gNetHeadFilter, "", haHex, ">\\[Rx <-\\]" + cTime + "\\[Hex\\]"},
        {gNetHeadFilter, "10.0.0.2", haAsc, ">\\[Rx <-\\]\\[10.0.0.2\\]" + cTime + "\\[Asc\\]"},
        {gNetHeadFilter, "x", haUnknow, ">\\[Rx <-\\]\\[x\\]" + cTime},
        {{htTime, htDate, htWhois, htLineType, htHexAscType}, "w", haHex, ">\\[Rx <-\\]\\[w\\]" + date + cTime + "\\[Hex\\]"},
        {{htNull, htLineType, htTime}, "w", haHex, ""},
        {{}, "w", haHex, ""},
        {{htWhois}, "", haHex, ""},  // the head would be ">" alone
    };
    for (const Row& r : rows) {
        view.Clear();
        TRichEditCtrl log(&view, QString());
        log.setHeadFilter(r.filter);
        log.AddLine("payload", ltRxErr, r.whois, r.hat, QString());
        const QStringList texts = view.Texts();
        if (r.pattern.isEmpty()) {
            EXPECT_EQ(texts, QStringList{"payload"});
        } else {
            ASSERT_EQ(texts.size(), 2);
            ExpectHead(texts[0], r.pattern);
        }
    }
}

TEST_F(RichEditCtrl, TrafficIsSilencedByShowStreamButNoticesAreNot)
{
    TRichEditCtrl log(&view, QString());
    // Tx, Rx and other traffic write nothing, not even a scroll request, while the three notices
    // still write a head and a message each, hence six lines.
    gbShowStream = false;
    log.AddTx("a");
    log.AddRxOk("b");
    log.AddRxErr("c");
    log.AddLine("d", ltRxOther, "w", haHex, QString());
    EXPECT_EQ(view.LineCount(), 0);
    EXPECT_EQ(view.ScrollRequests(), 0);
    log.AddWarn("w");
    log.AddHint("h");
    log.AddOk("o");
    EXPECT_EQ(view.LineCount(), 6);
}

TEST_F(RichEditCtrl, NoticesUseTheirOwnSourceOrFallBackAndNeverCarryAFormatTag)
{
    TRichEditCtrl log(&view, "ttyS0");
    log.setHeadFilter(gNetHeadFilter);
    // An empty source falls back to the controller's, the third argument is put before the message
    // ("xh"), and no format tag appears though the filter asks for one.
    log.AddHint("h", QString(), "x");
    // A notice's own source replaces the controller's.
    log.AddWarn("w", "10.0.0.9");
    const QStringList texts = view.Texts();
    ASSERT_EQ(texts.size(), 4);
    ExpectHead(texts[0], ">\\[Hint\\]\\[ttyS0\\]" + cTime);
    EXPECT_EQ(texts[1], "xh");
    ExpectHead(texts[2], ">\\[Warn\\]\\[10.0.0.9\\]" + cTime);
}

TEST_F(RichEditCtrl, TrafficShorthandsUseTheControllersSourceAndPrefix)
{
    TRichEditCtrl log(&view, QString());
    log.setHeadFilter(gNetHeadFilter);
    // Before setWhois the source is empty, so the head has no source tag; AddTx's third argument
    // prefixes the message text.
    log.AddRxErr("ERROR", haHex);
    log.setWhois("ttyUSB0");
    log.AddTx("AT+VER\r\n", haAsc, "> ");
    const QStringList texts = view.Texts();
    ASSERT_EQ(texts.size(), 4);
    ExpectHead(texts[0], ">\\[Rx <-\\]" + cTime + "\\[Hex\\]");
    ExpectHead(texts[2], ">\\[Tx ->\\]\\[ttyUSB0\\]" + cTime + "\\[Asc\\]");
    EXPECT_EQ(texts[3], "> AT+VER\r\n");
    // An Rx error message is bold.
    EXPECT_TRUE(view.Lines()[1].bBold);
}

namespace {
// Pretends to hold a given number of lines, to reach the clearing limit without filling memory.
class TCountingView : public TMemoryLineView {
public:
    // Lines pretended to be held on top of those really appended; Clear resets it, so the count
    // after clearing is real.
    qint64 iBase = 0;
    qint64 LineCount() const override { return iBase + TMemoryLineView::LineCount(); }
    void Clear() override
    {
        iBase = 0;
        ++iClears;
        TMemoryLineView::Clear();
    }
    // Counts Clear calls so the test can tell whether the controller cleared the view.
    int iClears = 0;
};
} // namespace

TEST_F(RichEditCtrl, AFullViewIsClearedBeforeTheNextEntry)
{
    TCountingView full;
    TRichEditCtrl log(&full, QString());
    // A count equal to ciMaxLines is still allowed; clearing starts only once the count exceeds
    // it.
    full.iBase = TRichEditCtrl::ciMaxLines;  // at the limit: kept
    log.AddOk("a");
    EXPECT_EQ(full.iClears, 0);
    // Sets the count to ciMaxLines + 1 whatever is really held, so the next entry must clear first
    // and then write its head and message, leaving two lines.
    full.iBase = TRichEditCtrl::ciMaxLines + 1 - full.TMemoryLineView::LineCount();
    log.AddOk("b");
    EXPECT_EQ(full.iClears, 1);
    ASSERT_EQ(full.Texts().size(), 2);
    EXPECT_EQ(full.Texts()[1], "b");
}

namespace {
class TThrowingView : public TMemoryLineView {
public:
    // Every append throws, to check that the controller catches it and still ends the update
    // bracket.
    void AppendLine(const QString&) override { throw std::runtime_error("view gone"); }
};
} // namespace

TEST_F(RichEditCtrl, AFailingViewNeverReachesTheCallerAndTheBracketCloses)
{
    TThrowingView broken;
    TRichEditCtrl log(&broken, QString());
    EXPECT_NO_THROW(log.AddWarn("x"));
    EXPECT_EQ(broken.OpenUpdates(), 0);
    EXPECT_NO_THROW(log.AddWarn("y"));  // the lock was released
}

TEST_F(RichEditCtrl, WritersOnSeveralThreadsKeepEachEntryTogether)
{
    TRichEditCtrl log(&view, QString());
    log.setHeadFilter({htLineType});
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(QThread::create([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.AddHint(QStringLiteral("%1-%2").arg(t).arg(i));
        }));
    for (auto& th : threads)
        th->start();
    for (auto& th : threads)
        th->wait();
    const QStringList texts = view.Texts();
    ASSERT_EQ(texts.size(), 4 * 200 * 2);
    // With only the type tag in the head, heads must fall on even indexes and messages on odd
    // ones; an entry split by another thread's lines would break that pairing.
    for (int i = 0; i < texts.size(); i += 2) {
        EXPECT_EQ(texts[i], ">[Hint]");
        EXPECT_NE(texts[i + 1], ">[Hint]");
    }
}
