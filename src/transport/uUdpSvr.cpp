/*
 * Runs the UDP side of the network link, with one socket per local address from GetLocalIpList,
 * all on the same port. F5Bindings rebuilds the binding list when the addresses or the port
 * change, and setActive opens or closes its sockets. Sends go out through one binding or through
 * all of them. Datagrams are queued per socket on readyRead and then handled in arrival order, a
 * slice at a time. Each one is size-checked, logged, stored as the binding's last peer and passed
 * to FOnRead.
 */
#include "uUdpSvr.h"

#include "uPortOwner.h"

#include "uProFun.h"
#include "uPublic.h"
#include "uResText.h"
#include "uRichEditCtrl.h"

#include <QDir>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSet>
#include <QUdpSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {

QString DottedIp(const QHostAddress& AAddr)
{
    bool ok = false;
    const quint32 v4 = AAddr.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : AAddr.toString();
}

// Room for a burst of discovery answers: as much as the system allows (more when running as root).
void EnlargeReceiveBuffer(QUdpSocket* ASocket)
{
    // 4 << 20 is 4 MiB. SO_RCVBUFFORCE needs administrator rights on Linux; without them the Qt
    // option is used, which the system caps at its own maximum.
    const int size = 4 << 20;
    const qintptr fd = ASocket->socketDescriptor();
    if (fd < 0 || ::setsockopt(int(fd), SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ASocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, size);
}

}  // namespace

TUdpSvr::TUdpSvr(QObject* AOwner) : QObject(AOwner) {}

TUdpSvr::~TUdpSvr()
{
    CloseSockets();
}

TRichEditCtrl* TUdpSvr::CreatLogCtrl(ILineView* ARichEdit)
{
    // Each call replaces the previous controller, which the unique_ptr destroys.
    FLogCtrl = std::make_unique<TRichEditCtrl>(ARichEdit, QString());
    FLogCtrl->setHeadFilter(gNetHeadFilter);
    FLogCtrl->setMsgFontSize(12);
    return FLogCtrl.get();
}

TrBinding TUdpSvr::Binding(int AiIndex) const
{
    // An index out of range yields a default-constructed TrBinding.
    if (AiIndex < 0 || AiIndex >= BindingCount())
        return {};
    return FBindings[size_t(AiIndex)].Info;
}

QByteArray TUdpSvr::EncodeAscii(const QString& AsText)
{
    QByteArray bytes;
    bytes.reserve(AsText.size());
    for (const QChar c : AsText)
        bytes.append(c.unicode() > 127 ? '?' : char(c.unicode()));
    return bytes;
}

QString TUdpSvr::DecodeAscii(const QByteArray& ABytes)
{
    QString text;
    text.reserve(ABytes.size());
    // A byte above 127 becomes U+FFFD; bytes 0 to 127 map one to one.
    for (const char b : ABytes)
        text.append(quint8(b) > 127 ? QChar(QChar::ReplacementCharacter) : QChar(quint8(b)));
    return text;
}

void TUdpSvr::CloseSockets()
{
    for (TBindingSlot& slot : FBindings)
        if (slot.Socket) {
            // Disconnecting first stops a closing socket from reaching ReadSocket. deleteLater
            // allows this to run from inside that socket's own signal. The slots and their Info
            // stay for the next activation.
            slot.Socket->disconnect(this);
            slot.Socket->close();
            slot.Socket->deleteLater();
            slot.Socket = nullptr;
        }
    FbActive = false;
}

bool TUdpSvr::setActive(bool AbActive)
{
    // Deactivating always reports success; activating while already active changes nothing.
    if (!AbActive) {
        CloseSockets();
        return true;
    }
    if (FbActive)
        return true;
    // All or nothing: the first bind that fails closes every socket bound before it and returns
    // false.
    for (size_t i = 0; i < FBindings.size(); ++i) {
        TBindingSlot& slot = FBindings[i];
        auto* sock = new QUdpSocket(this);
        // Exclusive: another program holding the port must make this fail, not share it.
        if (!sock->bind(QHostAddress(slot.Info._sIP), slot.Info._wPort, QAbstractSocket::DontShareAddress)) {
            delete sock;
            CloseSockets();
            return false;
        }
        // Stores the port actually bound, which matters when the requested port was 0.
        slot.Info._wPort = sock->localPort();
        EnlargeReceiveBuffer(sock);
        slot.Socket = sock;
        connect(sock, &QUdpSocket::readyRead, this, [this, sock] { ReadSocket(sock); });
        connect(sock, &QUdpSocket::errorOccurred, this, [this, sock](QAbstractSocket::SocketError) {
            LogWarn(sock->errorString());
        });
    }
    FbActive = true;
    return true;
}

