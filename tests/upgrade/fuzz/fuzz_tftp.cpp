// libFuzzer target: TFTP datagrams as the upgrade server receives them from any host. The input, whole and cut
// into datagrams at 0xFF bytes, goes through the request parser (with its options and their
// negotiation), the packet parser (ACK, ERROR, DATA, OACK), and a transfer engine that takes them as its
// client's datagrams while its clock moves. Besides the sanitizers' checks, properties that must hold for any
// bytes abort the run when broken.
#include "fuzz_common.h"
#include "uTftpProtocol.h"
#include "uTftpTransferEngine.h"

#include <QBuffer>

#include <cstdint>

using namespace tftp;

namespace {

void DriveRequest(const QByteArray& AData)
{
    // The server reads at most this much of a request.
    const auto request = ParseRequest(AData.left(ciMaxRequestSize));
    if (!request)
        return;
    Check(request->Opcode == opRrq || request->Opcode == opWrq, "request opcode");
    Check(!request->sFileName.isEmpty() && !request->sMode.isEmpty(), "file name and mode");
    const auto again = ParseRequest(BuildRequest(request->Opcode, request->sFileName, request->sMode, request->Options));
    Check(again && again->sFileName == request->sFileName && again->sMode == request->sMode && again->Options == request->Options,
          "request round trip");

    QBuffer file;
    file.setData(AData);
    file.open(QIODevice::ReadOnly);
    for (const bool netascii : {false, true}) {
        const TTftpNegotiation n = NegotiateOptions(request->Options, 1428, netascii, file);
        Check(n.iBlockSize >= ciMinBlockSize && n.iBlockSize <= 1428, "block size within bounds");
        Check(n.Oack.size() <= request->Options.size(), "no option granted that was not asked");
        for (const auto& [name, value] : n.Oack) {
            const QString key = name.toLower();
            Check(key == QLatin1String("blksize") || (key == QLatin1String("tsize") && !netascii), "only blksize and tsize");
            Check(FindOption(request->Options, name).has_value(), "granted options were asked");
            Check(value.toLongLong() > 0, "granted values are positive");
        }
    }
}

void DrivePacket(const QByteArray& AData)
{
    const auto packet = ParsePacket(AData);
    if (!packet)
        return;
    switch (packet->Opcode) {
    case opAck:
        Check(BuildAck(packet->wBlock) == AData, "ACK rebuilds");
        break;
    case opData:
        Check(BuildData(packet->wBlock, packet->Data.constData(), int(packet->Data.size())) == AData, "DATA rebuilds");
        break;
    case opError:
        Check(AData.startsWith(BuildError(packet->wErrorCode, packet->sErrorMsg).chopped(1)), "ERROR rebuilds");
        break;
    case opOack:
        Check(BuildOack(packet->Options) == AData, "OACK rebuilds");
        break;
    default:
        Check(false, "parsed opcode");
    }
}

// A transfer of a small file, its client's datagrams taken from the input.
void DriveEngine(const QList<QByteArray>& ADatagrams, bool AbOack)
{
    QBuffer file;
    file.setData(QByteArray(40, 'f'));
    file.open(QIODevice::ReadOnly);
    TTftpNegotiation negotiation{8, {}};
    if (AbOack)
        negotiation.Oack = {{QStringLiteral("blksize"), QStringLiteral("8")}};
    int sends = 0;
    std::uint16_t lastData = 0;
    TTftpTransferEngine engine(file, negotiation, false, {20, 5, 80, 1000}, [&](const char* AData, int AiSize) {
        ++sends;
        const auto p = ParsePacket(QByteArray(AData, AiSize));
        Check(p.has_value(), "the engine sends well-formed packets");
        if (p->Opcode == opData) {
            Check(p->wBlock == lastData || p->wBlock == std::uint16_t(lastData + 1), "blocks go in order");
            Check(p->Data.size() <= 8, "DATA within the block size");
            lastData = p->wBlock;
        }
    });
    qint64 now = 0;
    engine.Start(now);
    for (const QByteArray& d : ADatagrams) {
        // The first byte moves the clock: some datagrams come late and meet resends or the end.
        now += d.isEmpty() ? 1 : qint64(std::uint8_t(d[0])) * 500;
        engine.TimePassed(now);
        engine.Received(d.constData(), int(d.size()), now);
        Check(engine.Running() || engine.State() == TTftpTransferEngine::tsSucceeded || !engine.sResult().isEmpty(), "a failure says why");
        Check(!engine.Running() || engine.DeadlineUs() > now, "a running transfer has a timer ahead");
    }
    Check(sends <= 2 * ADatagrams.size() + 2, "at most a resend and a packet per event");
    if (engine.State() == TTftpTransferEngine::tsSucceeded)
        Check(lastData == 6, "success only after the last block");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    DriveRequest(bytes);
    DrivePacket(bytes);
    // Datagrams cut at 0xFF bytes (which no opcode or ACK number of a short file holds).
    const QList<QByteArray> datagrams = bytes.split('\xFF');
    for (const QByteArray& d : datagrams) {
        DriveRequest(d);
        DrivePacket(d);
    }
    DriveEngine(datagrams, false);
    DriveEngine(datagrams, true);
    return 0;
}
