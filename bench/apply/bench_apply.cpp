// Apply benchmark, in namespaces it builds and removes: a profile of 30 commands (the shipped set's first 30
// settings with their default values) written and read back on 100 simulated modules at once, against the
// same profile on one module alone. Each module has its own order queue, so with modules that take time over
// each command the whole run should take not much longer than one module; the goal is at most 1.5 times.
// Modules that answer at once show the other bound, the frames per second this machine handles. Figures are
// the best of a few runs each.
#include "uDmDatabase.h"
#include "uMemoryLineView.h"
#include "uNetLab.h"
#include "uOrder.h"
#include "uProfileApply.h"
#include "uPublic.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int ciModules = 100;
constexpr int ciCommands = 30;
constexpr int ciRuns = 3;
constexpr int ciAnswerDelayMs = 10;

// The first 30 settings of the shipped command set, each with its default values.
QList<TProfileEntry> Profile()
{
    TDmDatabase db;
    QList<TProfileEntry> entries;
    if (!db.Db().Open(QStringLiteral(ZYK_DATA_DB), TSqliteDb::omReadOnly))
        return entries;
    TOrders orders;
    db.DefQueryOrders(orders);
    for (int i = 0; i < orders.Count() && entries.size() < ciCommands; ++i) {
        const TQueryOrder* q = orders.GetItem(i)->AsQueryOrder();
        if (!q || q->Params().Count() == 0 || TProfileCommandSet::IsModuleIdentity(q->sCmdWord()))
            continue;
        QStringList values;
        for (int p = 0; p < q->Params().Count(); ++p)
            values << q->Params().GetItem(p)->sParamDef();
        entries << TProfileEntry{q->sCmdWord(), values.join(QLatin1Char(',')), 0};
    }
    return entries;
}

// Milliseconds for one apply of the jobs, or -1 when it did not end or a command was not confirmed.
double TimeApply(TSendHub& AHub, const QList<TApplyJob>& AJobs)
{
    // An event loop that ends on the signal: a polling wait would sleep between answers and time itself.
    TProfileApply apply(AHub);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&apply, &TProfileApply::Finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (!apply.Start(AJobs))
        return -1;
    loop.exec();
    if (!finished)
        return -1;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    for (const TApplyModuleResult& m : apply.Results())
        if (!m.bAllConfirmed())
            return -1;
    return ms;
}

double Best(TSendHub& AHub, const QList<TApplyJob>& AJobs)
{
    double best = -1;
    for (int run = 0; run < ciRuns; ++run) {
        const double ms = TimeApply(AHub, AJobs);
        if (ms < 0)
            return -1;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (const QString why = TNetLab::SkipReason(); !why.isEmpty()) {
        std::printf("bench_apply: skipped: %s\n", qPrintable(why));
        return 0;
    }
    const QList<TProfileEntry> profile = Profile();
    if (profile.size() != ciCommands) {
        std::printf("bench_apply: the command database %s has %lld settings, not %d\n", ZYK_DATA_DB, qlonglong(profile.size()), ciCommands);
        return 1;
    }
    // Network 1: modules that answer at once (the machine's throughput); network 2: modules that take
    // ciAnswerDelayMs over each command, as real ones do (what serving them side by side is for).
    TTwoLanLab lab;
    if (!lab.IsOk() || !lab.AddModuleAddrs(1, ciModules) || !lab.AddModuleAddrs(2, ciModules)) {
        std::printf("bench_apply: lab: %s\n", qPrintable(lab.sError()));
        return 1;
    }
    for (int lan = 1; lan <= 2; ++lan) {
        QStringList args{QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB)};
        if (lan == 2)
            args << QStringLiteral("--answer-delay") << QString::number(ciAnswerDelayMs);
        args << QStringLiteral("--modules") << TTwoLanLab::ModuleIp(lan, 0) + QStringLiteral("+%1").arg(ciModules);
        if (!TNetLab::WaitOutput(lab.Spawn(lab.LanNs(lan), QStringLiteral(ZYK_MODSIM), args), "ready:", 60000)) {
            std::printf("bench_apply: the simulator did not start\n");
            return 1;
        }
    }
    TNetLab::TEnter in(lab.sPc);
    gbWaitModuleRespond = true;
    TSendHub hub;
    TMemoryLineView log;
    auto trx = std::make_unique<TUdpTrx>();
    trx->CreatLogCtrl(&log);
    trx->SetQueueParams(quint32(giDefUdpSendIntervalMs), 3);
    hub.SetTrx(std::move(trx));
    hub.Send()->SetIsActive(true);
    hub.Send()->Search();
    if (!QTest::qWaitFor([&] { return hub.Send()->GetDevices()->Count() >= 2 * ciModules; }, 20000)) {
        std::printf("bench_apply: only %d of %d modules answered\n", hub.Send()->GetDevices()->Count(), 2 * ciModules);
        return 1;
    }
    std::printf("apply a %d-command profile with read-back to %d modules at once against one alone (best of %d runs)\n", ciCommands, ciModules, ciRuns);
    double ratio = 0;
    for (int lan = 1; lan <= 2; ++lan) {
        QList<TApplyJob> all;
        for (int i = 0; i < hub.Send()->GetDevices()->Count(); ++i)
            if (TDevice* d = hub.Send()->GetDevices()->GetItem(i); d->DsIp().startsWith(QStringLiteral("10.%1.").arg(lan)))
                all << TApplyJob{d, profile};
        const double one = Best(hub, {all.first()});
        const double many = Best(hub, all);
        if (one < 0 || many < 0) {
            std::printf("bench_apply: a run did not confirm every command\n");
            return 1;
        }
        ratio = many / one;
        std::printf("  modules answering %s:\n", lan == 1 ? "at once" : qPrintable(QStringLiteral("after %1 ms").arg(ciAnswerDelayMs)));
        std::printf("    one module alone:   %8.1f ms (%d frames)\n", one, 2 * ciCommands);
        std::printf("    %d modules at once: %8.1f ms (%d frames); one after another: about %.0f ms\n", ciModules, many, 2 * ciCommands * ciModules, one * ciModules);
        std::printf("    ratio %.2f%s\n", ratio, lan == 2 ? " (goal: at most 1.50)" : " (no module to wait for: bound by this machine's frames per second)");
    }
    hub.SetTrx(nullptr);
    return ratio <= 1.5 ? 0 : 1;
}
