#pragma once
// The BOOTP packet as it travels on the wire: exactly 300 bytes. The named fields overlay the bytes;
// multi-byte integers are kept exactly as received and never converted.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <optional>

// An IPv4 address as four bytes, first byte first (network order).
struct SunB {
    std::uint8_t s_b1 = 0;
    std::uint8_t s_b2 = 0;
    std::uint8_t s_b3 = 0;
    std::uint8_t s_b4 = 0;

    // "a.b.c.d"
    QString ToText() const;
    friend bool operator==(const SunB&, const SunB&) = default;
};

#pragma pack(push, 1)
struct TBootpPacket {
    static constexpr int ciSize = 300;
    static constexpr std::uint8_t cucOpRequest = 1;
    static constexpr std::uint8_t cucOpReply = 2;

    std::uint8_t ucOp;
    std::uint8_t ucHType;
    std::uint8_t ucHLen;
    std::uint8_t ucHops;
    std::uint32_t ulXID;
    std::uint16_t usSecs;
    std::uint16_t usFlags;
    SunB ulCIAddr;
    SunB ulYIAddr;
    SunB ulSIAddr;
    SunB ulGIAddr;
    std::uint8_t pucCHAddr[16];
    char pcSName[64];
    char pcFile[128];
    std::uint8_t bootpb1;
    std::uint8_t bootpb2;
    std::uint8_t bootpb3;
    std::uint8_t bootpb4;
    std::uint8_t bootpb5;
    std::uint8_t bootpb6;
    SunB NiAddr;
    std::uint8_t PxeUseSet[54];

    // All 300 bytes as a plain byte array.
    std::uint8_t* ArrByte() { return reinterpret_cast<std::uint8_t*>(this); }
    const std::uint8_t* ArrByte() const { return reinterpret_cast<const std::uint8_t*>(this); }

    // A packet of exactly 300 bytes; nullopt for any other length.
    static std::optional<TBootpPacket> FromBytes(const QByteArray& AData);
    QByteArray ToBytes() const;
    // A request the server forwards: op 1, hardware type 1, address length 6, no hops, no flags set.
    bool IsValidRequest() const;
    // Bytes 0-5 of the client hardware address as 12 upper-case hex digits, no separators.
    QString ChAddrMacText() const;
    // The first 4 bytes of the server-name field (the firmware tag).
    QByteArray SNameTag() const;
};
#pragma pack(pop)

static_assert(sizeof(TBootpPacket) == TBootpPacket::ciSize, "a BOOTP packet is 300 bytes");
static_assert(offsetof(TBootpPacket, ulCIAddr) == 12);
static_assert(offsetof(TBootpPacket, pucCHAddr) == 28);
static_assert(offsetof(TBootpPacket, pcSName) == 44);
static_assert(offsetof(TBootpPacket, pcFile) == 108);
static_assert(offsetof(TBootpPacket, bootpb1) == 236);
static_assert(offsetof(TBootpPacket, NiAddr) == 242);
static_assert(offsetof(TBootpPacket, PxeUseSet) == 246);

// A dotted IPv4 text as accepted by IsIpText (four parts 0-255) in network order; nullopt otherwise.
std::optional<SunB> IpTextToSunB(const QString& AsIp);
