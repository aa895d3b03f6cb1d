#include "uModelPrint.h"
#include "uParseImpl.h"
#include "uPublic.h"

#include <gtest/gtest.h>

namespace {

TrBinding Binding()
{
    TrBinding b;
    b._sIP = "10.0.0.1";
    b._wPort = 48899;
    b._sPeerIP = "10.0.0.7";
    b._wPeerPort = 48899;
    return b;
}

// Restores the program-wide matching mode after each test.
class ParseTest : public testing::Test {
protected:
    void SetUp() override { savedMode = gbWaitModuleRespond; }
    void TearDown() override { gbWaitModuleRespond = savedMode; }

    // A device whose queue holds `words` as query orders, the head one sent and waiting.
    TDevice* DevWithQueue(const QStringList& words, TOrderStatus headStatus = osWaitResult)
    {
        TDevice* dev = devs.Add();
        for (const QString& w : words)
            dev->Queue().enqueue(dev->Orders().AddQuery(w));
        if (!dev->Queue().isEmpty())
            dev->Queue().head()->setOrderStatus(headStatus);
        return dev;
    }

    TMultiOrderParse parser{gsDefSearchWord};
    TDevices devs;
    bool savedMode = true;
};

} // namespace

TEST_F(ParseTest, DiscoveryAnswersThatMakeADevice)
{
    struct Row {
        const char* text;
        const char *ip, *mac, *name, *ver;
    };
    const Row rows[] = {
        {"192.168.0.7,02A0B1C2D3E4,NAME,V1.0.3\r\n", "192.168.0.7", "02A0B1C2D3E4", "NAME", "V1.0.3"},
        {"192.168.0.7,02A0B1C2D3E4,NAME,V1.0.3", "192.168.0.7", "02A0B1C2D3E4", "NAME", "V1.0.3"},
        {"192.168.0.7,NAME,02A0B1C2D3E4,V1.0.3", "192.168.0.7", "02A0B1C2D3E4", "NAME", "V1.0.3"},
        {"192.168.0.7,02A0B1C2D3E4,\"MY NAME\",V1.0.3", "192.168.0.7", "02A0B1C2D3E4", "MY NAME", "V1.0.3"},
        {"  192.168.0.7 , 02A0B1C2D3E4 ,NAME, V1 ", "192.168.0.7", "02A0B1C2D3E4", "NAME", "V1"},
        {"192.168.0.7,02A0B1C2D3E4,,", "192.168.0.7", "02A0B1C2D3E4", "", ""},
        // an unquoted name with spaces still leaves four comma-separated fields
        {"192.168.0.7,02A0B1C2D3E4,MY NAME,V1.0.3", "192.168.0.7", "02A0B1C2D3E4", "MY NAME", "V1.0.3"},
        {"192.168.0.7,02A0B1C2D3E4, Z\u00fcrich \u03a9 ,V1.0.3\r\n", "192.168.0.7", "02A0B1C2D3E4", "Z\u00fcrich \u03a9", "V1.0.3"},
        {"192.168.0.7,\u6cf5\u7ad9 \u4e00\u53f7,02A0B1C2D3E4,V1", "192.168.0.7", "02A0B1C2D3E4", "\u6cf5\u7ad9 \u4e00\u53f7", "V1"},
    };
    for (const Row& r : rows) {
        TDevices list;
        TDevice* dev = parser.AddNewDev(&list, QString::fromUtf8(r.text), Binding());
        ASSERT_NE(dev, nullptr) << r.text;
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(dev->DsIp(), r.ip);
        EXPECT_EQ(dev->DsMac(), r.mac);
        EXPECT_EQ(dev->DsName(), r.name);
        EXPECT_EQ(dev->DsVer(), r.ver);
        EXPECT_EQ(dev->BindPeerIP(), "10.0.0.7");
        EXPECT_EQ(dev->BindIP(), "10.0.0.1");
    }
}

