#include "uUnicastSweep.h"

#include "uUdpSvr.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TUnicastSweep::TUnicastSweep(TUdpSvr* ASvr, QObject* AOwner) : QObject(AOwner), FSvr(ASvr)
{
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(ciTickMs);
    connect(&FTimer, &QTimer::timeout, this, &TUnicastSweep::Tick);
}

TUnicastSweep::~TUnicastSweep()
{
    if (FiRouteFd >= 0)
        ::close(FiRouteFd);
}

void TUnicastSweep::Start(const THostList& AHosts, const QByteArray& ABytes, quint16 AiPort)
{
    Stop();
    FHosts = AHosts;
    FBytes = ABytes;
    FiPort = AiPort;
    FiNext = 0;
    FiTicks = 0;
    FiSent = 0;
    FiNoRoute = 0;
    FiFailed = 0;
    FSentByLocal.clear();
    if (FHosts.IsEmpty())
        return;
    // Made in the caller's network namespace, as the endpoint's sockets were.
    if (FiRouteFd < 0)
        FiRouteFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Tick();  // the first slice at once, the rest on the timer
    if (FiNext < FHosts.Count())
        FTimer.start();
}

void TUnicastSweep::Stop()
{
    FTimer.stop();
}

void TUnicastSweep::Tick()
{
    ++FiTicks;
    for (int n = 0; n < ciPerTick && FiNext < FHosts.Count(); ++n, ++FiNext) {
        const quint32 addr = FHosts.At(FiNext);
        const int index = RouteBinding(addr);
        if (index < 0) {
            ++FiNoRoute;
            continue;
        }
        if (FSvr->SendUnlogged(index, QHostAddress(addr), FiPort, FBytes)) {
            ++FiSent;
            ++FSentByLocal[FSvr->Binding(index)._sIP];
        } else {
            ++FiFailed;
        }
    }
    if (FiNext >= FHosts.Count()) {
        FTimer.stop();
        emit Finished();
    }
}

int TUnicastSweep::RouteBinding(quint32 AiAddr)
{
    if (FiRouteFd < 0)
        return -1;
    // Connecting a UDP socket sends nothing: it only looks up the route and its source address. The
    // source chosen stays with the socket until it is disconnected, so each look-up starts disconnected.
    sockaddr unspec{};
    unspec.sa_family = AF_UNSPEC;
    ::connect(FiRouteFd, &unspec, sizeof unspec);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(FiPort);
    to.sin_addr.s_addr = htonl(AiAddr);
    if (::connect(FiRouteFd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        return -1;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(FiRouteFd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return -1;
    return FSvr->BindingOfLocalIp(QHostAddress(ntohl(local.sin_addr.s_addr)).toString());
}
