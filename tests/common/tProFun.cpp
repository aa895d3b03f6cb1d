/*
 * Table-driven tests for the string, byte, address and hex helpers, and for the event-pumping
 * delay, local IP listing, file-version reading, command capture and the fixed file locations
 * beside the program. Most cases pin edge behaviour: empty affixes and delimiters, case folding
 * limited to ASCII, odd-length hex text and numbers past their range. Helpers that depend on the
 * machine, such as GetLocalIpList, RunAndCapture and GetProgramVersionText, are checked only for
 * the shape of their result.
 */
#include "uProFun.h"
#include "uPublic.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

TEST(StrPrefixSuffix, RemovesOnlyOnAnExactOrFoldedMatch)
{
    // One case: the affix is tested as a prefix when start is true, otherwise as a suffix; remove
    // asks for the match to be cut from text, ignoreCase folds case, and after is text once the
    // call returns.
    struct Row {
        QString text, affix;
        bool start, remove, ignoreCase, expected;
        QString after;
    };
    // A match without remove leaves text alone, and a failed match leaves it unchanged even with
    // remove set, as the second and third rows show.
    const Row rows[] = {
        {"AT+VER\r\n", "\r\n", false, true, false, true, "AT+VER"},
        {"at+ver", "AT", true, false, true, true, "at+ver"},
        {"at+ver", "AT", true, true, false, false, "at+ver"},
        {"at+ver", "AT", true, true, true, true, "+ver"},
        {"AT", "ATX", true, true, false, false, "AT"},        // text shorter than the prefix
        {"abc", "", true, true, false, true, "abc"},            // empty prefix always matches, removes nothing
        {"abc", "", false, true, false, true, "abc"},
        {"\u00e4bc", "\u00c4", true, true, true, false, "\u00e4bc"}, // folding covers a-z only
        {"xOK", "ok", false, true, true, true, "x"},
    };
    for (const Row& r : rows) {
        QString text = r.text;
        const bool got = r.start ? StrStartsWith(text, r.affix, r.remove, r.ignoreCase)
                                 : StrEndsWith(text, r.affix, r.remove, r.ignoreCase);
        EXPECT_EQ(got, r.expected) << r.text.toStdString() << " / " << r.affix.toStdString();
        EXPECT_EQ(text, r.after) << r.text.toStdString();
    }
}

TEST(BytesStartsWith, MatchesBytesWithAsciiFolding)
{
    // Folded matching cuts the prefix from the buffer in place; a buffer shorter than the prefix
    // fails and keeps its bytes.
    QByteArray buffer("+ok\r\n");
    EXPECT_TRUE(BytesStartsWith(buffer, "+OK", true, true));
    EXPECT_EQ(buffer, QByteArray("\r\n"));
    QByteArray shortBuffer("+o");
    EXPECT_FALSE(BytesStartsWith(shortBuffer, "+ok", true, false));
    EXPECT_EQ(shortBuffer, QByteArray("+o"));
}

TEST(StrContainsAndRemove, FollowTheirRules)
{
    // Unlike the prefix helpers, an empty needle never counts as contained, and this match is
    // case-sensitive.
    EXPECT_FALSE(StrContains("anything", ""));
    EXPECT_FALSE(StrContains("", ""));
    EXPECT_TRUE(StrContains("+VER:1.0", "VER"));
    EXPECT_FALSE(StrContains("+ver", "VER"));
    // Removal works left to right without overlap: "aaaa" loses two "aa" runs and ends empty.
    EXPECT_EQ(StrRemoveAll("aaaa", "aa"), "");
    EXPECT_EQ(StrRemoveAll("abcabc", "b"), "acac");
    EXPECT_EQ(StrRemoveAll("abc", ""), "abc");
    // each step works on the previous result: removing "b" joins "a" and "c" into "ac", which the next step removes
    EXPECT_EQ(StrRemoveEach("abc", {"b", "ac"}), "");
    EXPECT_EQ(StrRemoveEach("\"name\"\r\n", {"\"", "\r", "\n"}), "name");
}

