// Window benchmark, in namespaces it builds and removes (root):
//  1. start-up: time from starting zykcfg to its first painted window, and its resident memory then,
//     against an empty QMainWindow program started and watched the same way;
//  2. a discovery burst: 1000 simulated modules answering one search in the real window (offscreen); every
//     module must be listed, and the longest stall of the window's event loop during the burst is printed
//     against the same window's idle event loop.
#include "uAppRun.h"
#include "uDevListPane.h"
#include "uMain.h"
#include "uNetLab.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct TStart {
    double dMs = -1;
    qint64 iRssKiB = -1;
};

// Starts `AsProgram` in the lab's PC namespace, offscreen, until it reports its first paint.
TStart StartOnce(TTwoLanLab& ALab, const QString& AsProgram, const QString& AsWorkDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZYK_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(AsWorkDir);
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), ALab.sPc, AsProgram});
    TStart result;
    QByteArray out;
    while (p.waitForReadyRead(30000) || p.state() == QProcess::Running) {
        out += p.readAllStandardOutput();
        if (const qsizetype at = out.indexOf("first-paint "); at >= 0 && out.indexOf('\n', at) > at) {
            result.dMs = double(clock.nsecsElapsed()) / 1e6;
            result.iRssKiB = out.mid(at + 12, out.indexOf('\n', at) - at - 12).trimmed().toLongLong();
            break;
        }
        if (clock.elapsed() > 60000)
            break;
    }
    if (!p.waitForFinished(30000))
        p.kill();
    return result;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BenchStartUp(TTwoLanLab& ALab)
{
    // zykcfg keeps its files beside itself: a copy in a folder of its own, with the shipped command set.
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("zykcfg"));
    if (!QFile::copy(QStringLiteral(ZYK_PROGRAM), exe) || !QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db")))) {
        std::printf("start-up: cannot copy the program\n");
        return;
    }
    QFile::setPermissions(exe, QFile::permissions(QStringLiteral(ZYK_PROGRAM)));
    const int rounds = 9;
    std::vector<double> oursMs, bareMs, oursKiB, bareKiB;
    // Alternating runs: whatever else the machine does falls on both.
    for (int i = 0; i < rounds; ++i) {
        const TStart bare = StartOnce(ALab, QStringLiteral(ZYK_BARE_WINDOW), dir.path());
        const TStart ours = StartOnce(ALab, exe, dir.path());
        if (bare.dMs < 0 || ours.dMs < 0) {
            std::printf("start-up: a program did not report its first paint\n");
            return;
        }
        bareMs.push_back(bare.dMs);
        oursMs.push_back(ours.dMs);
        bareKiB.push_back(double(bare.iRssKiB));
        oursKiB.push_back(double(ours.iRssKiB));
    }
    const double ms = Median(oursMs), baseMs = Median(bareMs), kib = Median(oursKiB), baseKiB = Median(bareKiB);
    std::printf("start-up to first paint (median of %d): zykcfg %.1f ms, empty QMainWindow %.1f ms, ratio %.2f (goal <= 2)\n",
                rounds, ms, baseMs, ms / baseMs);
    std::printf("resident memory at first paint: zykcfg %.0f KiB, empty QMainWindow %.0f KiB, ratio %.2f\n", kib, baseKiB,
                kib / baseKiB);
}

// The longest gap between the ticks of a 1 ms timer while `ADone` is false (or `AiLimitMs` passed).
struct TStall {
    double dLongestMs = 0;
    double dTotalMs = 0;
};
TStall ProbeEventLoop(const std::function<bool()>& ADone, int AiLimitMs)
{
    TStall stall;
    QElapsedTimer clock, sinceTick;
    clock.start();
    sinceTick.start();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        stall.dLongestMs = std::max(stall.dLongestMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    probe.start(1);
    while (!ADone() && clock.elapsed() < AiLimitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    stall.dTotalMs = double(clock.nsecsElapsed()) / 1e6;
    return stall;
}

// Runs the event loop until the window has painted once and everything that paint left queued has run: the
// first paint is start-up work, not the idle loop the burst is compared with. False after `AiLimitMs`.
bool WaitFirstPaint(QWidget& AWindow, int AiLimitMs)
{
    class TPaintSeen : public QObject {
    public:
        bool bSeen = false;
        bool eventFilter(QObject*, QEvent* AEvent) override
        {
            bSeen = bSeen || AEvent->type() == QEvent::Paint;
            return false;
        }
    } seen;
    AWindow.installEventFilter(&seen);
    QElapsedTimer clock;
    clock.start();
    QTimer wake;  // the loop sleeps until an event comes; this one comes at the limit
    wake.setSingleShot(true);
    wake.start(AiLimitMs);
    while (!seen.bSeen && clock.elapsed() < AiLimitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    AWindow.removeEventFilter(&seen);
    QCoreApplication::processEvents();
    return seen.bSeen;
}

void BenchDiscoveryBurst(TTwoLanLab& ALab)
{
    const int modules = 1000;
    if (!ALab.AddModuleAddrs(1, modules)) {
        std::printf("discovery burst: module addresses failed: %s\n", qPrintable(ALab.sError()));
        return;
    }
    QProcess* sim = ALab.Spawn(ALab.LanNs(1), QStringLiteral(ZYK_MODSIM),
                               {QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB), QStringLiteral("--modules"),
                                TTwoLanLab::ModuleIp(1, 0) + QStringLiteral("+%1").arg(modules)});
    if (!TNetLab::WaitOutput(sim, "ready:", 60000)) {
        std::printf("discovery burst: the simulator did not start\n");
        return;
    }
    TNetLab::TEnter in(ALab.sPc);
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db")));
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        TAppRun run(dir.path());
        run.Start();
        TfrmMain& window = *run.MainForm();
        window.resize(1121, 732);
        window.show();
        if (!WaitFirstPaint(window, 30000)) {
            std::printf("discovery burst: the window did not paint\n");
            run.Shutdown();
            QDir::setCurrent(oldCwd);
            return;
        }
        // Peer: the same event loop with the window painted and nothing arriving, for as long as a burst lasts.
        const TStall idle = ProbeEventLoop([] { return false; }, 1000);
        const QAbstractItemModel* list = window.DevListPane()->ListView()->model();
        window.ActionSearch->trigger();
        const TStall burst = ProbeEventLoop([&] { return list->rowCount() >= modules; }, 30000);
        std::printf("discovery burst in the window: %d of %d modules listed in %.0f ms; longest event-loop stall %.1f ms "
                    "(goal < 50), idle window %.1f ms, ratio %.1f\n",
                    list->rowCount(), modules, burst.dTotalMs, burst.dLongestMs, idle.dLongestMs,
                    burst.dLongestMs / std::max(idle.dLongestMs, 0.001));
        run.Shutdown();
    }
    QDir::setCurrent(oldCwd);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const QString why = TNetLab::SkipReason(); !why.isEmpty()) {
        std::printf("bench_window: %s\n", qPrintable(why));
        return 1;
    }
    TTwoLanLab lab;
    if (!lab.IsOk()) {
        std::printf("bench_window: lab failed: %s\n", qPrintable(lab.sError()));
        return 1;
    }
    BenchStartUp(lab);
    BenchDiscoveryBurst(lab);
    return 0;
}