TEST_F(ParseTest, DiscoveryTextsThatMakeNoDevice)
{
    const char* texts[] = {
        "",
        "\r\n",
        "ZYK-SEARCH",                                          // our own broadcast heard back
        "192.168.0.7,02A0B1C2D3E4,MY,NAME,V1.0.3",             // unquoted comma: five fields
        "192.168.0.7,02A0B1C2D3E4,NAME",                       // three items
        "192.168.0.7,02A0B1C2D3E4,NAME,V1,",                   // final comma: five items
        "192.168.0.300,02A0B1C2D3E4,NAME,V1",                  // bad IP
        "192.168.0.7,NAME,OTHER,V1",                           // no MAC
        "+OK",
        "\"192.168.0.7,02A0B1C2D3E4,NAME,V1",                  // one unclosed quoted item
        ",,,",
    };
    for (const char* t : texts) {
        EXPECT_EQ(parser.AddNewDev(&devs, QString::fromUtf8(t), Binding()), nullptr) << t;
    }
    EXPECT_EQ(devs.Count(), 0);
    EXPECT_EQ(parser.AddNewDev(nullptr, "192.168.0.7,02A0B1C2D3E4,NAME,V1", Binding()), nullptr);
}

TEST_F(ParseTest, WaitingModeGivesTheWaitingHeadItsAnswer)
{
    gbWaitModuleRespond = true;
    TDevice* dev = DevWithQueue({"VER", "WANN"});
    auto* ver = dev->Orders().FindQueryCmd("VER");
    ver->Params().Add();
    const QList<TOrder*> found = parser.GetArrOrder(dev, "AT+VER\r\n+VER:V1.0.3\r\n");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], ver);
    EXPECT_EQ(ver->sNewRcv(), "+VER:V1.0.3");
    EXPECT_EQ(parser.GetQueryOrder(ver, &ver->Params(), ver->sNewRcv()), osSuccess);
    EXPECT_EQ(ver->OrderStatus(), osSuccess);
    EXPECT_EQ(ver->Params().GetItem(0)->sParamQueried(), "V1.0.3");
    EXPECT_EQ(dev->Queue().size(), 2);  // matching never changes the queue
}

TEST_F(ParseTest, WaitingModeTextsThatAnswerNothing)
{
    gbWaitModuleRespond = true;
    struct Row {
        TOrderStatus headStatus;
        const char* text;
    };
    const Row rows[] = {
        {osWaitResult, "AT+VER\r\n"},          // only the echo
        {osWaitResult, "AT+VER"},
        {osWaitResult, "\r\nAT+VER\r"},
        {osWaitResult, ""},                    // nothing at all
        {osWaitResult, "\r\n"},
        {osWaitResult, "AT+VER\r\nAT+VER\r\n"}, // echoes only
        {osUnExecuted, "+VER:1"},             // not sent yet
        {osSuccess, "+VER:1"},                // already answered
        {osFailure, "+VER:1"},
        {osRequestTimedOut, "+VER:1"},
    };
    for (const Row& r : rows) {
        TDevices list;
        TDevice* dev = list.Add();
        TOrder* head = dev->Orders().AddQuery("VER");
        dev->Queue().enqueue(head);
        head->setOrderStatus(r.headStatus);
        EXPECT_TRUE(parser.GetArrOrder(dev, QString::fromUtf8(r.text)).isEmpty()) << r.text;
        EXPECT_TRUE(head->sNewRcv().isEmpty()) << r.text;
    }
    EXPECT_TRUE(parser.GetArrOrder(DevWithQueue({}), "+VER:1").isEmpty());
    EXPECT_TRUE(parser.GetArrOrder(nullptr, "+VER:1").isEmpty());
    TDevice* nullHead = devs.Add();
    nullHead->Queue().enqueue(nullptr);
    EXPECT_TRUE(parser.GetArrOrder(nullHead, "+VER:1").isEmpty());
}

