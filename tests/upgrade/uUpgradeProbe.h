#pragma once
// Test doubles that stand where the upgrade window will: a view that records what the logic shows, an observer
// that records what the server forwards, and the module's side of the wire (a BOOTP sender without an address
// and listeners on ports 9 and 68) inside a lan namespace.
#include "uFwUpLogic.h"
#include "uUpgradeTestSupport.h"

#include <QMutex>
#include <QStringList>
#include <map>

class TRecordingView : public IFwUpView {
public:
    void ShowStep(int AiStep, const QString& AsCaption, bool AbError) override
    {
        FCaptions[AiStep] = AsCaption;
        FErrors[AiStep] = AbError;
        FHistory << QStringLiteral("%1:%2%3").arg(AiStep).arg(AsCaption, AbError ? QStringLiteral(" [error]") : QString());
    }
    void EnableChanged(bool AbEnable) override { FEnables << AbEnable; }
    void ShowParams(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, bool AbNoChkMac) override
    {
        FParams = {AsFileName, AsMac, AsDevIp, AsLoIp, AbNoChkMac ? QStringLiteral("1") : QStringLiteral("0")};
    }
    QString Caption(int AiStep) const { return FCaptions.count(AiStep) ? FCaptions.at(AiStep) : QString(); }
    bool Error(int AiStep) const { return FErrors.count(AiStep) && FErrors.at(AiStep); }

    std::map<int, QString> FCaptions;
    std::map<int, bool> FErrors;
    QStringList FHistory;
    QList<bool> FEnables;
    QStringList FParams;
};

class TProbeObserver : public IObserver_FwUp {
public:
    explicit TProbeObserver(const QString& AsDevIp, bool AbEnable = true) : FsDevIp(AsDevIp), FbEnabled(AbEnable) {}

    void HandleBootpPkt(TBootpPacket& APacket, const TFwUpBinding& ABinding) override
    {
        QMutexLocker lock(&FLock);
        Packets.append(APacket);
        Bindings.append(ABinding);
    }
    void HandleTftpTransferComplete(bool AbSuccess, const TPeerInfo& APeer) override
    {
        QMutexLocker lock(&FLock);
        Completions.append({AbSuccess, APeer});
    }
    void HandleReadFile(const TPeerInfo& APeer, bool& AbGrantAccess, std::unique_ptr<QIODevice>& AStream) override
    {
        QMutexLocker lock(&FLock);
        ReadRequests.append(APeer);
        if (sGrantFile.isEmpty())
            return;
        auto file = std::make_unique<QFile>(sGrantFile);
        if (file->open(QIODevice::ReadOnly)) {
            AStream = std::move(file);
            AbGrantAccess = true;
        }
    }
    void HandleTftpUdpRead() override {}
    void ParamInit(const QString&, const QString&, const QString&, const QString&, int) override {}
    bool StartUp(const QString&, const QString&, const QString&, const QString&, int) override { return false; }
    QString GetDevIp() const override { return FsDevIp; }
    QString GetDevMac() const override { return sDevMac; }
    bool bEnable() const override { return FbEnabled; }
    void setbEnable(bool AbEnable) override { FbEnabled = AbEnable; }

    int PacketCount() const
    {
        QMutexLocker lock(&FLock);
        return int(Packets.size());
    }

    mutable QMutex FLock;
    QList<TBootpPacket> Packets;
    QList<TFwUpBinding> Bindings;
    QList<QPair<bool, TPeerInfo>> Completions;
    QList<TPeerInfo> ReadRequests;
    QString sGrantFile;
    QString sDevMac;

private:
    QString FsDevIp;
    std::atomic<bool> FbEnabled;
};

// The module's end of one lan: hears triggers (port 9) and BOOTP replies (port 68), and broadcasts BOOTP
// requests from any source address, 0.0.0.0 included.
class TModuleEnd {
public:
    TModuleEnd(TTwoLanLab& ALab, int AiLan);
    bool IsOk() const { return FTrigger.IsOk() && FBootpc.IsOk() && FiIfIndex > 0; }
    bool SendBootp(const QByteArray& AData, const QString& AsSrcIp = QStringLiteral("0.0.0.0"), quint16 AwSrcPort = 68);
    TTestUdp& Trigger() { return FTrigger; }
    TTestUdp& Bootpc() { return FBootpc; }

private:
    QString FsNs;
    int FiIfIndex = 0;
    TTestUdp FTrigger;
    TTestUdp FBootpc;
};

// A BOOTP request as a module sends it: op 1, Ethernet, the MAC, the firmware tag at the head of the server name.
QByteArray BootpRequest(const QString& AsMac, const QByteArray& ATag, quint32 AiXid = 0x11223344);
