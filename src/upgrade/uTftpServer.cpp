#include "uTftpServer.h"

#include "uTftpProtocol.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tftp;

namespace {
using TClock = std::chrono::steady_clock;

qint64 NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(TClock::now().time_since_epoch()).count();
}

sockaddr_in ToSockAddr(const QHostAddress& AIp, quint16 AwPort)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(AwPort);
    addr.sin_addr.s_addr = htonl(AIp.toIPv4Address());
    return addr;
}

QString PeerText(const TPeerInfo& APeer) { return QStringLiteral("%1:%2").arg(APeer.PeerIP).arg(APeer.PeerPort); }

// A UDP socket on (address, port); the wildcard address when that one cannot be bound. -1 on failure.
int OpenUdpSocket(const QHostAddress& ALocalIp, quint16 AwPort, bool AbShared)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    if (AbShared)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local = ToSockAddr(ALocalIp, AwPort);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        local = ToSockAddr(QHostAddress(QHostAddress::AnyIPv4), AwPort);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

int OpenTransferSocket(const QHostAddress& ALocalIp) { return OpenUdpSocket(ALocalIp, 0, false); }

// A transfer's sockets, both on one local port (its transfer id). The client's datagrams reach the data
// socket, connected to the client, which spares the system a route look-up for every packet either way;
// anybody else's reach the other one. Without a second socket the data socket is not connected and
// takes everything.
struct TTransferSockets {
    int iData = -1;
    int iOthers = -1;
};

