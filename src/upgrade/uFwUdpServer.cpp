/*
 * Receives UDP datagrams for several local IPv4 addresses through one socket bound to the wildcard
 * address on one port, and sends from a chosen one of those addresses. Bindings are collected with
 * AddBinding while the server is inactive. setActive(true) opens the socket with IP_PKTINFO, so
 * every received datagram carries the address and interface it arrived on, and BindingFor maps
 * those to a binding index before OnRead sees the datagram. SendTo uses the same ancillary data
 * the other way, to pick the source address and, for broadcasts, the outgoing interface. A
 * QSocketNotifier on the socket drives ReadPending.
 */
#include "uFwUdpServer.h"

#include <QNetworkInterface>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

int InterfaceIndexOf(const QHostAddress& AIp)
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces)
        for (const QNetworkAddressEntry& entry : nic.addressEntries())
            if (entry.ip() == AIp)
                return nic.index();
    return 0;
}

TFwUdpServer::TFwUdpServer(quint16 AwDefaultPort, QObject* AParent)
    : QObject(AParent), FwDefaultPort(AwDefaultPort), FBuffer(65536, Qt::Uninitialized)
{
}

TFwUdpServer::~TFwUdpServer() { setActive(false); }

void TFwUdpServer::ClearBindings()
{
    // Ignored while active, because ReadPending and SendTo index into these entries while the
    // socket is open.
    if (!Active())
        FBindings.clear();
}

void TFwUdpServer::AddBinding(const QHostAddress& AIp)
{
    if (Active())
        return;
    // The port starts as the default and is replaced by the port actually bound on activation. The
    // interface index is looked up only here, once per binding.
    FBindings.append({AIp, FwDefaultPort, InterfaceIndexOf(AIp)});
}

int TFwUdpServer::BindingFor(const QHostAddress& ADest, int AiIfIndex) const
{
    for (int i = 0; i < FBindings.size(); ++i)
        if (FBindings[i].Ip == ADest)
            return i;
    // A broadcast (limited or directed): the first binding on the interface it came in on.
    if (AiIfIndex > 0)
        for (int i = 0; i < FBindings.size(); ++i)
            if (FBindings[i].iIfIndex == AiIfIndex)
                return i;
    return -1;
}

bool TFwUdpServer::setActive(bool AbActive, QString* AsError)
{
    if (AbActive == Active())
        return true;
    if (!AbActive) {
        // Possibly called from a handler of this very notifier's signal.
        FNotifier->setEnabled(false);
        // Uses deleteLater instead of delete for that reason. Disabling the notifier first keeps
        // it from firing again before it goes.
        FNotifier->deleteLater();
        FNotifier = nullptr;
        FSocket.Close();
        FwBoundPort = 0;
        return true;
    }
    // SO_BROADCAST lets SendTo reach 255.255.255.255. IP_PKTINFO makes recvmsg attach each
    // datagram's destination address and arrival interface.
    TSocket socket = TSocket::OpenUdp(true);
    if (socket.IsOpen()) {
        socket.SetOption(SOL_SOCKET, SO_BROADCAST, 1);
        socket.SetOption(IPPROTO_IP, IP_PKTINFO, 1);
    }
    if (!socket.IsOpen() || !socket.Bind(QHostAddress(QHostAddress::AnyIPv4), FwDefaultPort)) {
        if (AsError)
            *AsError = TSocket::LastError();
        return false;
    }
    // With a default port of 0 the system picks the port, so reading it back keeps BoundPort and
    // every binding's wPort true to the socket.
    FwBoundPort = TSocket::Port(socket.LocalAddress());
    for (TFwBinding& binding : FBindings)
        binding.wPort = FwBoundPort;
    FSocket = std::move(socket);
    // The notifier is created only after the socket has moved into FSocket, so it watches the
    // descriptor that stays open.
    FNotifier = new QSocketNotifier(qintptr(FSocket.Fd()), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TFwUdpServer::ReadPending);
    return true;
}

void TFwUdpServer::ReadPending()
{
    // Reads until recvmsg fails, so one notifier activation empties the queue. Each datagram is
    // copied out of the shared 65536-byte buffer before OnRead gets it.
    while (FSocket.IsOpen()) {
        sockaddr_in peer{};
        iovec iov{FBuffer.data(), size_t(FBuffer.size())};
        // Room for exactly one in_pktinfo control message, the only kind the socket is asked to
        // attach.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr msg{};
        msg.msg_name = &peer;
        msg.msg_namelen = sizeof(peer);
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        const ssize_t n = ::recvmsg(FSocket.Fd(), &msg, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;  // EAGAIN: drained
        }
        // If no pktinfo message comes, ifIndex stays 0 and BindingFor has no interface to fall
        // back on.
        QHostAddress dest;
        int ifIndex = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof(info));
                dest = QHostAddress(ntohl(info.ipi_addr.s_addr));
                ifIndex = info.ipi_ifindex;
            }
        }
        const int binding = BindingFor(dest, ifIndex);
        // A datagram that matches no binding, or arrives while no handler is set, has still been
        // read, so the loop goes on draining.
        if (binding < 0 || !OnRead)
            continue;
        OnRead(binding, TSocket::HostAddress(peer), TSocket::Port(peer), QByteArray(FBuffer.constData(), n));
    }
}

bool TFwUdpServer::SendTo(int AiBinding, const QHostAddress& AIp, quint16 AwPort, const QByteArray& AData)
{
    if (!FSocket.IsOpen() || AiBinding < 0 || AiBinding >= FBindings.size())
        return false;
    const TFwBinding& binding = FBindings[AiBinding];
    sockaddr_in to = TSocket::ToSockAddr(AIp, AwPort);
    iovec iov{const_cast<char*>(AData.constData()), size_t(AData.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof(to);
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // ipi_spec_dst makes the kernel send from the binding's address rather than the one routing
    // would choose. For unicast, ipi_ifindex stays 0 and routing picks the interface.
    info.ipi_spec_dst.s_addr = htonl(binding.Ip.toIPv4Address());
    // A broadcast leaves through the binding's own interface.
    if (AIp == QHostAddress::Broadcast)
        info.ipi_ifindex = binding.iIfIndex;
    std::memcpy(CMSG_DATA(c), &info, sizeof(info));
    // An interrupted send is retried. Any other error, or a count short of the whole datagram,
    // makes the result false.
    ssize_t n;
    do
        n = ::sendmsg(FSocket.Fd(), &msg, 0);
    while (n < 0 && errno == EINTR);
    return n == AData.size();
}
