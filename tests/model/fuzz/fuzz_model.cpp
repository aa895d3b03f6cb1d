// libFuzzer target: everything the model parses from the network and the serial line, fed with arbitrary bytes.
// Each input is decoded by the transport's own functions, as the UDP endpoint decodes a datagram (an answer to
// an order, and a discovery answer) and as the serial port control decodes a block, then goes through the comma-list splitters, discovery parsing, query and
// set answers, and order matching in both modes. Besides the sanitizers' checks, a few properties that must hold
// for any text abort the run when broken. (fuzz_read drives the read paths themselves.)
#include "uCommCtrl.h"
#include "uParseImpl.h"
#include "uProFun.h"
#include "uPublic.h"
#include "uUdpSvr.h"
#include "uUdpTrx.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

void Drive(const QString& text, size_t cut)
{
    // comma lists: item count bounded by the commas, joining and splitting again gives the same items
    const QStringList items = SplitParamList(text);
    Check(items.size() <= text.count(QLatin1Char(',')) + 1, "SplitParamList item count");
    // (a single empty item joins to an empty text, which has no items)
    const bool loneEmpty = items.size() == 1 && items[0].isEmpty();
    Check(loneEmpty || SplitParamList(JoinParamList(items)) == items, "JoinParamList round trip");
    Check(SplitParamList(text, 3) == items.mid(0, 3), "SplitParamList limit");
    const QStringList quoted = SplitQuotedText(text, QLatin1Char(','));
    Check(SplitQuotedText(text, QLatin1Char(','), 5) == quoted.mid(0, 5), "SplitQuotedText limit");
    Check(SplitQuotedText(text, QLatin1Char('.')).size() <= text.size() + 1, "SplitQuotedText item count");

    TMultiOrderParse parser(gsDefSearchWord);
    TDevices devs;
    TrBinding binding;
    binding._sPeerIP = QStringLiteral("10.0.0.7");
    if (TDevice* dev = parser.AddNewDev(&devs, text, binding)) {
        Check(IsMacText(dev->DsMac()) && IsIpText(dev->DsIp()), "discovered device has an IP and a MAC");
        Check(devs.Count() == 1, "one device per answer");
    }

    // answers to a query and a set order
    TOrders orders;
    TQueryOrder* query = orders.AddQuery(QStringLiteral("WANN"));
    for (int k = 0; k < 4; ++k)
        query->Params().Add();
    for (const QString& answer : {text, QStringLiteral("+WANN:") + text}) {
        const TOrderStatus status = parser.GetQueryOrder(query, &query->Params(), answer);
        Check(status == osSuccess || status == osFailure, "query status");
        Check(query->Params().Count() == 4, "parameter count unchanged");
    }
    const TOrderStatus saved = parser.GetSaveOrder(orders.AddSave(QStringLiteral("WANN"), text), text);
    Check(saved == osSuccess || saved == osFailure, "set status");

    // waiting mode: the head query order of a device's queue
    TDevice* dev = devs.Add();
    TQueryOrder* head = dev->Orders().AddQuery(QStringLiteral("VER"));
    dev->Orders().AddSave(QStringLiteral("VER"), text);
    dev->Queue().enqueue(head);
    head->setOrderStatus(osWaitResult);
    gbWaitModuleRespond = true;
    const QList<TOrder*> waiting = parser.GetArrOrder(dev, text);
    Check(waiting.size() <= 1, "waiting mode answers at most the head");
    for (TOrder* o : waiting)
        parser.GetQueryOrder(o->AsQueryOrder(), &o->AsQueryOrder()->Params(), o->sNewRcv());

    // echo mode, the text in two pieces so the prior line carries over
    gbWaitModuleRespond = false;
    dev->Orders().AddQuery(QStringLiteral("E"));
    dev->Orders().AddSave(QStringLiteral("MID"), QStringLiteral("x"));
    const qsizetype at = text.isEmpty() ? 0 : qsizetype(cut % size_t(text.size() + 1));
    qsizetype matched = 0;
    for (const QString& piece : {text.left(at), text.mid(at)}) {
        const QList<TOrder*> found = parser.GetArrOrder(dev, piece);
        matched += found.size();
        Check(found.size() <= piece.count(QStringLiteral("\r\n")) + 1, "echo mode: at most one order per line");
        for (TOrder* o : found)
            Check(dev->Orders().IndexOf(o) >= 0, "echo mode returns the device's own orders");
    }
    Check(matched <= text.size(), "echo mode match count");
    dev->Orders().Clear();
    Check(dev->Queue().isEmpty(), "clearing the orders empties the queue");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t cut = size > 0 ? data[0] : 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Drive(TUdpSvr::DecodeAscii(bytes), cut);
    Drive(TUdpTrx::DecodeDiscoveryAnswer(bytes), cut);
    Drive(TCommCtrl::DecodeBlock(bytes), cut);
    return 0;
}
