#include "uParseImpl.h"

#include "uProFun.h"
#include "uPublic.h"

#include <QHash>

namespace {

// The text with every CR and LF deleted.
QString WithoutLineEnds(const QString& AsText)
{
    QString result;
    result.reserve(AsText.size());
    for (const QChar c : AsText)
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            result += c;
    return result;
}

// The lines of a text cut at every CR LF pair: the texts before each pair, then the text after the last one.
QStringList CutLines(const QString& AsText)
{
    QStringList lines;
    if (AsText.isEmpty())
        return lines;
    const QString crlf = QStringLiteral("\r\n");
    qsizetype start = 0;
    for (qsizetype at = AsText.indexOf(crlf); at >= 0; at = AsText.indexOf(crlf, start)) {
        lines.append(AsText.mid(start, at - start));
        start = at + 2;
    }
    lines.append(AsText.mid(start));
    return lines;
}

} // namespace

TDevice* TMultiOrderParse::AddNewDev(TDevices* ADevs, const QString& AsText, const TrBinding& ABinding)
{
    if (!ADevs)
        return nullptr;
    // A fifth item already rules the text out; nothing beyond it needs reading.
    const QStringList items = SplitQuotedText(AsText, QLatin1Char(','), 5);
    if (items.size() != 4)
        return nullptr;
    return ADevs->AddEx(items[0], items[1], items[2], items[3], ABinding);
}

QList<TOrder*> TMultiOrderParse::GetArrOrder(TDevice* ADev, const QString& AsText)
{
    return gbWaitModuleRespond ? GetArrOrderWaiting(ADev, AsText) : GetArrOrderEcho(ADev, AsText);
}

QList<TOrder*> TMultiOrderParse::GetArrOrderWaiting(TDevice* ADev, const QString& AsText)
{
    if (!ADev || ADev->Queue().isEmpty())
        return {};
    TOrder* head = ADev->Queue().head();
    if (!head || head->OrderStatus() != osWaitResult)
        return {};
    const QString sent = WithoutLineEnds(head->sToSendText());
    const QString received = WithoutLineEnds(AsText);
    if (received == sent)
        return {};  // only the module's echo of the command
    const QString answer = StrRemoveAll(received, sent);
    if (answer.isEmpty())
        return {};  // nothing but echoes and line ends: no answer yet
    head->setsNewRcv(answer);
    return {head};
}

QList<TOrder*> TMultiOrderParse::GetArrOrderEcho(TDevice* ADev, const QString& AsText)
{
    QList<TOrder*> result;
    if (!ADev)
        return result;
    const QStringList lines = CutLines(AsText);
    if (lines.isEmpty())
        return result;
    TOrders& orders = ADev->Orders();
    // Each order's text without line ends, to the earliest order that sends it. An order with an empty text
    // is never echoed, so it is left out (an empty prior line means "no line yet").
    QHash<QString, TOrder*> bySentText;
    bySentText.reserve(orders.Count());
    for (int k = 0; k < orders.Count(); ++k) {
        TOrder* order = orders.GetItem(k);
        const QString sent = WithoutLineEnds(order->sToSendText());
        if (!sent.isEmpty() && !bySentText.contains(sent))
            bySentText.insert(sent, order);
    }
    QString prior = WithoutLineEnds(orders.sPriorRcv());
    for (const QString& line : lines) {
        if (line.isEmpty() || line == QLatin1String("\r") || line == QLatin1String("\n"))
            continue;
        if (TOrder* order = prior.isEmpty() ? nullptr : bySentText.value(prior, nullptr)) {
            order->setsNewRcv(line);
            result.append(order);
        }
        orders.setsPriorRcv(line);
        prior = WithoutLineEnds(line);
    }
    return result;
}

TOrderStatus TMultiOrderParse::GetQueryOrder(TQueryOrder* AOrder, TOdrParams* AParams, const QString& AsText)
{
    if (!AOrder)
        return osFailure;
    QString text = AsText;
    const QString head = QLatin1Char('+') + AOrder->sCmdWord() + QLatin1Char(':');
    TOrderStatus status = osFailure;
    if (StrStartsWith(text, head, true, true)) {
        if (AParams)
            AParams->setsParamsQueried(WithoutLineEnds(text));
        status = osSuccess;
    }
    AOrder->setOrderStatus(status);
    return status;
}

TOrderStatus TMultiOrderParse::GetSaveOrder(TOrder* AOrder, const QString& AsText)
{
    if (!AOrder)
        return osFailure;
    QString text = AsText;
    const TOrderStatus status = StrStartsWith(text, QStringLiteral("OK"), false, true) ? osSuccess : osFailure;
    AOrder->setOrderStatus(status);
    return status;
}
