#pragma once
// One socket descriptor with an owner: closed when the owner goes, moved but never copied. The upgrade's
// servers, its TFTP client and the raw BOOTP sender keep their sockets in it, so that no early return
// leaves a descriptor open.
#include <QHostAddress>
#include <QString>

#include <netinet/in.h>

class TSocket {
public:
    TSocket() = default;
    // Takes over AiFd (-1 for none).
    explicit TSocket(int AiFd) : FiFd(AiFd) {}
    ~TSocket() { Close(); }
    TSocket(TSocket&& AOther) noexcept : FiFd(AOther.Release()) {}
    TSocket& operator=(TSocket&& AOther) noexcept;
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    // A new socket, closed on exec; an empty one (with errno set) when the system refuses.
    static TSocket Open(int AiDomain, int AiType, int AiProtocol = 0);
    static TSocket OpenUdp(bool AbNonBlocking = false);

    int Fd() const { return FiFd; }
    bool IsOpen() const { return FiFd >= 0; }
    void Close();
    // Gives the descriptor up to the caller.
    int Release();

    bool SetOption(int AiLevel, int AiName, int AiValue);
    bool Bind(const sockaddr_in& AAddr);
    bool Bind(const QHostAddress& AIp, quint16 AwPort) { return Bind(ToSockAddr(AIp, AwPort)); }
    bool Connect(const sockaddr_in& AAddr);
    // The address the socket is bound to (port 0 when it cannot be read).
    sockaddr_in LocalAddress() const;
    // Wakes a thread blocked in a receive on this socket; the descriptor stays open.
    void Shutdown() const;

    // An IPv4 address and port in the form the system calls take.
    static sockaddr_in ToSockAddr(const QHostAddress& AIp, quint16 AwPort);
    static QHostAddress HostAddress(const sockaddr_in& AAddr);
    static quint16 Port(const sockaddr_in& AAddr);
    // The system's text for the last error (errno).
    static QString LastError();

private:
    int FiFd = -1;
};
