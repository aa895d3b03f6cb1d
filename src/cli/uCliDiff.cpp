// zykcfg-cli diff: the commands of a profile whose values a module does not hold.
#include "uCliProfile.h"

namespace {

// The option's name, shared by the registration below (which adds --all) and by RunDiff, which
// checks whether it was set.
const QString csAll = QStringLiteral("all");

// What diff compares: the profile's settings, and with `AbAll` also its comment lines of what the module
// reported (read-only) and of the exported module's own identity, as far as the command set knows them.
QList<TProfileEntry> Compared(const TProfile& AProfile, const TProfileCommandSet& ASet, bool AbAll)
{
    // The profile's settings are compared in every case; without --all the comment lines are
    // ignored.
    QList<TProfileEntry> entries = AProfile.Entries;
    if (!AbAll)
        return entries;
    // A read-only line is compared only when the command set lists its word as read-only, so lines
    // for words the set does not know are skipped.
    for (const TProfileEntry& e : AProfile.ReadOnly)
        if (!ASet.FindReadOnly(e.sCmd).isEmpty())
            entries << e;
    // An identity line is compared only when the command set knows the word and the profile's Find
    // does not already give an entry for it, so the same word is not read and reported twice.
    for (const TProfileEntry& e : AProfile.Identity)
        if (!ASet.Find(e.sCmd).isEmpty() && !AProfile.Find(e.sCmd))
            entries << e;
    return entries;
}

int RunDiff(TCliContext& ACtx)
{
    const QStringList args = ACtx.Args();
    if (args.size() != 2)
        return ACtx.Fail(QStringLiteral("diff needs a TARGET (MAC or IP) and a profile FILE"), ciExitUsage);
    TProfileCommandSet set;
    int exit = 0;
    // The command set is needed to load the profile, and the file is checked before Target(), so a
    // bad file fails without opening the transport.
    if (!CliProfileCommands(ACtx, set, exit))
        return exit;
    TProfile profile;
    QStringList problems;
    if (!TProfile::Load(args[1], set, profile, problems))
        return CliFileProblems(ACtx, args[1], problems);
    TDevice* dev = ACtx.Target(args[0], exit);
    if (!dev)
        return exit;

    const QList<TProfileEntry> compared = Compared(profile, set, ACtx.Parser().isSet(csAll));
    QStringList words;
    for (const TProfileEntry& e : compared)
        words << e.sCmd;
    // The loop below pairs read[i] with compared[i] by position.
    const QList<TCliReadValue> read = CliReadValues(ACtx, dev, words);
    // The column is as wide as the longest word and at least 4; for the words "AT" and "WANN" it
    // stays 4.
    int width = 4;
    for (const QString& w : words)
        width = qMax(width, int(w.size()));
    int differing = 0;
    QStringList unread;
    for (qsizetype i = 0; i < read.size(); ++i) {
        const TCliReadValue& v = read[i];
        const QString want = compared[i].sValues;
        // A value matches only when the read succeeded and its text equals the profile's exactly.
        if (v.Status == osSuccess && v.sValues == want)
            continue;
        ++differing;
        // A failed read also counts as a difference; its warning is held back until the table is
        // printed, so it does not interrupt the output.
        if (v.Status != osSuccess)
            unread << QStringLiteral("%1: %2 from module %3").arg(v.sCmd, TCliContext::StatusText(v.Status), TCliContext::DevText(dev));
        if (ACtx.bJson()) {
            // "status" is the read's; the record's type says that the value differs from "profile".
            QJsonObject o = TCliJson::ModuleFields(dev);
            o.insert(CliField::sCommand, v.sCmd);
            o.insert(QStringLiteral("profile"), want);
            o.insert(CliField::sStatus, TCliContext::StatusText(v.Status));
            if (v.Status == osSuccess)
                o.insert(CliField::sValue, v.sValues);
            ACtx.Json().Record(QStringLiteral("difference"), o);
        } else {
            // Two lines per difference, the module's value indented under the profile's; a failed
            // read shows its status in parentheses.
            ACtx.Out() << v.sCmd.leftJustified(width) << "  profile: " << want << "\n" << QString(width, QLatin1Char(' ')) << "  module:  "
                       << (v.Status == osSuccess ? v.sValues : QStringLiteral("(%1)").arg(TCliContext::StatusText(v.Status))) << '\n';
        }
    }
    // Flushed before the warnings go to stderr, so the table comes out first.
    ACtx.Out().flush();
    for (const QString& u : unread)
        ACtx.Warn(u);
    if (ACtx.bJson()) {
        ACtx.Json().AddToSummary(QStringLiteral("compared"), int(read.size()));
        ACtx.Json().AddToSummary(QStringLiteral("differing"), differing);
    }
    // Exit 0 only when every compared value was read and equal; a failed read counts as differing.
    if (differing == 0)
        return ciExitOk;
    // For example, with 2 of 5 values off the message is "2 of 5 commands differ from a.txt".
    return ACtx.Fail(QStringLiteral("%1 of %2 commands differ from %3").arg(differing).arg(read.size()).arg(args[1]), ciExitFailed);
}

}  // namespace

ZYK_CLI_COMMAND(Diff, {QStringLiteral("diff"), QStringLiteral("TARGET FILE"),
                       QStringLiteral("List the commands of a profile whose values the module does not hold (exit 0 when none differ, 1 when some do)."),
                       [](QCommandLineParser& p) {
                           p.addOption({csAll, QStringLiteral("Also compare the profile's \"# read-only:\" and \"# identity:\" comment lines.")});
                       },
                       RunDiff});
