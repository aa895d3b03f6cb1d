/*
 * Plays each module's part in a firmware upgrade. Start checks the options, binds one shared BOOTP
 * client socket on port 68, and gives each module a trigger socket on its own address and a retry
 * timer. ReadTrigger moves an idle module to waiting for BOOTP, and SendBootp broadcasts requests
 * until the try limit is reached. ReadBootpReplies matches each reply by transaction id and MAC,
 * checks the address and the tag, then runs the TFTP fetch on a worker thread. A queued call hands
 * the result to Fetched on the object's thread; Fetched checks the image and calls Restart. The
 * destructor sets FbStop and joins the workers.
 */
#include "uSimUpgrade.h"

#include "bootp.h"
#include "uFwUdpServer.h"
#include "uFwUpTrigger.h"
#include "uRawUdp.h"
#include "uTftpClient.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUdpSocket>

// Registers the side during static initialization.
ZYK_SIM_SIDE(TSimUpgrade);

namespace {
// The shared bind lets several sockets and simulators use the same BOOTP and trigger ports.
const QAbstractSocket::BindMode ciShared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
constexpr quint16 cwBootpClientPort = 68;
constexpr quint16 cwBootpServerPort = 67;
constexpr quint16 cwTftpPort = 69;

// Progress lines go to stdout, apart from the SimLog traces on stderr.
QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}
} // namespace

// Sets the flag that each fetch was given, then waits for every worker. The workers hold raw
// pointers to this object and to their TUpModule, so they must finish first.
TSimUpgrade::~TSimUpgrade()
{
    FbStop = true;
    for (auto& up : FUps)
        if (up->Fetch.joinable())
            up->Fetch.join();
}

QList<TSimOption> TSimUpgrade::Options() const
{
    return {
        {QStringLiteral("fw-tag"), QStringLiteral("TAG"), QStringLiteral("firmware tag the modules report: 4 characters or 8 hex digits (default: the --fw-expect file's first 4 bytes)")},
        {QStringLiteral("fw-expect"), QStringLiteral("FILE"), QStringLiteral("firmware file: a module checks it received the file's bytes after the tag")},
        {QStringLiteral("fw-name"), QStringLiteral("NAME"), QStringLiteral("file name a module asks for by TFTP (firmware.bin)")},
        {QStringLiteral("fw-blksize"), QStringLiteral("N"), QStringLiteral("TFTP block size a module asks for (default: none, 512-byte blocks)")},
        {QStringLiteral("fw-bootp-every"), QStringLiteral("MS"), QStringLiteral("BOOTP request sent again after MS ms without a reply (2000)")},
        {QStringLiteral("fw-bootp-tries"), QStringLiteral("N"), QStringLiteral("BOOTP requests before a module gives up (5)")},
        {QStringLiteral("fw-any-address"), QString(), QStringLiteral("a module takes whatever address a BOOTP reply assigns, as a boot loader "
                                                                     "without an address of its own does, and sends its TFTP request from it")},
        {QStringLiteral("fw-new-ver"), QStringLiteral("VER"), QStringLiteral("after a good image a module restarts and comes back with version VER")},
        {QStringLiteral("fw-old-ver"), QString(), QStringLiteral("after a good image a module restarts and comes back with the version it had")},
        {QStringLiteral("fw-gone"), QString(), QStringLiteral("after a good image a module restarts and never answers again")},
        {QStringLiteral("fw-restart-ms"), QStringLiteral("MS"), QStringLiteral("how long a restart keeps a module silent (1000)")},
        {QStringLiteral("fw-refuse"), QString(), QStringLiteral("a module refuses the image: it ends the transfer with a TFTP error")},
    };
}

bool TSimUpgrade::Wanted(const TSimArgs& AArgs) const
{
    return AArgs.Has(QStringLiteral("fw-tag")) || AArgs.Has(QStringLiteral("fw-expect"));
}

QString TSimUpgrade::sReadyText() const
{
    // The tag is shown in hex, for example the tag "ABCD" shows as 41424344.
    return QStringLiteral("upgrade: %1 modules, tag %2").arg(FUps.size()).arg(QString::fromLatin1(FTag.toHex().toUpper()));
}

