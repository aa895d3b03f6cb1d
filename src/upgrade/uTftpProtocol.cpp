/*
 * Builds and parses TFTP datagrams, and converts netascii text that arrives or leaves in pieces.
 * Requests and OACKs are an opcode followed by zero-terminated Latin-1 strings; DATA, ACK and
 * ERROR start with a 4-byte header of two big-endian 16-bit values written by PutU16 and read by
 * GetU16. Parsing splits terminated strings with SplitZ and pairs them into options with PairUp,
 * which FindOption searches. The encoder and decoder each carry one byte of state between calls,
 * so a pair of bytes may be split across blocks.
 */
#include "uTftpProtocol.h"

namespace tftp {

namespace {
// Every string in a request, OACK or ERROR takes this form: Latin-1 text followed by one zero
// byte.
void AppendZ(QByteArray& AOut, const QString& AsText)
{
    AOut += AsText.toLatin1();
    AOut += char(0);
}

QByteArray Header(std::uint16_t AwOpcode, std::uint16_t AwSecond)
{
    QByteArray out(4, Qt::Uninitialized);
    PutU16(out.data(), AwOpcode);
    PutU16(out.data() + 2, AwSecond);
    return out;
}

// Zero-terminated strings from AiPos to the end; nullopt when the last one is not terminated.
std::optional<QStringList> SplitZ(const QByteArray& AData, qsizetype AiPos)
{
    QStringList items;
    while (AiPos < AData.size()) {
        // Example: "a\0b\0" from 0 gives [a, b], but "a\0b" gives nullopt because "b" has no
        // terminator.
        const qsizetype end = AData.indexOf('\0', AiPos);
        if (end < 0)
            return std::nullopt;
        items.append(QString::fromLatin1(AData.constData() + AiPos, end - AiPos));
        AiPos = end + 1;
    }
    return items;
}

TOptions PairUp(const QStringList& AItems, int AiFrom)
{
    TOptions options;
    // A trailing name without a value is dropped, so [file, mode, blksize] from 2 gives no
    // options.
    for (int i = AiFrom; i + 1 < AItems.size(); i += 2)
        options.append({AItems[i], AItems[i + 1]});
    return options;
}
} // namespace

QByteArray BuildRequest(TOpcode AOpcode, const QString& AsFileName, const QString& AsMode, const TOptions& AOptions)
{
    QByteArray out(2, Qt::Uninitialized);
    PutU16(out.data(), AOpcode);
    AppendZ(out, AsFileName);
    AppendZ(out, AsMode);
    for (const auto& [name, value] : AOptions) {
        AppendZ(out, name);
        AppendZ(out, value);
    }
    return out;
}

QByteArray BuildData(std::uint16_t AwBlock, const char* AData, int AiSize)
{
    QByteArray out = Header(opData, AwBlock);
    out.append(AData, AiSize);
    return out;
}

QByteArray BuildAck(std::uint16_t AwBlock) { return Header(opAck, AwBlock); }

QByteArray BuildError(std::uint16_t AwCode, const QString& AsMsg)
{
    QByteArray out = Header(opError, AwCode);
    AppendZ(out, AsMsg);
    return out;
}

QByteArray BuildOack(const TOptions& AOptions)
{
    QByteArray out(2, Qt::Uninitialized);
    PutU16(out.data(), opOack);
    for (const auto& [name, value] : AOptions) {
        AppendZ(out, name);
        AppendZ(out, value);
    }
    return out;
}

std::optional<TRequest> ParseRequest(const QByteArray& AData)
{
    if (AData.size() < 2)
        return std::nullopt;
    const std::uint16_t op = GetU16(AData.constData());
    if (op != opRrq && op != opWrq)
        return std::nullopt;
    // A request may end with an unterminated fragment when it was cut; what is complete counts.
    QByteArray body = AData.mid(2);
    // For example, "f\0octet\0blk" is cut to "f\0octet\0" so SplitZ never meets an unterminated
    // tail; a body with no zero at all is rejected.
    const qsizetype lastZero = body.lastIndexOf('\0');
    if (lastZero < 0)
        return std::nullopt;
    body.truncate(lastZero + 1);
    const auto items = SplitZ(body, 0);
    // Both the file name and the mode must be present and non-empty.
    if (!items || items->size() < 2 || items->at(0).isEmpty() || items->at(1).isEmpty())
        return std::nullopt;
    TRequest request;
    request.Opcode = TOpcode(op);
    request.sFileName = items->at(0);
    request.sMode = items->at(1);
    request.Options = PairUp(*items, 2);
    return request;
}

std::optional<TPacket> ParsePacket(const QByteArray& AData)
{
    if (AData.size() < 2)
        return std::nullopt;
    TPacket packet;
    const std::uint16_t op = GetU16(AData.constData());
    switch (op) {
    case opData:
    case opAck:
        // An ACK must be exactly 4 bytes; a DATA of exactly 4 bytes has an empty payload.
        if (AData.size() < 4 || (op == opAck && AData.size() != 4))
            return std::nullopt;
        packet.Opcode = TOpcode(op);
        packet.wBlock = GetU16(AData.constData() + 2);
        if (op == opData)
            packet.Data = AData.mid(4);
        return packet;
    case opError: {
        if (AData.size() < 4)
            return std::nullopt;
        packet.Opcode = opError;
        packet.wErrorCode = GetU16(AData.constData() + 2);
        // An unterminated message is read up to the end of the datagram.
        const qsizetype end = AData.indexOf('\0', 4);
        packet.sErrorMsg = QString::fromLatin1(AData.constData() + 4, (end < 0 ? AData.size() : end) - 4);
        return packet;
    }
    case opOack: {
        const auto items = SplitZ(AData, 2);
        // Unlike a request, an OACK with an unterminated string or an unpaired name is rejected as
        // a whole.
        if (!items || items->size() % 2 != 0)
            return std::nullopt;
        packet.Opcode = opOack;
        packet.Options = PairUp(*items, 0);
        return packet;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> FindOption(const TOptions& AOptions, const QString& AsName)
{
    for (const auto& [name, value] : AOptions)
        if (name.compare(AsName, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

int TNetasciiEncoder::Encode(const char* AIn, int AiInSize, QByteArray& AOut, int AiMax)
{
    // Finishes the previous call's split pair first; if the output is still full, nothing is
    // consumed and 0 is returned.
    Flush(AOut, AiMax);
    if (FcPending >= 0)
        return 0;
    int used = 0;
    while (used < AiInSize && AOut.size() < AiMax) {
        const char c = AIn[used++];
        // LF becomes CR with LF pending, and CR becomes CR with NUL pending. Example: AiMax 512
        // with 511 bytes already written and input "\n" writes CR, keeps LF pending and returns 1;
        // the next call writes LF first.
        if (c == '\n') {
            AOut += '\r';
            FcPending = '\n';
        } else if (c == '\r') {
            AOut += '\r';
            FcPending = 0;
        } else {
            AOut += c;
            continue;
        }
        Flush(AOut, AiMax);
    }
    return used;
}

void TNetasciiEncoder::Flush(QByteArray& AOut, int AiMax)
{
    if (FcPending >= 0 && AOut.size() < AiMax) {
        AOut += char(FcPending);
        FcPending = -1;
    }
}

void TNetasciiDecoder::Decode(const char* AIn, int AiSize, QByteArray& AOut)
{
    for (int i = 0; i < AiSize; ++i) {
        const char c = AIn[i];
        // A CR followed by LF gives LF, and CR NUL gives CR. A CR followed by any other byte is
        // kept, and that byte is then handled normally, so CR CR leaves the second CR waiting.
        if (FbCr) {
            FbCr = false;
            if (c == '\n') {
                AOut += '\n';
                continue;
            }
            if (c == 0) {
                AOut += '\r';
                continue;
            }
            AOut += '\r';
        }
        if (c == '\r')
            FbCr = true;
        else
            AOut += c;
    }
}

void TNetasciiDecoder::Finish(QByteArray& AOut)
{
    // Also clears the state, so the decoder can be used for the next stream.
    if (FbCr)
        AOut += '\r';
    FbCr = false;
}

} // namespace tftp
