#pragma once
// A TFTP server for read requests (RFC 1350) with option negotiation (RFC 2347), "blksize" (RFC 2348) and
// "tsize" (RFC 2349); modes octet, binary (another name for octet) and netascii.
//
// Requests arrive on the listener (one binding per local address, see TFwUdpServer); each granted request is
// served from its own socket (a new transfer id on the binding's address) by a transfer thread of its own,
// which runs a TTftpTransferEngine (resends, give-up time, rollover: see there). Besides:
//  - the client's "timeout" option is never granted, so the server's own timer stays in charge;
//  - a datagram from a stranger's port is answered with ERROR 5 and the transfer goes on;
//  - write requests are refused with an ERROR packet.
// The events run on the thread that owns the server object.
#include "uFwUdpServer.h"
#include "uTftpTransferEngine.h"

#include <QHostAddress>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

// The address of a TFTP client.
struct TPeerInfo {
    QString PeerIP;       // dotted IPv4
    qint32 PeerPort = 0;
};

class TTftpTransfer;

class TTftpServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 cwDefaultPort = 69;

    explicit TTftpServer(QObject* AParent = nullptr);
    ~TTftpServer() override;

    // The request port's bindings; change them while the server is inactive.
    TFwUdpServer& Listener() { return FListener; }
    const TFwUdpServer& Listener() const { return FListener; }

    bool Active() const { return FListener.Active(); }
    // Deactivating closes the request port and ends every running transfer as failed.
    bool setActive(bool AbActive, QString* AsError = nullptr);

    int MaxBlockSize() const { return FiMaxBlockSize; }
    void setMaxBlockSize(int AiSize);
    TTftpTiming Timing() const { return FTiming; }
    void setTiming(const TTftpTiming& ATiming) { FTiming = ATiming; }

    int TransferCount() const { return int(FTransfers.size()); }

    // Every datagram that arrives on the request port, before it is handled.
    std::function<void(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData)> OnRequestDatagram;
    // A read request: grant it by setting AbGrant and supplying a readable stream positioned where the file
    // starts. The server owns the stream from then on, granted or not, and closes it when done.
    std::function<void(const TPeerInfo& APeer, const QString& AsFileName, bool& AbGrant, std::unique_ptr<QIODevice>& AStream)> OnReadFile;
    // The end of a granted transfer.
    std::function<void(bool AbSuccess, const TPeerInfo& APeer)> OnTransferComplete;
    // What the server has to say about requests and transfers.
    std::function<void(const QString& AsText)> OnStatus;

private:
    friend class TTftpTransfer;
    void HandleDatagram(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData);
    void HandleReadRequest(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData);
    void SendRequestError(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, quint16 AwCode, const QString& AsMsg);
    void Status(const QString& AsText);
    // Collects a transfer whose thread has ended and reports its end; called on the server's thread.
    void TransferEnded(quint64 AiId);
    void AbortTransfers();

    TFwUdpServer FListener;
    int FiMaxBlockSize;
    TTftpTiming FTiming;
    quint64 FiNextId = 1;
    std::map<quint64, std::unique_ptr<TTftpTransfer>> FTransfers;
};
