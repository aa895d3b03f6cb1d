/*
 * Downloads one file with a blocking TFTP read request. It sends an RRQ with optional blksize and
 * tsize options, then loops on poll and recvfrom, acknowledging data blocks in order until a short
 * block ends the transfer. The last packet sent is kept in last and resent on each timeout, which
 * covers both a lost request and a lost ACK. A server error, a timeout, the stop flag, a local
 * failure or a refusal sets sError and returns early.
 */
#include "uTftpClient.h"

#include "uSocket.h"
#include "uTftpProtocol.h"

#include <QHostAddress>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

using namespace tftp;

namespace {
// A UDP socket on the local address (any when empty); closed when it cannot be bound.
TSocket OpenClientSocket(const QString& AsLocalIp)
{
    TSocket socket = TSocket::OpenUdp();
    // Port 0 lets the system pick the local port, which serves as this client's transfer id for
    // the whole transfer.
    const QHostAddress local = AsLocalIp.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(AsLocalIp);
    if (socket.IsOpen() && !socket.Bind(local, 0))
        socket.Close();
    return socket;
}
} // namespace

TTftpFetchResult TftpFetch(const QString& AsServerIp, quint16 AwPort, const QString& AsFileName, const TTftpFetchOptions& AOptions,
                           const std::atomic<bool>* AbStop)
{
    TTftpFetchResult result;
    const TSocket socket = OpenClientSocket(AOptions.sLocalIp);
    if (!socket.IsOpen()) {
        result.sError = QStringLiteral("no socket: %1").arg(TSocket::LastError());
        return result;
    }
    const sockaddr_in server = TSocket::ToSockAddr(QHostAddress(AsServerIp), AwPort);

    TOptions options;
    if (AOptions.iBlksize > 0)
        options.append({QStringLiteral("blksize"), QString::number(AOptions.iBlksize)});
    if (AOptions.bAskTsize)
        options.append({QStringLiteral("tsize"), QStringLiteral("0")});
    // Mode names are compared without case. Any mode other than netascii appends the data bytes
    // unchanged.
    const bool netascii = AOptions.sMode.compare(QLatin1String("netascii"), Qt::CaseInsensitive) == 0;
    TNetasciiDecoder decoder;

    QByteArray last = BuildRequest(opRrq, AsFileName, AOptions.sMode, options);
    sockaddr_in peer = server;  // the request goes to the server's port; the rest to its transfer id
    bool havePeer = false;
    std::uint16_t expected = 1;
    int retries = 0;
    // Room for 65536 data bytes plus the 4-byte DATA header, so any datagram the server sends is
    // read whole.
    QByteArray buf(65536 + 4, Qt::Uninitialized);
    auto send = [&](const QByteArray& AData) {
        ::sendto(socket.Fd(), AData.constData(), size_t(AData.size()), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&peer), sizeof(peer));
    };
    send(last);
    for (;;) {
        // The stop flag is checked only once per loop, so a stop takes effect at the latest one
        // iTimeoutMs wait later.
        if (AbStop && *AbStop) {
            result.sError = QStringLiteral("stopped");
            return result;
        }
        pollfd p{socket.Fd(), POLLIN, 0};
        const int ready = ::poll(&p, 1, AOptions.iTimeoutMs);
        // retries counts timeouts since the last accepted OACK or data block, so iRetries limits
        // silence rather than the whole transfer. With iRetries 3, the fourth timeout in a row
        // fails.
        if (ready == 0) {
            if (++retries > AOptions.iRetries) {
                result.sError = QStringLiteral("timed out waiting for block %1").arg(expected);
                return result;
            }
            send(last);
            continue;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            result.sError = TSocket::LastError();
            return result;
        }
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        const ssize_t n = ::recvfrom(socket.Fd(), buf.data(), size_t(buf.size()), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        // A failed receive is ignored, and the loop polls again.
        if (n < 0)
            continue;
        // Datagrams from any other host are dropped without an answer.
        if (from.sin_addr.s_addr != server.sin_addr.s_addr)
            continue;
        // Once the server's transfer port is known, a datagram from another port on the same host
        // gets an unknown-transfer-id error, and the transfer carries on.
        if (havePeer && from.sin_port != peer.sin_port) {
            const QByteArray error = BuildError(ecUnknownTid, QStringLiteral("Unknown transfer ID"));
            ::sendto(socket.Fd(), error.constData(), size_t(error.size()), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), sizeof(from));
            continue;
        }
        const auto packet = ParsePacket(QByteArray(buf.constData(), int(n)));
        if (!packet)
            continue;
        // The first well-formed reply fixes the peer. The server answers from its own transfer
        // port, and every later send goes there instead of AwPort.
        if (!havePeer) {
            peer = from;
            havePeer = true;
        }
        if (packet->Opcode == opError) {
            result.sError = QStringLiteral("server error %1: %2").arg(packet->wErrorCode).arg(packet->sErrorMsg);
            return result;
        }
        if (packet->Opcode == opOack) {
            // An OACK counts only before the first data block; later copies are ignored.
            if (expected != 1)
                continue;
            if (const auto v = FindOption(packet->Options, QStringLiteral("blksize")))
                result.iBlksize = v->toInt();
            if (const auto v = FindOption(packet->Options, QStringLiteral("tsize")))
                result.iTsize = v->toLongLong();
            // ACK 0 acknowledges the OACK and asks the server for block 1.
            last = BuildAck(0);
            send(last);
            retries = 0;
            continue;
        }
        if (packet->Opcode != opData)
            continue;
        if (packet->wBlock != expected) {
            // A block sent again because our ACK was lost: acknowledge it again.
            if (packet->wBlock == std::uint16_t(expected - 1))
                send(last);
            continue;
        }
        // Refuses the image at a chosen block. With iRefuseAt 3, blocks 1 and 2 are acknowledged,
        // and block 3 is answered with error 0 instead of an ACK.
        if (AOptions.iRefuseAt > 0 && expected == AOptions.iRefuseAt) {
            send(BuildError(ecNotDefined, QStringLiteral("image refused")));
            result.sError = QStringLiteral("refused the image at block %1").arg(expected);
            return result;
        }
        if (netascii)
            decoder.Decode(packet->Data.constData(), int(packet->Data.size()), result.Data);
        else
            result.Data += packet->Data;
        last = BuildAck(expected);
        send(last);
        retries = 0;
        // A block shorter than result.iBlksize ends the transfer. With 512-byte blocks, a
        // 1000-byte file arrives as 512 + 488 bytes, and the 488-byte block ends it. A file that
        // is an exact multiple ends with an empty block. The final ACK is sent once and is not
        // resent.
        if (packet->Data.size() < result.iBlksize) {
            // Finish is called only once, after the last block has been decoded.
            if (netascii)
                decoder.Finish(result.Data);
            result.bOk = true;
            return result;
        }
        ++expected;  // 65535 rolls over to 0
    }
}
