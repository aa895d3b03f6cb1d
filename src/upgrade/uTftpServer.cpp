#include "uTftpServer.h"

#include "uSocket.h"
#include "uTftpProtocol.h"
#include "uTftpTransferEngine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace tftp;

namespace {
qint64 NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString PeerText(const TPeerInfo& APeer) { return QStringLiteral("%1:%2").arg(APeer.PeerIP).arg(APeer.PeerPort); }

bool SameAddress(const sockaddr_in& A, const sockaddr_in& B)
{
    return A.sin_addr.s_addr == B.sin_addr.s_addr && A.sin_port == B.sin_port;
}

// A UDP socket on (address, port); the wildcard address when that one cannot be bound. Closed on failure.
TSocket OpenUdpSocket(const QHostAddress& ALocalIp, quint16 AwPort, bool AbShared)
{
    TSocket socket = TSocket::OpenUdp();
    if (!socket.IsOpen())
        return socket;
    if (AbShared)
        socket.SetOption(SOL_SOCKET, SO_REUSEADDR, 1);
    if (!socket.Bind(ALocalIp, AwPort) && !socket.Bind(QHostAddress(QHostAddress::AnyIPv4), AwPort))
        socket.Close();
    return socket;
}

// A transfer's sockets, both on one local port (its transfer id). The client's datagrams reach the data
// socket, connected to the client, which spares the system a route look-up for every packet either way;
// anybody else's reach the other one. Without a second socket the data socket is not connected and
// takes everything.
struct TTransferSockets {
    TSocket Data;
    TSocket Others;
};

TTransferSockets OpenTransferSockets(const QHostAddress& ALocalIp, const sockaddr_in& APeer)
{
    TTransferSockets sockets;
    TSocket others = OpenUdpSocket(ALocalIp, 0, true);
    if (!others.IsOpen())
        return sockets;
    TSocket data = TSocket::OpenUdp();
    if (data.IsOpen() && data.SetOption(SOL_SOCKET, SO_REUSEADDR, 1) && data.Bind(others.LocalAddress()) && data.Connect(APeer)) {
        sockets.Data = std::move(data);
        sockets.Others = std::move(others);
    } else {
        sockets.Data = std::move(others);
    }
    return sockets;
}
} // namespace

// One granted read request, served on its own thread from its own sockets; the engine keeps the
// transfer's state, this class feeds it the client's datagrams and the time.
class TTftpTransfer {
public:
    TTftpTransfer(TTftpServer* AServer, quint64 AiId, TTransferSockets ASockets, const TPeerInfo& APeer, const sockaddr_in& APeerAddr,
                  std::unique_ptr<QIODevice> AStream, const TTftpNegotiation& ANegotiation, bool AbNetascii, const TTftpTiming& ATiming)
        : FiId(AiId), Peer(APeer), Stream(std::move(AStream)), FServer(AServer), FData(std::move(ASockets.Data)),
          FOthers(std::move(ASockets.Others)), FPeerAddr(APeerAddr),
          FEngine(*Stream, ANegotiation, AbNetascii, ATiming, [this](const char* AData, int AiSize) { Send(AData, AiSize); })
    {
    }
    ~TTftpTransfer() { Abort(); }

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
        FData.Shutdown();  // wakes a thread waiting in recvfrom
        FOthers.Shutdown();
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
    void Run();
    // To the client.
    void Send(const char* AData, int AiSize);
    // ERROR 5 to a datagram from somebody else.
    void AnswerStranger(const sockaddr_in& AFrom);
    // Answers whatever has come to the others' socket.
    void AnswerStrangers();
    void SetReceiveTimeout(qint64 AiUs);
    void PostStatus(const QString& AsText);

    TTftpServer* FServer;
    TSocket FData;    // the client's datagrams (connected to it when FOthers is open)
    TSocket FOthers;  // everybody else's; closed when FData takes them too
    qint64 FiOthersCheckedUs = 0;
    sockaddr_in FPeerAddr;
    TTftpTransferEngine FEngine;
    std::thread FThread;
    std::atomic<bool> FbStop{false};
    qint64 FiTimeoutSetUs = -1;
    char FRecv[65536 + 4];
};

