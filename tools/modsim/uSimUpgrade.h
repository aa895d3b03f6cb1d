#pragma once
// The upgrade side: the module's part of a firmware upgrade. A module that receives the upgrade-mode trigger
// with its MAC on UDP port 9 broadcasts a BOOTP request from 0.0.0.0 (its MAC, its firmware tag in the
// server-name field; sent again every couple of seconds until answered), takes the address and the server
// from the reply, fetches the image by TFTP and checks what it received. A module refuses an address other than its
// own unless told to take any (it then sends its TFTP request from the address assigned, which must be on its network). Every step is a line on stdout:
//
//   upgrade: MAC trigger from IP
//   upgrade: MAC BOOTP request N
//   upgrade: MAC BOOTP reply from IP: address IP, server IP
//   upgrade: MAC received N bytes: ok | upgrade: MAC failed: why
//   upgrade: MAC restarting | upgrade: MAC back with version VER | upgrade: MAC gone
//
// After a good image a module may restart: silent for a while, then answering with a new version
// (--fw-new-ver), with the one it had (--fw-old-ver), or never again (--fw-gone). With --fw-refuse it ends
// the transfer with an error instead of taking the image.
#include "uSimSide.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <thread>

class QUdpSocket;

class TSimUpgrade : public QObject, public TSimSide {
    Q_OBJECT
public:
    ~TSimUpgrade() override;
    QString sName() const override { return QStringLiteral("upgrade"); }
    QList<TSimOption> Options() const override;
    bool Wanted(const TSimArgs& AArgs) const override;
    bool Start(std::vector<std::unique_ptr<TSimModule>>& AModules, const TSimArgs& AArgs, QString& AsError) override;
    QString sReadyText() const override;

private:
    enum TState { stIdle, stWaitBootp, stFetching };
    struct TUpModule {
        TSimModule* Module = nullptr;
        QUdpSocket* Trigger = nullptr;
        int iIfIndex = 0;
        TState State = stIdle;
        quint32 iXid = 0;
        int iBootpSent = 0;
        QTimer* BootpTimer = nullptr;
        std::thread Fetch;
    };

    void ReadTrigger(TUpModule& AUp);
    void SendBootp(TUpModule& AUp);
    void ReadBootpReplies();
    void Fetched(TUpModule& AUp, bool AbOk, const QByteArray& AData, const QString& AsError);
    void Say(const TUpModule& AUp, const QString& AsText);
    // What the module does once it has a good image.
    void Restart(TUpModule& AUp);

    std::vector<std::unique_ptr<TUpModule>> FUps;
    QUdpSocket* FBootpc = nullptr;
    QByteArray FTag;
    QByteArray FExpected;  // the image without its tag; empty when not checked
    bool FbCheck = false;
    QString FsFileName;
    int FiBlksize = 0;
    int FiBootpEveryMs = 2000;
    int FiBootpTries = 5;
    bool FbAnyAddress = false;
    enum TAfter { afStay, afNewVer, afOldVer, afGone };
    TAfter FAfter = afStay;
    QString FsNewVer;
    int FiRestartMs = 1000;
    bool FbRefuse = false;
    std::atomic<bool> FbStop{false};
};
