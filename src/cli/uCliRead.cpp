// zykcfg-cli read: reads the commands of the command database, or the given ones, from one module or many
// at once (an inventory): one row per module and command, as a table, JSON records or a CSV file.
#include "uCliCommandSet.h"
#include "uCliContext.h"
#include "uCliReport.h"
#include "uProvisionSheet.h"

#include <QSet>

namespace {

// Option names, shared by the registration at the end and the checks in RunRead.
const QString csSelectedAll = QStringLiteral("selected-all");
const QString csCsv = QStringLiteral("csv");

// One module's answer to one command.
struct TReadRow {
    TDevice* Dev = nullptr;
    TCliResult Result;
    QString sValue;    // what the module answered after "+CMD:"
    QString sProblem;  // why it is no value; empty for a value
};

// A failed row has no value, so the CSV value column is empty and its status column says what
// became of the command.
QString RowValue(const TReadRow& ARow) { return ARow.Result.Status == osSuccess ? ARow.sValue : QString(); }

// One "value" record per row, in row order: the module's fields, the command and its status, then
// the value on success or the problem otherwise.
void PrintJson(TCliContext& ACtx, const QList<TReadRow>& ARows)
{
    for (const TReadRow& row : ARows) {
        QJsonObject o = TCliJson::ModuleFields(row.Dev);
        o.insert(CliField::sCommand, row.Result.sCmd);
        o.insert(CliField::sStatus, TCliContext::StatusText(row.Result.Status));
        if (row.Result.Status == osSuccess) {
            o.insert(CliField::sValue, row.sValue);
            // The answer split into the command's parameters, by their names in the command database.
            if (TQueryOrder* q = row.Result.Order->AsQueryOrder()) {
                QJsonObject params;
                // Params come from the query order's parameter list; an order with none gives no
                // "params" member at all.
                for (int i = 0; i < q->Params().Count(); ++i)
                    params.insert(q->Params().GetItem(i)->sParamName(), q->Params().GetItem(i)->sParamQueried());
                if (!params.isEmpty())
                    o.insert(QStringLiteral("params"), params);
            }
        } else {
            o.insert(CliField::sMessage, row.sProblem);
        }
        ACtx.Json().Record(QStringLiteral("value"), o);
    }
}

QByteArray Csv(const QList<TReadRow>& ARows)
{
    // The header's eight columns match the eight fields built per row, in the same order.
    QString csv = QStringLiteral("mac,ip,name,version,local_ip,command,value,status\n");
    for (const TReadRow& row : ARows) {
        QStringList fields{row.Dev->DsMac(), row.Dev->DsIp(), row.Dev->DsName(), row.Dev->DsVer(), row.Dev->BindIP(), row.Result.sCmd, RowValue(row),
                           TCliContext::StatusText(row.Result.Status)};
        for (QString& f : fields)
            f = TProvisionSheet::CsvField(f);
        csv += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return csv.toUtf8();
}

// One module: a command and its value (or what became of it) per line. Many: a row per module and command.
void PrintTable(TCliContext& ACtx, const QList<TReadRow>& ARows, bool AbManyModules)
{
    QTextStream& out = ACtx.Out();
    // A failed command shows its status text where the value would stand.
    auto shown = [](const TReadRow& r) { return r.Result.Status == osSuccess ? r.sValue : TCliContext::StatusText(r.Result.Status); };
    // Each width starts at its heading's length ("MAC" 3, "IP" 2, "NAME" 4, "CMD" 4) and grows to
    // the longest cell, e.g. a 17-character MAC makes the MAC column 17 wide; leftJustified pads
    // but does not cut.
    int wMac = 3, wIp = 2, wName = 4, wCmd = 4;
    for (const TReadRow& r : ARows) {
        wIp = qMax(wIp, int(r.Dev->DsIp().size()));
        wMac = qMax(wMac, int(r.Dev->DsMac().size()));
        wName = qMax(wName, int(r.Dev->DsName().size()));
        wCmd = qMax(wCmd, int(r.Result.sCmd.size()));
    }
    // With one module the heading and the module columns are left out: only command and value.
    if (!AbManyModules) {
        for (const TReadRow& r : ARows)
            out << r.Result.sCmd.leftJustified(wCmd) << "  " << shown(r) << '\n';
        out.flush();
        return;
    }
    out << QStringLiteral("MAC").leftJustified(wMac) << "  " << QStringLiteral("IP").leftJustified(wIp) << "  " << QStringLiteral("NAME").leftJustified(wName)
        << "  " << QStringLiteral("CMD").leftJustified(wCmd) << "  VALUE\n";
    for (const TReadRow& r : ARows)
        out << r.Dev->DsMac().leftJustified(wMac) << "  " << r.Dev->DsIp().leftJustified(wIp) << "  " << r.Dev->DsName().leftJustified(wName) << "  "
            << r.Result.sCmd.leftJustified(wCmd) << "  " << shown(r) << '\n';
    out.flush();
}

// The modules to read: the TARGETs (found by one search, each once however often named), or with
// --selected-all every module that answers. Empty after Fail() (exit status in AiExit).
QList<TDevice*> FindModules(TCliContext& ACtx, const QStringList& ATargets, bool AbAll, int& AiExit)
{
    QList<TDevice*> devs;
    if (AbAll) {
        // Without a transport the exit status is ciExitSetup and no module is returned.
        TCliTransport* t = ACtx.Transport();
        if (!t) {
            AiExit = ciExitSetup;
            return {};
        }
        QString problem;
        devs = t->Discover(ACtx.iWaitMs(), 0, problem);
        // The search problem is tested before the empty result, so a failed search is a setup
        // failure rather than "no module answered".
        if (!problem.isEmpty())
            AiExit = ACtx.Fail(problem, ciExitSetup);
        else if (devs.isEmpty())
            AiExit = ACtx.Fail(QStringLiteral("no module answered the search (keyword %1, port %2)").arg(ACtx.sSearchWord()).arg(ACtx.iSearchPort()),
                               ciExitFailed);
        return devs;
    }
    return ACtx.Targets(ATargets, AiExit);
}

// The orders reading `ACmds` from `ADev` (every query of the command database when empty).
QList<TOrder*> ReadOrders(TDevice* ADev, TDmDatabase* ADb, const QStringList& ACmds)
{
    // With the database, its query orders are defined on the module's list; without it the list is
    // cleared, so only the named commands are queued below.
    if (ADb)
        ADb->DefQueryOrders(ADev->Orders());
    else
        ADev->Orders().Clear();
    QList<TOrder*> orders;
    if (ACmds.isEmpty()) {
        // No names: every query order that has a command word; entries without a word are skipped.
        for (int i = 0; i < ADev->Orders().Count(); ++i)
            if (TQueryOrder* q = ADev->Orders().GetItem(i)->AsQueryOrder(); q && !q->sCmdWord().isEmpty())
                orders << q;
        return orders;
    }
    for (const QString& cmd : ACmds) {
        // A word is looked up as typed, then in upper case ("ver" finds a "VER" query), and only
        // then added as a new query, so a command the database lacks is still read.
        TQueryOrder* q = ADev->Orders().FindQueryCmd(cmd);
        if (!q)
            q = ADev->Orders().FindQueryCmd(cmd.toUpper());
        if (!q)
            q = ADev->Orders().AddQuery(cmd);
        orders << q;
    }
    return orders;
}

int RunRead(TCliContext& ACtx)
{
    const bool all = ACtx.Parser().isSet(csSelectedAll);
    // Targets (as the transport names modules) and command words, told apart by their form.
    QStringList targets, cmds;
    // Each argument is sorted by IsTarget alone, so TARGETs and commands may come in any order.
    for (const QString& arg : ACtx.Args())
        (ACtx.IsTarget(arg) ? targets : cmds) << arg;
    if (all && !targets.isEmpty())
        return ACtx.Fail(QStringLiteral("read takes TARGETs or --selected-all, not both"), ciExitUsage);
    if (all && ACtx.Parser().isSet(QStringLiteral("serial")))
        return ACtx.Fail(QStringLiteral("--selected-all chooses modules on the network; a serial line has one module (target -)"), ciExitUsage);
    if (!all && targets.isEmpty()) {
        // Only command words: the first one is explained as a target, since a TARGET was expected
        // there.
        if (!cmds.isEmpty())
            return ACtx.Fail(QStringLiteral("%1 (read needs a TARGET before the commands)").arg(ACtx.TargetProblem(cmds.first())), ciExitUsage);
        return ACtx.Fail(QStringLiteral("read needs a TARGET (MAC or IP), or --selected-all"), ciExitUsage);
    }
    int exit = 0;
    // Command words are checked before the database is opened or any module searched, so a bad
    // word costs no search.
    if (!CliCheckCommandWords(ACtx, cmds, true, exit))
        return exit;
    TDmDatabase db;
    QString dbProblem;
    // The database is optional: its problem is fatal only when no command is named.
    const bool haveDb = ACtx.OpenDb(db, dbProblem);
    if (!haveDb && cmds.isEmpty())
        return ACtx.Fail(dbProblem + QStringLiteral("; name the commands to read"), ciExitSetup);

    const QList<TDevice*> devs = FindModules(ACtx, targets, all, exit);
    if (devs.isEmpty())
        return exit;
    QList<QList<TOrder*>> orders;
    for (TDevice* dev : devs) {
        orders << ReadOrders(dev, haveDb ? &db : nullptr, cmds);
        // A list can be empty only when no command was named and the database defines no query
        // with a command word; named commands always give one order each.
        if (orders.last().isEmpty())
            return ACtx.Fail(QStringLiteral("the command database %1 has no commands").arg(ACtx.sDbFile()), ciExitSetup);
    }
    // Every module on its own queue, all at once; each command is read and reported, also after one failed.
    const std::vector<std::vector<TCliResult>> results = ACtx.RunOrdersOnEach(devs, orders, true);

    QList<TReadRow> rows;
    QStringList problems;
    int failedModules = 0;
    bool anyAnswer = false;
    for (qsizetype i = 0; i < devs.size(); ++i) {
        bool failed = false;
        // Rows are built from results[i] with devs[i], so the table and the records follow the
        // order of devs.
        for (const TCliResult& r : results[size_t(i)]) {
            TReadRow row{devs[i], r, TCliContext::AnswerValue(r.sCmd, r.Order->sNewRcv()), TCliContext::ResultProblem(devs[i], r, QString())};
            // A success or a failure status both mean the module answered; ExplainFailures is told
            // whether any did.
            anyAnswer = anyAnswer || r.Status == osSuccess || r.Status == osFailure;
            if (!row.sProblem.isEmpty()) {
                problems << QStringLiteral("%1: %2").arg(r.sCmd, row.sProblem);
                failed = true;
            }
            rows << row;
        }
        // Counts modules, not commands: three unread commands on one module add 1.
        failedModules += int(failed);
    }
    if (ACtx.bJson()) {
        PrintJson(ACtx, rows);
        // The JSON summary gets the module count and how many of them had at least one problem.
        ACtx.Json().AddToSummary(QStringLiteral("modules"), int(devs.size()));
        ACtx.Json().AddToSummary(QStringLiteral("failed"), failedModules);
    } else {
        PrintTable(ACtx, rows, devs.size() > 1);
    }
    // Without --csv nothing is written and saved stays true; with it the CSV is written even when
    // commands failed, holding their status.
    const bool saved = !ACtx.Parser().isSet(csCsv) || CliSaveReport(ACtx, ACtx.Parser().value(csCsv), Csv(rows), QStringLiteral("inventory"));
    for (const QString& p : problems)
        ACtx.Fail(p, ciExitFailed);
    if (!problems.isEmpty()) {
        ACtx.ExplainFailures(anyAnswer);
        // Several modules: modules with a problem out of all modules; one module: problems out of
        // rows, e.g. "2 of 5 commands were not read".
        if (devs.size() > 1)
            ACtx.Fail(QStringLiteral("%1 of %2 modules did not answer every command").arg(failedModules).arg(devs.size()), ciExitFailed);
        else
            ACtx.Fail(QStringLiteral("%1 of %2 commands were not read").arg(problems.size()).arg(rows.size()), ciExitFailed);
    }
    // An unsaved CSV outranks failed commands in the exit status.
    if (!saved)
        return ciExitNotSaved;
    return problems.isEmpty() ? ciExitOk : ciExitFailed;
}

}  // namespace

ZYK_CLI_COMMAND(Read, {QStringLiteral("read"), QStringLiteral("TARGET... [CMD...]"),
                       QStringLiteral("Read the commands of the command database, or the given ones, from modules, side by side: a row per module "
                                      "and command (actions such as a restart are refused)."),
                       [](QCommandLineParser& p) {
                           p.addOptions({
                               {csSelectedAll, QStringLiteral("Every module that answers the search.")},
                               {csCsv, QStringLiteral("Also write the rows as CSV (mac, ip, name, version, local_ip, command, value, status)."),
                                QStringLiteral("FILE.csv")},
                           });
                       },
                       RunRead});
