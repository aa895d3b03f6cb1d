// zykcfg-cli export: reads every setting of one module and writes it as a profile.
#include "uCliProfile.h"
#include "uProfileExport.h"

#include <QDateTime>

namespace {

// The option's name, used by the registration below and by RunExport.
const QString csWithIdentity = QStringLiteral("with-identity");

int RunExport(TCliContext& ACtx)
{
    const QStringList args = ACtx.Args();
    // One or two arguments: the TARGET and an optional FILE.
    if (args.isEmpty() || args.size() > 2)
        return ACtx.Fail(QStringLiteral("export needs a TARGET (MAC or IP) and at most one FILE"), ciExitUsage);
    TProfileCommandSet set;
    int exit = 0;
    // The command set is loaded before the target, so a missing or unreadable database fails
    // before any transport work.
    if (!CliProfileCommands(ACtx, set, exit))
        return exit;
    TDevice* dev = ACtx.Target(args[0], exit);
    if (!dev)
        return exit;

    const bool withIdentity = ACtx.Parser().isSet(csWithIdentity);
    TProfile profile;
    // The header comments are built from the module and the current UTC time.
    profile.Comments = TProfile::HeaderFor(*dev, QDateTime::currentDateTimeUtc());
    QStringList problems;
    // The read-only words come first, then the settings; all are read in one call.
    for (const TCliReadValue& v : CliReadValues(ACtx, dev, set.ReadOnlyWords() + set.Words())) {
        if (v.Status == osSuccess) {
            // Add places the value in one of the profile's lists; withIdentity is passed on to it.
            TProfileExport::Add(profile, set, *dev, v.sCmd, v.sValues, withIdentity);
            continue;
        }
        // Kept as a comment, so the file says what it lacks.
        profile.Comments << QStringLiteral("%1 not read: %2").arg(v.sCmd, TCliContext::StatusText(v.Status));
        // Each failed read becomes a warning, printed only after the profile is out.
        problems << QStringLiteral("%1: %2 from module %3; the profile lacks it").arg(v.sCmd, TCliContext::StatusText(v.Status), TCliContext::DevText(dev));
    }
    if (ACtx.bJson()) {
        // One record per command read, saying which kind of line it became.
        const auto records = [&](const QList<TProfileEntry>& AEntries, const QString& AsLine) {
            for (const TProfileEntry& e : AEntries) {
                QJsonObject o = TCliJson::ModuleFields(dev);
                o.insert(CliField::sCommand, e.sCmd);
                o.insert(CliField::sValue, e.sValues);
                o.insert(CliField::sStatus, QStringLiteral("ok"));
                o.insert(QStringLiteral("line"), AsLine);
                ACtx.Json().Record(QStringLiteral("value"), o);
            }
        };
        // The records are grouped by line kind, so they do not follow the order in which the
        // values were read.
        records(profile.Entries, QStringLiteral("setting"));
        records(profile.ReadOnly, QStringLiteral("read-only"));
        records(profile.Identity, QStringLiteral("identity"));
    }
    const QByteArray text = profile.ToText();
    bool saved = true;
    // With a FILE, the result of saving decides the exit status; an unsaved file returns
    // ciExitNotSaved.
    if (args.size() == 2)
        saved = CliSaveOrPrint(ACtx, args[1], text, QStringLiteral("profile"));
    else if (ACtx.bJson())
        return ACtx.Fail(QStringLiteral("with --json the profile needs a FILE"), ciExitUsage);
    else {
        ACtx.Out() << QString::fromUtf8(text);
        ACtx.Out().flush();
    }
    // The warnings follow the profile text, so the standard output stays whole.
    for (const QString& p : problems)
        ACtx.Warn(p);
    // A failed save takes precedence over failed reads in the exit status.
    if (!saved)
        return ciExitNotSaved;
    // A profile missing some values is still written, but the exit status reports the failure.
    return problems.isEmpty() ? ciExitOk : ciExitFailed;
}

}  // namespace

// Registers the subcommand; --with-identity keeps the module's own name, address and MAC as
// settings.
ZYK_CLI_COMMAND(Export, {QStringLiteral("export"), QStringLiteral("TARGET [FILE]"),
                         QStringLiteral("Read every setting of one module into a profile (COMMAND=VALUES lines; standard output without FILE); "
                                        "what it only reports and its own name, address and MAC become comments."),
                         [](QCommandLineParser& p) {
                             p.addOption({csWithIdentity, QStringLiteral("Keep the module's name and values holding its address or MAC "
                                                                         "as settings (to restore this module).")});
                         },
                         RunExport});
