/*
 * Runs the upgrade-mode trigger sender, the BOOTP server and the TFTP server on a worker thread of
 * their own, shared among observer windows. Each public call moves to that thread through
 * RunOnWorker, which blocks until the work is done, so callers on any thread see the result on
 * return. Received BOOTP requests and TFTP events are logged on the worker thread and passed to
 * every enabled live observer, each of which decides whether the event is its own. Starting
 * rebinds all three servers whenever the local IPv4 addresses changed. The last observer to leave
 * stops them.
 */
#include "uFwUpSvr.h"

#include "uFwUdpServer.h"
#include "uFwUpTrigger.h"
#include "uPortOwner.h"
#include "uProFun.h"
#include "uPublic.h"
#include "uResText.h"
#include "uTftpServer.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace {
QString HexDump(const QByteArray& AData) { return BytesToHexText(AData, QStringLiteral(" ")); }

// The address as the sockets want it; null for a text that is not a dotted IPv4 address.
QHostAddress ToHostAddress(const QString& AsIp)
{
    const auto b = IpTextToSunB(AsIp);
    if (!b)
        return {};
    return QHostAddress((quint32(b->s_b1) << 24) | (quint32(b->s_b2) << 16) | (quint32(b->s_b3) << 8) | b->s_b4);
}
} // namespace

// Observers hold this shared_ptr too, so the last owner, and with it the deleting thread, can be
// any thread.
std::shared_ptr<TFwUpSvr> TFwUpSvr::Create()
{
    return std::shared_ptr<TFwUpSvr>(new TFwUpSvr, [](TFwUpSvr* AServer) {
        // The last reference may be dropped inside a handler on the worker thread, which cannot wait for itself.
        if (QThread::currentThread() == AServer->FThread && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), [AServer] { delete AServer; }, Qt::QueuedConnection);
        else
            delete AServer;
    });
}

TFwUpSvr::TFwUpSvr()
{
    // The worker QObject is moved to the new thread, so blocking queued calls on it run there.
    FThread = new QThread;
    FThread->setObjectName(QStringLiteral("FwUpSvr"));
    FWorker = new QObject;
    FWorker->moveToThread(FThread);
    FThread->start();
    // The servers are created on the worker thread with the worker as parent. Their socket
    // notifiers therefore belong to that thread, and deleting the worker deletes them.
    RunOnWorker([this] {
        IdUDPServer9 = new TFwUdpServer(gwUpModePort, FWorker);
        IdUDPServer67 = new TFwUdpServer(gwBootpServerPort, FWorker);
        IdTrivialFTPServer69 = new TTftpServer(FWorker);
        // Each handler runs on the worker thread when its server reads a datagram.
        IdUDPServer67->OnRead = [this](int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData) {
            OnBootpRead(AiBinding, APeerIp, AwPeerPort, AData);
        };
        IdTrivialFTPServer69->OnRequestDatagram = [this](int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData) {
            OnTftpRequestDatagram(AiBinding, APeerIp, AwPeerPort, AData);
        };
        IdTrivialFTPServer69->OnReadFile = [this](const TPeerInfo& APeer, const QString& AsFileName, bool& AbGrant, std::unique_ptr<QIODevice>& AStream) {
            OnTftpReadFile(APeer, AsFileName, AbGrant, AStream);
        };
        IdTrivialFTPServer69->OnTransferComplete = [this](bool AbSuccess, const TPeerInfo& APeer) { OnTftpTransferComplete(AbSuccess, APeer); };
        IdTrivialFTPServer69->OnStatus = [this](const QString& AsText) { DoLog(AsText, ltHint, QStringLiteral("TFTP"), haUnknow); };
    });
}

TFwUpSvr::~TFwUpSvr()
{
    // The worker is deleted on its own thread, and only then is the thread stopped, so the sockets
    // go on the thread that owns their notifiers.
    RunOnWorker([this] {
        // Transfers cut short here are not reported: nobody is left to tell.
        IdTrivialFTPServer69->OnTransferComplete = nullptr;
        delete FWorker;  // and with it the three servers
        FWorker = nullptr;
    });
    FThread->quit();
    FThread->wait();
    delete FThread;
}