TEST(SplitText, SeparatesAtTheDelimiterAndAtControlsAndSpaces)
{
    // One case: the text split on delimiter and the items expected, with spaces and control
    // characters acting as separators and stripped from the items.
    struct Row {
        QString text;
        QChar delimiter;
        QStringList items;
    };
    // Empty or all-blank text gives no items, but each explicit delimiter adds one item even when
    // empty, so "," gives two and ",," three; runs of spaces or controls split without leaving
    // empty items between them.
    const Row rows[] = {
        {"192.168.0.7", '.', {"192", "168", "0", "7"}},
        {"a..b", '.', {"a", "", "b"}},
        {"a.", '.', {"a", ""}},
        {"a b", '.', {"a", "b"}},
        {"", '.', {}},
        {"   ", ',', {}},
        {"\r\n+VER:1.0\r\n", ',', {"+VER:1.0"}},
        {" a , b ,", ',', {"a", "b", ""}},
        {",", ',', {"", ""}},
        {",,", ',', {"", "", ""}},
        {"x|y|", '|', {"x", "y", ""}},
        {"a\tb\x01" "c", ',', {"a", "b", "c"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SplitText(r.text, r.delimiter), r.items) << r.text.toStdString();
}

TEST(SplitText, ThousandsOfDelimitersGiveOneItemEach)
{
    // n delimiters give n + 1 items, the same rule as "," giving two: 5000 commas give 5001 empty
    // strings.
    const QStringList items = SplitText(QString(5000, QLatin1Char(',')), QLatin1Char(','));
    EXPECT_EQ(items.size(), 5001);
}

TEST(AddressTests, AcceptOnlyWellFormedAddresses)
{
    struct Row {
        QString text;
        bool ip;
    };
    // A part passes when it reads as a number from 0 to 255: "$FF" and "0x10" are taken as hex and
    // "+1" is accepted, "-0" reads as zero while a negative value fails, a trailing space is
    // tolerated, and 256, an overlong number, an empty part or a wrong part count fail.
    const Row ips[] = {
        {"1.2.3.4", true},      {"192.168.0.7", true}, {"0.0.0.0", true},   {"255.255.255.255", true},
        {"192.168.0.256", false}, {"1.2.3", false},    {"1.2..4", false},  {"1.2.3.4.5", false},
        {"", false},            {"a.b.c.d", false},    {"-1.2.3.4", false}, {"$FF.0x10.+1.0", true},
        {"1.2.3.4 ", true},     {"99999999999.1.1.1", false}, {"1.2.3.-0", true},
    };
    for (const Row& r : ips)
        EXPECT_EQ(IsIpText(r.text), r.ip) << r.text.toStdString();

    // A MAC is exactly twelve hex digits in either case with no separators.
    EXPECT_TRUE(IsMacText("02A0B1C2D3E4"));
    EXPECT_TRUE(IsMacText("02a0b1c2d3e4"));
    EXPECT_FALSE(IsMacText("02-A0-B1-C2-D3-E4"));
    EXPECT_FALSE(IsMacText("02A0B1C2D3E"));
    EXPECT_FALSE(IsMacText("02A0B1C2D3EG"));
    EXPECT_FALSE(IsMacText(QString::fromUtf8("02A0B1C2D3E\uFF11")));  // a full-width digit is not hex
}

TEST(HexAndBytes, ConvertBothWays)
{
    // Spaces between pairs are skipped and an odd trailing digit is dropped, so "ABC" gives one
    // byte and "A" an empty array; any other non-hex character, signs included, gives no value at
    // all.
    EXPECT_EQ(HexTextToBytes("0A 1b FF"), QByteArray("\x0A\x1B\xFF", 3));
    EXPECT_EQ(HexTextToBytes("ABC"), QByteArray("\xAB", 1));
    EXPECT_EQ(HexTextToBytes(""), QByteArray());
    EXPECT_EQ(HexTextToBytes("A"), QByteArray());
    EXPECT_FALSE(HexTextToBytes("0G").has_value());
    EXPECT_FALSE(HexTextToBytes("+1").has_value());
    EXPECT_FALSE(HexTextToBytes("12 -1").has_value());

    const QByteArray bytes("\x01\xAB", 2);
    // The separator follows every byte including the last, and hex digits come out upper-case.
    EXPECT_EQ(BytesToHexText(bytes, " "), "01 AB ");
    EXPECT_EQ(BytesToHexText(bytes, ""), "01AB");
    EXPECT_EQ(BytesToHexText(QByteArray("ATV\r", 4), " "), "41 54 56 0D ");
    EXPECT_EQ(BytesToHexText(QByteArray(), " "), "");

    EXPECT_EQ(BytesToText(QByteArray("AT\r\n")), "AT\r\n");
    EXPECT_EQ(BytesToText(QByteArray("\x00\xFF", 2)).size(), 2);  // one character per byte, NUL included
}

TEST(DelayMs, KeepsEventsFlowingAndReturnsAtOnceForZero)
{
    QElapsedTimer clock;
    clock.start();
    DelayMs(0);
    DelayMs(-5);
    // Zero and negative delays return at once; the 50 ms bound leaves slack for a slow machine.
    EXPECT_LT(clock.elapsed(), 50);

    bool fired = false;
    // A 10 ms timer must fire during a 60 ms delay, so DelayMs has to run the event loop while it
    // waits; 55 allows for timer rounding.
    QTimer::singleShot(10, [&] { fired = true; });
    clock.restart();
    DelayMs(60);
    EXPECT_TRUE(fired);
    EXPECT_GE(clock.elapsed(), 55);
}

TEST(GetLocalIpList, ListsIpv4AddressesAndLeavesTheListOnFailure)
{
    // The seed entry shows whether the list is touched: on zero results it stays as given,
    // otherwise the list is replaced, its size equals the return value and no loopback address
    // appears.
    QStringList list{"keep"};
    const int n = GetLocalIpList(list);
    if (n == 0) {
        EXPECT_EQ(list, QStringList{"keep"});
    } else {
        EXPECT_EQ(n, list.size());
        for (const QString& ip : list) {
            EXPECT_TRUE(IsIpText(ip)) << ip.toStdString();
            EXPECT_FALSE(ip.startsWith("127.")) << ip.toStdString();
        }
    }
}

TEST(GetFileVersionText, ReadsTheVersionBlockOfAFile)
{
    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return dir.filePath(name);
    };
    const QByteArray marker = QByteArray("ZYK") + "-FILE-VERSION:";
    EXPECT_EQ(GetFileVersionText(write("v1234", QByteArray(100, '\0') + marker + "1.2.3.4" + QByteArray(3, '\0'))), "1.2.3");
    EXPECT_EQ(GetFileVersionText(write("none", "no version here")), "");
    EXPECT_EQ(GetFileVersionText(write("broken", marker + "x.y")), "");
    EXPECT_EQ(GetFileVersionText(dir.filePath("missing")), "");
    // this test program carries the build's own version
    EXPECT_EQ(GetProgramVersionText().count('.'), 2);
    EXPECT_FALSE(GetProgramVersionText().isEmpty());
}

TEST(RunAndCapture, ReturnsWhatTheCommandPrinted)
{
    // The final newline is trimmed, stderr comes back merged after stdout, and a command that
    // cannot start or an empty command gives an empty string.
    EXPECT_EQ(RunAndCapture("echo Domain Profile State ON"), "Domain Profile State ON");
    EXPECT_EQ(RunAndCapture("sh -c \"echo out; echo err 1>&2\""), "out\nerr");
    EXPECT_EQ(RunAndCapture("/nonexistent/program"), "");
    EXPECT_EQ(RunAndCapture(""), "");
}

TEST(FileLocations, LiveInTheProgramFolder)
{
    // The folder ends with a slash, so each file name is a plain concatenation.
    EXPECT_TRUE(GetAppDir().endsWith('/'));
    EXPECT_EQ(GetCfgFileName(), GetAppDir() + "Cfg.ini");
    EXPECT_EQ(GetLangFileName(), GetAppDir() + "Language.ini");
    EXPECT_EQ(GetDataDbFileName(), GetAppDir() + "data.db");
    EXPECT_EQ(GetKivvetDbFileName(), GetAppDir() + "Kivvet.db");
}
