#pragma once
// A UDP datagram with a source address of the caller's choosing, broadcast on one interface through a packet
// socket: what a module without an address does when it sends its BOOTP request from 0.0.0.0. Needs
// CAP_NET_RAW; for the module simulator and the tests.
#include <QByteArray>
#include <QString>

// Sends AData from ASrcIp:AwSrcPort to ADstIp:AwDstPort as an Ethernet broadcast on the interface AiIfIndex
// (addresses in host order). False with the system's reason in AsError.
bool SendRawUdpBroadcast(int AiIfIndex, quint32 ASrcIp, quint16 AwSrcPort, quint32 ADstIp, quint16 AwDstPort,
                         const QByteArray& AData, QString* AsError = nullptr);