template <class F> void TFwUpSvr::RunOnWorker(F&& AFunc)
{
    // On the worker thread the function runs directly, since a blocking queued call to one's own
    // thread would never return. From any other thread the caller waits until it has run.
    if (QThread::currentThread() == FThread)
        AFunc();
    else
        QMetaObject::invokeMethod(FWorker, std::forward<F>(AFunc), Qt::BlockingQueuedConnection);
}

// --- observers ---------------------------------------------------------------------------------------------------

void TFwUpSvr::RegisterObserver(const std::shared_ptr<IObserver_FwUp>& AObserver)
{
    if (!AObserver)
        return;
    // The raw pointer is the key, so UnregisterObserver works from a plain pointer. A second
    // registration of a live observer is ignored.
    QMutexLocker lock(&FObserverLock);
    for (const TObserverRef& ref : FObservers)
        if (ref.Key == AObserver.get() && !ref.Ref.expired())
            return;
    FObservers.push_back({AObserver.get(), AObserver});
}

void TFwUpSvr::UnregisterObserver(const IObserver_FwUp* AObserver)
{
    bool empty = false;
    {
        QMutexLocker lock(&FObserverLock);
        // Expired entries go too, so observers destroyed without leaving are cleaned up here.
        std::erase_if(FObservers, [AObserver](const TObserverRef& ref) { return ref.Key == AObserver || ref.Ref.expired(); });
        empty = FObservers.empty();
    }
    // StopServer runs outside the observer lock, because it waits for the worker thread, whose
    // handlers take that lock through LiveObservers.
    if (empty)
        StopServer();
}

std::vector<std::shared_ptr<IObserver_FwUp>> TFwUpSvr::LiveObservers()
{
    // Strong references are copied under the lock and used after it is released. A handler can
    // therefore call ObserverDevMacRunning, which locks again, and no observer is destroyed in the
    // middle of a call.
    std::vector<std::shared_ptr<IObserver_FwUp>> live;
    QMutexLocker lock(&FObserverLock);
    for (const TObserverRef& ref : FObservers)
        if (auto observer = ref.Ref.lock())
            live.push_back(std::move(observer));
    return live;
}

int TFwUpSvr::ObserverCount() { return int(LiveObservers().size()); }

bool TFwUpSvr::ObserverDevIpExists(const QString& AsIp)
{
    const auto observers = LiveObservers();
    return std::any_of(observers.begin(), observers.end(), [&](const auto& o) { return o->GetDevIp() == AsIp; });
}

// Skips the asking observer and counts only observers with a run in progress.
bool TFwUpSvr::ObserverDevMacRunning(const QString& AsMac, const IObserver_FwUp* AExcept)
{
    const auto observers = LiveObservers();
    return std::any_of(observers.begin(), observers.end(),
                       [&](const auto& o) { return o.get() != AExcept && o->bEnable() && o->GetDevMac() == AsMac; });
}

void TFwUpSvr::NotifyBootpPkt(TBootpPacket& APacket, const TFwUpBinding& ABinding)
{
    // Every enabled observer sees the packet and decides from its MAC and tag whether the packet
    // is its own.
    for (const auto& observer : LiveObservers())
        if (observer->bEnable())
            observer->HandleBootpPkt(APacket, ABinding);
}

void TFwUpSvr::NotifyReadFile(const TPeerInfo& APeer, bool& AbGrantAccess, std::unique_ptr<QIODevice>& AStream)
{
    // The grant flag and the stream pass by reference through all enabled observers. The one whose
    // module IP matches the peer fills them in.
    for (const auto& observer : LiveObservers())
        if (observer->bEnable())
            observer->HandleReadFile(APeer, AbGrantAccess, AStream);
}

