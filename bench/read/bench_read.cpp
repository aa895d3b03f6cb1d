// Read benchmark, in namespaces it builds and removes (root): every visible command of one simulated module
// read through the window (a click in the device list, until the grid has every answer) against zykcfg-cli
// reading the same commands from the same module. Compared per command: the CLI's cost per command is the
// difference between a run reading all of them and a run reading one, which takes off the program's start
// and its search for the module.
#include "uAppRun.h"
#include "uDevListLogic.h"
#include "uMain.h"
#include "uNetLab.h"
#include "uParamGridModel.h"
#include "uParamRead.h"
#include "uPublic.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Milliseconds one run of zykcfg-cli takes in the lab's PC namespace; -1 when it failed.
double CliRun(TTwoLanLab& ALab, const QStringList& AArgs)
{
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ALab.sPc, QStringLiteral(ZYK_CLI)} + AArgs
                                      + QStringList{QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB)});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

// Runs the event loop until `APred` holds, checking it after every turn, as the program's own loop would
// react to an answer; false after `AiMs` milliseconds. (QTest::qWaitFor sleeps 10 ms between its turns, so a
// read of one command after another would measure those sleeps.)
bool WaitUntil(const std::function<bool()>& APred, int AiMs)
{
    QDeadlineTimer deadline(AiMs);
    QTimer wake;  // the loop sleeps until an event comes; this one comes at the deadline
    wake.setSingleShot(true);
    wake.start(AiMs);
    while (!APred()) {
        if (deadline.hasExpired())
            return APred();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const QString why = TNetLab::SkipReason(); !why.isEmpty()) {
        std::printf("bench_read: %s\n", qPrintable(why));
        return 1;
    }
    TTwoLanLab lab;
    const QString ip = TTwoLanLab::ModuleIp(1, 0);
    if (!lab.IsOk() || !lab.AddModuleAddrs(1, 1)) {
        std::printf("bench_read: lab failed: %s\n", qPrintable(lab.sError()));
        return 1;
    }
    QProcess* sim = lab.Spawn(lab.sLan1, QStringLiteral(ZYK_MODSIM),
                              {QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB), QStringLiteral("--module"), ip});
    if (!TNetLab::WaitOutput(sim, "ready:", 30000)) {
        std::printf("bench_read: the simulator did not start\n");
        return 1;
    }
    const int rounds = 7;
    std::vector<double> windowMs, prepareMs, answersMs;
    QStringList commands;
    {
        TNetLab::TEnter in(lab.sPc);
        QTemporaryDir dir;
        QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db")));
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        TAppRun run(dir.path());
        run.Start();
        TfrmMain& w = *run.MainForm();
        w.show();
        w.ActionSearch->trigger();
        TDevListLogic& devs = w.Flow()->DevList();
        if (!QTest::qWaitFor([&] { return devs.iListedCount() == 1; }, 10000)) {
            std::printf("bench_read: the module was not found\n");
            return 1;
        }
        TDevice* dev = devs.Model()->DevByLvItem(0);
        // The first answer ends the read's preparation (the grid built from the database); from there on
        // every answer is a command's round trip and its showing.
        QElapsedTimer clock;
        qint64 firstNs = -1, lastNs = -1;
        QObject::connect(&w.Flow()->Read(), &TParamRead::RowAnswered, [&] {
            lastNs = clock.nsecsElapsed();
            if (firstNs < 0)
                firstNs = lastNs;
        });
        for (int i = 0; i < rounds; ++i) {
            firstNs = lastNs = -1;
            clock.start();
            devs.LeftClick(0, 1);
            if (!WaitUntil([&] { return dev->Queue().isEmpty() && w.Flow()->Grid().rowCount() > 0; }, 60000)) {
                std::printf("bench_read: the window's read did not end\n");
                return 1;
            }
            windowMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            prepareMs.push_back(double(firstNs) / 1e6);
            answersMs.push_back(double(lastNs - firstNs) / 1e6);
        }
        TParamGridModel& grid = w.Flow()->Grid();
        for (const QModelIndex& row : grid.FlatRows())
            if (grid.bIsCommandRow(row) && grid.GetCmdRowVisiable(row))
                commands << grid.GetsCmdWordByGridRow(row);
        commands.removeDuplicates();
        run.Shutdown();
        QDir::setCurrent(oldCwd);
    }
    std::vector<double> cliReadMs, cliFindMs;
    for (int i = 0; i < rounds; ++i) {
        const double find = CliRun(lab, {QStringLiteral("read"), ip, QStringLiteral("VER")});
        const double read = CliRun(lab, QStringList{QStringLiteral("read"), ip} + commands);
        if (find < 0 || read < 0) {
            std::printf("bench_read: zykcfg-cli failed\n");
            return 1;
        }
        cliFindMs.push_back(find);
        cliReadMs.push_back(read);
    }
    const double n = double(commands.size());
    const double winPer = Median(answersMs) / std::max(n - 1, 1.0);
    const double cliPer = (Median(cliReadMs) - Median(cliFindMs)) / std::max(n - 1, 1.0);
    std::printf("read of %.0f commands from one module (median of %d): window %.1f ms in all, %.1f ms until the first "
                "answer (the grid built), %.2f ms a further command; zykcfg-cli %.1f ms for all, %.1f ms for one, "
                "%.2f ms a further command; ratio a further command %.2f (goal <= 1.2)\n",
                n, rounds, Median(windowMs), Median(prepareMs), winPer, Median(cliReadMs), Median(cliFindMs), cliPer,
                winPer / std::max(cliPer, 0.001));
    return 0;
}
