#pragma once
// TFTP packets (RFC 1350) with option negotiation (RFC 2347, 2348, 2349): building and parsing.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <optional>

namespace tftp {

enum TOpcode : std::uint16_t { opRrq = 1, opWrq = 2, opData = 3, opAck = 4, opError = 5, opOack = 6 };

enum TErrorCode : std::uint16_t {
    ecNotDefined = 0,
    ecFileNotFound = 1,
    ecAccessViolation = 2,
    ecDiskFull = 3,
    ecIllegalOperation = 4,
    ecUnknownTid = 5,
    ecFileExists = 6,
    ecNoSuchUser = 7,
    ecOptionRefused = 8,
};

inline constexpr int ciDefaultBlockSize = 512;
inline constexpr int ciMinBlockSize = 8;
inline constexpr int ciMaxBlockSize = 65464;
// What the server reads of a request datagram.
inline constexpr int ciMaxRequestSize = 512;

// Options as sent: name and value texts in their order of appearance.
using TOptions = QList<QPair<QString, QString>>;

struct TRequest {
    TOpcode Opcode = opRrq;
    QString sFileName;
    QString sMode;  // as sent
    TOptions Options;
};

struct TPacket {
    TOpcode Opcode = opError;
    std::uint16_t wBlock = 0;      // DATA, ACK
    QByteArray Data;               // DATA
    std::uint16_t wErrorCode = 0;  // ERROR
    QString sErrorMsg;             // ERROR
    TOptions Options;              // OACK
};

QByteArray BuildRequest(TOpcode AOpcode, const QString& AsFileName, const QString& AsMode, const TOptions& AOptions = {});
QByteArray BuildData(std::uint16_t AwBlock, const char* AData, int AiSize);
QByteArray BuildAck(std::uint16_t AwBlock);
QByteArray BuildError(std::uint16_t AwCode, const QString& AsMsg);
QByteArray BuildOack(const TOptions& AOptions);

// A read or write request; nullopt when the datagram is not one or is malformed.
std::optional<TRequest> ParseRequest(const QByteArray& AData);
// DATA, ACK, ERROR or OACK; nullopt for anything else or a malformed packet.
std::optional<TPacket> ParsePacket(const QByteArray& AData);

// The value of an option, names compared without regard to case.
std::optional<QString> FindOption(const TOptions& AOptions, const QString& AsName);

inline std::uint16_t GetU16(const char* p)
{
    return std::uint16_t((std::uint8_t(p[0]) << 8) | std::uint8_t(p[1]));
}
inline void PutU16(char* p, std::uint16_t v)
{
    p[0] = char(v >> 8);
    p[1] = char(v & 0xFF);
}

// Netascii: LF becomes CR LF, CR becomes CR NUL. An encoder that works on a stream cut into pieces.
class TNetasciiEncoder {
public:
    // Appends the encoding of the input to AOut, at most AiMax output bytes; returns how many input bytes
    // were consumed. A pair that does not fit is finished by the next call.
    int Encode(const char* AIn, int AiInSize, QByteArray& AOut, int AiMax);
    bool HasPending() const { return FcPending >= 0; }
    // Writes a pending second byte of a pair, if it fits.
    void Flush(QByteArray& AOut, int AiMax);

private:
    int FcPending = -1;
};

// The reverse: CR LF becomes LF, CR NUL becomes CR.
class TNetasciiDecoder {
public:
    void Decode(const char* AIn, int AiSize, QByteArray& AOut);
    // A CR still waiting for its partner at the end of the data is kept as it is.
    void Finish(QByteArray& AOut);

private:
    bool FbCr = false;
};

} // namespace tftp
