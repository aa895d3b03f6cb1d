#pragma once
// A UDP server with one binding per local IPv4 address on one port. A socket bound to a unicast address does
// not receive limited broadcasts (255.255.255.255) here, so the server receives on one wildcard socket and
// attributes each datagram to the binding of the address (or, for broadcasts, of the interface) it arrived on;
// whatever it sends on a binding leaves from that binding's address. Lives on the thread that creates it.
#include "uSocket.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <functional>

class QSocketNotifier;

struct TFwBinding {
    QHostAddress Ip;
    quint16 wPort = 0;
    int iIfIndex = 0;  // the interface that holds Ip; 0 when unknown
};

class TFwUdpServer : public QObject {
    Q_OBJECT
public:
    explicit TFwUdpServer(quint16 AwDefaultPort, QObject* AParent = nullptr);
    ~TFwUdpServer() override;

    quint16 DefaultPort() const { return FwDefaultPort; }
    // Port 0 binds an ephemeral port; the bindings then report the port actually bound.
    void setDefaultPort(quint16 AwPort) { FwDefaultPort = AwPort; }

    // Bindings can change only while the server is inactive.
    void ClearBindings();
    void AddBinding(const QHostAddress& AIp);
    int BindingCount() const { return int(FBindings.size()); }
    const TFwBinding& Binding(int AiIndex) const { return FBindings[AiIndex]; }
    // The binding a datagram to ADest that arrived on interface AiIfIndex belongs to; -1 for none.
    int BindingFor(const QHostAddress& ADest, int AiIfIndex) const;

    bool Active() const { return FSocket.IsOpen(); }
    // Opens or closes the socket; false (with the system's reason) when the port cannot be bound.
    bool setActive(bool AbActive, QString* AsError = nullptr);
    quint16 BoundPort() const { return FwBoundPort; }

    // Sends from the binding's address; false when the binding does not exist or the system refuses.
    bool SendTo(int AiBinding, const QHostAddress& AIp, quint16 AwPort, const QByteArray& AData);

    // Every datagram that belongs to a binding, on this object's thread, one at a time in arrival order.
    std::function<void(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData)> OnRead;

private:
    void ReadPending();

    quint16 FwDefaultPort;
    quint16 FwBoundPort = 0;
    QList<TFwBinding> FBindings;
    TSocket FSocket;
    QSocketNotifier* FNotifier = nullptr;
    QByteArray FBuffer;
};

// The index of the interface that holds the IPv4 address, 0 when none does.
int InterfaceIndexOf(const QHostAddress& AIp);
