/*
 * Provides the plumbing for the upgrade tests. TTestUdp creates a blocking POSIX UDP socket while
 * the thread is inside a network namespace, so the socket belongs to that namespace's stack; Recv
 * waits with poll for one datagram, and RecvAll and RecvCount loop over it. TTftpHost builds a
 * TTftpServer on a private thread through blocking queued calls, so the constructor returns only
 * after the server is active or has failed. The server's callbacks run on that thread and append
 * to FEvents under FLock, which the test thread reads as copies. TModuleEnd and BootpRequest play
 * a module on one lan, sending raw BOOTP broadcasts from inside its namespace.
 */
#include "uUpgradeTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TTestUdp::TTestUdp(const QString& AsNs, const QString& AsIp, quint16 AwPort, bool AbBroadcast, bool AbReuse)
{
    // The socket must be made while the thread is in AsNs; if entering fails, FiFd stays -1 and
    // IsOk reports false.
    TNetLab::TEnter in(AsNs);
    if (!in.IsOk())
        return;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int on = 1;
    if (AbBroadcast)
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    if (AbReuse)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(AwPort);
    addr.sin_addr.s_addr = htonl(QHostAddress(AsIp).toIPv4Address());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return;
    }
    // With AwPort 0 the kernel picks a free port; getsockname reads the real one back, so Port()
    // reports it.
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    FwPort = ntohs(addr.sin_port);
    // FiFd is stored only after a successful bind, so a socket that failed halfway is closed and
    // never counts as ok.
    FiFd = fd;
}

TTestUdp::~TTestUdp()
{
    if (FiFd >= 0)
        ::close(FiFd);
}

bool TTestUdp::Send(const QString& AsIp, quint16 AwPort, const QByteArray& AData)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(AwPort);
    to.sin_addr.s_addr = htonl(QHostAddress(AsIp).toIPv4Address());
    // Success means the whole datagram went to the kernel: sendto's byte count must equal the
    // payload size, and -1 never does.
    return ::sendto(FiFd, AData.constData(), size_t(AData.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == AData.size();
}

std::optional<TTestDatagram> TTestUdp::Recv(int AiTimeoutMs)
{
    pollfd p{FiFd, POLLIN, 0};
    // A timeout and a poll error both give nullopt; as with poll, a negative AiTimeoutMs waits
    // without limit.
    if (::poll(&p, 1, AiTimeoutMs) <= 0)
        return std::nullopt;
    // 70000 bytes is more than any UDP payload over IPv4 can carry, so no datagram is cut; the
    // buffer is trimmed to the real length below.
    QByteArray buf(70000, Qt::Uninitialized);
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    const ssize_t n = ::recvfrom(FiFd, buf.data(), size_t(buf.size()), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0)
        return std::nullopt;
    buf.truncate(n);
    return TTestDatagram{QHostAddress(ntohl(from.sin_addr.s_addr)), ntohs(from.sin_port), buf};
}

QList<TTestDatagram> TTestUdp::RecvAll(int AiTimeoutMs)
{
    QList<TTestDatagram> all;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The time left is recomputed on every pass, so the whole call lasts about AiTimeoutMs
        // however many datagrams come, e.g. 500 ms with a datagram at 200 ms leaves 300 ms for the
        // next Recv.
        const qint64 left = AiTimeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        if (auto d = Recv(int(left)))
            all.append(*d);
    }
    return all;
}

