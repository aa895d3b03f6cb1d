// zykcfg-cli: the headless companion of zykcfg over the same core: discover modules, read and write their
// parameters, send raw text. Subcommands live in uCli*.cpp files and register themselves.
#include "uCliContext.h"
#include "uPublic.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

void Usage(QTextStream& out)
{
    out << "Usage: zykcfg-cli COMMAND [options] [arguments]\n\nCommands:\n";
    for (const TCliCommand& c : CliCommands())
        out << "  " << (c.sName + QLatin1Char(' ') + c.sArgs).leftJustified(32) << ' ' << c.sSummary << '\n';
    out << "\nTARGET is a module's MAC (with or without separators) or its IP address.\n"
           "\"zykcfg-cli COMMAND --help\" lists the options.\n"
           "Exit status: 0 done, 1 a module did not answer or an order failed, 2 bad command line,\n"
           "3 no command database, search port held by another program or no network.\n";
    out.flush();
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
    if (args.size() < 2 || args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h") || args[1] == QLatin1String("help")) {
        Usage(out);
        return args.size() < 2 ? ciExitUsage : ciExitOk;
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
    parser.addPositionalArgument(command->sName, QStringLiteral("The command."), command->sName + QLatin1Char(' ') + command->sArgs);
    AddCommonCliOptions(parser);
    if (command->AddOptions)
        command->AddOptions(parser);
    if (!parser.parse(args)) {
        err << "zykcfg-cli: " << parser.errorText() << Qt::endl;
        return ciExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return ciExitOk;
    }
    TCliContext ctx(parser, out, err);
    QString problem;
    if (!ctx.LoadSettings(problem))
        return ctx.Fail(problem, ciExitUsage);
    return command->Run(ctx);
}