TEST_F(ParseTest, WaitingModeDeletesEveryEchoFromTheAnswer)
{
    gbWaitModuleRespond = true;
    TDevice* dev = DevWithQueue({"E"});
    const QList<TOrder*> found = parser.GetArrOrder(dev, "AT+E\r\n+E:ON\r\nAT+E");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->sNewRcv(), "+E:ON");
    // an error answer reaches the order too, and fails it
    TDevice* other = DevWithQueue({"WANN"});
    const QList<TOrder*> err = parser.GetArrOrder(other, "ERR=-2\r\n");
    ASSERT_EQ(err.size(), 1);
    EXPECT_EQ(parser.GetQueryOrder(err[0]->AsQueryOrder(), &err[0]->AsQueryOrder()->Params(), err[0]->sNewRcv()),
              osFailure);
}

// Only a text of the waiting order's answer form is its reply: what else comes from the module's address
// (a late search answer, the answer to another command, the echo of another command) is no verdict on it.
TEST_F(ParseTest, WaitingModeMatchesByWhatTheTextAnswers)
{
    gbWaitModuleRespond = true;
    struct Row {
        bool bSet;           // the waiting order: AT+WANN=DHCP (set) or AT+WANN (query)
        const char* text;
        const char* answer;  // what the order is given; nullptr: not matched
    };
    const Row rows[] = {
        {true, "OK\r\n", "OK"},
        {true, "ok", "ok"},
        {true, "AT+WANN=DHCP\r\nOK\r\n", "OK"},
        {true, "ERR=-2\r\n", "ERR=-2"},
        {true, "+ERR=-1", "+ERR=-1"},
        {true, "ERROR", "ERROR"},
        {true, "10.1.0.10,02A00A01000A,ZK-MODULE,V1.0.3", nullptr},  // a late search answer
        {true, "10.1.0.10,ZK-MODULE,02A00A01000A,V1.0.3\r\n", nullptr},
        {true, "+WANN:DHCP", nullptr},                              // a query's answer is no set's
        {true, "+ok", nullptr},                                     // the serial handshake's answer
        {true, "AT+DNS=8.8.8.8\r\nOK\r\n", nullptr},             // another command's echo and answer
        {true, "ZYK-SEARCH", nullptr},
        {true, "hello", nullptr},
        {false, "+WANN:DHCP,10.1.0.10\r\n", "+WANN:DHCP,10.1.0.10"},
        {false, "+wann:DHCP", "+wann:DHCP"},
        {false, "AT+WANN\r\n+WANN:DHCP\r\n", "+WANN:DHCP"},
        {false, "ERR", "ERR"},
        {false, "OK", "OK"},                                        // reaches the order, which it fails
        {false, "+VER:V1.0.3", nullptr},                            // a late answer of the order before
        {false, "+WANNX:1", nullptr},
        {false, "AT+VER\r\n+VER:V1.0.3\r\n", nullptr},
        {false, "10.1.0.10,02A00A01000A,\"+WANN:\",V1", nullptr},
    };
    for (const Row& r : rows) {
        TDevices list;
        TDevice* dev = list.Add();
        TOrder* head = r.bSet ? static_cast<TOrder*>(dev->Orders().AddSave("WANN", "DHCP")) : dev->Orders().AddQuery("WANN");
        dev->Queue().enqueue(head);
        head->setOrderStatus(osWaitResult);
        const QList<TOrder*> found = parser.GetArrOrder(dev, QString::fromUtf8(r.text));
        if (!r.answer) {
            EXPECT_TRUE(found.isEmpty()) << r.text;
            EXPECT_TRUE(head->sNewRcv().isEmpty()) << r.text;
            continue;
        }
        ASSERT_EQ(found.size(), 1) << r.text;
        EXPECT_EQ(head->sNewRcv(), r.answer) << r.text;
    }
}

