// The upgrade's pieces that need no network: BOOTP packet layout, upgrade-mode trigger, TFTP packets and
// netascii, the owner of a UDP port, and the FwUp settings section.
#include "bootp.h"
#include "uFwUpTrigger.h"
#include "uIniFwUp.h"
#include "uTftpProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tftp;

TEST(BootpPacket, FieldsOverlayTheWireBytes)
{
    QByteArray wire(300, 0);
    for (int i = 0; i < 300; ++i)
        wire[i] = char(i * 7 + 1);
    // FromBytes takes exactly 300 bytes and returns an empty result for any other size, as the
    // checks at the end show. Because 7 is odd, i * 7 + 1 modulo 256 differs for any two offsets
    // less than 256 apart, so a field read from a nearby wrong offset fails its check.
    const auto packet = TBootpPacket::FromBytes(wire);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->ucOp, std::uint8_t(wire[0]));
    EXPECT_EQ(packet->ucHops, std::uint8_t(wire[3]));
    EXPECT_EQ(packet->ulCIAddr.s_b1, std::uint8_t(wire[12]));
    EXPECT_EQ(packet->ulSIAddr.s_b4, std::uint8_t(wire[23]));
    EXPECT_EQ(packet->pucCHAddr[0], std::uint8_t(wire[28]));
    // SNameTag is the four bytes that start the server-name area at offset 44.
    EXPECT_EQ(packet->SNameTag(), wire.mid(44, 4));
    EXPECT_EQ(std::uint8_t(packet->pcFile[0]), std::uint8_t(wire[108]));
    EXPECT_EQ(packet->bootpb1, std::uint8_t(wire[236]));
    EXPECT_EQ(packet->NiAddr.s_b1, std::uint8_t(wire[242]));
    // PxeUseSet[53] sits at 299, the last byte, so that array starts at offset 246 and the overlay
    // covers all 300 bytes.
    EXPECT_EQ(packet->PxeUseSet[53], std::uint8_t(wire[299]));
    // Multi-byte fields keep the wire's byte order.
    EXPECT_EQ(std::memcmp(&packet->ulXID, wire.constData() + 4, 4), 0);
    // The bytes come back unchanged, so the overlay adds and drops nothing.
    EXPECT_EQ(packet->ToBytes(), wire);

    EXPECT_FALSE(TBootpPacket::FromBytes(QByteArray(299, 0)));
    EXPECT_FALSE(TBootpPacket::FromBytes(QByteArray(301, 0)));
}

TEST(BootpPacket, WhatCountsAsARequest)
{
    struct TCase {
        const char* sWhat;
        int iOffset;
        char cValue;
        bool bValid;
    };
    // Each case starts from op 1, hardware type 1 and address length 6, then changes one byte. A
    // nonzero hop count or any flag bit is enough to refuse a request.
    const TCase cases[] = {
        {"well-formed", 0, 1, true},     {"reply op", 0, 2, false},       {"hardware type 6", 1, 6, false},
        {"address length 16", 2, 16, false}, {"one hop", 3, 1, false}, {"broadcast flag", 10, char(0x80), false},
        {"low flag bit", 11, 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sWhat);
        QByteArray wire(300, 0);
        wire[0] = 1;
        wire[1] = 1;
        wire[2] = 6;
        wire[c.iOffset] = c.cValue;
        // FromBytes on 300 bytes is expected to succeed here, so only IsValidRequest decides the
        // outcome.
        EXPECT_EQ(TBootpPacket::FromBytes(wire)->IsValidRequest(), c.bValid);
    }
}

