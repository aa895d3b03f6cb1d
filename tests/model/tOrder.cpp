/*
 * Tests for the order kinds and their list TOrders. Query, set and manager orders send their
 * command word as an AT command ending in CR LF, a set order adding '=' and its value, while a
 * search order sends its word bare. TOrders makes each kind, keeps them in the order added, finds
 * query orders by word, and empties an attached queue when cleared.
 */
#include "uModelPrint.h"
#include "uOrder.h"

#include <gtest/gtest.h>

// The set value goes in verbatim, percent signs included, and an empty value still keeps the '='.
TEST(OrderText, EachKindBuildsItsText)
{
    EXPECT_EQ(TQueryOrder::EncodeToSend("VER"), "AT+VER\r\n");
    EXPECT_EQ(TSaveOrder::EncodeToSend("WANN", "DHCP,192.168.0.7"), "AT+WANN=DHCP,192.168.0.7\r\n");
    EXPECT_EQ(TSaveOrder::EncodeToSend("X", ""), "AT+X=\r\n");
    EXPECT_EQ(TSaveOrder::EncodeToSend("MID", "%1 100%"), "AT+MID=%1 100%\r\n");  // values reach the module unchanged
    EXPECT_EQ(TManagerOrder::EncodeToSend("Z"), "AT+Z\r\n");
    EXPECT_EQ(TSearchOrder::EncodeToSend("ZYK-SEARCH"), "ZYK-SEARCH");
    EXPECT_EQ(TQueryOrder::GetCmdRowName("WANN"), "cxGrid_Cmd_WANN");
}

// The text to send follows the command word: setting a new word afterwards rebuilds it, including
// for manager and search orders made through AddEx.
TEST(OrderText, SettingTheWordMakesTheText)
{
    TOrders orders;
    TQueryOrder* query = orders.AddQuery("VER");
    EXPECT_EQ(query->sToSendText(), "AT+VER\r\n");
    query->setsCmdWord("MID");
    EXPECT_EQ(query->sCmdWord(), "MID");
    EXPECT_EQ(query->sToSendText(), "AT+MID\r\n");

    auto* manager = static_cast<TManagerOrder*>(orders.AddEx(ocManagerOrder));
    manager->setsCmdWord("RELD");
    EXPECT_EQ(manager->sToSendText(), "AT+RELD\r\n");

    auto* search = static_cast<TSearchOrder*>(orders.AddEx(ocSearchOrder));
    search->setsSearchWord("ZYK-SEARCH");
    EXPECT_EQ(search->sToSendText(), "ZYK-SEARCH");
}

// A set order keeps its value as one text rather than filling its parameter list, which stays
// empty even after SetCmdParams replaces word and value.
TEST(TSaveOrder, CarriesItsParameterTextInAnEmptyParameterList)
{
    TOrders orders;
    TSaveOrder* save = orders.AddSave("WANN", "DHCP,192.168.0.7");
    EXPECT_EQ(save->OrderClass(), ocSaveOrder);
    EXPECT_EQ(save->sCmdWord(), "WANN");
    EXPECT_EQ(save->sToSendText(), "AT+WANN=DHCP,192.168.0.7\r\n");
    EXPECT_EQ(save->Params().Count(), 0);  // made empty, stays empty
    save->SetCmdParams("UART", "115200,8,1,NONE,NFC");
    EXPECT_EQ(save->sToSendText(), "AT+UART=115200,8,1,NONE,NFC\r\n");
    EXPECT_EQ(save->Params().Count(), 0);
}

// IncSendNum counts resends up from zero, and ResetSendNum returns the count to zero.
TEST(TOrder, StartsUnexecutedAndCountsResends)
{
    TOrders orders;
    TOrder* order = orders.AddQuery("VER");
    EXPECT_EQ(order->OrderStatus(), osUnExecuted);
    EXPECT_EQ(order->iSendedNum(), 0);
    EXPECT_TRUE(order->sNewRcv().isEmpty());
    order->IncSendNum();
    order->IncSendNum();
    EXPECT_EQ(order->iSendedNum(), 2);
    order->ResetSendNum();
    EXPECT_EQ(order->iSendedNum(), 0);
    order->setOrderStatus(osRequestTimedOut);
    EXPECT_EQ(order->OrderStatus(), osRequestTimedOut);
    // the stored values of the enumerations are part of the contract
    EXPECT_EQ(int(osUnExecuted), 0);
    EXPECT_EQ(int(osFailure), 1);
    EXPECT_EQ(int(osSuccess), 2);
    EXPECT_EQ(int(osWaitResult), 3);
    EXPECT_EQ(int(osRequestTimedOut), 4);
    EXPECT_EQ(sizeof(TOrderStatus), 1u);
}

