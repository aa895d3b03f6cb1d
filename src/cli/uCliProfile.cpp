/*
 * Opens the command database once to take the profile command set from it, reads query words from
 * one module through a single RunOrders call, and leaves file writing to CliSaveReport; file
 * problems become warnings followed by a single usage failure.
 */
#include "uCliProfile.h"

#include "uCliReport.h"

#include <QSaveFile>

bool CliProfileCommands(TCliContext& ACtx, TProfileCommandSet& ASet, int& AiExit)
{
    TDmDatabase db;
    QString problem;
    if (!ACtx.OpenDb(db, problem)) {
        AiExit = ACtx.Fail(problem, ciExitSetup);
        return false;
    }
    ASet = TProfileCommandSet::FromDb(db);
    if (ASet.IsEmpty()) {
        AiExit = ACtx.Fail(QStringLiteral("the command database %1 has no settings").arg(ACtx.sDbFile()), ciExitSetup);
        return false;
    }
    return true;
}

QList<TCliReadValue> CliReadValues(TCliContext& ACtx, TDevice* ADev, const QStringList& AWords)
{
    QList<TOrder*> orders;
    for (const QString& w : AWords)
        orders << ADev->Orders().AddQuery(w);
    QList<TCliReadValue> values;
    // Only a successful answer is split into values; any other status leaves sValues empty and
    // keeps the status, so one failed word does not hide the others.
    for (const TCliResult& r : ACtx.RunOrders(ADev, orders, true))
        values << TCliReadValue{r.sCmd, r.Status == osSuccess ? TProfile::AnswerValues(r.sCmd, r.Order->sNewRcv()) : QString(), r.Status};
    return values;
}

bool CliSaveOrPrint(TCliContext& ACtx, const QString& AsFile, const QByteArray& AData, const QString& AsWhat)
{
    return CliSaveReport(ACtx, AsFile, AData, AsWhat);
}

int CliFileProblems(TCliContext& ACtx, const QString& AsFile, const QStringList& AProblems)
{
    for (const QString& p : AProblems)
        ACtx.Warn(QStringLiteral("%1: %2").arg(AsFile, p));
    return ACtx.Fail(QStringLiteral("%1 was not used; nothing was sent").arg(AsFile), ciExitUsage);
}
