// zykcfg-cli read: reads the commands of the command database, or the given ones, from one module.
#include "uCliContext.h"

namespace {

int RunRead(TCliContext& ACtx)
{
    const QStringList args = ACtx.Args();
    if (args.isEmpty())
        return ACtx.Fail(QStringLiteral("read needs a TARGET (MAC or IP)"), ciExitUsage);
    const QStringList cmds = args.mid(1);
    TDmDatabase db;
    QString dbProblem;
    const bool haveDb = ACtx.OpenDb(db, dbProblem);
    if (!haveDb && cmds.isEmpty())
        return ACtx.Fail(dbProblem + QStringLiteral("; name the commands to read"), ciExitSetup);

    int exit = 0;
    TDevice* dev = ACtx.Target(args[0], exit);
    if (!dev)
        return exit;

    if (haveDb)
        db.DefQueryOrders(dev->Orders());
    else
        dev->Orders().Clear();
    QList<TOrder*> orders;
    if (cmds.isEmpty()) {
        for (int i = 0; i < dev->Orders().Count(); ++i)
            if (TQueryOrder* q = dev->Orders().GetItem(i)->AsQueryOrder(); q && !q->sCmdWord().isEmpty())
                orders << q;
    } else {
        for (const QString& cmd : cmds) {
            if (cmd.isEmpty() || cmd.contains(QLatin1Char('=')) || cmd.contains(QLatin1Char('\r')) || cmd.contains(QLatin1Char('\n')))
                return ACtx.Fail(QStringLiteral("%1 is no command word").arg(cmd), ciExitUsage);
            TQueryOrder* q = dev->Orders().FindQueryCmd(cmd);
            if (!q)
                q = dev->Orders().FindQueryCmd(cmd.toUpper());
            if (!q)
                q = dev->Orders().AddQuery(cmd);
            orders << q;
        }
    }
    if (orders.isEmpty())
        return ACtx.Fail(QStringLiteral("the command database %1 has no commands").arg(ACtx.sDbFile()), ciExitSetup);
    return ACtx.ReportResults(dev, ACtx.RunOrders(dev, orders), true);
}

}  // namespace

ZYK_CLI_COMMAND(Read, {QStringLiteral("read"), QStringLiteral("TARGET [CMD...]"),
                       QStringLiteral("Read the commands of the command database, or the given ones, from one module."), nullptr, RunRead});
