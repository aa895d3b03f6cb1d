/*
 * Moves the 300-byte BOOTP packet to and from raw datagram bytes by plain copying, checks requests
 * and shows fields as text; IpTextToSunB turns dotted text that IsIpText accepts into four
 * network-order bytes, reading each part as decimal or hex.
 */
#include "bootp.h"

#include "uProFun.h"

QString SunB::ToText() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(s_b1).arg(s_b2).arg(s_b3).arg(s_b4);
}

std::optional<TBootpPacket> TBootpPacket::FromBytes(const QByteArray& AData)
{
    // Any other length is refused, so the copy never reads past the data or leaves part of the
    // packet unset.
    if (AData.size() != ciSize)
        return std::nullopt;
    TBootpPacket packet;
    std::memcpy(packet.ArrByte(), AData.constData(), ciSize);
    return packet;
}

QByteArray TBootpPacket::ToBytes() const
{
    return QByteArray(reinterpret_cast<const char*>(ArrByte()), ciSize);
}

bool TBootpPacket::IsValidRequest() const
{
    // Zero reads the same in either byte order, so the raw usFlags needs no conversion.
    return ucOp == cucOpRequest && ucHType == 1 && ucHLen == 6 && ucHops == 0 && usFlags == 0;
}

QString TBootpPacket::ChAddrMacText() const
{
    return BytesToHexText(reinterpret_cast<const char*>(pucCHAddr), 6, QString());
}

QByteArray TBootpPacket::SNameTag() const
{
    return QByteArray(pcSName, 4);
}

namespace {
// One part of a dotted address, read as IsIpText reads it: decimal, or hex after "$" or "0x".
std::optional<int> IpPart(const QString& AsItem)
{
    bool ok = false;
    qlonglong v = -1;
    if (AsItem.startsWith(QLatin1Char('$')))
        v = AsItem.mid(1).toLongLong(&ok, 16);
    else if (AsItem.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = AsItem.mid(2).toLongLong(&ok, 16);
    else
        v = AsItem.toLongLong(&ok, 10);
    // Rejects text that fails to parse and values outside 0-255; e.g. "$FF" reads 255, "0x1f"
    // reads 31, "256" and "$100" fail.
    if (!ok || v < 0 || v > 255)
        return std::nullopt;
    return int(v);
}
} // namespace

std::optional<SunB> IpTextToSunB(const QString& AsIp)
{
    if (!IsIpText(AsIp))
        return std::nullopt;
    const QStringList items = SplitText(AsIp, QLatin1Char('.'));
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) {
        QString item = items[i];
        // A leading "+" is dropped first, so "+$0A" reads as 10.
        if (item.startsWith(QLatin1Char('+')))
            item.remove(0, 1);
        const auto v = IpPart(item);
        if (!v)
            return std::nullopt;
        b[i] = std::uint8_t(*v);
    }
    return SunB{b[0], b[1], b[2], b[3]};
}