TTransferSockets OpenTransferSockets(const QHostAddress& ALocalIp, const sockaddr_in& APeer)
{
    TTransferSockets sockets;
    const int others = OpenUdpSocket(ALocalIp, 0, true);
    if (others < 0)
        return sockets;
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    ::getsockname(others, reinterpret_cast<sockaddr*>(&local), &len);
    const int data = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (data >= 0 && ::setsockopt(data, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0
        && ::bind(data, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0
        && ::connect(data, reinterpret_cast<const sockaddr*>(&APeer), sizeof(APeer)) == 0) {
        sockets.iData = data;
        sockets.iOthers = others;
        return sockets;
    }
    if (data >= 0)
        ::close(data);
    sockets.iData = others;
    return sockets;
}
} // namespace

// One granted read request, served on its own thread from its own socket.
class TTftpTransfer {
public:
    TTftpTransfer(TTftpServer* AServer, quint64 AiId, TTransferSockets ASockets, const TPeerInfo& APeer, const sockaddr_in& APeerAddr,
                  std::unique_ptr<QIODevice> AStream, int AiBlockSize, bool AbNetascii, TOptions AOack, TTftpTiming ATiming)
        : FiId(AiId), Peer(APeer), Stream(std::move(AStream)), FServer(AServer), FiFd(ASockets.iData),
          FiOthersFd(ASockets.iOthers), FPeerAddr(APeerAddr),
          FiBlockSize(AiBlockSize), FbNetascii(AbNetascii), FOack(std::move(AOack)), FTiming(ATiming),
          FCur(4 + AiBlockSize), FNext(4 + AiBlockSize), FChunk(65536, Qt::Uninitialized)
    {
    }
    ~TTftpTransfer()
    {
        Abort();
        for (int fd : {FiFd, FiOthersFd})
            if (fd >= 0)
                ::close(fd);
    }

    void Start()
    {
        FThread = std::thread([this] {
            Run();
            TTftpServer* server = FServer;
            const quint64 id = FiId;
            QMetaObject::invokeMethod(server, [server, id] { server->TransferEnded(id); }, Qt::QueuedConnection);
        });
    }
    // Asks the thread to stop and waits for it.
    void Abort()
    {
        FbStop = true;
        for (int fd : {FiFd, FiOthersFd})
            if (fd >= 0)
                ::shutdown(fd, SHUT_RDWR);  // wakes a thread waiting in recvfrom
        Join();
    }
    void Join()
    {
        if (FThread.joinable())
            FThread.join();
    }
    bool Aborted() const { return FbStop; }

    const quint64 FiId;
    const TPeerInfo Peer;
    std::unique_ptr<QIODevice> Stream;  // read on the transfer thread, closed on the server's
    bool bSuccess = false;
    QString sResult;

private:
    enum TWait { wtAcked, wtFailed };

    void Run();
    // Sends the packet and waits for the ACK of AwBlock, resending on the timer; AFirstSent runs once after
    // the first send, while the client is busy.
    TWait Exchange(const char* APacket, int AiSize, std::uint16_t AwBlock, const std::function<void()>& AFirstSent);
    // To the client.
    void Send(const char* AData, int AiSize);
    // ERROR 5 to a datagram from somebody else.
    void AnswerStranger(const sockaddr_in& AFrom);
    // Answers whatever has come to the others' socket.
    void AnswerStrangers();
    void SetReceiveTimeout(qint64 AiUs);
    qint64 RtoUs() const;
    void NoteRoundTrip(qint64 AiUs);
    // Fills FNext with the next block's data; FiNextSize is -1 after a read error.
    void Prefetch();
    bool FillChunk();
    void PostStatus(const QString& AsText);
    void Fail(const QString& AsResult) { sResult = AsResult; }

    TTftpServer* FServer;
    int FiFd;        // the client's datagrams (connected to it when FiOthersFd is in use)
    int FiOthersFd;  // everybody else's; -1 when FiFd takes them too
    qint64 FiOthersCheckedUs = 0;
    sockaddr_in FPeerAddr;
    int FiBlockSize;
    bool FbNetascii;
    TOptions FOack;
    TTftpTiming FTiming;
    std::thread FThread;
    std::atomic<bool> FbStop{false};

    std::vector<char> FCur, FNext;
    int FiNextSize = 0;
    QByteArray FChunk;
    int FiChunkPos = 0;
    int FiChunkSize = 0;
    bool FbEof = false;
    TNetasciiEncoder FEncoder;
    QByteArray FEncoded;

    bool FbHaveRtt = false;
    qint64 FiSrttUs = 0;
    qint64 FiRttVarUs = 0;
    qint64 FiTimeoutSetUs = -1;
    char FRecv[65536 + 4];
};

void TTftpTransfer::Run()
{
    if (!FOack.isEmpty()) {
        const QByteArray oack = BuildOack(FOack);
        if (Exchange(oack.constData(), int(oack.size()), 0, [this] { Prefetch(); }) != wtAcked)
            return;
    } else {
        Prefetch();
    }
    std::uint16_t block = 1;
    for (;;) {
        std::swap(FCur, FNext);
        const int size = FiNextSize;
        if (size < 0) {
            const QByteArray error = BuildError(ecNotDefined, QStringLiteral("Read error"));
            Send(error.constData(), int(error.size()));
            Fail(QStringLiteral("%1 read error in the served file").arg(PeerText(Peer)));
            return;
        }
        PutU16(FCur.data(), opData);
        PutU16(FCur.data() + 2, block);
        const bool last = size < FiBlockSize;
        const std::function<void()> prefetch = last ? std::function<void()>() : [this] { Prefetch(); };
        if (Exchange(FCur.data(), 4 + size, block, prefetch) != wtAcked)
            return;
        if (last) {
            bSuccess = true;
            return;
        }
        ++block;  // 65535 rolls over to 0
    }
}

TTftpTransfer::TWait TTftpTransfer::Exchange(const char* APacket, int AiSize, std::uint16_t AwBlock,
                                             const std::function<void()>& AFirstSent)
{
    // How often datagrams of others are looked at (and answered) while the client's are awaited.
    constexpr qint64 ciOthersEveryUs = 50000;
    Send(APacket, AiSize);
    const qint64 firstSent = NowUs();
    qint64 sent = firstSent;
    bool resent = false;
    qint64 rto = RtoUs();
    qint64 deadline = sent + rto;
    if (AFirstSent)
        AFirstSent();
    for (;;) {
        if (FbStop) {
            Fail(QStringLiteral("%1 transfer aborted").arg(PeerText(Peer)));
            return wtFailed;
        }
        qint64 now = NowUs();
        if (FiOthersFd >= 0 && now - FiOthersCheckedUs >= ciOthersEveryUs) {
            AnswerStrangers();
            FiOthersCheckedUs = now;
        }
        if (now >= deadline) {
            if (now - firstSent >= qint64(FTiming.iGiveUpMs) * 1000) {
                const QByteArray error = BuildError(ecNotDefined, QStringLiteral("Transfer timed out"));
                Send(error.constData(), int(error.size()));
                Fail(QStringLiteral("%1 transfer timed out").arg(PeerText(Peer)));
                return wtFailed;
            }
            rto = std::min(rto * 2, qint64(FTiming.iMaxRtoMs) * 1000);
            Send(APacket, AiSize);
            resent = true;
            sent = now;
            deadline = now + rto;
        }
        SetReceiveTimeout(FiOthersFd >= 0 ? std::min(deadline - now, ciOthersEveryUs) : deadline - now);
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        const ssize_t n = ::recvfrom(FiFd, FRecv, sizeof(FRecv), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (FbStop)
            continue;
        if (n < 0) {
            // ECONNREFUSED: the client's port was unreachable once; the timer decides what that means.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED)
                continue;
            Fail(QStringLiteral("%1 receive error: %2").arg(PeerText(Peer), QString::fromLocal8Bit(std::strerror(errno))));
            return wtFailed;
        }
        if (from.sin_addr.s_addr != FPeerAddr.sin_addr.s_addr || from.sin_port != FPeerAddr.sin_port) {
            AnswerStranger(from);
            continue;
        }
        if (n < 4)
            continue;
        const std::uint16_t op = GetU16(FRecv);
        if (op == opError) {
            const auto packet = ParsePacket(QByteArray(FRecv, int(n)));
            Fail(QStringLiteral("%1 client error %2: %3")
                     .arg(PeerText(Peer))
                     .arg(packet ? packet->wErrorCode : 0)
                     .arg(packet ? packet->sErrorMsg : QString()));
            return wtFailed;
        }
        if (op == opAck && GetU16(FRecv + 2) == AwBlock) {
            if (!resent)
                NoteRoundTrip(NowUs() - sent);
            return wtAcked;
        }
        // A duplicate or stray ACK: the timer alone decides about resending.
    }
}

void TTftpTransfer::Send(const char* AData, int AiSize)
{
    ssize_t n;
    do
        n = FiOthersFd >= 0 ? ::send(FiFd, AData, size_t(AiSize), MSG_NOSIGNAL)
                            : ::sendto(FiFd, AData, size_t(AiSize), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&FPeerAddr), sizeof(FPeerAddr));
    while (n < 0 && errno == EINTR);
    // A failed send counts as a lost packet: the timer resends it.
}

void TTftpTransfer::AnswerStranger(const sockaddr_in& AFrom)
{
    const QByteArray error = BuildError(ecUnknownTid, QStringLiteral("Unknown transfer ID"));
    ::sendto(FiOthersFd >= 0 ? FiOthersFd : FiFd, error.constData(), size_t(error.size()), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&AFrom), sizeof(AFrom));
    PostStatus(QStringLiteral("%1:%2 unknown transfer ID, answered with an error")
                   .arg(QHostAddress(ntohl(AFrom.sin_addr.s_addr)).toString())
                   .arg(ntohs(AFrom.sin_port)));
}

