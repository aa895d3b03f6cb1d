/*
 * Thin wrappers over the POSIX socket calls for one owned descriptor. Each call returns the
 * system's result as a bool or a value and leaves errno for LastError to read.
 */
#include "uSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

TSocket& TSocket::operator=(TSocket&& AOther) noexcept
{
    // Self-move check: without it, Close would close the very descriptor that is about to be taken
    // over.
    if (this != &AOther) {
        Close();
        // Release leaves AOther empty, so its destructor closes nothing.
        FiFd = AOther.Release();
    }
    return *this;
}

TSocket TSocket::Open(int AiDomain, int AiType, int AiProtocol)
{
    // SOCK_CLOEXEC keeps the descriptor from being inherited across exec. A failed ::socket
    // returns -1, which yields an empty TSocket.
    return TSocket(::socket(AiDomain, AiType | SOCK_CLOEXEC, AiProtocol));
}

TSocket TSocket::OpenUdp(bool AbNonBlocking)
{
    return Open(AF_INET, SOCK_DGRAM | (AbNonBlocking ? SOCK_NONBLOCK : 0));
}

void TSocket::Close()
{
    if (FiFd >= 0) {
        // errno of the call that failed before survives the close, for LastError.
        const int saved = errno;
        ::close(FiFd);
        errno = saved;
    }
    // Resetting even when already empty lets Close be called any number of times.
    FiFd = -1;
}

int TSocket::Release()
{
    const int fd = FiFd;
    FiFd = -1;
    return fd;
}

bool TSocket::SetOption(int AiLevel, int AiName, int AiValue)
{
    // The option value is always passed as an int.
    return ::setsockopt(FiFd, AiLevel, AiName, &AiValue, sizeof(AiValue)) == 0;
}

bool TSocket::Bind(const sockaddr_in& AAddr)
{
    return ::bind(FiFd, reinterpret_cast<const sockaddr*>(&AAddr), sizeof(AAddr)) == 0;
}

bool TSocket::Connect(const sockaddr_in& AAddr)
{
    return ::connect(FiFd, reinterpret_cast<const sockaddr*>(&AAddr), sizeof(AAddr)) == 0;
}

sockaddr_in TSocket::LocalAddress() const
{
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    // On failure the whole address is zeroed, so the family, address and port all read 0.
    if (::getsockname(FiFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        addr = sockaddr_in{};
    return addr;
}

void TSocket::Shutdown() const
{
    if (FiFd >= 0)
        ::shutdown(FiFd, SHUT_RDWR);
}

sockaddr_in TSocket::ToSockAddr(const QHostAddress& AIp, quint16 AwPort)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(AwPort);
    // toIPv4Address yields host order, and htonl converts it to the network order sin_addr needs.
    // A non-IPv4 address gives 0, that is 0.0.0.0.
    addr.sin_addr.s_addr = htonl(AIp.toIPv4Address());
    return addr;
}

QHostAddress TSocket::HostAddress(const sockaddr_in& AAddr) { return QHostAddress(ntohl(AAddr.sin_addr.s_addr)); }

quint16 TSocket::Port(const sockaddr_in& AAddr) { return ntohs(AAddr.sin_port); }

QString TSocket::LastError() { return QString::fromLocal8Bit(std::strerror(errno)); }