QList<TTestDatagram> TTestUdp::RecvCount(int AiCount, int AiTimeoutMs)
{
    QList<TTestDatagram> all;
    // Each datagram gets the full AiTimeoutMs, so three awaited datagrams can take up to three
    // timeouts; the first silence ends the list early.
    while (all.size() < AiCount) {
        auto d = Recv(AiTimeoutMs);
        if (!d)
            break;
        all.append(*d);
    }
    return all;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {
// A file that counts how many of its kind are open.
class TCountedFile : public QFile {
public:
    // The count rises when the object is built, not when it is opened, and falls when it is
    // destroyed, so a file refused in OnReadFile is uncounted again at the end of that lambda.
    TCountedFile(const QString& AsName, std::atomic<int>& ACount) : QFile(AsName), FCount(ACount) { ++FCount; }
    ~TCountedFile() override { --FCount; }

private:
    std::atomic<int>& FCount;
};
} // namespace

TTftpHost::TTftpHost(const QString& AsDir, const QString& AsIp, quint16 AwPort, const TTftpTiming& ATiming) : FsDir(AsDir)
{
    // Moving FCtx to FThread makes lambdas invoked on it run there, so the server created inside
    // gets FThread's affinity and its sockets are served by that thread's event loop.
    FCtx = new QObject;
    FCtx->moveToThread(&FThread);
    FThread.start();
    // The blocking queued call waits until the lambda has run on FThread, which keeps the
    // reference captures of the constructor's parameters valid and sets FbActive before the
    // constructor returns.
    QMetaObject::invokeMethod(FCtx, [&] {
        FServer = new TTftpServer;
        FServer->Listener().setDefaultPort(AwPort);
        FServer->Listener().AddBinding(QHostAddress(AsIp));
        FServer->setTiming(ATiming);
        FServer->OnReadFile = [this](const TPeerInfo&, const QString& AsFileName, bool& AbGrant, std::unique_ptr<QIODevice>& AStream) {
            {
                QMutexLocker lock(&FLock);
                ++FEvents.iRequests;
            }
            auto file = std::make_unique<TCountedFile>(QDir(FsDir).filePath(AsFileName), FiOpenStreams);
            // A denial, a name containing "..", or a failed open returns with AbGrant unchanged
            // and AStream empty; the unopened file is then destroyed and the open-stream count
            // drops back.
            if (FbDeny || AsFileName.contains(QLatin1String("..")) || !file->open(QIODevice::ReadOnly))
                return;
            AStream = std::move(file);
            AbGrant = true;
        };
        FServer->OnTransferComplete = [this](bool AbSuccess, const TPeerInfo& APeer) {
            QMutexLocker lock(&FLock);
            FEvents.Completions.append({AbSuccess, APeer});
        };
        FServer->OnStatus = [this](const QString& AsText) {
            QMutexLocker lock(&FLock);
            FEvents.Statuses.append(AsText);
        };
        FbActive = FServer->setActive(true);
    }, Qt::BlockingQueuedConnection);
}

TTftpHost::~TTftpHost()
{
    // The server is deleted on its own thread, and the thread is quit and joined before the
    // members, FServer among them, are destroyed.
    QMetaObject::invokeMethod(FCtx, [this] {
        delete FServer;
        FCtx->deleteLater();
    }, Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
}

// A copy is returned under the lock because the server thread may append completions or statuses
// while the test reads.
TTftpEvents TTftpHost::Events() const
{
    QMutexLocker lock(&FLock);
    return FEvents;
}

bool TTftpHost::WaitCompletions(int AiCount, int AiTimeoutMs) const
{
    // qWaitFor keeps the calling thread's event loop running between checks, and each check takes
    // a fresh locked copy.
    return QTest::qWaitFor([&] { return Events().Completions.size() >= AiCount; }, AiTimeoutMs);
}

int TTftpHost::TransferCount()
{
    int count = 0;
    // The count is read on the server's thread through a blocking call, because the server lives
    // there.
    QMetaObject::invokeMethod(FCtx, [&] { count = FServer->TransferCount(); }, Qt::BlockingQueuedConnection);
    return count;
}

// ---------------------------------------------------------------------------------------------------------------

QByteArray TestBytes(qint64 AiSize, quint32 AiSeed)
{
    // A generator with a fixed seed yields the same sequence, so the same seed and size always
    // give the same bytes.
    QRandomGenerator gen(AiSeed);
    QByteArray data(AiSize, Qt::Uninitialized);
    qint64 i = 0;
    // Whole 32-bit words are filled first, then single bytes: for size 10, bytes 0 to 7 come from
    // two words and bytes 8 and 9 from one value each.
    for (; i + 4 <= AiSize; i += 4) {
        const quint32 v = gen.generate();
        std::memcpy(data.data() + i, &v, 4);
    }
    for (; i < AiSize; ++i)
        data[i] = char(gen.generate());
    return data;
}

bool WriteFile(const QString& AsPath, const QByteArray& AData)
{
    QFile file(AsPath);
    // Truncate drops any longer old content; the result is false if the open fails or fewer bytes
    // are written than given.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(AData) == AData.size();
}

QByteArray ReadFile(const QString& AsPath)
{
    QFile file(AsPath);
    // An unreadable or missing file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int OpenFdCount()
{
    // Each entry under /proc/self/fd is one descriptor the process holds; this is Linux-specific.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// ---------------------------------------------------------------------------------------------------------------
#include "uFwUpTrigger.h"
#include "uRawUdp.h"
#include "uUpgradeProbe.h"

#include <net/if.h>

TModuleEnd::TModuleEnd(TTwoLanLab& ALab, int AiLan)
    : FsNs(ALab.LanNs(AiLan)), FTrigger(FsNs, QStringLiteral("0.0.0.0"), 9, true, true),
      FBootpc(FsNs, QStringLiteral("0.0.0.0"), 68, true, true)
{
    TNetLab::TEnter in(FsNs);
    // The device name exists only inside the lan namespace, so the index is looked up there; an
    // unknown name gives 0, which makes IsOk false.
    FiIfIndex = int(::if_nametoindex((AiLan == 1 ? ALab.sDev1 : ALab.sDev2).toLocal8Bit().constData()));
}

bool TModuleEnd::SendBootp(const QByteArray& AData, const QString& AsSrcIp, quint16 AwSrcPort)
{
    TNetLab::TEnter in(FsNs);
    return SendRawUdpBroadcast(FiIfIndex, QHostAddress(AsSrcIp).toIPv4Address(), AwSrcPort, 0xFFFFFFFFu, 67, AData);
}

QByteArray BootpRequest(const QString& AsMac, const QByteArray& ATag, quint32 AiXid)
{
    // BOOTP layout in 300 zeroed bytes: op 1 is a request, htype 1 is Ethernet, and hlen 6 is the
    // MAC length; offset 28 holds the client hardware address, 44 the server name, 108 the file
    // name and 236 the vendor area.
    QByteArray wire(300, 0);
    wire[0] = 1;
    wire[1] = 1;
    wire[2] = 6;
    // The transaction id is written big-endian: 0x11223344 becomes bytes 11 22 33 44.
    wire[4] = char(AiXid >> 24);
    wire[5] = char(AiXid >> 16);
    wire[6] = char(AiXid >> 8);
    wire[7] = char(AiXid);
    wire.replace(28, 6, MacTextToBytes(AsMac));
    // replace swaps exactly ATag.size() bytes, so the packet stays 300 bytes long.
    wire.replace(44, ATag.size(), ATag);
    wire.replace(108, 6, "fw.bin");
    wire[236] = 99;  // something in the vendor area that must come back unchanged
    // A nonzero last byte means a copy that drops or pads the tail no longer equals the request.
    wire[299] = 0x5A;
    return wire;
}
