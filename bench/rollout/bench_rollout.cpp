// Rollout: one firmware image to 16 simulated modules by zykcfg-cli upgrade --sheet --parallel 8, against the
// same image to one module alone (zykcfg-cli upgrade --mac ...), in a throwaway namespace lab. Runs alternate;
// the median of each is reported, with the rollout's time per module against the single upgrade.
//
//   bench_rollout [--size KIB] [--modules N] [--parallel N] [--runs N] [--confirm]
//
// Without --confirm both skip the wait for the modules to come back (--no-confirm): what is measured is the
// trigger, BOOTP and TFTP of every module. With it the simulated modules restart at once with a new version
// and each run includes the searches that confirm them.
#include "uNetLab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

QString MacOf(const QString& AsIp)
{
    return QStringLiteral("02A0%1").arg(QHostAddress(AsIp).toIPv4Address(), 8, 16, QLatin1Char('0')).toUpper();
}

double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues.empty() ? 0 : AValues[AValues.size() / 2];
}

// Seconds one zykcfg-cli run took; -1 when it failed (its output printed).
double TimedRun(TNetLab& ALab, const QString& AsNs, const QStringList& AArgs)
{
    QElapsedTimer clock;
    clock.start();
    QString out;
    const int rc = ALab.Run(AsNs, QStringList{QStringLiteral(ZYK_CLI)} + AArgs, &out, 600000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (rc != 0) {
        std::fprintf(stderr, "zykcfg-cli %s failed (%d):\n%s\n", qPrintable(AArgs.join(QLatin1Char(' '))), rc, qPrintable(out));
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int sizeKib = 512, modules = 16, parallel = 8, runs = 3;
    bool confirm = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        auto number = [&](int& AValue) {
            bool ok = i + 1 < args.size();
            if (ok)
                AValue = args[++i].toInt(&ok);
            return ok && AValue > 0;
        };
        const QString& a = args[i];
        if ((a == QLatin1String("--size") && number(sizeKib)) || (a == QLatin1String("--modules") && number(modules))
            || (a == QLatin1String("--parallel") && number(parallel)) || (a == QLatin1String("--runs") && number(runs)))
            continue;
        if (a == QLatin1String("--confirm")) {
            confirm = true;
            continue;
        }
        std::fprintf(stderr, "usage: bench_rollout [--size KIB] [--modules N] [--parallel N] [--runs N] [--confirm]\n");
        return 2;
    }
    if (const QString why = TNetLab::SkipReason(); !why.isEmpty()) {
        std::fprintf(stderr, "bench_rollout: %s\n", qPrintable(why));
        return 1;
    }
    TTwoLanLab lab;
    // The sheet's modules and one more for the upgrade alone.
    if (!lab.IsOk() || !lab.AddModuleAddrs(1, modules + 1)) {
        std::fprintf(stderr, "bench_rollout: no lab: %s\n", qPrintable(lab.sError()));
        return 1;
    }
    QTemporaryDir dir;
    const QString fw = dir.filePath(QStringLiteral("fw.bin"));
    {
        QByteArray image("ZYK1");
        image.resize(4 + qsizetype(sizeKib) * 1024);
        QRandomGenerator gen(7);
        for (qsizetype i = 4; i < image.size(); ++i)
            image[i] = char(gen.generate() & 0xFF);
        QFile f(fw);
        if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size()) {
            std::fprintf(stderr, "bench_rollout: cannot write %s\n", qPrintable(fw));
            return 1;
        }
    }
    QStringList simArgs{QStringLiteral("--fw-expect"), fw, QStringLiteral("--fw-bootp-every"), QStringLiteral("500")};
    if (confirm)
        simArgs += QStringList{QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0"), QStringLiteral("--fw-restart-ms"), QStringLiteral("0")};
    simArgs += QStringList{QStringLiteral("--modules"), TTwoLanLab::ModuleIp(1, 0) + QStringLiteral("+") + QString::number(modules + 1)};
    QString sheetText;
    for (int i = 0; i < modules; ++i)
        sheetText += QStringLiteral("%1,%2,%3\n").arg(MacOf(TTwoLanLab::ModuleIp(1, i)), TTwoLanLab::ModuleIp(1, i), TTwoLanLab::csPcIp1);
    const QString sheet = dir.filePath(QStringLiteral("sheet.csv"));
    QFile sheetFile(sheet);
    if (!sheetFile.open(QIODevice::WriteOnly) || sheetFile.write(sheetText.toUtf8()) < 0)
        return 1;
    sheetFile.close();

    const QString one = TTwoLanLab::ModuleIp(1, modules);
    // A fresh history (and rollout journal) per run: the same image every time, nothing to refuse, nothing
    // carried over, nothing resumed.
    auto common = [&](int AiRun) {
        QStringList c{QStringLiteral("upgrade"), QStringLiteral("--history"), dir.filePath(QStringLiteral("h%1.ini").arg(AiRun))};
        if (!confirm)
            c << QStringLiteral("--no-confirm");
        return c;
    };
    std::vector<double> single, rollout;
    for (int run = 0; run < runs; ++run) {
        // A fresh simulator per run: every module starts from its old version again.
        QProcess* sim = lab.Spawn(lab.sLan1, QStringLiteral(ZYK_MODSIM), simArgs);
        if (!TNetLab::WaitOutput(sim, "ready", 15000)) {
            std::fprintf(stderr, "bench_rollout: simulator did not start: %s\n", TNetLab::Output(sim).constData());
            return 1;
        }
        const double s = TimedRun(lab, lab.sPc,
                                  common(run) + QStringList{QStringLiteral("--mac"), MacOf(one), QStringLiteral("--ip"), one,
                                                            QStringLiteral("--local-ip"), TTwoLanLab::csPcIp1, fw});
        const double r = TimedRun(lab, lab.sPc, common(run) + QStringList{QStringLiteral("--sheet"), sheet, QStringLiteral("--parallel"),
                                                                          QString::number(parallel), QStringLiteral("--journal"),
                                                                          dir.filePath(QStringLiteral("j%1.json").arg(run)), fw});
        lab.Kill(sim);
        if (s < 0 || r < 0)
            return 1;
        single.push_back(s);
        rollout.push_back(r);
        std::printf("run %d: one module %.2f s, %d modules %.2f s\n", run + 1, s, modules, r);
    }
    const double s = Median(single), r = Median(rollout);
    std::printf("\n%d KiB image%s, median of %d runs\n", sizeKib, confirm ? ", each upgrade confirmed" : "", runs);
    std::printf("  one module alone:                 %7.2f s\n", s);
    std::printf("  %2d modules, --parallel %-2d:        %7.2f s  (%.2f s per module)\n", modules, parallel, r, r / modules);
    std::printf("  ratio rollout / one module:       %7.2f  (%d one after another would be %.2f)\n", r / s, modules, double(modules));
    std::printf("  ratio rollout / %d x one module:  %7.2f\n", modules, r / (s * modules));
    return 0;
}