// Echo mode: a stray line between a command's echo and its answer (split datagrams) neither answers the
// command nor makes the answer after it lose its echo.
TEST_F(ParseTest, EchoModeStrayLinesKeepTheEcho)
{
    gbWaitModuleRespond = false;
    TDevice* dev = devs.Add();
    TSaveOrder* save = dev->Orders().AddSave("WANN", "DHCP");
    TQueryOrder* ver = dev->Orders().AddQuery("VER");
    EXPECT_TRUE(parser.GetArrOrder(dev, "AT+WANN=DHCP\r\n").isEmpty());
    EXPECT_TRUE(parser.GetArrOrder(dev, "10.1.0.10,02A00A01000A,ZK-MODULE,V1.0.3").isEmpty());
    EXPECT_EQ(dev->Orders().sPriorRcv(), "AT+WANN=DHCP");
    const QList<TOrder*> found = parser.GetArrOrder(dev, "OK\r\n");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], save);
    // after an echo, only a text of that command's answer form answers it
    EXPECT_TRUE(parser.GetArrOrder(dev, "AT+VER\r\n+WANN:DHCP\r\n").isEmpty());
    const QList<TOrder*> verFound = parser.GetArrOrder(dev, "AT+VER\r\n+VER:V1\r\n");
    ASSERT_EQ(verFound.size(), 1);
    EXPECT_EQ(verFound[0], ver);
}

TEST_F(ParseTest, QueryAnswers)
{
    struct Row {
        const char* word;
        const char* answer;
        TOrderStatus status;
        QStringList values;  // of three parameters that held "old"
    };
    const Row rows[] = {
        {"WANN", "+WANN:DHCP,192.168.0.7", osSuccess, {"DHCP", "192.168.0.7", ""}},
        {"WANN", "+wann:DHCP,192.168.0.7", osSuccess, {"DHCP", "192.168.0.7", ""}},  // head case-folded
        {"WANN", "+WANN:DHCP,\r\n192.168.0.7\r\n", osSuccess, {"DHCP", "192.168.0.7", ""}},
        {"WANN", "+WANN:", osSuccess, {"", "", ""}},
        {"WANN", "+WANN:a,b,c,d,e", osSuccess, {"a", "b", "c"}},
        {"MID", "+MID:\"x,y\",z", osSuccess, {"x,y", "z", ""}},
        {"WANN", "+WANNX:1", osFailure, {"old", "old", "old"}},
        {"WANN", "ERR", osFailure, {"old", "old", "old"}},
        {"WANN", "", osFailure, {"old", "old", "old"}},
        {"WANN", "WANN:DHCP", osFailure, {"old", "old", "old"}},
        {"WANN", " +WANN:DHCP", osFailure, {"old", "old", "old"}},
        {"WANN", "+WAN", osFailure, {"old", "old", "old"}},
    };
    for (const Row& r : rows) {
        TOrders orders;
        TQueryOrder* q = orders.AddQuery(r.word);
        for (int k = 0; k < 3; ++k)
            q->Params().Add()->setsParamQueried("old");
        EXPECT_EQ(parser.GetQueryOrder(q, &q->Params(), QString::fromUtf8(r.answer)), r.status) << r.answer;
        EXPECT_EQ(q->OrderStatus(), r.status);
        QStringList values;
        for (int k = 0; k < 3; ++k)
            values.append(q->Params().GetItem(k)->sParamQueried());
        EXPECT_EQ(values, r.values) << r.answer;
    }
    EXPECT_EQ(parser.GetQueryOrder(nullptr, nullptr, "+X:1"), osFailure);
    TOrders orders;
    TQueryOrder* q = orders.AddQuery("X");
    EXPECT_EQ(parser.GetQueryOrder(q, nullptr, "+X:1"), osSuccess);  // no parameter list to fill
}

TEST_F(ParseTest, SetAnswers)
{
    struct Row {
        const char* answer;
        TOrderStatus status;
    };
    const Row rows[] = {
        {"OK", osSuccess}, {"ok", osSuccess}, {"Ok\r\n", osSuccess}, {"OK=done", osSuccess},
        {"+OK", osFailure}, {"ERR", osFailure}, {"", osFailure}, {"O", osFailure}, {" OK", osFailure},
    };
    for (const Row& r : rows) {
        TOrders orders;
        TSaveOrder* s = orders.AddSave("WANN", "DHCP");
        EXPECT_EQ(parser.GetSaveOrder(s, r.answer), r.status) << r.answer;
        EXPECT_EQ(s->OrderStatus(), r.status) << r.answer;
    }
    EXPECT_EQ(parser.GetSaveOrder(nullptr, "OK"), osFailure);
}

