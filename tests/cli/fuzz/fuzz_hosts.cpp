// libFuzzer target: a host list as a user may hand it over (--hosts @FILE, the window's search field),
// arbitrary bytes. A list that reads names at most a /16's addresses, in ascending order, each of which it
// contains, kept as sorted ranges apart from each other.
#include "fuzz_check.h"
#include "uCliHosts.h"
#include "uHostList.h"

namespace {

void Check(const THostList& AList)
{
    ::Check(AList.Count() <= THostList::ciMaxAddresses, "at most a /16's addresses");
    ::Check(AList.IsEmpty() == (AList.Count() == 0), "empty when it names no address");
    if (AList.IsEmpty())
        return;
    const quint32 last = AList.Count() - 1;
    for (quint32 pos : {quint32(0), last / 2, last}) {
        ::Check(AList.Contains(THostList::IpText(AList.At(pos))), "the list contains its own addresses");
        ::Check(pos == 0 || AList.At(pos - 1) < AList.At(pos), "addresses in ascending order");
    }
    quint64 counted = 0;
    quint32 previousLast = 0;
    for (qsizetype i = 0; i < AList.Ranges().size(); ++i) {
        const TrHostRange& r = AList.Ranges()[i];
        ::Check(r.iFirst <= r.iLast, "a range runs forwards");
        ::Check(i == 0 || r.iFirst > previousLast + 1, "ranges sorted, apart and not adjacent");
        counted += quint64(r.iLast) - r.iFirst + 1;
        previousLast = r.iLast;
    }
    ::Check(counted == AList.Count(), "the count is the ranges' addresses");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray data = Bytes(AData, ASize);
    THostList inline_;
    QString error;
    if (inline_.Parse(QString::fromUtf8(data), error))
        Check(inline_);
    else
        ::Check(!error.isEmpty() && inline_.IsEmpty(), "a refused list says why and names nothing");

    QString text;
    if (CliParseHostFile(data, text, error)) {
        THostList file;
        ::Check(file.Parse(text, error), "a host file's list reads as a list");
        Check(file);
    } else {
        ::Check(!error.isEmpty(), "a refused host file says why");
    }
    return 0;
}