void TFwUpSvr::NotifyTftpTransferComplete(bool AbSuccess, const TPeerInfo& APeer)
{
    for (const auto& observer : LiveObservers())
        if (observer->bEnable())
            observer->HandleTftpTransferComplete(AbSuccess, APeer);
}

// --- starting and stopping ---------------------------------------------------------------------------------------

bool TFwUpSvr::IsIpChanged()
{
    // Compares the whole list in order, so a mere change of order also counts as a change.
    QStringList current;
    GetLocalIpList(current);
    if (current.join(QLatin1Char('\n')) == FIpLst.join(QLatin1Char('\n')))
        return false;
    FIpLst = current;
    // An empty list reports a change but keeps the previous bindings.
    if (FIpLst.isEmpty())
        return true;
    // The servers are stopped first, because their bindings can change only while they are
    // inactive.
    DeactivateAll();
    IdUDPServer9->ClearBindings();
    IdUDPServer67->ClearBindings();
    IdTrivialFTPServer69->Listener().ClearBindings();
    for (const QString& ip : FIpLst) {
        const QHostAddress address(ip);
        IdUDPServer9->AddBinding(address);
        IdUDPServer67->AddBinding(address);
        IdTrivialFTPServer69->Listener().AddBinding(address);
    }
    return true;
}

// Returns false, and logs who holds the port, when FindUdpPortOwner names an owner.
bool TFwUpSvr::IsPortFree(quint16 AwPort)
{
    const auto owner = FindUdpPortOwner(AwPort);
    if (!owner)
        return true;
    DoLog(PortOccupiedText(AwPort, *owner), ltWarn, QString(), haUnknow);
    return false;
}

void TFwUpSvr::DeactivateAll()
{
    IdUDPServer9->setActive(false);
    IdUDPServer67->setActive(false);
    IdTrivialFTPServer69->setActive(false);
}

bool TFwUpSvr::StartServer()
{
    bool result = false;
    RunOnWorker([this, &result] {
        // Ports are checked up front only after an address change. Otherwise an activation failure
        // below is what leads to the check.
        if (IsIpChanged())
            for (quint16 port : {gwUpModePort, gwBootpServerPort, gwTftpPort})
                if (!IsPortFree(port))
                    return;
        // Activation order is trigger, BOOTP, TFTP. Any failure closes all three, so the server is
        // never left half open, and then logs who holds the failing port.
        if (!IdUDPServer9->setActive(true)) {
            DeactivateAll();
            IsPortFree(gwUpModePort);  // says who holds it, if anyone does
            return;
        }
        if (!IdUDPServer67->setActive(true)) {
            DeactivateAll();
            IsPortFree(gwBootpServerPort);
            return;
        }
        if (!IdTrivialFTPServer69->setActive(true)) {
            DeactivateAll();
            IsPortFree(gwTftpPort);
            return;
        }
        result = true;
    });
    return result;
}

void TFwUpSvr::StopServer()
{
    RunOnWorker([this] { DeactivateAll(); });
}

bool TFwUpSvr::GetbServerActive()
{
    bool active = false;
    // The server counts as active only when all three sockets are open.
    RunOnWorker([this, &active] { active = IdUDPServer9->Active() && IdUDPServer67->Active() && IdTrivialFTPServer69->Active(); });
    return active;
}

QStringList TFwUpSvr::IpList()
{
    QStringList list;
    RunOnWorker([this, &list] { list = FIpLst; });
    return list;
}

int TFwUpSvr::TransferCount()
{
    int count = 0;
    RunOnWorker([this, &count] { count = IdTrivialFTPServer69->TransferCount(); });
    return count;
}

void TFwUpSvr::setTftpTiming(const TTftpTiming& ATiming)
{
    RunOnWorker([this, ATiming] { IdTrivialFTPServer69->setTiming(ATiming); });
}

// --- sending -----------------------------------------------------------------------------------------------------

