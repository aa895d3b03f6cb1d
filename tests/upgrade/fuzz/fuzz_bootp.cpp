// libFuzzer target: a datagram on the BOOTP server port (67) or the upgrade-mode port (9), as any host on
// the network can send it. The input goes through the packet overlay and everything the server and the
// logic read from a request (validity, MAC, firmware tag, the reply built from it), and through the trigger
// parser. Besides the sanitizers' checks, properties that must hold for any bytes abort the run when broken.
#include "bootp.h"
#include "fuzz_common.h"
#include "uFwUpTrigger.h"
#include "uProFun.h"

#include <cstdint>

namespace {

void DriveBootp(const QByteArray& AData)
{
    const auto packet = TBootpPacket::FromBytes(AData);
    Check(packet.has_value() == (AData.size() == TBootpPacket::ciSize), "only 300 bytes make a packet");
    // The server logs every datagram as a hex dump: two digits and a blank per byte.
    Check(BytesToHexText(AData, QStringLiteral(" ")).size() == 3 * AData.size(), "hex dump length");
    if (!packet)
        return;
    const auto* b = reinterpret_cast<const std::uint8_t*>(AData.constData());
    Check(packet->ToBytes() == AData, "bytes round trip");
    Check(packet->IsValidRequest() == (b[0] == 1 && b[1] == 1 && b[2] == 6 && b[3] == 0 && b[10] == 0 && b[11] == 0),
          "what counts as a request");
    const QString mac = packet->ChAddrMacText();
    Check(mac == QString::fromLatin1(AData.mid(28, 6).toHex().toUpper()), "MAC text is the hardware address");
    Check(MacTextToBytes(mac) == AData.mid(28, 6), "MAC text reads back");
    Check(packet->SNameTag() == AData.mid(44, 4), "firmware tag");

    // The reply as the logic builds it: the request with op 2 and three addresses, nothing else touched.
    TBootpPacket reply = *packet;
    reply.ucOp = TBootpPacket::cucOpReply;
    reply.ulCIAddr = reply.ulYIAddr = packet->ulGIAddr;
    reply.ulSIAddr = packet->ulSIAddr;
    const QByteArray out = reply.ToBytes();
    Check(out.size() == TBootpPacket::ciSize && out.mid(24) == AData.mid(24) && out.mid(1, 11) == AData.mid(1, 11), "reply keeps the rest");
    // An address read from the packet prints as a dotted text that reads back to the same bytes.
    Check(IpTextToSunB(packet->ulYIAddr.ToText()) == packet->ulYIAddr, "address text round trip");
}

void DriveTrigger(const QByteArray& AData)
{
    const QString mac = ParseUpModeTrigger(AData);
    if (mac.isEmpty())
        return;
    Check(AData.size() == giUpModeTriggerSize, "a trigger is 30 bytes");
    Check(BuildUpModeTrigger(mac) == AData, "a trigger rebuilds from its MAC");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    DriveBootp(bytes);
    // Most inputs are not 300 bytes long: padded or cut, they still say something about a packet.
    QByteArray sized = bytes.left(TBootpPacket::ciSize);
    sized.append(TBootpPacket::ciSize - sized.size(), '\0');
    DriveBootp(sized);
    DriveTrigger(bytes);
    return 0;
}