void TTftpTransfer::AnswerStrangers()
{
    char buf[600];
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        const ssize_t n = ::recvfrom(FiOthersFd, buf, sizeof(buf), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0)
            return;
        // The client itself never comes here once the data socket is connected; anybody else gets told.
        if (from.sin_addr.s_addr != FPeerAddr.sin_addr.s_addr || from.sin_port != FPeerAddr.sin_port)
            AnswerStranger(from);
    }
}

void TTftpTransfer::SetReceiveTimeout(qint64 AiUs)
{
    // Rounded up to whole milliseconds so that a steady timer costs no system call per packet.
    const qint64 us = std::max<qint64>(1000, (AiUs + 999) / 1000 * 1000);
    if (us == FiTimeoutSetUs)
        return;
    timeval tv{};
    tv.tv_sec = time_t(us / 1000000);
    tv.tv_usec = suseconds_t(us % 1000000);
    ::setsockopt(FiFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    FiTimeoutSetUs = us;
}

qint64 TTftpTransfer::RtoUs() const
{
    if (!FbHaveRtt)
        return qint64(FTiming.iInitialRtoMs) * 1000;
    const qint64 rto = FiSrttUs + 4 * FiRttVarUs;
    return std::clamp(rto, qint64(FTiming.iMinRtoMs) * 1000, qint64(FTiming.iMaxRtoMs) * 1000);
}

void TTftpTransfer::NoteRoundTrip(qint64 AiUs)
{
    if (!FbHaveRtt) {
        FiSrttUs = AiUs;
        FiRttVarUs = AiUs / 2;
        FbHaveRtt = true;
        return;
    }
    FiRttVarUs = (3 * FiRttVarUs + std::abs(FiSrttUs - AiUs)) / 4;
    FiSrttUs = (7 * FiSrttUs + AiUs) / 8;
}

bool TTftpTransfer::FillChunk()
{
    if (FiChunkPos < FiChunkSize)
        return true;
    if (FbEof)
        return false;
    const qint64 n = Stream->read(FChunk.data(), FChunk.size());
    if (n < 0) {
        FiNextSize = -1;
        FbEof = true;
        return false;
    }
    FiChunkPos = 0;
    FiChunkSize = int(n);
    if (n == 0) {
        // A sequential device may deliver later; a file at its end is done.
        FbEof = Stream->atEnd() || !Stream->isSequential();
        return false;
    }
    return true;
}

void TTftpTransfer::Prefetch()
{
    char* out = FNext.data() + 4;
    int size = 0;
    if (!FbNetascii) {
        while (size < FiBlockSize && FillChunk()) {
            const int take = std::min(FiBlockSize - size, FiChunkSize - FiChunkPos);
            std::memcpy(out + size, FChunk.constData() + FiChunkPos, size_t(take));
            size += take;
            FiChunkPos += take;
        }
    } else {
        FEncoded.clear();
        FEncoder.Flush(FEncoded, FiBlockSize);
        while (FEncoded.size() < FiBlockSize && FillChunk()) {
            const int used = FEncoder.Encode(FChunk.constData() + FiChunkPos, FiChunkSize - FiChunkPos, FEncoded, FiBlockSize);
            FiChunkPos += used;
        }
        size = int(FEncoded.size());
        std::memcpy(out, FEncoded.constData(), size_t(size));
    }
    if (FiNextSize >= 0)
        FiNextSize = size;
}

void TTftpTransfer::PostStatus(const QString& AsText)
{
    TTftpServer* server = FServer;
    QMetaObject::invokeMethod(server, [server, AsText] { server->Status(AsText); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------------------------

TTftpServer::TTftpServer(QObject* AParent)
    : QObject(AParent), FListener(cwDefaultPort, this), FiMaxBlockSize(ciMaxBlockSize)
{
    FListener.OnRead = [this](int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData) {
        HandleDatagram(AiBinding, APeerIp, AwPeerPort, AData);
    };
}

TTftpServer::~TTftpServer()
{
    // Nobody is told about transfers cut short by the server's end.
    for (auto& [id, transfer] : FTransfers)
        transfer->Abort();
    FTransfers.clear();
}

void TTftpServer::setMaxBlockSize(int AiSize) { FiMaxBlockSize = std::clamp(AiSize, ciMinBlockSize, ciMaxBlockSize); }

bool TTftpServer::setActive(bool AbActive, QString* AsError)
{
    if (!AbActive) {
        FListener.setActive(false);
        AbortTransfers();
        return true;
    }
    return FListener.setActive(true, AsError);
}

void TTftpServer::AbortTransfers()
{
    std::vector<quint64> ids;
    for (const auto& [id, transfer] : FTransfers)
        ids.push_back(id);
    for (quint64 id : ids) {
        auto it = FTransfers.find(id);
        if (it == FTransfers.end())
            continue;
        it->second->Abort();
        TransferEnded(id);
    }
}

void TTftpServer::HandleDatagram(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData)
{
    if (OnRequestDatagram)
        OnRequestDatagram(AiBinding, APeerIp, AwPeerPort, AData);
    if (AData.size() < 2)
        return;
    switch (GetU16(AData.constData())) {
    case opRrq:
        HandleReadRequest(AiBinding, APeerIp, AwPeerPort, AData.left(ciMaxRequestSize));
        break;
    case opWrq:
        SendRequestError(AiBinding, APeerIp, AwPeerPort, ecAccessViolation, QStringLiteral("Write requests are refused"));
        Status(QStringLiteral("%1:%2 write request refused").arg(APeerIp.toString()).arg(AwPeerPort));
        break;
    default:
        // DATA, ACK, ERROR or OACK at the request port belong to no transfer.
        break;
    }
}

void TTftpServer::HandleReadRequest(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData)
{
    const TPeerInfo peer{APeerIp.toString(), AwPeerPort};
    const auto request = ParseRequest(AData);
    if (!request) {
        SendRequestError(AiBinding, APeerIp, AwPeerPort, ecIllegalOperation, QStringLiteral("Illegal TFTP operation"));
        Status(QStringLiteral("%1 malformed request refused").arg(PeerText(peer)));
        return;
    }
    const QString mode = request->sMode.toLower();
    const bool netascii = mode == QLatin1String("netascii");
    if (!netascii && mode != QLatin1String("octet") && mode != QLatin1String("binary")) {
        SendRequestError(AiBinding, APeerIp, AwPeerPort, ecIllegalOperation, QStringLiteral("Unsupported mode"));
        Status(QStringLiteral("%1 mode \"%2\" refused").arg(PeerText(peer), request->sMode));
        return;
    }
    // A repeated request of a transfer that is running already is not a new request.
    for (const auto& [id, transfer] : FTransfers)
        if (!transfer->Aborted() && transfer->Peer.PeerIP == peer.PeerIP && transfer->Peer.PeerPort == peer.PeerPort)
            return;

    bool grant = false;
    std::unique_ptr<QIODevice> stream;
    if (OnReadFile)
        OnReadFile(peer, request->sFileName, grant, stream);
    if (!grant || !stream || !stream->isReadable()) {
        SendRequestError(AiBinding, APeerIp, AwPeerPort, ecAccessViolation, QStringLiteral("Access violation"));
        Status(QStringLiteral("%1 read request refused").arg(PeerText(peer)));
        return;
    }

    // Options: blksize and tsize are granted; timeout never, the server's own timer decides.
    int blockSize = ciDefaultBlockSize;
    TOptions oack;
    for (const auto& [name, value] : request->Options) {
        const QString key = name.toLower();
        bool ok = false;
        if (key == QLatin1String("blksize")) {
            const qint64 wanted = value.toLongLong(&ok);
            if (!ok || wanted < ciMinBlockSize)
                continue;
            blockSize = int(std::min<qint64>(wanted, FiMaxBlockSize));
            oack.append({name, QString::number(blockSize)});
        } else if (key == QLatin1String("tsize")) {
            // The size on the wire is known beforehand only for octet transfers from a sized stream.
            if (netascii || stream->isSequential())
                continue;
            // Some clients take a size of 0 for a bad answer; an empty file goes without it.
            const qint64 size = stream->size() - stream->pos();
            if (size <= 0)
                continue;
            oack.append({name, QString::number(size)});
        }
    }

    const sockaddr_in peerAddr = ToSockAddr(APeerIp, AwPeerPort);
    const TTransferSockets sockets = OpenTransferSockets(Listener().Binding(AiBinding).Ip, peerAddr);
    if (sockets.iData < 0) {
        SendRequestError(AiBinding, APeerIp, AwPeerPort, ecNotDefined, QStringLiteral("No transfer socket"));
        Status(QStringLiteral("%1 no socket for the transfer").arg(PeerText(peer)));
        return;
    }
    const quint64 id = FiNextId++;
    auto transfer = std::make_unique<TTftpTransfer>(this, id, sockets, peer, peerAddr, std::move(stream), blockSize, netascii, oack, FTiming);
    TTftpTransfer* raw = transfer.get();
    FTransfers.emplace(id, std::move(transfer));
    raw->Start();
}

void TTftpServer::SendRequestError(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, quint16 AwCode, const QString& AsMsg)
{
    // From a port of its own, like any answer to a request.
    const int fd = OpenTransferSocket(Listener().Binding(AiBinding).Ip);
    if (fd < 0)
        return;
    const QByteArray error = BuildError(AwCode, AsMsg);
    const sockaddr_in to = ToSockAddr(APeerIp, AwPeerPort);
    ::sendto(fd, error.constData(), size_t(error.size()), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    ::close(fd);
}

void TTftpServer::Status(const QString& AsText)
{
    if (OnStatus)
        OnStatus(AsText);
}

void TTftpServer::TransferEnded(quint64 AiId)
{
    auto it = FTransfers.find(AiId);
    if (it == FTransfers.end())
        return;
    std::unique_ptr<TTftpTransfer> transfer = std::move(it->second);
    FTransfers.erase(it);
    transfer->Join();
    const bool success = transfer->bSuccess;
    const TPeerInfo peer = transfer->Peer;
    const QString result = transfer->sResult;
    transfer.reset();  // closes the socket and the stream
    if (!success && !result.isEmpty())
        Status(result);
    if (OnTransferComplete)
        OnTransferComplete(success, peer);
}
