/*
 * Runs the serial side of one module: it opens the device raw and non-blocking, and a read
 * notifier passes incoming bytes to Feed. Feed keeps unconsumed bytes in FBuffer between calls and
 * drives the transparent, wait-for-"a" and configuration modes, returning the answers. Answer
 * queues each answer, optionally delayed or split, and PumpOut releases the pieces in order
 * through one single-shot timer. WriteNow and FlushWrites write them out, keep any unwritten rest
 * and enable the write notifier until it is drained. Hangup closes the device on end of file or an
 * error.
 */
#include "uSimSerial.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// Registers the side during static initialization.
ZYK_SIM_SIDE(TSimSerial);

namespace {
const QByteArray csPlus("+++");
// How long a module in transparent mode waits for the "a" after it answered "+++".
constexpr int ciWaitAMs = 3000;

// Escapes CR and LF so that each traced chunk stays on one line; every other byte is shown as
// Latin-1.
QString Printable(const QByteArray& AData)
{
    QString s = QString::fromLatin1(AData);
    s.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return s;
}

// Fails for text that is not a number or is negative, for example "250" gives 250 and true, while
// "-5" gives false. AiMs is written even when it fails.
bool ToMs(const QString& AsText, int& AiMs)
{
    bool ok = false;
    AiMs = AsText.toInt(&ok);
    return ok && AiMs >= 0;
}
}  // namespace

// Hangup sets FiFd to -1, so a device that was already closed is not closed a second time.
TSimSerial::~TSimSerial()
{
    if (FiFd >= 0)
        ::close(FiFd);
}

QList<TSimOption> TSimSerial::Options() const
{
    return {
        {QStringLiteral("serial"), QStringLiteral("PATH"), QStringLiteral("the first module also listens on this serial device or pseudo-terminal")},
        {QStringLiteral("serial-config"), {}, QStringLiteral("start in configuration mode (AT commands without the handshake)")},
        {QStringLiteral("serial-no-ok"), {}, QStringLiteral("answer \"+++\" with \"a\", but never \"a\" with \"+ok\"")},
        {QStringLiteral("serial-slow"), QStringLiteral("MS"), QStringLiteral("answer everything MS ms late")},
        {QStringLiteral("serial-split"), QStringLiteral("MS"), QStringLiteral("send every answer in two pieces, MS ms apart")},
    };
}

QString TSimSerial::sReadyText() const
{
    // Before Start has run, FModule is null and the IP is left empty.
    return QStringLiteral("serial: module %1 on %2").arg(FModule ? FModule->sIp() : QString(), FsPath);
}

