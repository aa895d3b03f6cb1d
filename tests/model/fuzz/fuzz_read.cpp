// libFuzzer target: the transceivers' read paths as the program runs them, fed with arbitrary bytes.
// The network side goes through TUdpTrx's read handler (the endpoint's decoding, then discovery parsing and the
// "not understood" notice for an unknown sender, or the orders of the known module that sent it, their results
// and the queue's next step). The serial side goes through the port control's receive handler (its log, then the
// serial transceiver's decoding and the orders of the module on the line), in blocks of at most the port
// control's block size, so a reply may be cut between two blocks. The first byte picks waiting or echo mode and
// the debug log. Nothing is ever sent and nothing is opened: the transceivers' send drops the text.
#include "uCommCtrl.h"
#include "uMemoryLineView.h"
#include "uPublic.h"
#include "uUartTrx.h"
#include "uUdpTrx.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// A transceiver whose sends go nowhere.
template <class TBase>
class TQuiet : public TBase {
public:
    void DoSendStr(TDevice*, const QString&) override {}
};

// What a read leaves waiting on a module: a query with parameters, a set, a query.
constexpr int ciQueued = 3;
void QueueOrders(TTrx& ATrx, TDevice* ADev)
{
    TQueryOrder* wann = ADev->Orders().AddQuery(QStringLiteral("WANN"));
    for (int k = 0; k < 4; ++k)
        wann->Params().Add();
    TSaveOrder* mid = ADev->Orders().AddSave(QStringLiteral("MID"), QStringLiteral("x"));
    TQueryOrder* ver = ADev->Orders().AddQuery(QStringLiteral("VER"));
    ATrx.QueueOrders(ADev, {wann, mid, ver});
}

void ReadDatagram(const QByteArray& ABytes)
{
    TMemoryLineView view;  // outlives the transceiver, which logs while it closes
    TQuiet<TUdpTrx> trx;
    trx.CreatLogCtrl(&view);
    trx.SetQueueParams(3600000, 2);
    const TrBinding fromModule{QStringLiteral("10.1.0.1"), 48899, QStringLiteral("10.1.0.20"), 48899, 0};
    trx.UdpRead(QByteArrayLiteral("10.1.0.20,02A00A010014,NAME,V1.0.3"), fromModule);
    Check(trx.GetDevices()->Count() == 1, "a discovery answer lists its module");
    TDevice* module = trx.GetDevices()->GetItem(0);
    QueueOrders(trx, module);

    trx.UdpRead(ABytes, TrBinding{QStringLiteral("10.1.0.1"), 48899, QStringLiteral("10.1.0.99"), 48899, 0});
    Check(trx.GetDevices()->Count() <= 2, "an unknown sender lists at most one module");
    trx.UdpRead(ABytes, fromModule);
    Check(trx.GetDevices()->IndexOf(module) >= 0, "a known module's answer keeps it listed");
    Check(module->Queue().size() <= ciQueued, "an answer queues nothing");
    Check(trx.GetDevices()->Count() <= 2, "a known module's answer lists nothing");
}

void ReadBlocks(const QByteArray& ABytes)
{
    TMemoryLineView view;  // outlives the transceiver, which logs while it closes
    TQuiet<TUartTrx> trx;
    trx.CreatLogCtrl(&view);
    trx.SetQueueParams(3600000, 2);
    TDevice* module = trx.GetCurrentDev();
    QueueOrders(trx, module);
    for (qsizetype at = 0; at < ABytes.size(); at += TCommCtrl::ciMaxBlockSize) {
        const QByteArray block = ABytes.mid(at, TCommCtrl::ciMaxBlockSize);
        trx.Comm()->DoReceiveData(block.constData(), quint16(block.size()));
    }
    Check(trx.GetDevices()->Count() == 1 && trx.GetCurrentDev() == module, "the line keeps its one module");
    Check(module->Queue().size() <= ciQueued, "an answer queues nothing");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Timers need an application object, though none ever fires here.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t mode = size > 0 ? data[0] : 0;
    gbWaitModuleRespond = (mode & 1) != 0;
    gbDebug = (mode & 2) != 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ReadDatagram(bytes);
    ReadBlocks(bytes);
    return 0;
}