void TFwUpSvr::TurnToUpMode(const QString& AsMac, const QString& AsDevIp, int AiBindingIndex)
{
    const QByteArray trigger = BuildUpModeTrigger(AsMac);
    if (trigger.isEmpty())
        return;
    // Capturing by reference is sound, because RunOnWorker returns only after the lambda has run.
    RunOnWorker([&] { SendBufTo(IdUDPServer9, AsDevIp, gwUpModePort, trigger, AiBindingIndex); });
}

void TFwUpSvr::RespondBootp(const QByteArray& ABuffer, int AiLength, int AiBindingIndex)
{
    // A negative length gives an empty datagram. A length beyond the buffer sends the whole
    // buffer.
    const QByteArray data = ABuffer.left(std::max(0, AiLength));
    RunOnWorker([&] {
        // The reply is broadcast because the module has no address yet. An out-of-range index,
        // such as -1, sends it through every binding.
        if (AiBindingIndex >= 0 && AiBindingIndex < IdUDPServer67->BindingCount()) {
            BindingBroadcast(IdUDPServer67, AiBindingIndex, gwBootpClientPort, data);
            return;
        }
        for (int i = 0; i < IdUDPServer67->BindingCount(); ++i)
            BindingBroadcast(IdUDPServer67, i, gwBootpClientPort, data);
    });
}

void TFwUpSvr::SendBufTo(TFwUdpServer* AServer, const QString& AsIp, quint16 AwPort, const QByteArray& ABuffer, int AiBindingIndex)
{
    // An out-of-range index, such as -1, sends the same datagram from every binding in turn.
    if (AiBindingIndex >= 0 && AiBindingIndex < AServer->BindingCount()) {
        BindingSendBufTo(AServer, AiBindingIndex, AsIp, AwPort, ABuffer);
        return;
    }
    for (int i = 0; i < AServer->BindingCount(); ++i)
        BindingSendBufTo(AServer, i, AsIp, AwPort, ABuffer);
}

// Linux reports no ICMP port-unreachable errors on unconnected UDP sockets, so the socket needs no option set
// against them before a send.
void TFwUpSvr::BindingSendBufTo(TFwUdpServer* AServer, int AiBinding, const QString& AsIp, quint16 AwPort, const QByteArray& ABuffer)
{
    const QHostAddress to = ToHostAddress(AsIp);
    // A text that is not a dotted IPv4 address sends nothing and logs nothing.
    if (to.isNull())
        return;
    const TFwBinding& binding = AServer->Binding(AiBinding);
    // The log's source is the binding's address and bound port, followed by the destination and
    // port.
    const QString whois = QStringLiteral("%1:%2 -> %3:%4").arg(binding.Ip.toString()).arg(binding.wPort).arg(to.toString()).arg(AwPort);
    if (AServer->SendTo(AiBinding, to, AwPort, ABuffer))
        DoLog(HexDump(ABuffer), ltTx, whois, haHex);
    else
        DoLog(QStringLiteral("%1 (%2)").arg(HexDump(ABuffer), LoadResText(resFailure)), ltWarn, whois, haUnknow);
}

void TFwUpSvr::BindingBroadcast(TFwUdpServer* AServer, int AiBinding, quint16 AwPort, const QByteArray& ABuffer)
{
    const TFwBinding& binding = AServer->Binding(AiBinding);
    const QString whois = QStringLiteral("%1:%2 -> %3:%4").arg(binding.Ip.toString()).arg(binding.wPort).arg(gsBroadcastIp).arg(AwPort);
    if (AServer->SendTo(AiBinding, QHostAddress(QHostAddress::Broadcast), AwPort, ABuffer))
        DoLog(HexDump(ABuffer), ltTx, whois, haHex);
    else
        DoLog(QStringLiteral("%1 (%2)").arg(HexDump(ABuffer), LoadResText(resFailure)), ltWarn, whois, haUnknow);
}

// --- receiving ---------------------------------------------------------------------------------------------------

