/*
 * Registers zykcfg-cli's command-line options: the help and version switches, the options every
 * command takes, and optionally the options of each registered transport. CliInputFileProblem
 * checks an input path before a command reads it. The help and common options are added in
 * separate calls because the help pages list them apart from each command's own options.
 */
#include "uCliOptions.h"

#include "uCliCommand.h"

#include <QFile>
#include <QFileInfo>

void AddHelpCliOptions(QCommandLineParser& AParser)
{
    // Kept apart from the common options so that SharedOptions in the help can show them in the
    // same block without the transports.
    AParser.addOptions({
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This help.")},
        {QStringLiteral("help-all"), QStringLiteral("This help with the options every command shares.")},
        {{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("The program's version.")},
    });
}

void AddCommonCliOptions(QCommandLineParser& AParser, bool AbWithTransports)
{
    AParser.addOptions({
        {QStringLiteral("cfg"), QStringLiteral("Settings file (default: the window's Cfg.ini, beside the program or in ~/.config/zykcfg, if there)."), QStringLiteral("FILE")},
        {QStringLiteral("db"), QStringLiteral("Command database (default: the window's data.db or Kivvet.db, else the one beside the program)."), QStringLiteral("FILE")},
        {QStringLiteral("search-word"), QStringLiteral("Discovery keyword (Cfg.ini [Search] Word)."), QStringLiteral("WORD")},
        {QStringLiteral("search-port"), QStringLiteral("Discovery and command port (Cfg.ini [Search] Port)."), QStringLiteral("PORT")},
        {QStringLiteral("interval"), QStringLiteral("Send interval in ms (Cfg.ini [AT] ATUdpSendIntervalMs)."), QStringLiteral("MS")},
        {QStringLiteral("resend"), QStringLiteral("Resends of an unanswered order (Cfg.ini [AT] ATMaxReSendNum)."), QStringLiteral("N")},
        {QStringLiteral("wait"), QStringLiteral("How long discovery waits for answers, in ms (1000)."), QStringLiteral("MS")},
        {QStringLiteral("json"), QStringLiteral("JSON lines instead of a table, ending with a summary (docs/cli.md).")},
        {QStringLiteral("log"), QStringLiteral("Print every frame sent and received on stderr.")},
    });
    // The help passes false because it lists each transport's options under a heading of its own.
    if (!AbWithTransports)
        return;
    // Transports without options of their own are skipped.
    for (const TCliTransportKind& kind : CliTransports())
        if (kind.AddOptions)
            kind.AddOptions(AParser);
}

// Gives an empty text when the path can be used, else a message that starts with `AsWhat` and the
// path. The checks run in order: existence, then directory, then whether it can be opened for
// reading.
QString CliInputFileProblem(const QString& AsPath, const QString& AsWhat)
{
    const QFileInfo info(AsPath);
    if (!info.exists())
        return QStringLiteral("%1 %2 not found").arg(AsWhat, AsPath);
    if (info.isDir())
        return QStringLiteral("%1 %2 is a directory, not a file").arg(AsWhat, AsPath);
    // Pipes (a shell's process substitution) are read like files.
    QFile file(AsPath);
    // Actually opening the file is what reveals missing permission; the QFile closes it again when
    // it goes out of scope.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 %2 cannot be read: %3").arg(AsWhat, AsPath, file.errorString());
    return {};
}