TEST_F(ParseTest, EchoModeMatchesTheLineAfterTheCommandEcho)
{
    gbWaitModuleRespond = false;
    TDevice* dev = devs.Add();
    TQueryOrder* wann = dev->Orders().AddQuery("WANN");
    const QList<TOrder*> found = parser.GetArrOrder(dev, "AT+WANN\r\n+WANN:DHCP\r\n");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], wann);
    EXPECT_EQ(wann->sNewRcv(), "+WANN:DHCP");
    EXPECT_EQ(dev->Orders().sPriorRcv(), "+WANN:DHCP");
    // the status plays no part in echo mode
    EXPECT_EQ(wann->OrderStatus(), osUnExecuted);
}

TEST_F(ParseTest, EchoModeCarriesThePriorLineToTheNextText)
{
    gbWaitModuleRespond = false;
    TDevice* dev = devs.Add();
    dev->Orders().AddQuery("VER");
    TQueryOrder* wann = dev->Orders().AddQuery("WANN");
    EXPECT_TRUE(parser.GetArrOrder(dev, "AT+WANN\r\n").isEmpty());
    EXPECT_EQ(dev->Orders().sPriorRcv(), "AT+WANN");  // the empty line after the pair is skipped
    const QList<TOrder*> found = parser.GetArrOrder(dev, "+WANN:DHCP");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], wann);
    EXPECT_EQ(wann->sNewRcv(), "+WANN:DHCP");
    // a text with no lines keeps the prior line
    EXPECT_TRUE(parser.GetArrOrder(dev, "").isEmpty());
    EXPECT_TRUE(parser.GetArrOrder(dev, "\r\n\r\n").isEmpty());
    EXPECT_EQ(dev->Orders().sPriorRcv(), "+WANN:DHCP");
}

TEST_F(ParseTest, EchoModeSeveralAnswersInOneTextAndTheEarliestOrderWins)
{
    gbWaitModuleRespond = false;
    TDevice* dev = devs.Add();
    TQueryOrder* ver1 = dev->Orders().AddQuery("VER");
    dev->Orders().AddQuery("VER");
    TSaveOrder* save = dev->Orders().AddSave("MID", "x");
    dev->Orders().setsPriorRcv("AT+VER\r\n");  // line ends are ignored when comparing
    const QList<TOrder*> found =
        parser.GetArrOrder(dev, "+VER:1\r\nAT+MID=x\r\nOK\r\n\r\n\r\nAT+VER\r\n\n\r\n+VER:2");
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0], ver1);
    EXPECT_EQ(found[1], save);
    EXPECT_EQ(found[2], ver1);       // "\n" is skipped, so the echo is still the prior line
    EXPECT_EQ(ver1->sNewRcv(), "+VER:2");
    EXPECT_EQ(save->sNewRcv(), "OK");
    EXPECT_EQ(dev->Orders().sPriorRcv(), "+VER:2");
}

TEST_F(ParseTest, EchoModeLinesAreCutAtCrLfPairsOnly)
{
    gbWaitModuleRespond = false;
    TDevice* dev = devs.Add();
    TQueryOrder* ver = dev->Orders().AddQuery("VER");
    // "AT+VER\n+VER:1" is one line: it is no echo of AT+VER, but with LF removed it would compare as
    // "AT+VER+VER:1", so nothing matches
    EXPECT_TRUE(parser.GetArrOrder(dev, "AT+VER\n+VER:1\r\n").isEmpty());
    EXPECT_EQ(dev->Orders().sPriorRcv(), "AT+VER\n+VER:1");
    // a lone CR inside the echo line is ignored when comparing
    const QList<TOrder*> found = parser.GetArrOrder(dev, "AT+VER\r\r\n+VER:1\r\n");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], ver);
    // an order with an empty text is never matched by an empty prior line
    TDevice* blank = devs.Add();
    blank->Orders().AddEx(ocQueryOrder);
    EXPECT_TRUE(parser.GetArrOrder(blank, "anything").isEmpty());
    EXPECT_TRUE(parser.GetArrOrder(nullptr, "AT+VER\r\n+VER:1").isEmpty());
}

