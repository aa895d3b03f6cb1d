// zykcfg-cli: the headless companion of zykcfg over the same core: discover modules, read and write their
// parameters, send raw text. Subcommands live in uCli*.cpp files and register themselves.
#include "uCliContext.h"
#include "uCliHelp.h"
#include "uPublic.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zykcfg-cli"));
    QCoreApplication::setApplicationVersion(GetProgramVersionText());
    QTextStream out(stdout);
    QTextStream err(stderr);

    const QStringList args = app.arguments();
    if (args.size() < 2 || args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h") || args[1] == QLatin1String("help")) {
        PrintCliUsage(args.size() < 2 ? err : out);
        return args.size() < 2 ? ciExitUsage : ciExitOk;
    }
    if (args[1] == QLatin1String("--version") || args[1] == QLatin1String("-v")) {
        out << "zykcfg-cli " << QCoreApplication::applicationVersion() << Qt::endl;
        return ciExitOk;
    }
    const TCliCommand* command = nullptr;
    for (const TCliCommand& c : CliCommands())
        if (c.sName == args[1])
            command = &c;
    if (!command) {
        err << "zykcfg-cli: unknown command " << args[1] << " (see zykcfg-cli --help)" << Qt::endl;
        return ciExitUsage;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(command->sSummary);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(command->sName, QStringLiteral("The command."), command->sName + QLatin1Char(' ') + command->sArgs);
    AddCommonCliOptions(parser);
    if (command->AddOptions)
        command->AddOptions(parser);
    if (!parser.parse(args)) {
        err << "zykcfg-cli: " << parser.errorText() << " (see zykcfg-cli " << command->sName << " --help)" << Qt::endl;
        return ciExitUsage;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        out << CliCommandHelp(*command);
        return ciExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << "zykcfg-cli " << QCoreApplication::applicationVersion() << Qt::endl;
        return ciExitOk;
    }
    TCliContext ctx(parser, out, err);
    QString problem;
    if (!ctx.LoadSettings(problem) || !ctx.CheckTransportOptions(problem))
        return ctx.Fail(problem, ciExitUsage);
    return command->Run(ctx);
}
