/*
 * Runs one TFTP read transfer. NegotiateOptions turns the client's options into a block size and a
 * list of granted options. The engine then sends the OACK or DATA 1 from Start, moves on at each
 * matching ACK in Received, and resends or gives up in TimePassed. While the client handles the
 * packet in flight, Prefetch reads the next block into FNext; SendNextBlock swaps that buffer into
 * FCur and sends it. Each new packet gets its timeout from the round-trip estimate that
 * NoteRoundTrip keeps.
 */
#include "uTftpTransferEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace tftp;

TTftpNegotiation NegotiateOptions(const TOptions& AAsked, int AiMaxBlockSize, bool AbNetascii, const QIODevice& AStream)
{
    TTftpNegotiation result;
    for (const auto& [name, value] : AAsked) {
        const QString key = name.toLower();
        bool ok = false;
        if (key == QLatin1String("blksize")) {
            const qint64 wanted = value.toLongLong(&ok);
            // A blksize that does not parse or is below the minimum is skipped, so the default
            // block size stays and the OACK does not mention it.
            if (!ok || wanted < ciMinBlockSize)
                continue;
            // The grant is capped at the server's maximum. For example, a client asking 65464 with
            // a maximum of 1468 gets 1468, and the OACK carries 1468, not the asked value.
            result.iBlockSize = int(std::min<qint64>(wanted, AiMaxBlockSize));
            // The option name is echoed in the letter case the client used; only the comparison
            // above is case-insensitive.
            result.Oack.append({name, QString::number(result.iBlockSize)});
        } else if (key == QLatin1String("tsize")) {
            // The size on the wire is known beforehand only for octet transfers from a sized stream.
            if (AbNetascii || AStream.isSequential())
                continue;
            // Counted from the current position, because the engine reads from there: a 10000-byte
            // file at position 0 reports 10000.
            const qint64 size = AStream.size() - AStream.pos();
            // An empty stream, or one read past its end, gets no tsize at all.
            if (size <= 0)
                continue;
            result.Oack.append({name, QString::number(size)});
        }
    }
    return result;
}

TTftpTransferEngine::TTftpTransferEngine(QIODevice& AStream, const TTftpNegotiation& ANegotiation, bool AbNetascii,
                                         const TTftpTiming& ATiming, TSend ASend)
    : FStream(AStream), FiBlockSize(ANegotiation.iBlockSize), FbNetascii(AbNetascii), FTiming(ATiming), FSend(std::move(ASend)),
      FCur(size_t(4 + ANegotiation.iBlockSize)), FNext(size_t(4 + ANegotiation.iBlockSize)), FChunk(65536, Qt::Uninitialized)
{
    // The OACK is built once, so every resend of it carries the same bytes.
    if (!ANegotiation.Oack.isEmpty())
        FOackPacket = BuildOack(ANegotiation.Oack);
}

void TTftpTransferEngine::Start(qint64 AiNowUs)
{
    if (!FOackPacket.isEmpty()) {
        // FwBlock stays 0 here, so the client's ACK 0 matches the block check in Received.
        FbOackPending = true;
        SendNew(FOackPacket.constData(), int(FOackPacket.size()), AiNowUs);
        Prefetch();  // while the client reads the OACK
        return;
    }
    // Without an OACK, block 1 is read and sent at once.
    Prefetch();
    SendNextBlock(AiNowUs);
}

void TTftpTransferEngine::SendNew(const char* APacket, int AiSize, qint64 AiNowUs)
{
    // TimePassed resends through this pointer, so the buffer behind it must stay unchanged until
    // the next SendNew.
    FpPacket = APacket;
    FiPacketSize = AiSize;
    FSend(APacket, AiSize);
    // The give-up time counts from this first transmission; resends move only FiSentUs.
    FiFirstSentUs = FiSentUs = AiNowUs;
    FbResent = false;
    // The timeout is fixed per packet here; later it only doubles on expiry.
    FiRtoUs = RtoUs();
    FiDeadlineUs = AiNowUs + FiRtoUs;
}

void TTftpTransferEngine::SendNextBlock(qint64 AiNowUs)
{
    // The swap exchanges buffers without copying. The acknowledged block's buffer becomes FNext,
    // free for Prefetch to overwrite.
    std::swap(FCur, FNext);
    const int size = FiNextSize;
    // A read error is reported to the client once, and the transfer fails without waiting for an
    // answer.
    if (size < 0) {
        const QByteArray error = BuildError(ecNotDefined, QStringLiteral("Read error"));
        FSend(error.constData(), int(error.size()));
        Fail(QStringLiteral("read error in the served file"));
        return;
    }
    ++FwBlock;  // 65535 rolls over to 0
    PutU16(FCur.data(), opData);
    PutU16(FCur.data() + 2, FwBlock);
    // A block shorter than the block size ends the transfer. With size 512, a 1024-byte file goes
    // out as 512, 512 and an empty block 3.
    FbLast = size < FiBlockSize;
    SendNew(FCur.data(), 4 + size, AiNowUs);
    // After the last block there is nothing left to read ahead.
    if (!FbLast)
        Prefetch();  // while the client takes this block
}

