#pragma once
// The upgrade server and its observers (the upgrade windows): the server forwards BOOTP requests, TFTP read
// requests and transfer ends to every running observer, which decides what to answer.
#include "bootp.h"
#include "uTftpServer.h"

#include <QIODevice>
#include <QString>
#include <memory>

class TRichEditCtrl;
class ILineView;

// The binding a datagram arrived on: its local address and port, the peer's address and port, and its
// position in its server's binding list.
struct TFwUpBinding {
    QString sIP;
    quint16 wPort = 0;
    QString sPeerIP;
    quint16 wPeerPort = 0;
    int iIndex = -1;
};

class IObserver_FwUp {
public:
    virtual ~IObserver_FwUp() = default;
    // Called on the server's thread, only while bEnable() reads true; APacket is shared by all observers.
    virtual void HandleBootpPkt(TBootpPacket& APacket, const TFwUpBinding& ABinding) = 0;
    virtual void HandleTftpTransferComplete(bool AbSuccess, const TPeerInfo& APeer) = 0;
    virtual void HandleReadFile(const TPeerInfo& APeer, bool& AbGrantAccess, std::unique_ptr<QIODevice>& AStream) = 0;
    virtual void HandleTftpUdpRead() = 0;
    virtual void ParamInit(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, int AiBindingIndex) = 0;
    virtual bool StartUp(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, int AiBindingIndex) = 0;
    virtual QString GetDevIp() const = 0;
    // The MAC of the module this observer upgrades (12 upper-case hex digits; empty when none).
    virtual QString GetDevMac() const = 0;
    virtual bool bEnable() const = 0;
    virtual void setbEnable(bool AbEnable) = 0;
};

// An observer that only listens to the BOOTP requests the server forwards: it takes part in no upgrade of its
// own (no module, no file, never started) and stays enabled.
class TBootpOnlyObserver : public IObserver_FwUp {
public:
    void HandleTftpTransferComplete(bool, const TPeerInfo&) override {}
    void HandleReadFile(const TPeerInfo&, bool&, std::unique_ptr<QIODevice>&) override {}
    void HandleTftpUdpRead() override {}
    void ParamInit(const QString&, const QString&, const QString&, const QString&, int) override {}
    bool StartUp(const QString&, const QString&, const QString&, const QString&, int) override { return false; }
    QString GetDevIp() const override { return {}; }
    QString GetDevMac() const override { return {}; }
    bool bEnable() const override { return true; }
    void setbEnable(bool) override {}
};

class ISubject_FwUp {
public:
    virtual ~ISubject_FwUp() = default;
    // The list keeps weak references: an observer that is gone simply drops out.
    virtual void RegisterObserver(const std::shared_ptr<IObserver_FwUp>& AObserver) = 0;
    virtual void UnregisterObserver(const IObserver_FwUp* AObserver) = 0;
    virtual bool ObserverDevIpExists(const QString& AsIp) = 0;
    // True when a running observer other than AExcept upgrades the module with this MAC: its BOOTP requests
    // belong to that observer, also for one that does not verify MACs.
    virtual bool ObserverDevMacRunning(const QString& AsMac, const IObserver_FwUp* AExcept) = 0;
    virtual void NotifyBootpPkt(TBootpPacket& APacket, const TFwUpBinding& ABinding) = 0;
    virtual void NotifyReadFile(const TPeerInfo& APeer, bool& AbGrantAccess, std::unique_ptr<QIODevice>& AStream) = 0;
    virtual void NotifyTftpTransferComplete(bool AbSuccess, const TPeerInfo& APeer) = 0;
    virtual void TurnToUpMode(const QString& AsMac, const QString& AsDevIp, int AiBindingIndex) = 0;
    virtual void RespondBootp(const QByteArray& ABuffer, int AiLength, int AiBindingIndex) = 0;
    virtual bool GetbServerActive() = 0;
    virtual void StopServer() = 0;
    virtual bool StartServer() = 0;
    virtual TRichEditCtrl* CreatLogCtrl(ILineView* AView) = 0;
};
