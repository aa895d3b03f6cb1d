/*
 * Builds, from the command database, the set of known command words and the subset of them that
 * are actions, and checks the words of a read or write against it before anything is sent.
 * CliCheckCommandWords first rejects words that cannot be a single command word, then opens the
 * database through the context; when that fails it only warns. Every stored and asked word is
 * upper-cased, so the checks ignore case.
 */
#include "uCliCommandSet.h"

#include "uCliContext.h"

TCliCommandSet::TCliCommandSet(TDmDatabase& ADb)
{
    // Every command name goes into FCommands.
    const TDbCursor cmds = ADb.Db().Query(QStringLiteral("SELECT cmd_name FROM cmd"));
    for (int row = 0; row < cmds.RowCount(); ++row)
        FCommands.insert(cmds.Value(row, QStringLiteral("cmd_name")).toUpper());
    // Commands that no parameter names as its owner take no value, so they count as actions,
    // without a caption.
    const TDbCursor bare = ADb.Db().Query(QStringLiteral(
        "SELECT cmd_name FROM cmd WHERE cmd_name NOT IN (SELECT param_own_cmd FROM param WHERE param_own_cmd IS NOT NULL)"));
    for (int row = 0; row < bare.RowCount(); ++row)
        FActions.insert(bare.Value(row, QStringLiteral("cmd_name")).toUpper(), QString());
    // Quick actions that send their own name; a database without them has no such table.
    const TDbCursor pfms = ADb.Db().Query(QStringLiteral("SELECT pfm_name, pfm_caption_en FROM perform WHERE ifnull(pfm_content, '') = ''"));
    // A quick action of the same name as a bare command replaces its empty caption.
    for (int row = 0; row < pfms.RowCount(); ++row)
        FActions.insert(pfms.Value(row, QStringLiteral("pfm_name")).toUpper(), pfms.Value(row, QStringLiteral("pfm_caption_en")));
}

QString TCliCommandSet::Refusal(const QString& AsWord, bool AbRead, const QString& AsDbFile) const
{
    const QString word = AsWord.toUpper();
    // An action is refused only for a read; writing it is not refused here.
    if (const auto action = FActions.constFind(word); action != FActions.constEnd() && AbRead)
        return QStringLiteral("%1 is an action%2, not a setting: reading it would carry it out (send it with \"send\" if that is meant)")
            .arg(AsWord, action->isEmpty() ? QString() : QStringLiteral(" (%1)").arg(*action));
    // A word is known when it is in either set, so a quick action missing from cmd still passes.
    if (!FCommands.contains(word) && !FActions.contains(word))
        return QStringLiteral("%1 is no command of the command database %2 (send it with \"send\" if it is meant)").arg(AsWord, AsDbFile);
    return {};
}

bool CliCheckCommandWords(TCliContext& ACtx, const QStringList& AWords, bool AbRead, int& AiExit)
{
    if (AWords.isEmpty())
        return true;
    // The form check comes before the database, so a malformed word is a usage error even when no
    // database can be opened.
    for (const QString& word : AWords)
        if (word.isEmpty() || word.contains(QLatin1Char('=')) || word.contains(QLatin1Char('\r')) || word.contains(QLatin1Char('\n'))
            || word.contains(QLatin1Char(' '))) {
            AiExit = ACtx.Fail(QStringLiteral("%1 is no command word").arg(word), ciExitUsage);
            return false;
        }
    TDmDatabase db;
    QString problem;
    if (!ACtx.OpenDb(db, problem)) {
        ACtx.Warn(problem + QStringLiteral("; the command words are sent as given, unchecked"));
        return true;
    }
    const TCliCommandSet set(db);
    // The first refused word stops the check with exit status 2.
    for (const QString& word : AWords)
        if (const QString refusal = set.Refusal(word, AbRead, ACtx.sDbFile()); !refusal.isEmpty()) {
            AiExit = ACtx.Fail(refusal + QStringLiteral("; nothing was sent"), ciExitUsage);
            return false;
        }
    return true;
}
