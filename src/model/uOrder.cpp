/*
 * Builds the text each kind of order sends and keeps a device's orders. Each setter that stores a
 * command or search word also rebuilds FsToSendText, so the text stays in step with the word until
 * setsToSendText replaces it. TOrders creates orders by kind through AddEx, and its typed helpers
 * cast the result back, relying on AddEx to make the matching class. Clear empties an attached
 * send queue before freeing the orders, because the queue holds raw pointers to them.
 */
#include "uOrder.h"

TQueryOrder* TOrder::AsQueryOrder()
{
    // The kind tag set by each subclass constructor decides the cast, in place of a dynamic_cast.
    return FOrderClass == ocQueryOrder ? static_cast<TQueryOrder*>(this) : nullptr;
}

TSaveOrder* TOrder::AsSaveOrder()
{
    return FOrderClass == ocSaveOrder ? static_cast<TSaveOrder*>(this) : nullptr;
}

QString TQueryOrder::EncodeToSend(const QString& AsCmdWord)
{
    // For example, the word VER gives AT+VER followed by CR LF.
    return QStringLiteral("AT+") + AsCmdWord + QStringLiteral("\r\n");
}

QString TQueryOrder::GetCmdRowName(const QString& AsCmdWord)
{
    return QStringLiteral("cxGrid_Cmd_") + AsCmdWord;
}

void TQueryOrder::setsCmdWord(const QString& v)
{
    FsCmdWord = v;
    FsToSendText = EncodeToSend(v);
}

QString TSaveOrder::EncodeToSend(const QString& AsCmdWord, const QString& AsParams)
{
    // Concatenation, not arg(): "%1" in a parameter value must reach the module unchanged.
    return QStringLiteral("AT+") + AsCmdWord + QLatin1Char('=') + AsParams + QStringLiteral("\r\n");
}

void TSaveOrder::SetCmdParams(const QString& AsCmdWord, const QString& AsParams)
{
    FsCmdWord = AsCmdWord;
    FParams.setsParamsChanged(AsParams);
    // For example, SetCmdParams with X and 1,2 sends AT+X=1,2 followed by CR LF.
    FsToSendText = EncodeToSend(AsCmdWord, AsParams);
}

QString TManagerOrder::EncodeToSend(const QString& AsCmdWord)
{
    return QStringLiteral("AT+") + AsCmdWord + QStringLiteral("\r\n");
}

void TManagerOrder::setsCmdWord(const QString& v)
{
    FsCmdWord = v;
    FsToSendText = EncodeToSend(v);
}

// The search word is the whole text, with no prefix and no line end.
QString TSearchOrder::EncodeToSend(const QString& AsSearchWord) { return AsSearchWord; }

void TSearchOrder::setsSearchWord(const QString& v)
{
    FsSearchWord = v;
    FsToSendText = EncodeToSend(v);
}

TOrders::~TOrders() { Clear(); }

TOrder* TOrders::AddEx(TOrderClass AOrderClass)
{
    std::unique_ptr<TOrder> order;
    switch (AOrderClass) {
    case ocQueryOrder: order = std::make_unique<TQueryOrder>(); break;
    case ocSaveOrder: order = std::make_unique<TSaveOrder>(); break;
    case ocManagerOrder: order = std::make_unique<TManagerOrder>(); break;
    case ocSearchOrder: order = std::make_unique<TSearchOrder>(); break;
    }
    // A value outside the four kinds leaves order empty, and nothing is appended.
    if (!order)
        return nullptr;
    FItems.push_back(std::move(order));
    return FItems.back().get();
}

TQueryOrder* TOrders::AddQuery(const QString& AsCmdWord)
{
    // The cast holds because AddEx makes a TQueryOrder for ocQueryOrder.
    auto* order = static_cast<TQueryOrder*>(AddEx(ocQueryOrder));
    order->setsCmdWord(AsCmdWord);
    return order;
}

TSaveOrder* TOrders::AddSave(const QString& AsCmdWord, const QString& AsParams)
{
    auto* order = static_cast<TSaveOrder*>(AddEx(ocSaveOrder));
    order->SetCmdParams(AsCmdWord, AsParams);
    return order;
}

TQueryOrder* TOrders::FindQueryCmd(const QString& AsCmdWord) const
{
    for (const auto& order : FItems)
        if (TQueryOrder* query = order->AsQueryOrder(); query && query->sCmdWord() == AsCmdWord)
            return query;
    return nullptr;
}

TOrder* TOrders::GetItem(int AiIndex) const
{
    if (AiIndex < 0 || AiIndex >= Count())
        return nullptr;
    return FItems[size_t(AiIndex)].get();
}

int TOrders::IndexOf(const TOrder* AOrder) const
{
    for (size_t k = 0; k < FItems.size(); ++k)
        if (FItems[k].get() == AOrder)
            return int(k);
    return -1;
}

void TOrders::Clear()
{
    // The queue is emptied first because it holds raw pointers into FItems.
    if (FpQueue)
        FpQueue->clear();
    FItems.clear();
}
