// Read benchmark, in namespaces it builds and removes (root): every visible command of one simulated module
// read through the window (a click in the device list, until the grid has every answer), against the order
// runner zykcfg-cli reads with, run in this process on the same commands of the same module: inside the
// running window (on its transceiver, the grid and the log following every answer) and without a window (a
// transceiver of its own, as the CLI has). Each is timed from the first answer to the last, so neither a
// program's start, nor the search, nor the grid's build counts: the figures compared are per further command.
#include "uAppRun.h"
#include "uDevListLogic.h"
#include "uMain.h"
#include "uDmDatabase.h"
#include "uIniOpt.h"
#include "uNetLab.h"
#include "uOrderRunner.h"
#include "uParamGridModel.h"
#include "uParamRead.h"
#include "uPublic.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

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
#include <memory>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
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

// Reads `ACommands` (query orders the device already has) from `ADev` through the order runner on `AHub`, as
// zykcfg-cli reads, every command also after one failed; the milliseconds from the first answer to the last,
// -1 when a command got no answer.
double RunnerAnswersMs(TSendHub& AHub, TDevice* ADev, const QStringList& ACommands)
{
    QList<TOrder*> orders;
    for (const QString& cmd : ACommands)
        if (TQueryOrder* q = ADev->Orders().FindQueryCmd(cmd))
            orders << q;
    if (orders.size() != ACommands.size())
        return -1;
    TOrderRunner runner(AHub);
    runner.setbGoOnAfterFailure(true);
    QElapsedTimer clock;
    qint64 firstNs = -1, lastNs = -1;
    bool finished = false;
    QObject::connect(&runner, &TOrderRunner::OrderFinished, [&] {
        lastNs = clock.nsecsElapsed();
        if (firstNs < 0)
            firstNs = lastNs;
    });
    QObject::connect(&runner, &TOrderRunner::Finished, [&finished] { finished = true; });
    clock.start();
    if (!runner.Run(ADev, orders) || !WaitUntil([&finished] { return finished; }, 60000))
        return -1;
    for (const TOrderRunResult& r : runner.Results())
        if (!r.bReported || r.Status != osSuccess)
            return -1;
    return double(lastNs - firstNs) / 1e6;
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
    std::vector<double> windowMs, prepareMs, answersMs, runnerInWindowMs, runnerMs;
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
        // The same commands through the order runner, with the window on screen.
        for (int i = 0; i < rounds; ++i) {
            const double ms = RunnerAnswersMs(w.Flow()->Hub(), dev, commands);
            if (ms < 0) {
                std::printf("bench_read: the order runner's read in the window failed\n");
                return 1;
            }
            runnerInWindowMs.push_back(ms);
        }
        run.Shutdown();
        QDir::setCurrent(oldCwd);
    }
    // The order runner without a window, on a transceiver set up as zykcfg-cli sets up its own.
    {
        TNetLab::TEnter in(lab.sPc);
        QTemporaryDir dir;
        QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db")));
        TDmDatabase db;
        if (db.Open(dir.path()) != TDmDatabase::orOk) {
            std::printf("bench_read: the command database did not open\n");
            return 1;
        }
        TSendHub hub;
        auto trx = std::make_unique<TUdpTrx>();
        trx->SetQueueParams(quint32(qMax(1, giSendIntervalMs)), gIniOpt.FATMaxReSendNum);
        TUdpTrx* udp = trx.get();
        hub.SetTrx(std::move(trx));
        TDevice* dev = nullptr;
        QObject::connect(&hub, &TSendHub::NewDev, [&dev](TDevice* ADev) { dev = ADev; });
        udp->Search();
        if (!WaitUntil([&dev] { return dev != nullptr; }, 10000)) {
            std::printf("bench_read: the module was not found without the window\n");
            return 1;
        }
        db.DefQueryOrders(dev->Orders());
        for (int i = 0; i < rounds; ++i) {
            const double ms = RunnerAnswersMs(hub, dev, commands);
            if (ms < 0) {
                std::printf("bench_read: the order runner's read without a window failed\n");
                return 1;
            }
            runnerMs.push_back(ms);
        }
    }
    const double further = std::max(double(commands.size()) - 1, 1.0);
    const double winPer = Median(answersMs) / further;
    const double inWinPer = Median(runnerInWindowMs) / further;
    const double cliPer = Median(runnerMs) / further;
    std::printf("read of %lld commands from one module (median of %d), per further command: window %.2f ms (%.1f ms "
                "in all, %.1f ms until the first answer, the grid built); the order runner in the window %.2f ms, "
                "without a window (zykcfg-cli's side) %.2f ms; ratio window/runner without a window %.2f (goal <= 1.2), "
                "runner in the window/without %.2f\n",
                qlonglong(commands.size()), rounds, winPer, Median(windowMs), Median(prepareMs), inWinPer, cliPer,
                winPer / std::max(cliPer, 0.001), inWinPer / std::max(cliPer, 0.001));
    return 0;
}
