// Cost per item of splitting and parsing module answers of 1, 100 and 4000 items, against QString::split
// on the same text measured in the same run. Linear growth shows as a flat cost per item across the sizes.
#include "uParseImpl.h"
#include "uPublic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

namespace {

// The growth column divides the per-item cost at index 2 (4000) by index 1 (100), so these three
// sizes must stay in this order.
constexpr int ciSizes[] = {1, 100, 4000};
// 200 ms in nanoseconds; a call of 50 µs is repeated about 4000 times, which averages out timer
// resolution.
constexpr qint64 ciMinNs = 200'000'000;  // each measurement runs at least this long

// Nanoseconds per call of `work`, repeated until the minimum time has passed.
double NsPerCall(const std::function<void()>& work)
{
    work();  // warm up
    QElapsedTimer clock;
    qint64 calls = 0;
    clock.start();
    // A do-while runs at least one timed call even when a single call exceeds ciMinNs, so `calls`
    // is never zero in the division.
    do {
        work();
        ++calls;
    } while (clock.nsecsElapsed() < ciMinNs);
    // The mean per call; main divides it again by the item count to get the cost per item.
    return double(clock.nsecsElapsed()) / double(calls);
}

// n=3 gives "v0,v1,v2" and n=0 an empty string; the prefix is put before each item.
QString Values(int n, const QString& prefix = QString())
{
    QStringList values;
    for (int k = 0; k < n; ++k)
        values.append(prefix + QStringLiteral("v%1").arg(k));
    return values.join(QLatin1Char(','));
}

// `make` builds the input once per size, outside the timing, and returns only the work to measure.
struct TCase {
    const char* sName;
    // Builds the input for n items and returns the work to time.
    std::function<std::function<void()>(int n, std::shared_ptr<void>& keep)> make;
};

// Each work adds its result here, so the compiler cannot drop the measured call as unused.
volatile qsizetype gSink = 0;

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    auto parser = std::make_shared<TMultiOrderParse>(gsDefSearchWord);

    const TCase cases[] = {
        {"QString::split (peer)", [](int n, std::shared_ptr<void>&) {
             const QString text = Values(n);
             return std::function<void()>([text] { gSink = gSink + text.split(QLatin1Char(',')).size(); });
         }},
        {"SplitParamList", [](int n, std::shared_ptr<void>&) {
             const QString text = Values(n);
             return std::function<void()>([text] { gSink = gSink + SplitParamList(text).size(); });
         }},
        {"SplitParamList, quoted items", [](int n, std::shared_ptr<void>&) {
             // Items carry quotes, spaces and a comma, so the text SplitParamList reads is
             // whatever JoinParamList makes of them.
             QStringList values;
             for (int k = 0; k < n; ++k)
                 values.append(QStringLiteral("a \"q\" ,%1").arg(k));
             const QString text = JoinParamList(values);
             return std::function<void()>([text] { gSink = gSink + SplitParamList(text).size(); });
         }},
        {"SplitQuotedText (discovery rule)", [](int n, std::shared_ptr<void>&) {
             const QString text = Values(n) + QStringLiteral("\r\n");
             return std::function<void()>([text] { gSink = gSink + SplitQuotedText(text, QLatin1Char(',')).size(); });
         }},
        {"GetQueryOrder, n parameters", [parser](int n, std::shared_ptr<void>& keep) {
             auto orders = std::make_shared<TOrders>();
             // The order gets n parameters so the answer's n values have slots; `keep` holds the
             // TOrders alive because the work captures only the raw pointer `q`.
             TQueryOrder* q = orders->AddQuery(QStringLiteral("WANN"));
             for (int k = 0; k < n; ++k)
                 q->Params().Add();
             keep = orders;
             const QString text = QStringLiteral("+WANN:") + Values(n) + QStringLiteral("\r\n");
             return std::function<void()>([parser, q, text] { gSink = gSink + parser->GetQueryOrder(q, &q->Params(), text); });
         }},
        {"waiting mode match + GetQueryOrder", [parser](int n, std::shared_ptr<void>& keep) {
             auto dev = std::make_shared<TDevice>();
             TQueryOrder* q = dev->Orders().AddQuery(QStringLiteral("WANN"));
             for (int k = 0; k < n; ++k)
                 q->Params().Add();
             dev->Queue().enqueue(q);
             keep = dev;
             const QString text = QStringLiteral("AT+WANN\r\n+WANN:") + Values(n) + QStringLiteral("\r\n");
             return std::function<void()>([parser, dev, q, text] {
                 // Set before every call, so each timed call starts with the order waiting, as the
                 // first one did.
                 q->setOrderStatus(osWaitResult);
                 for (TOrder* o : TMultiOrderParse::GetArrOrderWaiting(dev.get(), text))
                     gSink = gSink + parser->GetQueryOrder(q, &q->Params(), o->sNewRcv());
             });
         }},
        {"echo mode, n orders and n echo/answer pairs", [](int n, std::shared_ptr<void>& keep) {
             auto dev = std::make_shared<TDevice>();
             QString text;
             // n=2 gives "AT+C0\r\n+C0:1\r\nAT+C1\r\n+C1:1\r\n", n distinct orders each with its
             // echo and answer.
             for (int k = 0; k < n; ++k) {
                 const QString word = QStringLiteral("C%1").arg(k);
                 dev->Orders().AddQuery(word);
                 text += QStringLiteral("AT+") + word + QStringLiteral("\r\n+") + word + QStringLiteral(":1\r\n");
             }
             keep = dev;
             return std::function<void()>([dev, text] { gSink = gSink + TMultiOrderParse::GetArrOrderEcho(dev.get(), text).size(); });
         }},
    };

    std::printf("cost per item in ns (ratio to the peer QString::split of the same size)\n");
    std::printf("%-45s", "");
    for (int n : ciSizes)
        std::printf("%22d items", n);
    std::printf("   growth 100->4000\n");
    double peer[std::size(ciSizes)] = {};
    for (const TCase& c : cases) {
        std::printf("%-45s", c.sName);
        double perItem[std::size(ciSizes)] = {};
        for (size_t s = 0; s < std::size(ciSizes); ++s) {
            // A fresh `keep` per size releases the previous size's device or orders once its
            // measurement is done.
            std::shared_ptr<void> keep;
            const auto work = c.make(ciSizes[s], keep);
            perItem[s] = NsPerCall(work) / ciSizes[s];
            // cases[0] is the split peer and runs first, so `peer` is filled before any other row
            // divides by it; its own ratios print as 1.
            if (&c == &cases[0])
                peer[s] = perItem[s];
            std::printf("%14.1f (x%5.2f)", perItem[s], perItem[s] / peer[s]);
            // Flushed after each figure so results appear as they are measured rather than when
            // the whole row ends.
            std::fflush(stdout);
        }
        // Cost per item at 4000 over 100; about 1 means linear growth, above 1 faster than linear.
        std::printf("   x%.2f\n", perItem[2] / perItem[1]);
    }
    std::printf("A flat cost per item from 100 to 4000 items means linear growth; the 1-item column holds the\n"
                "fixed cost of one call. growth = cost per item at 4000 / cost per item at 100.\n");
    return 0;
}