bool TUdpSvr::F5Bindings(quint16 AiPort)
{
    QStringList ips;
    GetLocalIpList(ips);
    // Up to date only when the same addresses appear in the same order and every binding has the
    // requested port.
    bool upToDate = int(ips.size()) == BindingCount();
    for (int i = 0; upToDate && i < BindingCount(); ++i)
        upToDate = FBindings[size_t(i)].Info._sIP == ips[i] && FBindings[size_t(i)].Info._wPort == AiPort;
    if (upToDate && FbActive)
        return true;
    // An empty address list keeps the current bindings and still reports true.
    if (ips.isEmpty())
        return true;

    CloseSockets();
    FBindings.clear();
    if (FLogCtrl) {
        QString list;
        for (const QString& ip : ips)
            list += ip + QStringLiteral("\r\n");
        LogHint(QStringLiteral("Local IP:\r\n%1\r\n").arg(list));
        // The port-owner check runs only when a log exists. If the port is taken, it returns false
        // with the binding list left empty.
        if (const auto owner = FindUdpPortOwner(AiPort)) {
            LogWarn(PortOccupiedText(AiPort, *owner));
            return false;
        }
    }
    for (int i = 0; i < int(ips.size()); ++i) {
        TBindingSlot slot;
        slot.Info._sIP = ips[i];
        slot.Info._wPort = AiPort;
        slot.Info._iIndex = i;
        FBindings.push_back(slot);
    }
    return setActive(true);
}

void TUdpSvr::SearchDev(const QString& AsKey, quint16 AiPort)
{
    F5Bindings(AiPort);
    // Index -1 sends the key to the broadcast address from every binding.
    SendStrTo(gsBroadcastIp, AiPort, AsKey, -1);
}

void TUdpSvr::SendStrTo(const QString& AIP, quint16 APort, const QString& AsStr, int AiBindingIndex)
{
    SendBufTo(AIP, APort, EncodeAscii(AsStr), AiBindingIndex);
}

void TUdpSvr::SendBufTo(const QString& AIP, quint16 APort, const QByteArray& ABuffer, int AiBindingIndex)
{
    // An index out of range, for example -1, sends from every binding.
    if (AiBindingIndex >= 0 && AiBindingIndex < BindingCount()) {
        SendFrom(AiBindingIndex, AIP, APort, ABuffer);
        return;
    }
    for (int i = 0; i < BindingCount(); ++i)
        SendFrom(i, AIP, APort, ABuffer);
}

bool TUdpSvr::SendUnlogged(int AiIndex, const QHostAddress& ATo, quint16 APort, const QByteArray& ABuffer)
{
    if (AiIndex < 0 || AiIndex >= BindingCount())
        return false;
    QUdpSocket* sock = FBindings[size_t(AiIndex)].Socket;
    // True only when the whole buffer was written. Nothing is logged either way.
    return sock && sock->writeDatagram(ABuffer, ATo, APort) == ABuffer.size();
}

int TUdpSvr::BindingOfLocalIp(const QString& AsIp) const
{
    // Bindings whose socket is closed are skipped.
    for (int i = 0; i < BindingCount(); ++i)
        if (FBindings[size_t(i)].Socket && FBindings[size_t(i)].Info._sIP == AsIp)
            return i;
    return -1;
}

void TUdpSvr::SendFrom(int AiIndex, const QString& AIP, quint16 APort, const QByteArray& ABuffer)
{
    if (AiIndex < 0 || AiIndex >= BindingCount())
        return;
    // The ICMP port-unreachable control of other systems is not needed here: Linux does not report those
    // errors on unconnected UDP sockets. A closed binding is skipped.
    QUdpSocket* sock = FBindings[size_t(AiIndex)].Socket;
    if (!sock)
        return;
    const TrBinding info = FBindings[size_t(AiIndex)].Info;
    // The datagram is logged as sent even when writeDatagram fails; the warning follows it.
    const qint64 sent = sock->writeDatagram(ABuffer, QHostAddress(AIP), APort);
    LogTraffic(ABuffer, ltTx, QStringLiteral("%1:%2 -> %3:%4").arg(info._sIP).arg(info._wPort).arg(AIP).arg(APort));
    if (sent < 0)
        LogWarn(sock->errorString());
}

