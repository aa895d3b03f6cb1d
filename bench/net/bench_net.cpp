// Network benchmark, in namespaces it builds and removes:
//  1. discovery of 1000 simulated modules in one search: how many are listed and when the last one was,
//     against a bare socket that only counts the answers to the same kind of broadcast;
//  2. reading 20 commands from each of 50 modules at once: total time against the ideal of 20 round
//     trips, a round trip being measured on a bare socket to one module.
#include "uDmDatabase.h"
#include "uMemoryLineView.h"
#include "uNetLab.h"
#include "uPublic.h"
#include "uUdpTrx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>
#include <cstdio>
#include <sys/socket.h>

namespace {

QProcess* StartSim(TTwoLanLab& lab, int lan, int count)
{
    if (!lab.AddModuleAddrs(lan, count))
        return nullptr;
    QProcess* p = lab.Spawn(lab.LanNs(lan), QStringLiteral(ZYK_MODSIM),
                            {QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB), QStringLiteral("--modules"),
                             TTwoLanLab::ModuleIp(lan, 0) + QStringLiteral("+%1").arg(count)});
    return TNetLab::WaitOutput(p, "ready:", 60000) ? p : nullptr;
}

void BenchDiscovery()
{
    const int modules = 1000;
    TTwoLanLab lab;
    if (!lab.IsOk() || !StartSim(lab, 1, modules)) {
        std::printf("discovery: lab failed: %s\n", qPrintable(lab.sError()));
        return;
    }
    TNetLab::TEnter in(lab.sPc);

    // Peer: a bare socket on the search port, broadcasting the keyword and counting the answers.
    int bareCount = 0;
    qint64 bareLast = 0;
    {
        QUdpSocket bare;
        bare.bind(QHostAddress(TTwoLanLab::csPcIp1), gwDefSearchPort);
        // The same receive buffer as the endpoint's.
        const int size = 4 << 20;
        ::setsockopt(int(bare.socketDescriptor()), SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
        QElapsedTimer clock;
        clock.start();
        bare.writeDatagram(gsDefSearchWord.toLatin1(), QHostAddress(gsBroadcastIp), gwDefSearchPort);
        QObject::connect(&bare, &QUdpSocket::readyRead, [&] {
            while (bare.hasPendingDatagrams()) {
                bare.receiveDatagram();
                ++bareCount;
                bareLast = clock.elapsed();
            }
        });
        static_cast<void>(QTest::qWaitFor([&] { return bareCount >= modules; }, 3000));
    }

    TMemoryLineView view;
    TUdpTrx trx;
    trx.CreatLogCtrl(&view);
    int listed = 0;
    qint64 last = 0;
    QElapsedTimer clock;
    trx.RegisterOnNewDev([&](TDevice*) {
        ++listed;
        last = clock.elapsed();
    });
    trx.SetIsActive(true);
    clock.start();
    trx.Search();
    static_cast<void>(QTest::qWaitFor([&] { return listed >= modules; }, 5000));
    std::printf("discovery of %d modules in one search: %d listed, the last after %lld ms\n", modules, listed, (long long)last);
    std::printf("  peer (bare socket counting answers): %d received, the last after %lld ms\n", bareCount, (long long)bareLast);
    std::printf("  ratio listed/received %.3f, time ratio %.2f\n", bareCount ? double(listed) / bareCount : 0.0,
                bareLast ? double(last) / double(bareLast) : 0.0);
}

void BenchReads()
{
    const int modules = 50, perLan = 25, commands = 20;
    TTwoLanLab lab;
    if (!lab.IsOk() || !StartSim(lab, 1, perLan) || !StartSim(lab, 2, modules - perLan)) {
        std::printf("reads: lab failed: %s\n", qPrintable(lab.sError()));
        return;
    }
    TNetLab::TEnter in(lab.sPc);
    TDmDatabase db;
    db.Db().Open(QStringLiteral(ZYK_DATA_DB), TSqliteDb::omReadOnly);

    // Peer: one round trip, AT+VER to one module and its answer, on a bare socket (median of 200).
    std::vector<qint64> rtts;
    {
        QUdpSocket bare;
        bare.bind(QHostAddress(TTwoLanLab::csPcIp1), 0);
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            bare.writeDatagram("AT+VER\r\n", QHostAddress(TTwoLanLab::ModuleIp(1, 0)), gwDefSearchPort);
            if (bare.waitForReadyRead(1000)) {
                bare.receiveDatagram();
                rtts.push_back(t.nsecsElapsed());
            }
        }
    }
    std::sort(rtts.begin(), rtts.end());
    const double rttMs = rtts.empty() ? 0.0 : double(rtts[rtts.size() / 2]) / 1e6;

    TMemoryLineView view;
    TUdpTrx trx;
    trx.CreatLogCtrl(&view);
    trx.SetQueueParams(giDefUdpSendIntervalMs, 3);
    int ok = 0, bad = 0;
    trx.RegisterOnRcvQuery([&](TDevice*, TQueryOrder* o) { (o->OrderStatus() == osSuccess ? ok : bad)++; });
    int found = 0;
    trx.RegisterOnNewDev([&](TDevice*) { ++found; });
    trx.Search();
    static_cast<void>(QTest::qWaitFor([&] { return found >= modules; }, 5000));
    if (found < modules) {
        std::printf("reads: only %d of %d modules found\n", found, modules);
        return;
    }
    for (int i = 0; i < trx.GetDevices()->Count(); ++i) {
        TDevice* d = trx.GetDevices()->GetItem(i);
        db.DefQueryOrders(d->Orders());
        for (int k = 0; k < commands && k < d->Orders().Count(); ++k)
            d->Queue().enqueue(d->Orders().GetItem(k));
    }
    // The way the window starts a read: the orders wait for the next tick, so the clock starts at it.
    QElapsedTimer clock;
    clock.start();
    trx.tmrSendTimer();
    static_cast<void>(QTest::qWaitFor([&] { return trx.QueuesEmpty(); }, 120000));
    const qint64 total = clock.elapsed();
    std::printf("reading %d commands from each of %d modules at once: %lld ms, %d answered, %d failed or timed out\n", commands, modules,
                (long long)total, ok, bad);
    std::printf("  peer: one round trip on a bare socket %.3f ms, ideal %d round trips %.2f ms; ratio %.1f\n", rttMs, commands,
                rttMs * commands, rttMs > 0 ? double(total) / (rttMs * commands) : 0.0);
    std::printf("  per order on the transceiver's side: %.3f ms (all %d orders go through one event loop)\n",
                double(total) / double(modules * commands), modules * commands);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (const QString why = TNetLab::SkipReason(); !why.isEmpty()) {
        std::printf("bench/net skipped: %s\n", qPrintable(why));
        return 0;
    }
    BenchDiscovery();
    BenchReads();
    return 0;
}