bool TSimUpgrade::Start(std::vector<std::unique_ptr<TSimModule>>& AModules, const TSimArgs& AArgs, QString& AsError)
{
    // The first 4 bytes of the file are the tag and the rest is the image. For example, a
    // 1000-byte file gives a 4-byte tag and 996 expected bytes.
    if (AArgs.Has(QStringLiteral("fw-expect"))) {
        QFile file(AArgs.Value(QStringLiteral("fw-expect")));
        if (!file.open(QIODevice::ReadOnly)) {
            AsError = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        const QByteArray all = file.readAll();
        if (all.size() < 4) {
            AsError = QStringLiteral("%1 is shorter than its 4-byte tag").arg(file.fileName());
            return false;
        }
        FTag = all.left(4);
        FExpected = all.mid(4);
        FbCheck = true;
    }
    // The --fw-tag option replaces the tag read from the file, but the image is still checked
    // against the file. The size check rejects hex text that does not decode to exactly 4 bytes.
    if (AArgs.Has(QStringLiteral("fw-tag"))) {
        const QString tag = AArgs.Value(QStringLiteral("fw-tag"));
        if (tag.size() == 4)
            FTag = tag.toLatin1();
        else if (tag.size() == 8 && QByteArray::fromHex(tag.toLatin1()).size() == 4)
            FTag = QByteArray::fromHex(tag.toLatin1());
        else {
            AsError = QStringLiteral("--fw-tag needs 4 characters or 8 hex digits");
            return false;
        }
    }
    FsFileName = AArgs.Value(QStringLiteral("fw-name"), QStringLiteral("firmware.bin"));
    bool ok = true;
    // The default of 0 means the module asks for no block size; values outside 0..65464 are
    // rejected.
    FiBlksize = AArgs.Value(QStringLiteral("fw-blksize"), QStringLiteral("0")).toInt(&ok);
    if (!ok || FiBlksize < 0 || FiBlksize > 65464) {
        AsError = QStringLiteral("--fw-blksize needs a block size up to 65464");
        return false;
    }
    FiBootpEveryMs = AArgs.Value(QStringLiteral("fw-bootp-every"), QStringLiteral("2000")).toInt(&ok);
    if (!ok || FiBootpEveryMs < 10) {
        AsError = QStringLiteral("--fw-bootp-every needs a number of ms (10 or more)");
        return false;
    }
    FiBootpTries = AArgs.Value(QStringLiteral("fw-bootp-tries"), QStringLiteral("5")).toInt(&ok);
    if (!ok || FiBootpTries < 1) {
        AsError = QStringLiteral("--fw-bootp-tries needs a number");
        return false;
    }

    FbAnyAddress = AArgs.Has(QStringLiteral("fw-any-address"));
    // Counts the restart switches. At most one may be given; with none, FAfter stays afStay and
    // the module carries on unchanged.
    const int afters = int(AArgs.Has(QStringLiteral("fw-new-ver"))) + int(AArgs.Has(QStringLiteral("fw-old-ver"))) + int(AArgs.Has(QStringLiteral("fw-gone")));
    if (afters > 1) {
        AsError = QStringLiteral("--fw-new-ver, --fw-old-ver and --fw-gone exclude each other");
        return false;
    }
    if (AArgs.Has(QStringLiteral("fw-new-ver"))) {
        FAfter = afNewVer;
        FsNewVer = AArgs.Value(QStringLiteral("fw-new-ver"));
    } else if (AArgs.Has(QStringLiteral("fw-old-ver"))) {
        FAfter = afOldVer;
    } else if (AArgs.Has(QStringLiteral("fw-gone"))) {
        FAfter = afGone;
    }
    FiRestartMs = AArgs.Value(QStringLiteral("fw-restart-ms"), QStringLiteral("1000")).toInt(&ok);
    if (!ok || FiRestartMs < 0) {
        AsError = QStringLiteral("--fw-restart-ms needs a number of ms");
        return false;
    }
    FbRefuse = AArgs.Has(QStringLiteral("fw-refuse"));

    // One socket takes the BOOTP replies for all modules; ReadBootpReplies tells them apart by
    // transaction id and MAC.
    FBootpc = new QUdpSocket(this);
    if (!FBootpc->bind(QHostAddress::AnyIPv4, cwBootpClientPort, ciShared)) {
        AsError = QStringLiteral("cannot bind 0.0.0.0:%1: %2").arg(cwBootpClientPort).arg(FBootpc->errorString());
        return false;
    }
    connect(FBootpc, &QUdpSocket::readyRead, this, &TSimUpgrade::ReadBootpReplies);
    for (auto& m : AModules) {
        auto up = std::make_unique<TUpModule>();
        up->Module = m.get();
        // The interface index lets the raw broadcast leave from the module's interface. An index
        // of 0 or less is reported as "no interface holds" the address.
        up->iIfIndex = InterfaceIndexOf(QHostAddress(m->sIp()));
        if (up->iIfIndex <= 0) {
            AsError = QStringLiteral("no interface holds %1").arg(m->sIp());
            return false;
        }
        up->Trigger = new QUdpSocket(this);
        if (!up->Trigger->bind(QHostAddress(m->sIp()), gwUpModePort, ciShared)) {
            AsError = QStringLiteral("cannot bind %1:%2: %3").arg(m->sIp()).arg(gwUpModePort).arg(up->Trigger->errorString());
            return false;
        }
        up->BootpTimer = new QTimer(this);
        // The TUpModule lives on the heap, so moving its unique_ptr into FUps leaves this pointer
        // valid for the lambdas.
        TUpModule* raw = up.get();
        connect(up->Trigger, &QUdpSocket::readyRead, this, [this, raw] { ReadTrigger(*raw); });
        connect(up->BootpTimer, &QTimer::timeout, this, [this, raw] { SendBootp(*raw); });
        FUps.push_back(std::move(up));
    }
    return true;
}

void TSimUpgrade::Say(const TUpModule& AUp, const QString& AsText)
{
    Out() << "upgrade: " << AUp.Module->sMac() << ' ' << AsText << Qt::endl;
}

void TSimUpgrade::ReadTrigger(TUpModule& AUp)
{
    while (AUp.Trigger->hasPendingDatagrams()) {
        const QNetworkDatagram d = AUp.Trigger->receiveDatagram();
        // The trigger text is compared with the upper-case MAC, so datagrams meant for other
        // modules are skipped.
        if (ParseUpModeTrigger(d.data()) != AUp.Module->sMac().toUpper())
            continue;
        // A trigger that arrives while a module is waiting or fetching is ignored.
        if (AUp.State != stIdle)
            continue;  // already upgrading
        Say(AUp, QStringLiteral("trigger from %1").arg(d.senderAddress().toString()));
        AUp.State = stWaitBootp;
        // Each attempt gets a new random id, so replies to an earlier attempt no longer match.
        AUp.iXid = QRandomGenerator::global()->generate();
        AUp.iBootpSent = 0;
        // The first request goes out at once, and the timer repeats it every FiBootpEveryMs.
        SendBootp(AUp);
        AUp.BootpTimer->start(FiBootpEveryMs);
    }
}

// A timeout that arrives after the state has changed does nothing. With 5 tries, requests 1 to 5
// are sent, and the next timeout reports failure after 5.
void TSimUpgrade::SendBootp(TUpModule& AUp)
{
    if (AUp.State != stWaitBootp)
        return;
    if (AUp.iBootpSent >= FiBootpTries) {
        AUp.BootpTimer->stop();
        AUp.State = stIdle;
        Say(AUp, QStringLiteral("failed: no BOOTP reply after %1 requests").arg(AUp.iBootpSent));
        return;
    }
    TBootpPacket request{};
    request.ucOp = TBootpPacket::cucOpRequest;
    request.ucHType = 1;
    request.ucHLen = 6;
    const quint32 xid = AUp.iXid;
    // The id's bytes are copied in host order, and ReadBootpReplies reads them back the same way,
    // so ids compare equal.
    std::memcpy(&request.ulXID, &xid, 4);
    request.usSecs = 0;
    const QByteArray mac = MacTextToBytes(AUp.Module->sMac());
    std::memcpy(request.pucCHAddr, mac.constData(), 6);
    // Up to 4 tag bytes go into the zeroed server-name field.
    std::memcpy(request.pcSName, FTag.constData(), size_t(qMin<qsizetype>(FTag.size(), 4)));
    const QByteArray file = FsFileName.toLatin1().left(127);
    std::memcpy(request.pcFile, file.constData(), size_t(file.size()));
    QString error;
    // The counter goes up before sending, so a request that fails to send still uses up a try.
    ++AUp.iBootpSent;
    if (!SendRawUdpBroadcast(AUp.iIfIndex, 0, cwBootpClientPort, 0xFFFFFFFFu, cwBootpServerPort, request.ToBytes(), &error)) {
        Say(AUp, QStringLiteral("BOOTP request %1 not sent: %2").arg(AUp.iBootpSent).arg(error));
        return;
    }
    Say(AUp, QStringLiteral("BOOTP request %1").arg(AUp.iBootpSent));
}

void TSimUpgrade::ReadBootpReplies()
{
    while (FBootpc->hasPendingDatagrams()) {
        const QNetworkDatagram d = FBootpc->receiveDatagram();
        // Datagrams that do not parse, and requests, are skipped; each reply is then checked
        // against every module.
        const auto reply = TBootpPacket::FromBytes(d.data());
        if (!reply || reply->ucOp != TBootpPacket::cucOpReply)
            continue;
        for (auto& up : FUps) {
            quint32 xid = 0;
            std::memcpy(&xid, &reply->ulXID, 4);
            if (up->State != stWaitBootp || xid != up->iXid || reply->ChAddrMacText() != up->Module->sMac().toUpper())
                continue;
            up->BootpTimer->stop();
            const QString assigned = reply->ulYIAddr.ToText();
            const QString server = reply->ulSIAddr.ToText();
            Say(*up, QStringLiteral("BOOTP reply from %1: address %2, server %3").arg(d.senderAddress().toString(), assigned, server));
            if (!FbAnyAddress && (assigned != up->Module->sIp() || reply->ulCIAddr.ToText() != assigned)) {
                up->State = stIdle;
                Say(*up, QStringLiteral("failed: assigned address %1 is not the module's own %2").arg(assigned, up->Module->sIp()));
                continue;
            }
            // The reply must carry the same tag in its server-name field.
            if (reply->SNameTag() != FTag) {
                up->State = stIdle;
                Say(*up, QStringLiteral("failed: the reply does not carry the firmware tag"));
                continue;
            }
            up->State = stFetching;
            // A thread from an earlier fetch has to be joined before its std::thread is assigned
            // again, because assigning to a joinable thread ends the program.
            if (up->Fetch.joinable())
                up->Fetch.join();
            TUpModule* raw = up.get();
            TTftpFetchOptions options;
            options.iBlksize = FiBlksize;
            options.sLocalIp = assigned;
            // With --fw-refuse, the fetch is given 1 as iRefuseAt; otherwise it gets 0.
            options.iRefuseAt = FbRefuse ? 1 : 0;
            const QString file = FsFileName;
            // The worker gets copies of the server, the options and the file name. It uses the
            // TUpModule only to pass it back.
            up->Fetch = std::thread([this, raw, server, options, file] {
                const TTftpFetchResult result = TftpFetch(server, cwTftpPort, file, options, &FbStop);
                // The queued call runs Fetched on the object's thread, so module state changes
                // only there.
                QMetaObject::invokeMethod(this, [this, raw, result] { Fetched(*raw, result.bOk, result.Data, result.sError); },
                                          Qt::QueuedConnection);
            });
        }
    }
}

void TSimUpgrade::Fetched(TUpModule& AUp, bool AbOk, const QByteArray& AData, const QString& AsError)
{
    // A module returns to idle in every case, so a later trigger can start again.
    AUp.State = stIdle;
    if (!AbOk) {
        Say(AUp, QStringLiteral("failed: %1").arg(AsError));
        return;
    }
    // The image is compared only when --fw-expect was given. For example, 512 bytes received
    // against 996 expected is a failure.
    if (FbCheck && AData != FExpected) {
        Say(AUp, QStringLiteral("failed: received %1 bytes that differ from the %2 bytes expected").arg(AData.size()).arg(FExpected.size()));
        return;
    }
    // The log line shows the first 16 hex digits of the SHA-256.
    Say(AUp, QStringLiteral("received %1 bytes: ok (sha256 %2)")
                 .arg(AData.size())
                 .arg(QString::fromLatin1(QCryptographicHash::hash(AData, QCryptographicHash::Sha256).toHex().left(16))));
    Restart(AUp);
}

// With afStay nothing happens. Otherwise the module is muted; Feed in the serial side, for one,
// reads this flag. With afGone the module stays muted for good.
void TSimUpgrade::Restart(TUpModule& AUp)
{
    if (FAfter == afStay)
        return;
    TSimModule* module = AUp.Module;
    module->setbMute(true);
    if (FAfter == afGone) {
        Say(AUp, QStringLiteral("gone"));
        return;
    }
    Say(AUp, QStringLiteral("restarting"));
    // The old version is read before the timer starts and travels in the capture.
    const QString ver = FAfter == afNewVer ? FsNewVer : module->Cfg().sVer;
    TUpModule* raw = &AUp;
    // The timer has this object as its context, so it does not fire after this object is
    // destroyed.
    QTimer::singleShot(FiRestartMs, this, [this, raw, module, ver] {
        module->setsVer(ver);
        module->setbMute(false);
        Say(*raw, QStringLiteral("back with version %1").arg(ver));
    });
}