void TUdpSvr::ReadSocket(QUdpSocket* ASocket)
{
    // Only the socket that signalled is read: reading another one here would leave that one's own
    // pending notification with nothing to read, and Qt would not notify it again.
    while (ASocket->hasPendingDatagrams())
        FReceived.push_back({ASocket, ASocket->receiveDatagram()});
    HandleQueued();
}

void TUdpSvr::HandleQueued()
{
    // Cleared first, so a pass that runs from the queue can queue the next one.
    FbHandleScheduled = false;
    // A burst (a thousand discovery answers) is handled in slices, in order, so that the window paints and
    // timers tick between them.
    for (int done = 0; !FReceived.empty(); ++done) {
        // After ciDatagramsPerTurn datagrams, one more pass is posted to the event loop and the
        // rest waits for it.
        if (done == ciDatagramsPerTurn) {
            if (!FbHandleScheduled) {
                FbHandleScheduled = true;
                QMetaObject::invokeMethod(this, &TUdpSvr::HandleQueued, Qt::QueuedConnection);
            }
            return;
        }
        const TReceived received = std::move(FReceived.front());
        FReceived.pop_front();
        // The bindings may have been rebuilt since: a datagram of a socket that is gone is dropped.
        for (int i = 0; i < BindingCount(); ++i)
            if (received.Socket && FBindings[size_t(i)].Socket == received.Socket) {
                HandleOne(i, received.Datagram);
                break;
            }
    }
}

void TUdpSvr::HandleOne(int AiIndex, const QNetworkDatagram& ADatagram)
{
    const QNetworkDatagram& dg = ADatagram;
    QUdpSocket* sock = FBindings[size_t(AiIndex)].Socket;
    const QString peerIp = DottedIp(dg.senderAddress());
    const quint16 peerPort = quint16(dg.senderPort());
    // An invalid datagram carries no text, so only the socket's error is logged.
    if (!dg.isValid()) {
        LogWarn(sock->errorString());
        return;
    }
    // Too large: the binding's stored peer is not updated. The signal gets a copy of the binding
    // with the sender filled in.
    if (dg.data().size() > ciRecvBufferSize) {
        LogWarn(QStringLiteral("Datagram of %1 bytes from %2:%3 is longer than the receive buffer (%4 bytes); dropped")
                    .arg(dg.data().size())
                    .arg(peerIp)
                    .arg(peerPort)
                    .arg(ciRecvBufferSize));
        TrBinding from = FBindings[size_t(AiIndex)].Info;
        from._sPeerIP = peerIp;
        from._wPeerPort = peerPort;
        emit OversizedDatagram(from, dg.data().size());
        return;
    }
    // The binding remembers the last sender, so Binding(i) reports that peer afterwards.
    TrBinding& info = FBindings[size_t(AiIndex)].Info;
    info._sPeerIP = peerIp;
    info._wPeerPort = peerPort;
    const TrBinding binding = info;
    const QString text = DecodeAscii(dg.data());
    QString probe = text;
    // A reply beginning with "ERR" is logged as an error line, any other as a normal receive line.
    const TeLineType kind = StrStartsWith(probe, QStringLiteral("ERR"), false, false) ? ltRxErr : ltRxOk;
    LogTraffic(dg.data(), kind, QStringLiteral("%1:%2 <- %3:%4").arg(binding._sIP).arg(binding._wPort).arg(peerIp).arg(peerPort));
    if (FOnRead) {
        // An exception from the handler is logged as a warning and goes no further, so the read
        // slot returns normally.
        try {
            FOnRead(dg.data(), binding);
        } catch (const std::exception& e) {
            LogWarn(QString::fromLocal8Bit(e.what()));
        }
    }
}

void TUdpSvr::LogTraffic(const QByteArray& ABytes, TeLineType ALineType, const QString& AsWhois)
{
    if (!FLogCtrl)
        return;
    FLogCtrl->AddLine(DecodeAscii(ABytes), ALineType, AsWhois, haAsc, QString());
    // In debug mode each datagram gets a second line with its bytes in hex.
    if (gbDebug)
        FLogCtrl->AddLine(BytesToHexText(ABytes, QStringLiteral(" ")), ALineType, AsWhois, haHex, QString());
}

void TUdpSvr::LogWarn(const QString& AsText)
{
    if (FLogCtrl)
        FLogCtrl->AddLine(AsText, ltWarn, QString(), haUnknow, QString());
}

void TUdpSvr::LogHint(const QString& AsText)
{
    if (FLogCtrl)
        FLogCtrl->AddLine(AsText, ltHint, QString(), haUnknow, QString());
}