void TTftpTransfer::Run()
{
    // How often datagrams of others are looked at (and answered) while the client's are awaited.
    constexpr qint64 ciOthersEveryUs = 50000;
    FEngine.Start(NowUs());
    while (FEngine.Running()) {
        if (FbStop) {
            FEngine.Abort(QStringLiteral("transfer aborted"));
            break;
        }
        const qint64 now = NowUs();
        if (FOthers.IsOpen() && now - FiOthersCheckedUs >= ciOthersEveryUs) {
            AnswerStrangers();
            FiOthersCheckedUs = now;
        }
        FEngine.TimePassed(now);
        if (!FEngine.Running())
            break;
        const qint64 wait = FEngine.DeadlineUs() - now;
        SetReceiveTimeout(FOthers.IsOpen() ? std::min(wait, ciOthersEveryUs) : wait);
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        const ssize_t n = ::recvfrom(FData.Fd(), FRecv, sizeof(FRecv), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (FbStop)
            continue;
        if (n < 0) {
            // ECONNREFUSED: the client's port was unreachable once; the timer decides what that means.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED)
                continue;
            FEngine.Abort(QStringLiteral("receive error: %1").arg(TSocket::LastError()));
            break;
        }
        if (!SameAddress(from, FPeerAddr)) {
            AnswerStranger(from);
            continue;
        }
        FEngine.Received(FRecv, int(n), NowUs());
    }
    bSuccess = FEngine.State() == TTftpTransferEngine::tsSucceeded;
    if (!bSuccess)
        sResult = QStringLiteral("%1 %2").arg(PeerText(Peer), FEngine.sResult());
}

void TTftpTransfer::Send(const char* AData, int AiSize)
{
    ssize_t n;
    do
        n = FOthers.IsOpen() ? ::send(FData.Fd(), AData, size_t(AiSize), MSG_NOSIGNAL)
                             : ::sendto(FData.Fd(), AData, size_t(AiSize), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&FPeerAddr), sizeof(FPeerAddr));
    while (n < 0 && errno == EINTR);
    // A failed send counts as a lost packet: the timer resends it.
}

void TTftpTransfer::AnswerStranger(const sockaddr_in& AFrom)
{
    const QByteArray error = BuildError(ecUnknownTid, QStringLiteral("Unknown transfer ID"));
    ::sendto(FOthers.IsOpen() ? FOthers.Fd() : FData.Fd(), error.constData(), size_t(error.size()), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&AFrom), sizeof(AFrom));
    PostStatus(QStringLiteral("%1:%2 unknown transfer ID, answered with an error")
                   .arg(TSocket::HostAddress(AFrom).toString())
                   .arg(TSocket::Port(AFrom)));
}

void TTftpTransfer::AnswerStrangers()
{
    char buf[600];
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        const ssize_t n = ::recvfrom(FOthers.Fd(), buf, sizeof(buf), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0)
            return;
        // The client itself never comes here once the data socket is connected; anybody else gets told.
        if (!SameAddress(from, FPeerAddr))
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
    ::setsockopt(FData.Fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    FiTimeoutSetUs = us;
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

    const TTftpNegotiation negotiation = NegotiateOptions(request->Options, FiMaxBlockSize, netascii, *stream);

    const sockaddr_in peerAddr = TSocket::ToSockAddr(APeerIp, AwPeerPort);
    TTransferSockets sockets = OpenTransferSockets(Listener().Binding(AiBinding).Ip, peerAddr);
    if (!sockets.Data.IsOpen()) {
        SendRequestError(AiBinding, APeerIp, AwPeerPort, ecNotDefined, QStringLiteral("No transfer socket"));
        Status(QStringLiteral("%1 no socket for the transfer").arg(PeerText(peer)));
        return;
    }
    const quint64 id = FiNextId++;
    auto transfer = std::make_unique<TTftpTransfer>(this, id, std::move(sockets), peer, peerAddr, std::move(stream), negotiation, netascii, FTiming);
    TTftpTransfer* raw = transfer.get();
    FTransfers.emplace(id, std::move(transfer));
    raw->Start();
}

void TTftpServer::SendRequestError(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, quint16 AwCode, const QString& AsMsg)
{
    // From a port of its own, like any answer to a request.
    const TSocket socket = OpenUdpSocket(Listener().Binding(AiBinding).Ip, 0, false);
    if (!socket.IsOpen())
        return;
    const QByteArray error = BuildError(AwCode, AsMsg);
    const sockaddr_in to = TSocket::ToSockAddr(APeerIp, AwPeerPort);
    ::sendto(socket.Fd(), error.constData(), size_t(error.size()), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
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
