#pragma once
// Pseudo-terminal pairs for the serial tests: socat joins two pseudo-terminals and links them as
// <tmp>/a and <tmp>/b; the program under test opens one end, the test (or the simulator) the other.
// socat is killed when the pair goes, also when a test fails half-way.
#include "uMemoryLineView.h"
#include "uTestSkip.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>

class TPtyPair {
public:
    TPtyPair() { Start(); }
    ~TPtyPair() { Kill(); }
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;

    static QString SkipReason()
    {
        return QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty()
                   ? QStringLiteral("socat is not installed (scripts/install-deps.sh installs it)")
                   : QString();
    }

    bool IsOk() const { return FsError.isEmpty(); }
    QString sError() const { return FsError; }
    QString sA() const { return FDir.path() + QStringLiteral("/a"); }
    QString sB() const { return FDir.path() + QStringLiteral("/b"); }
    QString sDir() const { return FDir.path(); }

    // Both pseudo-terminals vanish (socat killed hard, its links left dangling).
    void Kill()
    {
        if (!FProc)
            return;
        FProc->kill();
        FProc->waitForFinished(5000);
        FProc.reset();
    }
    // A new pair under the same two names.
    bool Restart()
    {
        Kill();
        QFile::remove(sA());
        QFile::remove(sB());
        Start();
        return IsOk();
    }

private:
    void Start()
    {
        FsError.clear();
        if (!FDir.isValid()) {
            FsError = QStringLiteral("no temporary folder");
            return;
        }
        FProc = std::make_unique<QProcess>();
        FProc->setProcessChannelMode(QProcess::MergedChannels);
        FProc->start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                               QStringLiteral("pty,raw,echo=0,link=%1").arg(sA()),
                                               QStringLiteral("pty,raw,echo=0,link=%1").arg(sB())});
        QByteArray out;
        QDeadlineTimer deadline(10000);
        while (!out.contains("starting data transfer loop") && !deadline.hasExpired()
               && FProc->state() != QProcess::NotRunning) {
            FProc->waitForReadyRead(100);
            out += FProc->readAll();
        }
        if (!QFileInfo::exists(sA()) || !QFileInfo::exists(sB()))
            FsError = QStringLiteral("socat did not make the pseudo-terminals: ") + QString::fromLocal8Bit(out);
    }

    QTemporaryDir FDir;
    std::unique_ptr<QProcess> FProc;
    QString FsError;
};

// The far end of a pair, held by the test: raw writes, and reads that keep the event loop running.
class TPtyPeer {
public:
    TPtyPeer() = default;
    ~TPtyPeer() { Close(); }
    TPtyPeer(const TPtyPeer&) = delete;
    TPtyPeer& operator=(const TPtyPeer&) = delete;

    bool Open(const QString& AsPath)
    {
        Close();
        FiFd = ::open(QFile::encodeName(AsPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (FiFd < 0)
            return false;
        termios t{};
        if (::tcgetattr(FiFd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(FiFd, TCSANOW, &t);
        }
        return true;
    }
    void Close()
    {
        if (FiFd >= 0)
            ::close(FiFd);
        FiFd = -1;
    }
    bool Write(const QByteArray& AData)
    {
        qsizetype done = 0;
        QDeadlineTimer deadline(5000);
        while (done < AData.size() && !deadline.hasExpired()) {
            const ssize_t n = ::write(FiFd, AData.constData() + done, size_t(AData.size() - done));
            if (n > 0)
                done += n;
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return done == AData.size();
    }
    // Everything that arrives until `AiQuietMs` pass without a byte (or `AiTimeoutMs` in all), events
    // running meanwhile.
    QByteArray ReadQuiet(int AiQuietMs, int AiTimeoutMs = 5000)
    {
        QByteArray got;
        QDeadlineTimer all(AiTimeoutMs);
        QDeadlineTimer quiet(AiQuietMs);
        while (!all.hasExpired() && !quiet.hasExpired()) {
            const QByteArray more = ReadNow();
            if (!more.isEmpty()) {
                got += more;
                quiet.setRemainingTime(AiQuietMs);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QTest::qSleep(1);
        }
        return got;
    }
    // Reads until `AiCount` bytes came or the time is up (the caller checks what came).
    QByteArray ReadCount(qsizetype AiCount, int AiTimeoutMs = 5000)
    {
        QByteArray got;
        [[maybe_unused]] const bool all = QTest::qWaitFor([&] {
            got += ReadNow();
            return got.size() >= AiCount;
        }, AiTimeoutMs);
        return got;
    }
    QByteArray ReadNow()
    {
        char buf[4096];
        QByteArray got;
        for (;;) {
            const ssize_t n = ::read(FiFd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, n);
        }
        return got;
    }
    int Fd() const { return FiFd; }

private:
    int FiFd = -1;
};

// Entries whose head contains `AsHeadPart` and whose message equals `AsMsg` (any message when null).
inline int CountSerialEntries(const TMemoryLineView& AView, const QString& AsHeadPart, const QString& AsMsg = QString())
{
    int n = 0;
    for (const TLogEntry& e : AView.Entries())
        if (e.sHead.contains(AsHeadPart) && (AsMsg.isNull() || e.sMsg == AsMsg))
            ++n;
    return n;
}

inline std::string DumpLog(const TMemoryLineView& AView)
{
    return AView.Texts().join(QLatin1Char('\n')).toStdString();
}

#ifdef ZYK_MODSIM
// The simulator playing one module on the far end of a fresh pair; both go when this goes.
class TPtySim {
public:
    // `AArgs`: switches added to "--no-network --module 10.9.0.1 --serial <b>" (for example "--serial-no-ok").
    explicit TPtySim(const QStringList& AArgs = {}, const QString& AsDbFile = QString())
    {
        if (!FPty.IsOk()) {
            FsError = FPty.sError();
            return;
        }
        QStringList args;
        if (!AsDbFile.isEmpty())
            args << QStringLiteral("--db") << AsDbFile;
        args << QStringLiteral("--no-network") << QStringLiteral("--log") << AArgs << QStringLiteral("--serial") << FPty.sB()
             << QStringLiteral("--module") << QStringLiteral("10.9.0.1");
        FSim.setProcessChannelMode(QProcess::MergedChannels);
        FSim.start(QStringLiteral(ZYK_MODSIM), args);
        QDeadlineTimer deadline(15000);
        while (!FsOutput.contains("ready:") && !deadline.hasExpired() && FSim.state() != QProcess::NotRunning) {
            FSim.waitForReadyRead(100);
            FsOutput += FSim.readAll();
        }
        if (!FsOutput.contains("ready:"))
            FsError = QStringLiteral("simulator did not start: ") + QString::fromLocal8Bit(FsOutput);
    }
    ~TPtySim()
    {
        FSim.kill();
        FSim.waitForFinished(5000);
    }
    bool IsOk() const { return FsError.isEmpty(); }
    QString sError() const { return FsError; }
    // The end the program opens.
    QString sPort() const { return FPty.sA(); }
    // What the simulator printed so far (its --log trace).
    QByteArray Output()
    {
        FsOutput += FSim.readAll();
        return FsOutput;
    }
    TPtyPair& Pty() { return FPty; }

private:
    TPtyPair FPty;
    QProcess FSim;
    QByteArray FsOutput;
    QString FsError;
};
#endif

// Skips the calling test, saying why, where socat is missing; fails it there under ZYK_REQUIRE_LABS=1.
#define SKIP_UNLESS_SOCAT()                                          \
    if (const QString why = TPtyPair::SkipReason(); !why.isEmpty()) \
    ZYK_SKIP(why.toStdString())
