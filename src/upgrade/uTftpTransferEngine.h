#pragma once
// One TFTP read transfer as a state machine with neither sockets nor a clock of its own: the caller hands it
// the client's datagrams and the time, and it answers through a send function. It holds the transfer's
// state: the block awaiting its ACK (one block in flight), the retransmit timer, block-number rollover and
// the options granted.
//  - DATA is resent only when the timer runs out, never on a duplicate ACK (no Sorcerer's Apprentice);
//  - the timer adapts to the measured round trip (a few round trips, doubling on each expiry, bounded; a
//    packet that was resent gives no measurement), and the transfer gives up with ERROR 0 once the client
//    has been silent for the give-up time;
//  - after an OACK no DATA goes out before the client's ACK 0;
//  - block numbers roll over from 65535 to 0, so files of any length can be served;
//  - an ERROR from the client ends the transfer at once, unanswered.
#include "uTftpProtocol.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <vector>

struct TTftpTiming {
    int iInitialRtoMs = 200;  // before the first round trip has been measured
    int iMinRtoMs = 20;
    int iMaxRtoMs = 1000;
    int iGiveUpMs = 10000;    // a client silent for this long has gone
};

// What a read request's options come to.
struct TTftpNegotiation {
    int iBlockSize = tftp::ciDefaultBlockSize;
    tftp::TOptions Oack;  // the options granted, in the order asked; empty: no OACK
};

// blksize and tsize are granted; timeout never, so the server's own timer stays in charge. tsize only for
// octet transfers of a sized, non-empty stream (some clients take a size of 0 for a bad answer).
TTftpNegotiation NegotiateOptions(const tftp::TOptions& AAsked, int AiMaxBlockSize, bool AbNetascii, const QIODevice& AStream);

class TTftpTransferEngine {
public:
    using TSend = std::function<void(const char* AData, int AiSize)>;
    enum TState { tsRunning, tsSucceeded, tsFailed };

    // The stream is read from its current position and must outlive the engine.
    TTftpTransferEngine(QIODevice& AStream, const TTftpNegotiation& ANegotiation, bool AbNetascii, const TTftpTiming& ATiming, TSend ASend);

    // Sends the first packet: the OACK, or DATA 1 when no option was granted. Times are in microseconds
    // of any steady clock.
    void Start(qint64 AiNowUs);
    // A datagram from the client.
    void Received(const char* AData, int AiSize, qint64 AiNowUs);
    // The clock has reached AiNowUs: at the deadline the packet goes again, or the transfer gives up.
    void TimePassed(qint64 AiNowUs);
    // Ends the transfer as failed, sending nothing.
    void Abort(const QString& AsReason);

    TState State() const { return FState; }
    bool Running() const { return FState == tsRunning; }
    // Why the transfer failed.
    QString sResult() const { return FsResult; }
    // When TimePassed is due next.
    qint64 DeadlineUs() const { return FiDeadlineUs; }
    // The block whose ACK is awaited: 0 for the OACK, and again after block 65535.
    std::uint16_t wBlock() const { return FwBlock; }
    // The retransmit timeout for the next new packet.
    qint64 RtoUs() const;

private:
    void SendNew(const char* APacket, int AiSize, qint64 AiNowUs);
    void SendNextBlock(qint64 AiNowUs);
    void Fail(const QString& AsResult);
    void NoteRoundTrip(qint64 AiUs);
    // Fills FNext with the next block's data; FiNextSize is -1 after a read error.
    void Prefetch();
    bool FillChunk();

    QIODevice& FStream;
    const int FiBlockSize;
    const bool FbNetascii;
    const TTftpTiming FTiming;
    const TSend FSend;
    QByteArray FOackPacket;

    TState FState = tsRunning;
    QString FsResult;
    bool FbOackPending = false;  // the packet in flight is the OACK
    std::uint16_t FwBlock = 0;
    bool FbLast = false;         // the block in flight is the last one
    const char* FpPacket = nullptr;
    int FiPacketSize = 0;

    // The retransmit timer of the packet in flight.
    qint64 FiFirstSentUs = 0;
    qint64 FiSentUs = 0;
    qint64 FiDeadlineUs = 0;
    qint64 FiRtoUs = 0;
    bool FbResent = false;
    // The round-trip estimate.
    bool FbHaveRtt = false;
    qint64 FiSrttUs = 0;
    qint64 FiRttVarUs = 0;

    // DATA packets: the one in flight and the next one, read while the client is busy.
    std::vector<char> FCur, FNext;
    int FiNextSize = 0;
    QByteArray FChunk;
    int FiChunkPos = 0;
    int FiChunkSize = 0;
    bool FbEof = false;
    tftp::TNetasciiEncoder FEncoder;
    QByteArray FEncoded;
};
