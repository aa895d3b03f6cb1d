// zykcfg-cli: the headless companion of zykcfg over the same core: discover modules, read and write their
// parameters, send raw text. Subcommands live in uCli*.cpp files and register themselves.
#include "uCliContext.h"
#include "uCliHelp.h"
#include "uPublic.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// A command line that was refused before a context existed still ends its --json output with the summary.
int Refuse(QTextStream& AOut, QTextStream& AErr, const QStringList& AArgs, const QString& AsMessage)
{
    // The message always goes to stderr. When --json is anywhere in the raw arguments, a JSON
    // summary carrying the message and the usage exit code is also written, because the parser
    // that would recognise the option may be what failed.
    AErr << "zykcfg-cli: " << AsMessage << Qt::endl;
    if (AArgs.contains(QStringLiteral("--json"))) {
        TCliJson json(AOut);
        json.SetMessage(AsMessage);
        json.Finish(ciExitUsage);
    }
    return ciExitUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zykcfg-cli"));
    QCoreApplication::setApplicationVersion(GetProgramVersionText());
    QTextStream out(stdout);
    QTextStream err(stderr);

    const QStringList args = app.arguments();
    const QString first = args.value(1);
    // args.value(1) is empty when no argument was given. With no argument, the usage goes to
    // stderr and the usage code is returned. An explicit help word prints to stdout and succeeds,
    // and --help-all gives the full help instead of the short usage.
    if (args.size() < 2 || first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")
        || first == QLatin1String("--help-all")) {
        QTextStream& to = args.size() < 2 ? err : out;
        to << (first == QLatin1String("--help-all") ? CliFullHelp() : CliUsage());
        to.flush();
        return args.size() < 2 ? ciExitUsage : ciExitOk;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        out << "zykcfg-cli " << QCoreApplication::applicationVersion() << Qt::endl;
        return ciExitOk;
    }
    const TCliCommand* command = nullptr;
    // The loop does not stop at the first match, so when two registered commands share a name the
    // last one wins.
    for (const TCliCommand& c : CliCommands())
        if (c.sName == first)
            command = &c;
    if (!command)
        return Refuse(out, err, args, QStringLiteral("unknown command %1 (see zykcfg-cli --help)").arg(first));

    QCommandLineParser parser;
    parser.setApplicationDescription(command->sSummary);
    AddHelpCliOptions(parser);
    parser.addPositionalArgument(command->sName, QStringLiteral("The command."), command->sName + QLatin1Char(' ') + command->sArgs);
    AddCommonCliOptions(parser);
    if (command->AddOptions)
        command->AddOptions(parser);
    // parse() rather than process(): an error comes back here and goes through Refuse, so the
    // --json summary is still written.
    if (!parser.parse(args))
        return Refuse(out, err, args, QStringLiteral("%1 (see zykcfg-cli %2 --help)").arg(parser.errorText(), command->sName));
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        out << CliCommandHelp(*command, parser.isSet(QStringLiteral("help-all")) ? shListed : shPointer);
        return ciExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << "zykcfg-cli " << QCoreApplication::applicationVersion() << Qt::endl;
        return ciExitOk;
    }
    TCliContext ctx(parser, out, err);
    QString problem;
    int exit = ciExitOk;
    // Settings load before the transport options are checked, and the short-circuit skips the
    // check when loading fails. Either failure returns the usage code without running the command.
    if (!ctx.LoadSettings(problem) || !ctx.CheckTransportOptions(problem))
        exit = ctx.Fail(problem, ciExitUsage);
    else
        exit = command->Run(ctx);
    // Every path that created a context finishes its JSON output here exactly once, failures
    // included.
    if (ctx.bJson())
        ctx.Json().Finish(exit);
    return exit;
}
