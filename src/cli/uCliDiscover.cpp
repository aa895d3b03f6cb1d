// zykcfg-cli discover: lists the modules that answer a search.
#include "uCliContext.h"
#include "uUdpTrx.h"

#include <QJsonObject>

namespace {

// What the search sent and received on each local address (--explain).
void PrintExplain(TCliContext& ACtx)
{
    // The figures come only from the UDP transceiver; with any other transport nothing extra is
    // printed.
    const auto* trx = qobject_cast<const TUdpTrx*>(ACtx.Hub().Trx());
    if (!trx)
        return;
    if (ACtx.bJson()) {
        // One "explain" record for each local address the search used.
        for (const TrSearchFigures& f : trx->SearchFigures())
            ACtx.Json().Record(QStringLiteral("explain"), {{CliField::sLocalIp, f.sLocalIp},
                                                           {QStringLiteral("broadcast"), f.iBroadcasts},
                                                           {QStringLiteral("unicast"), qint64(f.iUnicasts)},
                                                           {QStringLiteral("received"), f.iReceived},
                                                           {QStringLiteral("modules"), f.iModules},
                                                           {QStringLiteral("unreadable"), f.iUnreadable},
                                                           {QStringLiteral("oversized"), f.iOversized}});
        // Unicasts no local address could send: a row of their own, without a local address.
        if (trx->iUnicastNoRoute() > 0 || trx->iUnicastFailed() > 0)
            ACtx.Json().Record(QStringLiteral("explain"),
                               {{QStringLiteral("no_route"), qint64(trx->iUnicastNoRoute())}, {QStringLiteral("refused"), qint64(trx->iUnicastFailed())}});
        // With --json the text lines below are not printed as well.
        return;
    }
    QTextStream& out = ACtx.Out();
    // An empty line keeps the figures apart from the module table above.
    out << '\n';
    for (const QString& line : trx->SearchFiguresLines())
        out << line << '\n';
    out.flush();
}

int RunDiscover(TCliContext& ACtx)
{
    // Args() leaves out the subcommand word, so any further word is an error.
    if (!ACtx.Args().isEmpty())
        return ACtx.Fail(QStringLiteral("discover takes no arguments"), ciExitUsage);
    // Transport() has already reported its failure through Fail(), so only the exit status is left
    // to return.
    TCliTransport* t = ACtx.Transport();
    if (!t)
        return ciExitSetup;
    // Zero means no early stop; Discover then waits the full --wait time.
    int count = 0;
    if (ACtx.Parser().isSet(QStringLiteral("count"))) {
        bool ok = false;
        count = ACtx.Parser().value(QStringLiteral("count")).toInt(&ok);
        // Text that is not a number ("abc") and numbers below 1 ("0") are both rejected before any
        // search is sent.
        if (!ok || count < 1)
            return ACtx.Fail(QStringLiteral("--count needs a number of modules from 1"), ciExitUsage);
    }
    QString problem;
    // A non-empty problem is a setup failure, and the modules found are not listed in that case.
    const QList<TDevice*> devs = t->Discover(ACtx.iWaitMs(), count, problem);
    if (!problem.isEmpty())
        return ACtx.Fail(problem, ciExitSetup);
    // With --json the summary carries the count even when it is 0, and the table is skipped.
    if (ACtx.bJson()) {
        for (const TDevice* d : devs)
            ACtx.Json().Record(QStringLiteral("module"), TCliJson::ModuleFields(d));
        ACtx.Json().AddToSummary(QStringLiteral("modules"), int(devs.size()));
    } else if (!devs.isEmpty()) {
        int wIp = 2, wName = 4;
        for (const TDevice* d : devs) {
            wIp = qMax(wIp, int(d->DsIp().size()));
            wName = qMax(wName, int(d->DsName().size()));
        }
        QTextStream& out = ACtx.Out();
        // The MAC column is padded to 12 characters.
        out << QStringLiteral("IP").leftJustified(wIp) << "  " << QStringLiteral("MAC").leftJustified(12) << "  "
            << QStringLiteral("NAME").leftJustified(wName) << "  VERSION\n";
        for (const TDevice* d : devs)
            out << d->DsIp().leftJustified(wIp) << "  " << d->DsMac().leftJustified(12) << "  " << d->DsName().leftJustified(wName) << "  "
                << d->DsVer() << '\n';
        out.flush();
    }
    // The figures are printed even when no module answered, so an empty search can still be
    // explained.
    if (ACtx.Parser().isSet(QStringLiteral("explain")))
        PrintExplain(ACtx);
    // An empty result is reported as a failure only after the table and figures are out.
    if (devs.isEmpty())
        return ACtx.Fail(QStringLiteral("no module answered the search (keyword %1, port %2)").arg(ACtx.sSearchWord()).arg(ACtx.iSearchPort()),
                         ciExitFailed);
    return ciExitOk;
}

}  // namespace

// Registers the subcommand with its options; with --count the search stops once N modules have
// answered.
ZYK_CLI_COMMAND(Discover, {QStringLiteral("discover"), QString(), QStringLiteral("List the modules that answer a search (IP, MAC, name, version)."),
                           [](QCommandLineParser& p) {
                               p.addOption({QStringLiteral("count"), QStringLiteral("Stop waiting once N modules answered (the wait is the limit)."),
                                            QStringLiteral("N")});
                               p.addOption({QStringLiteral("explain"),
                                            QStringLiteral("Also print, per local address, the search datagrams sent (broadcast, unicast), the "
                                                           "datagrams received, the modules listed, the answers that could not be read and those too long to read.")});
                           },
                           RunDiscover});
