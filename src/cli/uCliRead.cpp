// zykcfg-cli read: reads the commands of the command database, or the given ones, from one module.
#include "uCliContext.h"

#include <QHash>

namespace {

// The database's commands without parameters, upper case, with a caption: actions such as a restart or a
// factory reset, which a query would carry out.
QHash<QString, QString> ActionCommands(TDmDatabase& ADb)
{
    QHash<QString, QString> actions;
    const TDbCursor cmds = ADb.Db().Query(QStringLiteral(
        "SELECT cmd_name FROM cmd WHERE cmd_name NOT IN (SELECT param_own_cmd FROM param WHERE param_own_cmd IS NOT NULL)"));
    for (int row = 0; row < cmds.RowCount(); ++row)
        actions.insert(cmds.Value(row, QStringLiteral("cmd_name")).toUpper(), QString());
    // Quick actions that send their own name; a database without them has no such table.
    const TDbCursor pfms = ADb.Db().Query(QStringLiteral("SELECT pfm_name, pfm_caption_en FROM perform WHERE ifnull(pfm_content, '') = ''"));
    for (int row = 0; row < pfms.RowCount(); ++row)
        actions.insert(pfms.Value(row, QStringLiteral("pfm_name")).toUpper(), pfms.Value(row, QStringLiteral("pfm_caption_en")));
    return actions;
}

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
    for (const QString& cmd : cmds) {
        if (cmd.isEmpty() || cmd.contains(QLatin1Char('=')) || cmd.contains(QLatin1Char('\r')) || cmd.contains(QLatin1Char('\n')))
            return ACtx.Fail(QStringLiteral("%1 is no command word").arg(cmd), ciExitUsage);
    }
    if (haveDb) {
        const QHash<QString, QString> actions = ActionCommands(db);
        for (const QString& cmd : cmds)
            if (const auto action = actions.constFind(cmd.toUpper()); action != actions.constEnd())
                return ACtx.Fail(QStringLiteral("%1 is an action%2, not a setting: reading it would carry it out (send it with \"send\" if that is meant)")
                                     .arg(cmd, action->isEmpty() ? QString() : QStringLiteral(" (%1)").arg(*action)),
                                 ciExitUsage);
    }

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
    // Each command is read and reported, also after one failed.
    return ACtx.ReportResults(dev, ACtx.RunOrders(dev, orders, true), true);
}

}  // namespace

ZYK_CLI_COMMAND(Read, {QStringLiteral("read"), QStringLiteral("TARGET [CMD...]"),
                       QStringLiteral("Read the commands of the command database, or the given ones, from one module (actions such as a restart are refused)."), nullptr, RunRead});