TFwUpBinding TFwUpSvr::BindingInfo(TFwUdpServer* AServer, int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort) const
{
    const TFwBinding& binding = AServer->Binding(AiBinding);
    // Fields in order: local address and port, peer address and port, binding index.
    return {binding.Ip.toString(), binding.wPort, APeerIp.toString(), AwPeerPort, AiBinding};
}

void TFwUpSvr::OnBootpRead(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData)
{
    const TFwUpBinding binding = BindingInfo(IdUDPServer67, AiBinding, APeerIp, AwPeerPort);
    DoLog(HexDump(AData), ltRxOk,
          QStringLiteral("[BOOTP] %1:%2 <- %3:%4").arg(binding.sIP).arg(binding.wPort).arg(binding.sPeerIP).arg(binding.wPeerPort), haHex);
    auto packet = TBootpPacket::FromBytes(AData);
    // The datagram is logged before parsing, so malformed requests still appear in the log but
    // reach no observer.
    if (!packet || !packet->IsValidRequest())
        return;
    NotifyBootpPkt(*packet, binding);
}

void TFwUpSvr::OnTftpRequestDatagram(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData)
{
    // Tagged as what it is: a TFTP request logged as BOOTP sends a reader of the log to the wrong port.
    const TFwBinding& binding = IdTrivialFTPServer69->Listener().Binding(AiBinding);
    DoLog(HexDump(AData), ltRxOk,
          QStringLiteral("[TFTP] %1:%2 <- %3:%4").arg(binding.Ip.toString()).arg(binding.wPort).arg(APeerIp.toString()).arg(AwPeerPort), haHex);
}

void TFwUpSvr::OnTftpReadFile(const TPeerInfo& APeer, const QString& AsFileName, bool& AbGrant, std::unique_ptr<QIODevice>& AStream)
{
    DoLog(QStringLiteral("%1:%2 %3 %4").arg(APeer.PeerIP).arg(APeer.PeerPort).arg(LoadResText(resRequestFile), AsFileName),
          ltHint, QStringLiteral("TFTP"), haUnknow);
    // Each request starts refused and with no stream. Only an observer can grant it and supply the
    // data.
    AbGrant = false;
    AStream.reset();
    NotifyReadFile(APeer, AbGrant, AStream);
}

void TFwUpSvr::OnTftpTransferComplete(bool AbSuccess, const TPeerInfo& APeer)
{
    DoLog(QStringLiteral("%1:%2 %3 %4")
              .arg(APeer.PeerIP)
              .arg(APeer.PeerPort)
              .arg(LoadResText(resFwUp), LoadResText(AbSuccess ? resSuccess : resFailure)),
          ltHint, QStringLiteral("TFTP"), haUnknow);
    NotifyTftpTransferComplete(AbSuccess, APeer);
}

// --- log ---------------------------------------------------------------------------------------------------------

TRichEditCtrl* TFwUpSvr::CreatLogCtrl(ILineView* AView)
{
    QMutexLocker lock(&FLogLock);
    // Any earlier log control is dropped. A null view leaves none, and DoLog then discards every
    // line.
    FLogCtrl.reset();
    if (!AView)
        return nullptr;
    FLogCtrl = std::make_unique<TRichEditCtrl>(AView, QString());
    FLogCtrl->setHeadFilter({htLineType, htWhois, htTime});
    FLogCtrl->setMsgFontSize(12);
    FLogCtrl->setDataHexAscType(haHex);
    return FLogCtrl.get();
}

void TFwUpSvr::DoLog(const QString& AsMsg, TeLineType ALineType, const QString& AsWhois, THexAscType AHat)
{
    // Shares the lock with CreatLogCtrl, so a line from the worker thread never reaches a control
    // that is being replaced.
    QMutexLocker lock(&FLogLock);
    if (!FLogCtrl)
        return;
    // Line types from ltHint on are never shown in hex, whatever the caller asked for.
    if (ALineType >= ltHint)
        AHat = haUnknow;
    FLogCtrl->AddLine(AsMsg, ALineType, AsWhois, AHat, QString());
}