bool TSimSerial::Start(std::vector<std::unique_ptr<TSimModule>>& AModules, const TSimArgs& AArgs, QString& AsError)
{
    // The serial side always serves the first module, so it cannot start without one.
    if (AModules.empty()) {
        AsError = QStringLiteral("--serial needs a module (--module IP)");
        return false;
    }
    FModule = AModules.front().get();
    FsPath = AArgs.Value(QStringLiteral("serial"));
    FbNoOk = AArgs.Has(QStringLiteral("serial-no-ok"));
    FbLog = AArgs.bLog;
    if (AArgs.Has(QStringLiteral("serial-config")))
        FMode = smConfig;
    // Both delays are checked only when they are given; otherwise they stay 0, which means no
    // pause.
    if (AArgs.Has(QStringLiteral("serial-slow")) && !ToMs(AArgs.Value(QStringLiteral("serial-slow")), FiSlowMs)) {
        AsError = QStringLiteral("--serial-slow needs a number of milliseconds");
        return false;
    }
    if (AArgs.Has(QStringLiteral("serial-split")) && !ToMs(AArgs.Value(QStringLiteral("serial-split")), FiSplitMs)) {
        AsError = QStringLiteral("--serial-split needs a number of milliseconds");
        return false;
    }
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal. O_NONBLOCK
    // makes read and write return EAGAIN instead of stalling the event loop.
    FiFd = ::open(QFile::encodeName(FsPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (FiFd < 0) {
        AsError = QStringLiteral("cannot open %1: %2").arg(FsPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Raw mode stops echo, line editing and CR/LF translation from changing the bytes. If
    // tcgetattr fails, the device is used as it is.
    termios t{};
    if (::tcgetattr(FiFd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(FiFd, TCSANOW, &t);
    }
    FReadNotifier = new QSocketNotifier(qintptr(FiFd), QSocketNotifier::Read, this);
    connect(FReadNotifier, &QSocketNotifier::activated, this, &TSimSerial::ReadDevice);
    // The write notifier stays off until a write leaves bytes behind, because a writable
    // descriptor would otherwise wake it all the time.
    FWriteNotifier = new QSocketNotifier(qintptr(FiFd), QSocketNotifier::Write, this);
    FWriteNotifier->setEnabled(false);
    connect(FWriteNotifier, &QSocketNotifier::activated, this, &TSimSerial::FlushWrites);
    return true;
}

// The loop runs because one chunk can hold several command lines. Every path either consumes bytes
// and goes on, or returns.
QList<QByteArray> TSimSerial::Feed(const QByteArray& AData)
{
    QList<QByteArray> out;
    if (!FModule)
        return out;
    const bool mute = FModule->Cfg().bMute;
    FBuffer += AData;
    for (;;) {
        // "+++" on its own starts the handshake in any mode.
        if (FBuffer == csPlus) {
            FBuffer.clear();
            // A muted module swallows the "+++" and keeps its mode.
            if (mute)
                return out;
            FMode = smWaitA;
            // The timer is created once and reused by later handshakes.
            if (!FtmrWaitA) {
                FtmrWaitA = new QTimer(this);
                FtmrWaitA->setSingleShot(true);
                // The timeout changes the mode only if no byte has ended the wait in the meantime.
                connect(FtmrWaitA, &QTimer::timeout, this, [this] {
                    if (FMode == smWaitA)
                        FMode = smTransparent;
                });
            }
            FtmrWaitA->start(ciWaitAMs);
            out << QByteArray("a");
            return out;
        }
        // In transparent and waiting modes, "+" or "++" is held back for more bytes. An empty
        // buffer also ends the loop here. In configuration mode the prefix is not held back, so
        // "+" becomes part of a command line.
        if (FMode != smConfig && csPlus.startsWith(FBuffer))
            return out;  // perhaps the start of "+++"
        // Only a buffer of exactly "a" counts, so "ab" falls back to transparent mode. With FbNoOk
        // the "a" is consumed and nothing is answered.
        if (FMode == smWaitA) {
            const bool gotA = FBuffer == "a";
            FBuffer.clear();
            if (gotA && !FbNoOk) {
                FMode = smConfig;
                out << QByteArray("+ok");
            } else {
                FMode = smTransparent;
            }
            return out;
        }
        if (FMode == smTransparent) {
            // Data for the network in a real module; nothing to answer here.
            FBuffer.clear();
            return out;
        }
        // Configuration mode: one command line at a time, ended by CR or LF.
        const qsizetype cr = FBuffer.indexOf('\r');
        const qsizetype lf = FBuffer.indexOf('\n');
        // The earlier terminator ends the line. For example, "AT\r\n" gives cr=2 and lf=3, so
        // end=2; the "\n" left over becomes an empty line that the next pass skips.
        const qsizetype end = cr < 0 ? lf : lf < 0 ? cr : qMin(cr, lf);
        if (end < 0)
            return out;
        const QByteArray line = FBuffer.left(end).trimmed();
        FBuffer.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        // The match ignores case. The mode changes even when the module is muted.
        if (line.toUpper() == "AT+ENTM") {
            if (!mute)
                out << QByteArray("OK\r\n");
            FMode = smTransparent;
            continue;
        }
        // Every other line goes to the module's AT engine with CR LF put back.
        out << FModule->AnswerText(line + "\r\n");
    }
}

void TSimSerial::ReadDevice()
{
    char buf[1024];
    for (;;) {
        // The loop reads until the descriptor would block, so that one notifier activation drains
        // everything waiting.
        const ssize_t n = ::read(FiFd, buf, sizeof buf);
        if (n > 0) {
            const QByteArray data(buf, int(n));
            Trace("<-", data);
            // Each answer is queued on its own, so the slow and split settings apply to each one.
            for (const QByteArray& answer : Feed(data))
                Answer(answer);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // A read of 0 bytes means the other end closed, for example the other side of a
        // pseudo-terminal pair.
        Hangup(n == 0 ? QStringLiteral("end of file") : QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
}

// Answers leave in order, each `FiSlowMs` late and, when split, in two pieces `FiSplitMs` apart; a piece
// waits for every earlier one.
void TSimSerial::Answer(const QByteArray& AData)
{
    // Only answers of two or more bytes are split. For example, "OK\r\n" becomes "OK" after
    // FiSlowMs, then "\r\n" FiSplitMs later. A single "a" goes out whole.
    if (FiSplitMs > 0 && AData.size() > 1) {
        const qsizetype half = AData.size() / 2;
        FOutQueue.append({FiSlowMs, AData.left(half)});
        FOutQueue.append({FiSplitMs, AData.mid(half)});
    } else {
        FOutQueue.append({FiSlowMs, AData});
    }
    PumpOut();
}

// Pieces at the front with no pause are written at once. At the first piece with a pause, the
// timer starts and the loop stops; the timeout writes that piece and calls PumpOut again. While
// the timer runs, nothing else is written, even pieces with no pause.
void TSimSerial::PumpOut()
{
    if (!FtmrOut) {
        FtmrOut = new QTimer(this);
        FtmrOut->setSingleShot(true);
        connect(FtmrOut, &QTimer::timeout, this, [this] {
            if (!FOutQueue.isEmpty())
                WriteNow(FOutQueue.takeFirst().second);
            PumpOut();
        });
    }
    while (!FtmrOut->isActive() && !FOutQueue.isEmpty()) {
        if (FOutQueue.first().first > 0) {
            FtmrOut->start(FOutQueue.first().first);
            FOutQueue.first().first = 0;  // written when the timer fires
            return;
        }
        WriteNow(FOutQueue.takeFirst().second);
    }
}

// Once the device is closed, queued pieces are dropped here.
void TSimSerial::WriteNow(const QByteArray& AData)
{
    if (FiFd < 0)
        return;
    Trace("->", AData);
    // Appending behind any unwritten rest keeps the bytes in order.
    FPendingWrite += AData;
    FlushWrites();
}

void TSimSerial::FlushWrites()
{
    while (!FPendingWrite.isEmpty() && FiFd >= 0) {
        const ssize_t n = ::write(FiFd, FPendingWrite.constData(), size_t(FPendingWrite.size()));
        if (n > 0) {
            // A partial write removes only the bytes that were written; the loop then offers the
            // rest.
            FPendingWrite.remove(0, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        Hangup(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // The notifier is enabled only while bytes remain, so it calls FlushWrites again once the
    // device can take them.
    if (FWriteNotifier)
        FWriteNotifier->setEnabled(!FPendingWrite.isEmpty());
}

// The other end went away: stop serving this device (the other sides go on).
void TSimSerial::Hangup(const QString& AsWhy)
{
    SimLog() << "serial: " << FsPath << " hung up (" << AsWhy << ")" << Qt::endl;
    if (FReadNotifier)
        FReadNotifier->setEnabled(false);
    if (FWriteNotifier)
        FWriteNotifier->setEnabled(false);
    // After this, the read notifier stays off and later writes are dropped, while the other sides
    // keep running.
    FPendingWrite.clear();
    if (FiFd >= 0)
        ::close(FiFd);
    FiFd = -1;
}

// Traces only when --log is given. "<-" marks received bytes and "->" marks sent bytes.
void TSimSerial::Trace(const char* AsDir, const QByteArray& AData)
{
    if (FbLog)
        SimLog() << "serial " << AsDir << "  " << Printable(AData) << Qt::endl;
}
