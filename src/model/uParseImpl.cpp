#include "uParseImpl.h"

#include "uProFun.h"
#include "uPublic.h"

#include <QHash>
#include <QRegularExpression>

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

// A module's error answer ("ERR", "ERROR", "ERR=-2", "+ERR=-1"), to any order.
bool IsErrorAnswer(const QString& AsText)
{
    return AsText.startsWith(QLatin1String("ERR"), Qt::CaseInsensitive) || AsText.startsWith(QLatin1String("+ERR"), Qt::CaseInsensitive);
}

// An echoed command line ("AT+WANN", "AT"): the module repeating what it received.
bool IsEcho(const QString& AsLine)
{
    return AsLine.startsWith(QLatin1String("AT"), Qt::CaseInsensitive);
}

} // namespace

bool TMultiOrderParse::IsAnswerOf(TOrder* AOrder, const QString& AsText)
{
    if (!AOrder || AsText.isEmpty())
        return false;
    if (IsErrorAnswer(AsText) || AsText.startsWith(QLatin1String("OK"), Qt::CaseInsensitive))
        return true;
    const TQueryOrder* query = AOrder->AsQueryOrder();
    if (!query)
        return false;
    const QString head = QLatin1Char('+') + query->sCmdWord() + QLatin1Char(':');
    return AsText.startsWith(head, Qt::CaseInsensitive);
}

TDevice* TMultiOrderParse::AddNewDev(TDevices* ADevs, const QString& AsText, const TrBinding& ABinding)
{
    if (!ADevs)
        return nullptr;
    // A fifth item already rules the text out; nothing beyond it needs reading.
    QStringList items = SplitQuotedText(AsText, QLatin1Char(','), 5);
    if (items.size() != 4) {
        // A name with a space that the module did not quote ("Zürich Ω") still leaves exactly four
        // comma-separated fields: an answer that can be split into its fields is a module's.
        items = SplitParamList(AsText, 5);
        for (QString& item : items)
            item = item.trimmed();
    }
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
    // The echo of another command: the text answers that one (a resend's second answer, say), not ours.
    for (const QString& line : AsText.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        if (IsEcho(line) && line.compare(sent, Qt::CaseInsensitive) != 0)
            return {};
    const QString answer = StrRemoveAll(received, sent);
    if (answer.isEmpty())
        return {};  // nothing but echoes and line ends: no answer yet
    // Arrival alone proves nothing: a late search answer or any other stray text from the module's
    // address is no answer to the waiting order, and must not decide its verdict.
    if (!IsAnswerOf(head, answer))
        return {};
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
        TOrder* order = prior.isEmpty() ? nullptr : bySentText.value(prior, nullptr);
        // A line that is neither an echo nor of any answer's form (a late search answer, say) leaves the
        // prior line alone: the answer after it still finds its echo.
        if (!IsEcho(WithoutLineEnds(line)) && !IsErrorAnswer(line) && !line.startsWith(QLatin1Char('+'))
            && !line.startsWith(QLatin1String("OK"), Qt::CaseInsensitive))
            continue;
        if (order && IsAnswerOf(order, line)) {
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
