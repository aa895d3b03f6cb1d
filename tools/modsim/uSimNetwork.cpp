/*
 * Puts the modules on UDP. One socket bound to every IPv4 address on the shared port receives
 * broadcast discovery, and one socket per module, bound to that module's address, receives
 * datagrams sent straight to it. Each broadcast keyword is offered to every module, and every
 * answer leaves through the answering module's own socket, so the sender sees it come from the
 * module's address. FModules and FSockets are filled in step by Start, so one index names the same
 * module in both. Jitter and answer delays become single-shot timers that send later.
 */
#include "uSimNetwork.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>

ZYK_SIM_SIDE(TSimNetwork);

namespace {
// These flags let the wildcard socket and every per-module socket bind the same port at once.
const QAbstractSocket::BindMode ciShared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

// CR and LF are shown as \r and \n so each logged datagram stays on one line. Bytes are read as
// Latin-1.
QString Printable(const QByteArray& AData)
{
    QString s = QString::fromLatin1(AData);
    s.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return s;
}
}  // namespace

QList<TSimOption> TSimNetwork::Options() const
{
    return {
        {QStringLiteral("port"), QStringLiteral("PORT"), QStringLiteral("UDP search and command port (48899)")},
        {QStringLiteral("no-network"), {}, QStringLiteral("no network side")},
    };
}

QString TSimNetwork::sReadyText() const
{
    return QStringLiteral("network: %1 modules on port %2").arg(FModules.size()).arg(FiPort);
}

bool TSimNetwork::Start(std::vector<std::unique_ptr<TSimModule>>& AModules, const TSimArgs& AArgs, QString& AsError)
{
    bool ok = true;
    // The port defaults to 48899. Port 0 is refused because binding it would choose some other
    // port.
    FiPort = quint16(AArgs.Value(QStringLiteral("port"), QStringLiteral("48899")).toUInt(&ok));
    if (!ok || FiPort == 0) {
        AsError = QStringLiteral("--port needs a port number from 1 to 65535");
        return false;
    }
    FsSearchWord = AArgs.sSearchWord;
    FbLog = AArgs.bLog;
    // The sockets are children of this side, so they are deleted along with it.
    FBroadcast = new QUdpSocket(this);
    if (!FBroadcast->bind(QHostAddress::AnyIPv4, FiPort, ciShared)) {
        AsError = QStringLiteral("cannot bind 0.0.0.0:%1: %2").arg(FiPort).arg(FBroadcast->errorString());
        return false;
    }
    connect(FBroadcast, &QUdpSocket::readyRead, this, &TSimNetwork::ReadBroadcasts);
    for (auto& m : AModules) {
        auto* sock = new QUdpSocket(this);
        // Each module's address must be one the host can bind. The first one that fails stops the
        // start and is named in the message.
        if (!sock->bind(QHostAddress(m->sIp()), FiPort, ciShared)) {
            AsError = QStringLiteral("cannot bind %1:%2: %3").arg(m->sIp()).arg(FiPort).arg(sock->errorString());
            return false;
        }
        // The index is captured by value and points into both FModules and FSockets.
        const int index = int(FModules.size());
        FModules.push_back(m.get());
        FSockets.push_back(sock);
        connect(sock, &QUdpSocket::readyRead, this, [this, index] { ReadModule(index); });
    }
    return true;
}

void TSimNetwork::Send(int AiIndex, const QByteArray& AData, const QHostAddress& ATo, quint16 APort)
{
    // The log line names the module's address as the sender, because Send always writes through
    // that module's socket.
    if (FbLog)
        SimLog() << FModules[size_t(AiIndex)]->sIp() << " -> " << ATo.toString() << ':' << APort << "  " << Printable(AData) << Qt::endl;
    FSockets[size_t(AiIndex)]->writeDatagram(AData, ATo, APort);
}

void TSimNetwork::ReadBroadcasts()
{
    while (FBroadcast->hasPendingDatagrams()) {
        const QNetworkDatagram dg = FBroadcast->receiveDatagram();
        if (FbLog)
            SimLog() << "* <- " << dg.senderAddress().toString() << ':' << dg.senderPort() << "  " << Printable(dg.data()) << Qt::endl;
        const QHostAddress to = dg.senderAddress();
        const quint16 port = quint16(dg.senderPort());
        for (int i = 0; i < int(FModules.size()); ++i) {
            // Every module that recognises the keyword answers, so one search brings one reply
            // from each such module.
            const QByteArray answer = FModules[size_t(i)]->AnswerSearch(dg.data(), FsSearchWord);
            if (answer.isEmpty())
                continue;
            // bounded(jitter + 1) picks 0..jitter ms inclusive. The answer and the destination are
            // copied into the timer's lambda, because the datagram goes out of scope.
            const int jitter = FModules[size_t(i)]->Cfg().iJitterMs;
            if (jitter > 0)
                QTimer::singleShot(QRandomGenerator::global()->bounded(jitter + 1), this,
                                   [this, i, answer, to, port] { Send(i, answer, to, port); });
            else
                Send(i, answer, to, port);
        }
    }
}

void TSimNetwork::ReadModule(int AiIndex)
{
    QUdpSocket* sock = FSockets[size_t(AiIndex)];
    TSimModule* module = FModules[size_t(AiIndex)];
    while (sock->hasPendingDatagrams()) {
        const QNetworkDatagram dg = sock->receiveDatagram();
        if (FbLog)
            SimLog() << module->sIp() << " <- " << dg.senderAddress().toString() << ':' << dg.senderPort() << "  " << Printable(dg.data()) << Qt::endl;
        const QHostAddress to = dg.senderAddress();
        const quint16 port = quint16(dg.senderPort());
        // A module also answers the keyword sent straight to it.
        const QByteArray search = module->AnswerSearch(dg.data(), FsSearchWord);
        if (!search.isEmpty()) {
            Send(AiIndex, search, to, port);
            continue;
        }
        const int delay = module->Cfg().iAnswerDelayMs;
        QList<QByteArray> answers = module->AnswerText(dg.data());
        // A late answer to an earlier search, from the address and port the module answers commands from.
        if (module->Cfg().bLateSearch && !answers.isEmpty())
            answers.prepend(module->SearchAnswer());
        // Each block goes out as its own datagram, and every block gets the same delay counted
        // from when the datagram was received.
        for (const QByteArray& answer : std::as_const(answers))
            if (delay > 0)
                QTimer::singleShot(delay, this, [this, AiIndex, answer, to, port] { Send(AiIndex, answer, to, port); });
            else
                Send(AiIndex, answer, to, port);
    }
}