TEST(BootpPacket, MacTextAndAddresses)
{
    QByteArray wire(300, 0);
    const char mac[] = {char(0x02), char(0xA0), char(0xB1), char(0x0c), char(0xff), 0};
    std::memcpy(wire.data() + 28, mac, 6);
    // The bytes 0x0c and 0x00 come out as upper-case "0C" and a padded "00", giving twelve hex
    // digits with no separators.
    EXPECT_EQ(TBootpPacket::FromBytes(wire)->ChAddrMacText(), QStringLiteral("02A0B10CFF00"));

    EXPECT_EQ(IpTextToSunB(QStringLiteral("192.168.1.5")), (SunB{192, 168, 1, 5}));
    EXPECT_EQ(IpTextToSunB(QStringLiteral("0.0.0.0")), (SunB{0, 0, 0, 0}));
    // A "$" prefix reads that part as hex, so "$0A" gives 10.
    EXPECT_EQ(IpTextToSunB(QStringLiteral("$0A.0.0.1")), (SunB{10, 0, 0, 1}));
    // These are refused: too few parts, too many parts, a part over 255, letters, an empty string
    // and an empty part.
    for (const char* bad : {"1.2.3", "1.2.3.4.5", "256.1.1.1", "a.b.c.d", "", "1..2.3"})
        EXPECT_FALSE(IpTextToSunB(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ((SunB{10, 1, 0, 20}).ToText(), QStringLiteral("10.1.0.20"));
}

TEST(UpModeTrigger, SixAaAndTheMacFourTimes)
{
    // Six 0xAA bytes followed by the six MAC bytes four times make 30 bytes in all.
    const QByteArray expected = QByteArray::fromHex("AAAAAAAAAAAA" "02A0B1A1B2C3" "02A0B1A1B2C3" "02A0B1A1B2C3" "02A0B1A1B2C3");
    EXPECT_EQ(BuildUpModeTrigger(QStringLiteral("02A0B1A1B2C3")), expected);
    // Lower-case hex digits build the same bytes.
    EXPECT_EQ(BuildUpModeTrigger(QStringLiteral("02a0b1a1b2c3")), expected);
    EXPECT_EQ(ParseUpModeTrigger(expected), QStringLiteral("02A0B1A1B2C3"));
    for (const char* bad : {"02A0B1A1B2C", "02:A0:B1:A1", "02A0B1A1B2G3", "02A0B1A1B2C3D", "02A0B1A1B2 C", ""})
        EXPECT_TRUE(BuildUpModeTrigger(QString::fromLatin1(bad)).isEmpty()) << bad;
    QByteArray broken = expected;
    // Byte 29 is the last byte of the fourth MAC copy, so a single wrong byte makes the parse
    // fail. Cutting the packet to 29 bytes also fails.
    broken[29] = 0;
    EXPECT_TRUE(ParseUpModeTrigger(broken).isEmpty());
    EXPECT_TRUE(ParseUpModeTrigger(expected.left(29)).isEmpty());
}

TEST(TftpPackets, RequestsRoundTripAndMalformedOnesAreRejected)
{
    const QByteArray rrq = BuildRequest(opRrq, QStringLiteral("fw.bin"), QStringLiteral("octet"),
                                        {{QStringLiteral("blksize"), QStringLiteral("1428")}, {QStringLiteral("tsize"), QStringLiteral("0")}});
    const auto request = ParseRequest(rrq);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Opcode, opRrq);
    EXPECT_EQ(request->sFileName, QStringLiteral("fw.bin"));
    EXPECT_EQ(request->sMode, QStringLiteral("octet"));
    // Option names match without regard to case.
    EXPECT_EQ(FindOption(request->Options, QStringLiteral("BLKSIZE")), QStringLiteral("1428"));
    EXPECT_EQ(FindOption(request->Options, QStringLiteral("tsize")), QStringLiteral("0"));
    // A request cut in the middle of an option keeps what is complete.
    const auto cut = ParseRequest(rrq.left(rrq.size() - 3));
    ASSERT_TRUE(cut);
    EXPECT_EQ(FindOption(cut->Options, QStringLiteral("blksize")), QStringLiteral("1428"));
    EXPECT_FALSE(FindOption(cut->Options, QStringLiteral("tsize")));
    // These are refused: only an opcode, a file name with no NUL, no mode, opcode 3 (not a
    // request) and an empty file name.
    for (const QByteArray& bad : {QByteArray("\0\1", 2), QByteArray("\0\1file", 6), QByteArray("\0\1file\0", 7), QByteArray("\0\3x\0y\0", 6),
                                  QByteArray("\0\1\0octet\0", 9)})
        EXPECT_FALSE(ParseRequest(bad));

    // Block 65535 is the highest 16-bit number and must not wrap.
    const auto data = ParsePacket(BuildData(65535, "abc", 3));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->wBlock, 65535);
    EXPECT_EQ(data->Data, QByteArray("abc"));
    const auto error = ParsePacket(BuildError(5, QStringLiteral("Unknown transfer ID")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->wErrorCode, 5);
    EXPECT_EQ(error->sErrorMsg, QStringLiteral("Unknown transfer ID"));
    EXPECT_FALSE(ParsePacket(QByteArray("\0\4\0\1\0", 5)));  // an ACK is exactly 4 bytes
}

TEST(TftpPackets, NetasciiSurvivesAnyCutIntoBlocks)
{
    // A fixed seed makes each failing round reproducible.
    QRandomGenerator gen(42);
    const char alphabet[] = {'a', '\r', '\n', '\0', 'z'};
    for (int round = 0; round < 200; ++round) {
        QByteArray text;
        const int len = int(gen.bounded(60));
        for (int i = 0; i < len; ++i)
            text += alphabet[gen.bounded(5)];
        // Blocks of 1 to 7 bytes let a two-byte escape straddle a block boundary. Flush first
        // emits what the previous block could not hold.
        const int blockSize = 1 + int(gen.bounded(7));
        // Encode in blocks of blockSize from input pieces of random size.
        TNetasciiEncoder encoder;
        QByteArray wire, block;
        int pos = 0;
        // HasPending keeps the loop going after all input is consumed, so the second byte of a
        // split escape is still emitted.
        while (pos < text.size() || encoder.HasPending()) {
            block.clear();
            encoder.Flush(block, blockSize);
            while (block.size() < blockSize && pos < text.size()) {
                const int piece = 1 + int(gen.bounded(5));
                // Encode returns how many input bytes it took, which can be fewer than offered
                // when the block fills.
                pos += encoder.Encode(text.constData() + pos, std::min(piece, int(text.size()) - pos), block, blockSize);
            }
            ASSERT_LE(block.size(), blockSize);
            wire += block;
        }
        QByteArray expectedWire = text;
        // CR is replaced first. Otherwise the CR that LF gains would be escaped again: "\n" would
        // give "\r\0\n" instead of "\r\n".
        expectedWire.replace("\r", QByteArray("\r\0", 2));
        expectedWire.replace("\n", "\r\n");
        ASSERT_EQ(wire, expectedWire);
        TNetasciiDecoder decoder;
        QByteArray back;
        // Three-byte pieces split CR pairs across Decode calls. Finish then flushes any held CR.
        for (int i = 0; i < wire.size(); i += 3)
            decoder.Decode(wire.constData() + i, std::min(3, int(wire.size()) - i), back);
        decoder.Finish(back);
        ASSERT_EQ(back, text);
    }
}

TEST(IniFwUp, DefaultsAndRoundTrip)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Cfg.ini"));
    TIniFwUp fresh;
    // Loading a file that does not exist leaves every field at its default.
    fresh.LoadFromFile(file);
    EXPECT_TRUE(fresh.FFwUpChkMac);  // a new installation does not verify the MAC
    EXPECT_TRUE(fresh.FFwUpPath.isEmpty());

    TIniFwUp saved;
    saved.FFwUpDevMac = QStringLiteral("02A0B1A1B2C3");
    saved.FFwUpDevIp = QStringLiteral("10.1.0.10");
    saved.FFwUpLoIp = QStringLiteral("10.1.0.1");
    // A space in the path checks that the value survives saving and loading.
    saved.FFwUpPath = QStringLiteral("/tmp/fw image.bin");
    saved.FFwUpChkMac = false;
    ASSERT_TRUE(saved.SaveToFile(file));
    const QByteArray text = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_TRUE(text.contains("[FwUp]"));
    EXPECT_TRUE(text.contains("ChkMac=0"));
    TIniFwUp loaded;
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.FFwUpDevMac, saved.FFwUpDevMac);
    EXPECT_EQ(loaded.FFwUpDevIp, saved.FFwUpDevIp);
    EXPECT_EQ(loaded.FFwUpLoIp, saved.FFwUpLoIp);
    EXPECT_EQ(loaded.FFwUpPath, saved.FFwUpPath);
    EXPECT_FALSE(loaded.FFwUpChkMac);
}
