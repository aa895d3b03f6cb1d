/*
 * Builds an IPv4 header, a UDP header and the payload by hand in one buffer, fills in both
 * checksums, and sends the result as a link-layer broadcast. The packet socket is opened as
 * SOCK_DGRAM, so the kernel adds the Ethernet header while the IP and UDP headers stay exactly as
 * built here.
 */
#include "uRawUdp.h"

#include "uSocket.h"

#include <arpa/inet.h>
#include <cstring>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

namespace {
// Computes the Internet checksum: big-endian 16-bit words are summed, carries are folded back in,
// and the result is inverted. ASum carries in a partial sum, such as the pseudo header's. An odd
// last byte counts as a word with a zero low byte.
quint16 Checksum(const unsigned char* AData, size_t AiSize, quint32 ASum = 0)
{
    for (size_t i = 0; i + 1 < AiSize; i += 2)
        ASum += quint32(AData[i] << 8 | AData[i + 1]);
    if (AiSize & 1)
        ASum += quint32(AData[AiSize - 1] << 8);
    // Folding adds the carries back into the low 16 bits; for example, 0x1FFFE becomes 0xFFFE + 1
    // = 0xFFFF.
    while (ASum >> 16)
        ASum = (ASum & 0xFFFF) + (ASum >> 16);
    return quint16(~ASum);
}

// Writes in network order: 0x1234 gives the bytes 0x12, 0x34.
void Put16(unsigned char* p, quint16 v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

void Put32(unsigned char* p, quint32 v)
{
    Put16(p, quint16(v >> 16));
    Put16(p + 2, quint16(v));
}
} // namespace

bool SendRawUdpBroadcast(int AiIfIndex, quint32 ASrcIp, quint16 AwSrcPort, quint32 ADstIp, quint16 AwDstPort,
                         const QByteArray& AData, QString* AsError)
{
    // For a 300-byte payload, the UDP length is 308 and the IP total length is 328.
    const size_t udpLen = 8 + size_t(AData.size());
    const size_t total = 20 + udpLen;
    QByteArray packet(qsizetype(total), 0);
    auto* ip = reinterpret_cast<unsigned char*>(packet.data());
    // Means version 4 with a header of 5 words (20 bytes) and no options; TOS, id, flags and
    // fragment offset stay zero from the buffer's fill.
    ip[0] = 0x45;
    Put16(ip + 2, quint16(total));
    ip[8] = 64;  // TTL
    ip[9] = 17;  // UDP
    Put32(ip + 12, ASrcIp);
    Put32(ip + 16, ADstIp);
    // The header checksum is written last, computed over the 20 bytes while its own field is still
    // zero.
    Put16(ip + 10, Checksum(ip, 20));
    unsigned char* udp = ip + 20;
    Put16(udp, AwSrcPort);
    Put16(udp + 2, AwDstPort);
    Put16(udp + 4, quint16(udpLen));
    std::memcpy(udp + 8, AData.constData(), size_t(AData.size()));
    // Pseudo header: source, destination, protocol, UDP length.
    unsigned char pseudo[12];
    Put32(pseudo, ASrcIp);
    Put32(pseudo + 4, ADstIp);
    pseudo[8] = 0;
    pseudo[9] = 17;
    Put16(pseudo + 10, quint16(udpLen));
    quint32 sum = 0;
    // The pseudo header is summed on its own and passed to Checksum as the starting sum, so it is
    // covered without being placed in front of the UDP header.
    for (int i = 0; i < 12; i += 2)
        sum += quint32(pseudo[i] << 8 | pseudo[i + 1]);
    quint16 check = Checksum(udp, udpLen, sum);
    // A computed zero is sent as 0xFFFF because a zero UDP checksum means that no checksum is
    // present.
    Put16(udp + 6, check == 0 ? 0xFFFF : check);

    const TSocket socket = TSocket::Open(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
    if (!socket.IsOpen()) {
        if (AsError)
            *AsError = TSocket::LastError();
        return false;
    }
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_IP);
    to.sll_ifindex = AiIfIndex;
    to.sll_halen = 6;
    // An all-ones destination hardware address makes the frame an Ethernet broadcast.
    std::memset(to.sll_addr, 0xFF, 6);
    const ssize_t n = ::sendto(socket.Fd(), packet.constData(), total, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    // A partial send also counts as a failure, and the error text gives both byte counts.
    if (n != ssize_t(total)) {
        if (AsError)
            *AsError = n < 0 ? TSocket::LastError() : QStringLiteral("sent %1 of %2 bytes").arg(n).arg(total);
        return false;
    }
    return true;
}