TEST_F(ParseTest, TheModeFlagChoosesTheMatching)
{
    TDevice* dev = DevWithQueue({"VER"});
    dev->Orders().setsPriorRcv("AT+VER");
    gbWaitModuleRespond = false;
    EXPECT_EQ(parser.GetArrOrder(dev, "+VER:1").size(), 1);  // echo mode: matched by the prior line
    gbWaitModuleRespond = true;
    dev->Queue().head()->setOrderStatus(osUnExecuted);
    EXPECT_TRUE(parser.GetArrOrder(dev, "+VER:1").isEmpty());  // waiting mode: the head is not waiting
    EXPECT_EQ(parser.sSearchWord(), gsDefSearchWord);
}

TEST_F(ParseTest, UsableThroughSharedInterfaceReferences)
{
    auto impl = std::make_shared<TMultiOrderParse>(QStringLiteral("KEY"));
    std::shared_ptr<IParseSearch> search = impl;
    std::shared_ptr<IParseOrder> order = impl;
    impl.reset();
    EXPECT_NE(search->AddNewDev(&devs, "10.0.0.7,02A0B1C2D3E4,N,V", Binding()), nullptr);
    TOrders orders;
    EXPECT_EQ(order->GetSaveOrder(orders.AddSave("X", ""), "OK"), osSuccess);
}

TEST_F(ParseTest, HostileTextsAreHandledWithinBounds)
{
    // what the network may deliver: nothing, 8 KiB of one character, binary bytes, unbalanced quotes
    QString binary;
    quint32 seed = 12345;
    for (int k = 0; k < 8192; ++k) {
        seed = seed * 1103515245u + 12345u;
        binary += QChar(ushort((seed >> 16) & 0xFF));
    }
    const QString texts[] = {
        QString(),
        QString(8192, QLatin1Char(',')),
        QString(8192, QLatin1Char('"')),
        QString(8191, QLatin1Char('"')),
        QString(8192, QLatin1Char(' ')),
        QString(8192, QChar(0)),
        QString("\r\n").repeated(4096),
        QString("\r").repeated(8192),
        QString("AT+VER\r\n").repeated(1024),
        QString("+VER:").repeated(1600),
        QString("\"a,").repeated(2730),
        binary,
    };
    for (const QString& text : texts) {
        const std::string label = text.left(8).toStdString() + " x" + std::to_string(text.size());
        TDevices list;
        EXPECT_EQ(parser.AddNewDev(&list, text, Binding()), nullptr) << label;

        TOrders orders;
        TQueryOrder* q = orders.AddQuery("VER");
        for (int k = 0; k < 3; ++k)
            q->Params().Add();
        parser.GetQueryOrder(q, &q->Params(), text);
        EXPECT_EQ(q->Params().Count(), 3);
        parser.GetQueryOrder(q, &q->Params(), "+VER:" + text);
        EXPECT_EQ(q->OrderStatus(), osSuccess) << label;
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(q->Params().GetItem(k)->sParamQueried().size(), text.size()) << label;
        EXPECT_EQ(parser.GetSaveOrder(orders.AddSave("X", text), text), text.startsWith("OK") ? osSuccess : osFailure);

        for (bool waiting : {true, false}) {
            gbWaitModuleRespond = waiting;
            TDevice* dev = DevWithQueue({"VER", "E"});
            const QList<TOrder*> found = parser.GetArrOrder(dev, text);
            EXPECT_LE(found.size(), qMax<qsizetype>(1, text.count("\r\n") + 1)) << label;
            for (TOrder* o : found)
                EXPECT_LE(o->sNewRcv().size(), text.size()) << label;
            EXPECT_LE(dev->Orders().sPriorRcv().size(), text.size()) << label;
        }
    }
    // thousands of commas into a short list keep only what fits
    EXPECT_EQ(SplitParamList(QString(8192, QLatin1Char(','))).size(), 8193);
    EXPECT_EQ(SplitQuotedText(QString(8192, QLatin1Char(',')), QLatin1Char(',')).size(), 8193);
}
