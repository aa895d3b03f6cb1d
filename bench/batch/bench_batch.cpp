// Batch benchmark, in namespaces it builds and removes: a batch of 24 commands with 100 ms delays to 50
// simulated modules. For each command: how late its send started against its planned time (start + the
// delays before it) and when its 50 datagrams were all written; the run's total against the sum of the
// delays; the answers that came back. The peer: a bare socket on the same planned times, writing the
// same 50 datagrams from a precise timer, shows what this machine's event loop allows.
#include "uBatchRunner.h"
#include "uMemoryLineView.h"
#include "uNetLab.h"
#include "uPublic.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTimer>
#include <QTest>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int ciModules = 50;
constexpr int ciCommands = 24;
constexpr int ciDelayMs = 100;

// Deviations in microseconds: median and worst, printed in milliseconds.
struct TFigures {
    std::vector<qint64> Late;      // send start after its planned time
    std::vector<qint64> Written;   // last datagram written, after the planned time
    qint64 iTotalUs = 0;

    void Print(const char* AsWho) const
    {
        auto median = [](std::vector<qint64> v) { std::sort(v.begin(), v.end()); return v.empty() ? 0.0 : double(v[v.size() / 2]) / 1000.0; };
        auto worst = [](const std::vector<qint64>& v) { return v.empty() ? 0.0 : double(*std::max_element(v.begin(), v.end())) / 1000.0; };
        std::printf("  %-30s send start: median %.3f ms, worst %.3f ms late; all %d written: median %.3f ms, worst %.3f ms; total %.1f ms\n", AsWho,
                    median(Late), worst(Late), ciModules, median(Written), worst(Written), double(iTotalUs) / 1000.0);
    }
};

QProcess* StartSim(TTwoLanLab& lab)
{
    if (!lab.AddModuleAddrs(1, ciModules))
        return nullptr;
    QProcess* p = lab.Spawn(lab.LanNs(1), QStringLiteral(ZYK_MODSIM),
                            {QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB), QStringLiteral("--modules"),
                             TTwoLanLab::ModuleIp(1, 0) + QStringLiteral("+%1").arg(ciModules)});
    return TNetLab::WaitOutput(p, "ready:", 60000) ? p : nullptr;
}

// The same schedule on a bare socket: planned times from the start, a precise single-shot timer to each.
TFigures BarePeer()
{
    TFigures f;
    QUdpSocket sock;
    sock.bind(QHostAddress(TTwoLanLab::csPcIp1), 0);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    int sent = 0;
    auto sendOne = [&] {
        const qint64 planned = qint64(sent) * ciDelayMs * 1000;
        f.Late.push_back(clock.nsecsElapsed() / 1000 - planned);
        for (int m = 0; m < ciModules; ++m)
            sock.writeDatagram("AT+VER\r\n", QHostAddress(TTwoLanLab::ModuleIp(1, m)), gwDefSearchPort);
        f.Written.push_back(clock.nsecsElapsed() / 1000 - planned);
        ++sent;
        timer.start(int(qMax<qint64>(0, qint64(sent) * ciDelayMs - clock.elapsed())));
    };
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (sent < ciCommands)
            sendOne();
    });
    clock.start();
    sendOne();
    static_cast<void>(QTest::qWaitFor([&] { return sent >= ciCommands && !timer.isActive(); }, 10000));
    // The runner's total includes the last command's delay; so does the peer's.
    static_cast<void>(QTest::qWaitFor([&] { return clock.elapsed() >= ciCommands * ciDelayMs; }, 1000));
    f.iTotalUs = clock.nsecsElapsed() / 1000;
    while (sock.hasPendingDatagrams())
        sock.receiveDatagram();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (const QString why = TNetLab::SkipReason(); !why.isEmpty()) {
        std::printf("bench/batch skipped: %s\n", qPrintable(why));
        return 0;
    }
    TTwoLanLab lab;
    if (!lab.IsOk() || !StartSim(lab)) {
        std::printf("bench/batch: lab failed: %s\n", qPrintable(lab.sError()));
        return 1;
    }
    TNetLab::TEnter in(lab.sPc);

    TMemoryLineView view;
    TSendHub hub;
    hub.SetTrx(std::make_unique<TUdpTrx>());
    hub.Send()->CreatLogCtrl(&view);
    int answers = 0;
    QObject::connect(&hub, &TSendHub::RcvStr, [&](TDevice*, const QString& s) {
        if (s.startsWith(QLatin1String("+VER")))
            ++answers;
    });
    hub.Send()->Search();
    if (!QTest::qWaitFor([&] { return hub.Send()->GetDevices()->Count() >= ciModules; }, 10000)) {
        std::printf("bench/batch: only %d of %d modules found\n", hub.Send()->GetDevices()->Count(), ciModules);
        return 1;
    }
    QTest::qWait(300);  // discovery answers settle
    for (int i = 0; i < hub.Send()->GetDevices()->Count(); ++i)
        hub.Send()->GetDevices()->GetItem(i)->setDbChecked(true);

    TBatchRunner runner(hub);
    for (int k = 0; k < ciCommands; ++k)
        runner.SetRow(k, TrBatchRow{true, QStringLiteral("AT+VER"), false, true, QString::number(ciDelayMs)});

    TFigures batch;
    QElapsedTimer clock;
    QObject::connect(&runner, &TBatchRunner::Sending, [&](int, int AiNumber, int) {
        const qint64 planned = qint64(AiNumber - 1) * ciDelayMs * 1000;
        batch.Late.push_back(clock.nsecsElapsed() / 1000 - planned);
        // Runs once the runner is back in the event loop: every datagram of this command is written.
        QTimer::singleShot(0, &runner, [&, planned] { batch.Written.push_back(clock.nsecsElapsed() / 1000 - planned); });
    });
    bool finished = false;
    QObject::connect(&runner, &TBatchRunner::Finished, [&] {
        batch.iTotalUs = clock.nsecsElapsed() / 1000;
        finished = true;
    });
    clock.start();
    runner.Run();
    static_cast<void>(QTest::qWaitFor([&] { return finished; }, 30000));
    static_cast<void>(QTest::qWaitFor([&] { return answers >= ciModules * ciCommands; }, 3000));

    std::printf("batch of %d commands, %d ms apart, to %d simulated modules (sum of the delays %d ms):\n", ciCommands, ciDelayMs, ciModules,
                ciCommands * ciDelayMs);
    batch.Print("TBatchRunner over TUdpTrx:");
    std::printf("  answers received: %d of %d; total over the sum of the delays: %+.1f ms\n", answers, ciModules * ciCommands,
                double(batch.iTotalUs) / 1000.0 - ciCommands * ciDelayMs);
    hub.SetTrx(nullptr);
    BarePeer().Print("peer (bare socket, same plan):");
    return 0;
}
