#pragma once
// Sends the search keyword by unicast to every address of a host list, paced: ciPerTick datagrams every
// ciTickMs (8000 a second, a /16 in about 8 s, a /22 in about 0.13 s), which a 10 Mbit/s link carries in
// a third of its capacity. Each datagram leaves from the binding whose address the system's routing table
// picks as the source towards that address, so the answer comes back to that binding.
#include "uHostList.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTimer>

class TUdpSvr;

class TUnicastSweep : public QObject {
    Q_OBJECT
public:
    static constexpr int ciPerTick = 64;
    static constexpr int ciTickMs = 8;

    explicit TUnicastSweep(TUdpSvr* ASvr, QObject* AOwner = nullptr);
    ~TUnicastSweep() override;

    // Starts over with `AHosts` (a sweep under way stops); `ABytes` go to port `AiPort` of each address.
    void Start(const THostList& AHosts, const QByteArray& ABytes, quint16 AiPort);
    void Stop();
    bool IsRunning() const { return FTimer.isActive(); }

    // Figures of the last sweep: ticks used, datagrams sent from each local address, addresses with no
    // route (or whose route leaves from no binding), datagrams the system refused.
    int iTicks() const { return FiTicks; }
    quint32 iSent() const { return FiSent; }
    const QHash<QString, quint32>& SentByLocalIp() const { return FSentByLocal; }
    quint32 iNoRoute() const { return FiNoRoute; }
    quint32 iFailed() const { return FiFailed; }

signals:
    // Every address has had its datagram (or has been counted as unreachable).
    void Finished();

private:
    void Tick();
    // The binding the system would send from towards `AiAddr`; -1 without a route or such a binding.
    int RouteBinding(quint32 AiAddr);

    TUdpSvr* FSvr;
    QTimer FTimer;
    THostList FHosts;
    QByteArray FBytes;
    quint16 FiPort = 0;
    quint32 FiNext = 0;
    int FiTicks = 0;
    quint32 FiSent = 0;
    quint32 FiNoRoute = 0;
    quint32 FiFailed = 0;
    QHash<QString, quint32> FSentByLocal;
    int FiRouteFd = -1;  // an unbound UDP socket, connected only to ask the routing table
};
