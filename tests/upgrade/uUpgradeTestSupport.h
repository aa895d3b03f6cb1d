#pragma once
// Shared pieces of the upgrade tests: a raw UDP endpoint made inside a namespace (a hand-made client or
// module), a TFTP server hosted on a thread of its own that serves a folder, and file helpers.
#include "uNetTestKit.h"
#include "uTftpServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

struct TTestDatagram {
    QHostAddress From;
    quint16 wPort = 0;
    QByteArray Data;
};

// A blocking UDP socket created in a namespace, bound to (AsIp, AwPort).
class TTestUdp {
public:
    TTestUdp(const QString& AsNs, const QString& AsIp, quint16 AwPort, bool AbBroadcast = false, bool AbReuse = false);
    ~TTestUdp();
    TTestUdp(const TTestUdp&) = delete;
    TTestUdp& operator=(const TTestUdp&) = delete;

    bool IsOk() const { return FiFd >= 0; }
    quint16 Port() const { return FwPort; }
    bool Send(const QString& AsIp, quint16 AwPort, const QByteArray& AData);
    std::optional<TTestDatagram> Recv(int AiTimeoutMs);
    // Everything that arrives within the time.
    QList<TTestDatagram> RecvAll(int AiTimeoutMs);
    // The next AiCount datagrams, each awaited up to AiTimeoutMs; fewer when one does not come.
    QList<TTestDatagram> RecvCount(int AiCount, int AiTimeoutMs);

private:
    int FiFd = -1;
    quint16 FwPort = 0;
};

// What a hosted TFTP server reported.
struct TTftpEvents {
    int iRequests = 0;
    QList<QPair<bool, TPeerInfo>> Completions;
    QStringList Statuses;
};

// A TFTP server on its own thread (created in the namespace the calling thread is in) serving the files of
// a folder to any client, on the given address and port.
class TTftpHost {
public:
    TTftpHost(const QString& AsDir, const QString& AsIp, quint16 AwPort = 69, const TTftpTiming& ATiming = {});
    ~TTftpHost();

    bool IsActive() const { return FbActive; }
    TTftpEvents Events() const;
    // Waits until AiCount transfers have ended.
    bool WaitCompletions(int AiCount, int AiTimeoutMs) const;
    int TransferCount();
    // Streams handed to the server that are still open.
    int OpenStreams() const { return FiOpenStreams.load(); }
    // Denies every request from now on.
    void setDenyAll(bool AbDeny) { FbDeny = AbDeny; }

private:
    QThread FThread;
    QObject* FCtx = nullptr;  // lives on FThread
    TTftpServer* FServer = nullptr;
    QString FsDir;
    bool FbActive = false;
    std::atomic<bool> FbDeny{false};
    std::atomic<int> FiOpenStreams{0};
    mutable QMutex FLock;
    TTftpEvents FEvents;
};

// Random bytes, the same for the same seed.
QByteArray TestBytes(qint64 AiSize, quint32 AiSeed);
bool WriteFile(const QString& AsPath, const QByteArray& AData);
QByteArray ReadFile(const QString& AsPath);
// The number of open file descriptors of this process.
int OpenFdCount();
