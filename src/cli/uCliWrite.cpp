// zykcfg-cli write: sets commands of one module, each result reported.
#include "uCliCommandSet.h"
#include "uCliContext.h"

namespace {

// All arguments are checked before the target is looked up, so a malformed CMD=VALUES stops the
// command first.
int RunWrite(TCliContext& ACtx)
{
    const QStringList args = ACtx.Args();
    if (args.size() < 2)
        return ACtx.Fail(QStringLiteral("write needs a TARGET and at least one CMD=VALUES"), ciExitUsage);
    QList<QPair<QString, QString>> sets;
    for (const QString& a : args.mid(1)) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        // eq is -1 without '=' and 0 for "=5", so both are refused.
        if (eq <= 0 || a.contains(QLatin1Char('\r')) || a.contains(QLatin1Char('\n')))
            return ACtx.Fail(QStringLiteral("%1 is not CMD=VALUES").arg(a), ciExitUsage);
        // A value is written as it stands or not at all.
        if (const QString problem = ACtx.UnsendableText(a); !problem.isEmpty())
            return ACtx.Fail(QStringLiteral("%1: %2").arg(a, problem), ciExitUsage);
        // The split is at the first '=', so "A=B=C" gives command "A" with values "B=C".
        sets << qMakePair(a.left(eq), a.mid(eq + 1));
    }
    int exit = 0;
    QStringList words;
    for (const auto& set : sets)
        words << set.first;
    if (!CliCheckCommandWords(ACtx, words, false, exit))
        return exit;
    TDevice* dev = ACtx.Target(args[0], exit);
    if (!dev)
        return exit;
    QList<TOrder*> orders;
    // Orders are added in argument order, and all of them run in one RunOrders call before
    // ReportResults reports the result of each.
    for (const auto& [cmd, values] : sets)
        orders << dev->Orders().AddSave(cmd, values);
    return ACtx.ReportResults(dev, ACtx.RunOrders(dev, orders, false));
}

}  // namespace

ZYK_CLI_COMMAND(Write, {QStringLiteral("write"), QStringLiteral("TARGET CMD=VALUES..."),
                        QStringLiteral("Set commands of one module (AT+CMD=VALUES), in the given order; each result is reported."), nullptr,
                        RunWrite});
