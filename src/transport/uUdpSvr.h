#pragma once
// The UDP endpoint of the network transceiver: one socket per local IPv4 address, all on the same port,
// with broadcast; sends from one binding or from all, logs every datagram, hands each received datagram
// with its binding to one read handler.
#include "uDevice.h"
#include "uRichEditCtrl.h"

#include <QByteArray>
#include <QNetworkDatagram>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class ILineView;
class QHostAddress;
class QUdpSocket;

class TUdpSvr : public QObject {
    Q_OBJECT
public:
    // Datagrams handled in one event-loop turn before the rest of a burst waits for the next turn.
    static constexpr int ciDatagramsPerTurn = 32;
    // Longest datagram received; a longer one is an error on reception and is dropped.
    static constexpr int ciRecvBufferSize = 8192;

    using TReadHandler = std::function<void(const QByteArray& AData, const TrBinding& ABinding)>;

    explicit TUdpSvr(QObject* AOwner = nullptr);
    ~TUdpSvr() override;

    // Replaces the log controller by a new one on `ARichEdit` (source tag empty, network head filter,
    // message size 12) and returns it; the endpoint owns it.
    TRichEditCtrl* CreatLogCtrl(ILineView* ARichEdit);
    TRichEditCtrl* LogCtrl() const { return FLogCtrl.get(); }

    // Makes the bindings match the local IPv4 addresses on `AiPort` and activates the server. False when
    // another process holds the port (named in the log) or binding failed.
    bool F5Bindings(quint16 AiPort);
    // Refreshes the bindings, then broadcasts `AsKey` to 255.255.255.255:`AiPort` from every binding.
    void SearchDev(const QString& AsKey, quint16 AiPort);
    // Sends `AsStr` as 7-bit ASCII; from binding `AiBindingIndex`, or from every binding when the index
    // is not one of a binding.
    void SendStrTo(const QString& AIP, quint16 APort, const QString& AsStr, int AiBindingIndex);
    void SendBufTo(const QString& AIP, quint16 APort, const QByteArray& ABuffer, int AiBindingIndex);
    // One datagram from binding `AiIndex`, not logged (a unicast search of thousands of addresses is
    // summed up by its sender instead); false when the binding is closed or the system refused it.
    bool SendUnlogged(int AiIndex, const QHostAddress& ATo, quint16 APort, const QByteArray& ABuffer);

    bool Active() const { return FbActive; }
    // Opens (true) or closes (false) the sockets of the current bindings; returns the new state.
    bool setActive(bool AbActive);

    int BindingCount() const { return int(FBindings.size()); }
    // Local IP, local port, index and the sender of the last datagram received on a binding.
    TrBinding Binding(int AiIndex) const;
    // The index of the open binding on local address `AsIp`; -1 when there is none.
    int BindingOfLocalIp(const QString& AsIp) const;

    // Called for every received datagram, after it was logged, on the thread of the endpoint.
    void setOnRead(TReadHandler AHandler) { FOnRead = std::move(AHandler); }

signals:
    // A datagram longer than ciRecvBufferSize arrived on binding `ABinding` (its peer fields name the sender)
    // and was dropped; it was logged as a warning.
    void OversizedDatagram(const TrBinding& ABinding, qsizetype AiSize);

public:
    // 7-bit ASCII on the wire: characters above 127 become "?", bytes above 127 become U+FFFD.
    static QByteArray EncodeAscii(const QString& AsText);
    static QString DecodeAscii(const QByteArray& ABytes);

private:
    struct TBindingSlot {
        TrBinding Info;
        QUdpSocket* Socket = nullptr;  // open while the server is active
    };

    // A datagram taken from its socket, waiting for its turn.
    struct TReceived {
        QPointer<QUdpSocket> Socket;
        QNetworkDatagram Datagram;
    };

    void CloseSockets();
    // Takes every pending datagram of the socket that signalled (Qt signals a socket again only once it
    // has been read empty) and handles the queue.
    void ReadSocket(QUdpSocket* ASocket);
    // Handles at most ciDatagramsPerTurn queued datagrams, in order; the rest wait for the next turn.
    void HandleQueued();
    void HandleOne(int AiIndex, const QNetworkDatagram& ADatagram);
    void SendFrom(int AiIndex, const QString& AIP, quint16 APort, const QByteArray& ABuffer);
    void LogTraffic(const QByteArray& ABytes, TeLineType ALineType, const QString& AsWhois);
    void LogWarn(const QString& AsText);
    void LogHint(const QString& AsText);

    std::unique_ptr<TRichEditCtrl> FLogCtrl;
    std::vector<TBindingSlot> FBindings;
    bool FbActive = false;
    TReadHandler FOnRead;
    std::deque<TReceived> FReceived;
    bool FbHandleScheduled = false;
};
