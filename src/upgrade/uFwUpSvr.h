#pragma once
// The network side of a firmware upgrade: the upgrade-mode trigger on UDP port 9, BOOTP on port 67 and TFTP on
// port 69, each with one binding per local IPv4 address. The sockets and the handlers run on a worker thread of
// the server's own; the operations below may be called from any thread. Observers are called on that worker
// thread (transfer ends included).
#include "uObservers.h"
#include "uRichEditCtrl.h"

#include <QMutex>
#include <QStringList>
#include <memory>
#include <vector>

class QThread;
class QObject;
class TFwUdpServer;
class TTftpServer;

inline constexpr quint16 gwBootpServerPort = 67;
inline constexpr quint16 gwBootpClientPort = 68;
inline constexpr quint16 gwTftpPort = 69;

class TFwUpSvr : public ISubject_FwUp {
public:
    // The server is shared by whoever uses it and goes with its last reference (never on its own worker thread).
    static std::shared_ptr<TFwUpSvr> Create();
    ~TFwUpSvr() override;
    TFwUpSvr(const TFwUpSvr&) = delete;
    TFwUpSvr& operator=(const TFwUpSvr&) = delete;

    void RegisterObserver(const std::shared_ptr<IObserver_FwUp>& AObserver) override;
    void UnregisterObserver(const IObserver_FwUp* AObserver) override;
    bool ObserverDevIpExists(const QString& AsIp) override;
    bool ObserverDevMacRunning(const QString& AsMac, const IObserver_FwUp* AExcept) override;
    void NotifyBootpPkt(TBootpPacket& APacket, const TFwUpBinding& ABinding) override;
    void NotifyReadFile(const TPeerInfo& APeer, bool& AbGrantAccess, std::unique_ptr<QIODevice>& AStream) override;
    void NotifyTftpTransferComplete(bool AbSuccess, const TPeerInfo& APeer) override;
    void TurnToUpMode(const QString& AsMac, const QString& AsDevIp, int AiBindingIndex) override;
    void RespondBootp(const QByteArray& ABuffer, int AiLength, int AiBindingIndex) override;
    bool GetbServerActive() override;
    void StopServer() override;
    bool StartServer() override;
    TRichEditCtrl* CreatLogCtrl(ILineView* AView) override;

    // The local addresses the bindings were last built from.
    QStringList IpList();
    int ObserverCount();
    int TransferCount();
    // The TFTP transfers' timers (tests shorten the give-up time).
    void setTftpTiming(const TTftpTiming& ATiming);
    QThread* WorkerThread() const { return FThread; }

private:
    TFwUpSvr();
    template <class F> void RunOnWorker(F&& AFunc);

    bool IsIpChanged();
    bool IsPortFree(quint16 AwPort);
    void SendBufTo(TFwUdpServer* AServer, const QString& AsIp, quint16 AwPort, const QByteArray& ABuffer, int AiBindingIndex);
    void BindingSendBufTo(TFwUdpServer* AServer, int AiBinding, const QString& AsIp, quint16 AwPort, const QByteArray& ABuffer);
    void BindingBroadcast(TFwUdpServer* AServer, int AiBinding, quint16 AwPort, const QByteArray& ABuffer);
    void DoLog(const QString& AsMsg, TeLineType ALineType, const QString& AsWhois, THexAscType AHat);
    void DeactivateAll();
    TFwUpBinding BindingInfo(TFwUdpServer* AServer, int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort) const;

    void OnBootpRead(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData);
    void OnTftpRequestDatagram(int AiBinding, const QHostAddress& APeerIp, quint16 AwPeerPort, const QByteArray& AData);
    void OnTftpReadFile(const TPeerInfo& APeer, const QString& AsFileName, bool& AbGrant, std::unique_ptr<QIODevice>& AStream);
    void OnTftpTransferComplete(bool AbSuccess, const TPeerInfo& APeer);

    struct TObserverRef {
        const IObserver_FwUp* Key;
        std::weak_ptr<IObserver_FwUp> Ref;
    };
    std::vector<std::shared_ptr<IObserver_FwUp>> LiveObservers();

    QThread* FThread = nullptr;
    QObject* FWorker = nullptr;            // lives on FThread; parent of the three servers
    TFwUdpServer* IdUDPServer9 = nullptr;
    TFwUdpServer* IdUDPServer67 = nullptr;
    TTftpServer* IdTrivialFTPServer69 = nullptr;
    QMutex FLogLock;
    std::unique_ptr<TRichEditCtrl> FLogCtrl;
    QStringList FIpLst;                    // touched on the worker thread only
    QMutex FObserverLock;
    std::vector<TObserverRef> FObservers;
};