// AddEx appends a new order of the requested class; AsQueryOrder and AsSaveOrder give null for
// other kinds, and GetItem and IndexOf give null and -1 outside the list.
TEST(TOrders, AddExMakesEachKindAndKeepsTheOrderOfAdding)
{
    TOrders orders;
    const TOrderClass kinds[] = {ocSearchOrder, ocQueryOrder, ocManagerOrder, ocSaveOrder};
    for (TOrderClass kind : kinds)
        EXPECT_EQ(orders.AddEx(kind)->OrderClass(), kind);
    ASSERT_EQ(orders.Count(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(orders.GetItem(k)->OrderClass(), kinds[k]);
    EXPECT_NE(dynamic_cast<TSearchOrder*>(orders.GetItem(0)), nullptr);
    EXPECT_NE(orders.GetItem(1)->AsQueryOrder(), nullptr);
    EXPECT_EQ(orders.GetItem(1)->AsSaveOrder(), nullptr);
    EXPECT_NE(dynamic_cast<TManagerOrder*>(orders.GetItem(2)), nullptr);
    EXPECT_NE(orders.GetItem(3)->AsSaveOrder(), nullptr);
    EXPECT_EQ(orders.GetItem(4), nullptr);
    EXPECT_EQ(orders.GetItem(-1), nullptr);
    EXPECT_EQ(orders.IndexOf(orders.GetItem(2)), 2);
    EXPECT_EQ(orders.IndexOf(nullptr), -1);
}

// Set and manager orders carrying the same word are skipped; matching is whole-word and
// case-sensitive, and the earliest query order wins.
TEST(TOrders, FindQueryCmdFindsTheEarliestQueryOrderExactly)
{
    TOrders orders;
    orders.AddSave("VER", "x");                 // a set order with the word is not a query order
    auto* manager = static_cast<TManagerOrder*>(orders.AddEx(ocManagerOrder));
    manager->setsCmdWord("VER");
    TQueryOrder* first = orders.AddQuery("VER");
    orders.AddQuery("VER");
    EXPECT_EQ(orders.FindQueryCmd("VER"), first);
    EXPECT_EQ(orders.FindQueryCmd("ver"), nullptr);  // case-sensitive
    EXPECT_EQ(orders.FindQueryCmd("VE"), nullptr);
    EXPECT_EQ(orders.FindQueryCmd(""), nullptr);
}

// The queue holds raw pointers to the orders, so Clear empties it before freeing them, while the
// prior received text survives. The queue is declared after the list and is destroyed first, hence
// the detach at the end.
TEST(TOrders, ClearEmptiesTheAttachedQueueFirst)
{
    TOrders orders;
    TOrderQueue queue;
    orders.AttachQueue(&queue);
    queue.enqueue(orders.AddQuery("VER"));
    queue.enqueue(orders.AddSave("MID", "x"));
    orders.setsPriorRcv("AT+VER");
    orders.Clear();
    EXPECT_EQ(orders.Count(), 0);
    EXPECT_TRUE(queue.isEmpty());  // no reference to a freed order is left behind
    EXPECT_EQ(orders.sPriorRcv(), "AT+VER");
    orders.AttachQueue(nullptr);
}

// Expand starts off, and parameters stay in the order they were added.
TEST(TQueryOrder, KeepsCategoryExpandAndParameters)
{
    TOrders orders;
    TQueryOrder* q = orders.AddQuery("WANN");
    EXPECT_FALSE(q->bExpand());
    q->setbExpand(true);
    q->setsCatg("Network");
    q->Params().Add()->setsParamName("wan_mode");
    q->Params().Add()->setsParamName("wan_ip");
    EXPECT_TRUE(q->bExpand());
    EXPECT_EQ(q->sCatg(), "Network");
    EXPECT_EQ(q->Params().Count(), 2);
    EXPECT_EQ(q->Params().GetItem(1)->sParamName(), "wan_ip");
}
