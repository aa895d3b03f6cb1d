// TFTP throughput: the same file fetched by the same client (curl) from our TFTP server and from tftpd-hpa,
// both serving their own folder on the same address of a PC namespace, the client in a lan namespace on the
// other end of a veth pair. Runs alternate between the two servers; the median of each is reported.
//
//   bench_tftp [--size MIB] [--runs N] [--blksize 512,1428,8192] [--placement same|spread|free] [--verbose]
//   bench_tftp --serve DIR --bind IP --port N      (our server alone; what the benchmark starts)
#include "uNetLab.h"
#include "uTftpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {

int Serve(const QString& AsDir, const QString& AsIp, quint16 AwPort)
{
    TTftpServer server;
    server.Listener().setDefaultPort(AwPort);
    server.Listener().AddBinding(QHostAddress(AsIp));
    server.OnReadFile = [&](const TPeerInfo&, const QString& AsName, bool& AbGrant, std::unique_ptr<QIODevice>& AStream) {
        if (AsName.contains(QLatin1String("..")))
            return;
        auto file = std::make_unique<QFile>(QDir(AsDir).filePath(AsName));
        if (!file->open(QIODevice::ReadOnly))
            return;
        AStream = std::move(file);
        AbGrant = true;
    };
    QString error;
    if (!server.setActive(true, &error)) {
        std::fprintf(stderr, "cannot serve on %s:%u: %s\n", qPrintable(AsIp), AwPort, qPrintable(error));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

struct TRun {
    double dSeconds = 0;
    qint64 iBytes = 0;
};

// One fetch by curl from the lan namespace; -1 seconds when it failed.
TRun Fetch(TNetLab& ALab, const QString& AsNs, const QStringList& APin, const QString& AsUrl, int AiBlksize, qint64 AiExpected)
{
    QString out;
    const int rc = ALab.Run(AsNs,
                            APin + QStringList{QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                             QStringLiteral("--tftp-blksize"), QString::number(AiBlksize), QStringLiteral("-w"),
                             QStringLiteral("%{time_total} %{size_download}"), AsUrl},
                            &out, 300000);
    const QStringList parts = out.trimmed().split(QLatin1Char(' '));
    TRun run;
    if (rc != 0 || parts.size() != 2 || parts[1].toLongLong() != AiExpected) {
        std::fprintf(stderr, "fetch %s (blksize %d) failed: rc %d, %s\n", qPrintable(AsUrl), AiBlksize, rc, qPrintable(out));
        run.dSeconds = -1;
        return run;
    }
    run.dSeconds = parts[0].toDouble();
    run.iBytes = parts[1].toLongLong();
    return run;
}

double Median(std::vector<double> AValues)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    const size_t n = AValues.size();
    return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

// Waits until a UDP socket is bound to AsIp:AiPort in the lab's PC namespace (as "ss" lists it), while AProc
// runs; false when the time is up or the process ended first.
bool WaitUdpListener(TTwoLanLab& ALab, const QString& AsIp, int AiPort, QProcess* AProc, int AiMs)
{
    const QString local = QStringLiteral("%1:%2").arg(AsIp).arg(AiPort);
    QDeadlineTimer deadline(AiMs);
    while (AProc && AProc->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QString out;
        if (ALab.Run(ALab.sPc, {QStringLiteral("ss"), QStringLiteral("-H"), QStringLiteral("-u"), QStringLiteral("-l"), QStringLiteral("-n")}, &out) == 0
            && out.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).contains(local))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString& AsName, const QString& AsDefault) {
        const qsizetype i = args.indexOf(AsName);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : AsDefault;
    };
    if (args.contains(QStringLiteral("--serve")))
        return Serve(option(QStringLiteral("--serve"), QString()), option(QStringLiteral("--bind"), QStringLiteral("0.0.0.0")),
                     quint16(option(QStringLiteral("--port"), QStringLiteral("69")).toUInt()));

    if (const QString why = TNetLab::SkipReason(); !why.isEmpty()) {
        std::fprintf(stderr, "bench_tftp needs network namespaces: %s\n", qPrintable(why));
        return 2;
    }
    const qint64 size = option(QStringLiteral("--size"), QStringLiteral("16")).toLongLong() << 20;
    const int runs = option(QStringLiteral("--runs"), QStringLiteral("7")).toInt();
    const bool verbose = args.contains(QStringLiteral("--verbose"));
    QList<int> blksizes;
    for (const QString& b : option(QStringLiteral("--blksize"), QStringLiteral("512,1428,8192")).split(QLatin1Char(',')))
        blksizes << b.toInt();

    TTwoLanLab lab;
    if (!lab.IsOk()) {
        std::fprintf(stderr, "no lab: %s\n", qPrintable(lab.sError()));
        return 2;
    }
    // Each server gets its own folder holding the same file; tftpd-hpa reads it as user tftp.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_tftp_XXXXXX"));
    const QString ours = dir.filePath(QStringLiteral("ours"));
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    QDir().mkpath(ours);
    QDir().mkpath(theirs);
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    ::chmod(theirs.toLocal8Bit().constData(), 0755);
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(1);
    for (qint64 i = 0; i + 4 <= size; i += 4) {
        const quint32 v = gen.generate();
        std::memcpy(data.data() + i, &v, 4);
    }
    for (const QString& folder : {ours, theirs}) {
        QFile f(QDir(folder).filePath(QStringLiteral("image.bin")));
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != size) {
            std::fprintf(stderr, "cannot write the test file\n");
            return 2;
        }
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }

    const QString ip = TTwoLanLab::csPcIp1;
    // Where the processes run, the same for both servers. "same" (the default) puts servers and client on
    // CPU 0: each round trip then costs what the server and the client do. "spread" puts the client on
    // CPU 1: each round trip then also pays two cross-CPU wake-ups, which on a virtual machine cost more
    // than everything else and hide the servers' own work. "free" leaves it to the scheduler.
    const QString placement = option(QStringLiteral("--placement"), QStringLiteral("same"));
    const bool pin = placement != QLatin1String("free");
    if (pin && placement != QLatin1String("same") && (placement != QLatin1String("spread") || QThread::idealThreadCount() < 2)) {
        std::fprintf(stderr, "--placement is same, spread (two CPUs or more) or free\n");
        return 2;
    }
    const QStringList serverPin = pin ? QStringList{QStringLiteral("-c"), QStringLiteral("0")} : QStringList();
    const QStringList clientPin = pin ? QStringList{QStringLiteral("taskset"), QStringLiteral("-c"),
                                                    placement == QLatin1String("spread") ? QStringLiteral("1") : QStringLiteral("0")}
                                      : QStringList();
    QProcess* ourServer = lab.Spawn(lab.sPc, pin ? QStringLiteral("taskset") : QCoreApplication::applicationFilePath(),
                                    (pin ? serverPin + QStringList{QCoreApplication::applicationFilePath()} : QStringList())
                                        + QStringList{QStringLiteral("--serve"), ours, QStringLiteral("--bind"), ip, QStringLiteral("--port"), QStringLiteral("69")});
    QProcess* theirServer = lab.Spawn(lab.sPc, pin ? QStringLiteral("taskset") : QStringLiteral("in.tftpd"),
                                      (pin ? serverPin + QStringList{QStringLiteral("in.tftpd")} : QStringList())
                                          + QStringList{QStringLiteral("-L"), QStringLiteral("-s"), theirs, QStringLiteral("-a"), ip + QStringLiteral(":6969")});
    if (!TNetLab::WaitOutput(ourServer, "ready", 10000) || !theirServer) {
        std::fprintf(stderr, "servers did not start: %s\n", TNetLab::Output(ourServer).constData());
        return 2;
    }
    // tftpd-hpa prints nothing when it is ready: wait until its socket is bound in the PC namespace.
    if (!WaitUdpListener(lab, ip, 6969, theirServer, 10000)) {
        std::fprintf(stderr, "tftpd-hpa did not bind %s:6969: %s\n", qPrintable(ip), TNetLab::Output(theirServer).constData());
        return 2;
    }

    QTextStream out(stdout);
    out << QStringLiteral("TFTP read of a %1 MiB file by curl over a veth link, %2 pairs of runs back to back%3\n")
               .arg(size >> 20)
               .arg(runs)
               .arg(placement == QLatin1String("same")     ? QStringLiteral(" (servers and client on CPU 0)")
                    : placement == QLatin1String("spread") ? QStringLiteral(" (servers on CPU 0, client on CPU 1)")
                                                           : QStringLiteral(" (CPUs as the scheduler likes)"));
    out << QStringLiteral("throughput: median of each server's runs; ratio: median of the pairs' ratios\n");
    out << QStringLiteral("%1 %2 %3 %4\n").arg(QStringLiteral("blksize"), 8).arg(QStringLiteral("ours MB/s"), 12).arg(QStringLiteral("tftpd-hpa MB/s"), 15).arg(QStringLiteral("ours/theirs"), 12);
    out.flush();
    bool allMet = true;
    for (int blksize : blksizes) {
        std::vector<double> oursMBps, theirsMBps, ratios;
        const QString ourUrl = QStringLiteral("tftp://%1:69/image.bin").arg(ip);
        const QString theirUrl = QStringLiteral("tftp://%1:6969/image.bin").arg(ip);
        for (int r = 0; r < runs; ++r) {
            // Alternate which goes first, so that neither always meets a warm or a cold machine.
            double pair[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                const bool oursNow = (r + k) % 2 == 0;
                const TRun run = Fetch(lab, lab.sLan1, clientPin, oursNow ? ourUrl : theirUrl, blksize, size);
                if (run.dSeconds <= 0)
                    return 1;
                const double mbps = double(run.iBytes) / run.dSeconds / 1e6;
                (oursNow ? oursMBps : theirsMBps).push_back(mbps);
                pair[oursNow ? 0 : 1] = mbps;
                if (verbose)
                    std::fprintf(stderr, "  blksize %d %s %.2f MB/s\n", blksize, oursNow ? "ours  " : "theirs", mbps);
            }
            ratios.push_back(pair[0] / pair[1]);
        }
        const double o = Median(oursMBps);
        const double t = Median(theirsMBps);
        // Each pair of runs back to back meets the same machine; the median of their ratios is the figure.
        const double ratio = Median(ratios);
        allMet &= ratio >= 1.0;
        out << QStringLiteral("%1 %2 %3 %4\n").arg(blksize, 8).arg(o, 12, 'f', 2).arg(t, 15, 'f', 2).arg(ratio, 12, 'f', 3);
        out.flush();
    }
    out << (allMet ? "goal (ours/theirs >= 1.0 at every size): met\n" : "goal (ours/theirs >= 1.0 at every size): NOT met\n");
    return 0;
}