void TTftpTransferEngine::Received(const char* AData, int AiSize, qint64 AiNowUs)
{
    // Once the transfer has ended, every datagram is ignored; so is any too short to hold an
    // opcode and a block number.
    if (!Running() || AiSize < 4)
        return;
    const std::uint16_t op = GetU16(AData);
    if (op == opError) {
        const auto packet = ParsePacket(QByteArray(AData, AiSize));
        // If the ERROR packet does not parse, the reason shows code 0 and an empty message.
        Fail(QStringLiteral("client error %1: %2").arg(packet ? packet->wErrorCode : 0).arg(packet ? packet->sErrorMsg : QString()));
        return;
    }
    if (op != opAck || GetU16(AData + 2) != FwBlock)
        return;  // a duplicate or stray ACK: the timer alone decides about resending
    // An ACK after a resend may answer either copy, so its timing would be ambiguous.
    if (!FbResent)
        NoteRoundTrip(AiNowUs - FiSentUs);
    // ACK 0 answers the OACK; block 1 was already read ahead in Start.
    if (FbOackPending) {
        FbOackPending = false;
        SendNextBlock(AiNowUs);
    } else if (FbLast) {
        // The ACK of the last block ends the transfer; nothing more is sent.
        FState = tsSucceeded;
    } else {
        SendNextBlock(AiNowUs);
    }
}

void TTftpTransferEngine::TimePassed(qint64 AiNowUs)
{
    if (!Running() || AiNowUs < FiDeadlineUs)
        return;
    // With iGiveUpMs 10000, a packet first sent at t=0 is given up at the first deadline reached
    // at or after 10 s.
    if (AiNowUs - FiFirstSentUs >= qint64(FTiming.iGiveUpMs) * 1000) {
        const QByteArray error = BuildError(ecNotDefined, QStringLiteral("Transfer timed out"));
        FSend(error.constData(), int(error.size()));
        Fail(QStringLiteral("transfer timed out"));
        return;
    }
    // Backoff with the defaults and no measurement yet: 200, 400, 800, 1000, 1000 ms.
    FiRtoUs = std::min(FiRtoUs * 2, qint64(FTiming.iMaxRtoMs) * 1000);
    FSend(FpPacket, FiPacketSize);
    FbResent = true;
    FiSentUs = AiNowUs;
    FiDeadlineUs = AiNowUs + FiRtoUs;
}

void TTftpTransferEngine::Abort(const QString& AsReason)
{
    if (Running())
        Fail(AsReason);
}

void TTftpTransferEngine::Fail(const QString& AsResult)
{
    FState = tsFailed;
    FsResult = AsResult;
}

qint64 TTftpTransferEngine::RtoUs() const
{
    if (!FbHaveRtt)
        return qint64(FTiming.iInitialRtoMs) * 1000;
    // Smoothed round trip plus four variances, clamped. A first sample of 10 ms gives 10 + 4 x 5 =
    // 30 ms, which lies within the default 20 to 1000 ms.
    const qint64 rto = FiSrttUs + 4 * FiRttVarUs;
    return std::clamp(rto, qint64(FTiming.iMinRtoMs) * 1000, qint64(FTiming.iMaxRtoMs) * 1000);
}

void TTftpTransferEngine::NoteRoundTrip(qint64 AiUs)
{
    if (!FbHaveRtt) {
        // The first sample seeds the estimate, with half of it as the variance.
        FiSrttUs = AiUs;
        FiRttVarUs = AiUs / 2;
        FbHaveRtt = true;
        return;
    }
    // The variance is updated first because it uses the old smoothed value. From SRTT 10000 and
    // variance 5000, a sample of 18000 gives variance (15000 + 8000) / 4 = 5750 and SRTT (70000 +
    // 18000) / 8 = 11000 us.
    FiRttVarUs = (3 * FiRttVarUs + std::abs(FiSrttUs - AiUs)) / 4;
    FiSrttUs = (7 * FiSrttUs + AiUs) / 8;
}

bool TTftpTransferEngine::FillChunk()
{
    // Bytes of the last read are still unused.
    if (FiChunkPos < FiChunkSize)
        return true;
    if (FbEof)
        return false;
    const qint64 n = FStream.read(FChunk.data(), FChunk.size());
    // The read error is stored in FiNextSize so that the next SendNextBlock reports it; FbEof
    // stops any further reads.
    if (n < 0) {
        FiNextSize = -1;
        FbEof = true;
        return false;
    }
    FiChunkPos = 0;
    FiChunkSize = int(n);
    if (n == 0) {
        // A sequential device may deliver later; a file at its end is done.
        FbEof = FStream.atEnd() || !FStream.isSequential();
        return false;
    }
    return true;
}

void TTftpTransferEngine::Prefetch()
{
    char* out = FNext.data() + 4;
    int size = 0;
    if (!FbNetascii) {
        // A block may be assembled from the end of one chunk and the start of the next.
        while (size < FiBlockSize && FillChunk()) {
            const int take = std::min(FiBlockSize - size, FiChunkSize - FiChunkPos);
            std::memcpy(out + size, FChunk.constData() + FiChunkPos, size_t(take));
            size += take;
            FiChunkPos += take;
        }
    } else {
        FEncoded.clear();
        // The output is limited to one block. Encode returns how much input it consumed, so one
        // chunk can span several blocks.
        FEncoder.Flush(FEncoded, FiBlockSize);
        while (FEncoded.size() < FiBlockSize && FillChunk()) {
            const int used = FEncoder.Encode(FChunk.constData() + FiChunkPos, FiChunkSize - FiChunkPos, FEncoded, FiBlockSize);
            FiChunkPos += used;
        }
        size = int(FEncoded.size());
        std::memcpy(out, FEncoded.constData(), size_t(size));
    }
    // Once a read error sets -1, it is never overwritten, so SendNextBlock still sees it.
    if (FiNextSize >= 0)
        FiNextSize = size;
}
