/*
 * Builds zykcfg-cli's help texts. The usage page lists each command with its summary aligned at a
 * fixed column, then the options all commands share, then the exit statuses. A command's page adds
 * its own options, the shared options in the form TeCliSharedHelp asks for, and its examples. The
 * full help is the usage page followed by every command's page. Option lines come from a throwaway
 * QCommandLineParser whose help text is cut down to its "Options:" block, and all prose goes
 * through Wrapped to stay within 80 columns.
 */
#include "uCliHelp.h"

#include "uCliContext.h"

#include <QHash>
#include <QTextStream>

namespace {

// Examples shown on each command's help page.
const QHash<QString, QStringList>& Examples()
{
    // Built once, on the first call, and keyed by command name; a command with no entry gets no
    // "Examples:" section, because value() then returns an empty list.
    static const QHash<QString, QStringList> examples{
        {QStringLiteral("discover"),
         {QStringLiteral("zykcfg-cli discover"), QStringLiteral("zykcfg-cli discover --wait 3000 --json --search-word MY-WORD"),
          QStringLiteral("zykcfg-cli discover --count 2 --wait 10000"),
          QStringLiteral("zykcfg-cli discover --hosts 10.3.0.0/22,192.168.9.20-40 --explain"), QStringLiteral("zykcfg-cli discover --hosts @routed-hosts.txt")}},
        {QStringLiteral("read"),
         {QStringLiteral("zykcfg-cli read 02:A0:0A:01:00:0A"), QStringLiteral("zykcfg-cli read 10.1.0.10 WANN DNS --json"),
          QStringLiteral("zykcfg-cli read - VER --serial ttyUSB0 --baud 9600"), QStringLiteral("zykcfg-cli read 10.3.0.10 VER --hosts 10.3.0.10"),
          QStringLiteral("zykcfg-cli read 10.1.0.10 10.1.0.11 02A00A010014 VER MID --json"),
          QStringLiteral("zykcfg-cli read --selected-all VER WANN --csv inventory.csv")}},
        {QStringLiteral("write"),
         {QStringLiteral("zykcfg-cli write 10.1.0.10 DNS=1.1.1.1 WANN=DHCP,0.0.0.0,255.255.255.0,0.0.0.0"),
          QStringLiteral("zykcfg-cli write - UART=9600,8,1,NONE --serial ttyUSB0")}},
        {QStringLiteral("send"),
         {QStringLiteral("zykcfg-cli send 10.1.0.10 AT+VER --until +VER:"), QStringLiteral("zykcfg-cli send - 'AT+E=ON' --serial ttyUSB0 --answer-wait 2000"),
          QStringLiteral("zykcfg-cli send 10.1.0.10 'AT+HEARTDT=\\x41\\x42' --no-crlf")}},
        {QStringLiteral("config-mode"),
         {QStringLiteral("zykcfg-cli config-mode --serial ttyUSB0"), QStringLiteral("zykcfg-cli config-mode --serial ttyUSB0 --leave")}},
        {QStringLiteral("export"), {QStringLiteral("zykcfg-cli export 02A00A01000A pump.profile"), QStringLiteral("zykcfg-cli export - --serial ttyUSB0 > pump.profile")}},
        {QStringLiteral("diff"), {QStringLiteral("zykcfg-cli diff 10.1.0.11 pump.profile")}},
        {QStringLiteral("apply"),
         {QStringLiteral("zykcfg-cli apply pump.profile 10.1.0.11 10.1.0.12"), QStringLiteral("zykcfg-cli apply pump.profile --selected-all --dry-run"),
          QStringLiteral("zykcfg-cli apply site.profile --sheet site.csv --report site-report.csv")}},
        {QStringLiteral("upgrade"),
         {QStringLiteral("zykcfg-cli upgrade --mac 02A00A01000A --ip 10.1.0.10 --local-ip 10.1.0.1 firmware.bin"),
          QStringLiteral("zykcfg-cli upgrade --mac 02A00A01000A --ip 10.1.0.10 --local-ip 10.1.0.1 --expect-version V2.0 --reboot-wait 90 firmware.bin"),
          QStringLiteral("zykcfg-cli upgrade --sheet modules.csv --parallel 8 --max-failures 2 --canary 1 firmware.bin")}},
    };
    return examples;
}

// The option lines a set of options gets in QCommandLineParser's help: the part after "Options:".
QString OptionLines(const std::function<void(QCommandLineParser&)>& AAdd)
{
    // A parser of its own, so that the text holds just the options AAdd puts in.
    QCommandLineParser p;
    AAdd(p);
    const QString text = p.helpText();
    const qsizetype start = text.indexOf(QStringLiteral("\nOptions:\n"));
    // No "Options:" block (AAdd added nothing) gives an empty text; CliCommandHelp then leaves out
    // the heading.
    if (start < 0)
        return {};
    // sizeof of a string literal counts its terminating NUL, hence the -1: the marker is 10
    // characters, so `from` is the start of the first option line.
    const qsizetype from = start + qsizetype(sizeof("\nOptions:\n") - 1);
    const qsizetype end = text.indexOf(QStringLiteral("\n\n"), from);
    // Cutting at end + 1 keeps the newline of the last option line and drops the blank line after
    // it; with no blank line, -1 takes the rest of the text.
    return text.mid(from, end < 0 ? -1 : end - from + 1);
}

// `AsText` in lines of at most `ciWidth` columns, each indented by `AiIndent` (the first by `AiFirstIndent`,
// counted from the line's start, for text that follows a label on the same line).
constexpr int ciWidth = 80;
// Greedy wrap: words are split on spaces (runs of spaces collapse) and a line breaks when the next
// word would pass column 80. Example: first indent 26, line "abc", next word of 60 characters
// gives 26 + 3 + 1 + 60 = 90 > 80, so it starts a new line. The result always ends in a newline,
// and an empty text gives just "\n".
QString Wrapped(const QString& AsText, int AiIndent, int AiFirstIndent)
{
    QString result;
    QString line;
    int indent = AiFirstIndent;
    for (const QString& word : AsText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Only a non-empty line is broken, so a word longer than the width takes a line of its
        // own, overflowing, instead of leaving an empty line.
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > ciWidth) {
            // The next line's indentation is written now, right after the break, so `line` holds
            // only words.
            result += line + QLatin1Char('\n') + QString(AiIndent, QLatin1Char(' '));
            line.clear();
            indent = AiIndent;
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return result + line + QLatin1Char('\n');
}

QString SharedOptions()
{
    // Without the transports here, their options are not mixed in, because each gets its own
    // heading below.
    QString text = QStringLiteral("Options of every command:\n") + OptionLines([](QCommandLineParser& p) {
                       AddHelpCliOptions(p);
                       AddCommonCliOptions(p, false);
                   });
    // Only transports that register options get a section.
    for (const TCliTransportKind& kind : CliTransports())
        if (kind.AddOptions)
            text += QStringLiteral("\nOptions of the %1 transport (every command that talks to modules):\n").arg(kind.sName) + OptionLines(kind.AddOptions);
    return text;
}

}  // namespace

QString CliUsage()
{
    QString text = QStringLiteral("Usage: zykcfg-cli COMMAND [options] [arguments]\n\nCommands:\n");
    for (const TCliCommand& c : CliCommands()) {
        // The summary beside a short usage, else on the lines below it.
        const QString usage = QStringLiteral("  ") + c.sName + (c.sArgs.isEmpty() ? QString() : QLatin1Char(' ') + c.sArgs);
        constexpr int summaryColumn = 26;
        // A usage of up to 24 characters is padded to column 26, so its summary always starts
        // there with at least one space between. A longer usage is wrapped on its own, with
        // continuation lines indented 4, and the summary starts on the next line at column 26.
        if (usage.size() < summaryColumn - 1)
            text += usage.leftJustified(summaryColumn) + Wrapped(c.sSummary, summaryColumn, summaryColumn);
        else
            text += Wrapped(usage.mid(2), 4, 2).prepend(QStringLiteral("  ")) + QString(summaryColumn, QLatin1Char(' '))
                    + Wrapped(c.sSummary, summaryColumn, summaryColumn);
    }
    // The shared options are listed once here, not on every command's page.
    text += QLatin1Char('\n') + SharedOptions() + QLatin1Char('\n');
    text += Wrapped(QStringLiteral("TARGET is a module's MAC (with or without separators) or its IP address. "
                                   "\"zykcfg-cli COMMAND --help\" lists a command's own options, with examples; "
                                   "\"zykcfg-cli --help-all\" every command's. --json output and exit statuses: docs/cli.md."),
                    0, 0);
    text += QStringLiteral("\nExit status:\n"
                           "  0  done\n"
                           "  1  a module did not answer, an order failed (diff: something differs)\n"
                           "  2  bad command line, or a file given that cannot be used\n"
                           "  3  no command database, search port held by another program, no network\n"
                           "  4  a file could not be written (its content went elsewhere, as said)\n");
    return text;
}

QString CliCommandHelp(const TCliCommand& ACommand, TeCliSharedHelp AShared)
{
    // Continuation lines of a long usage are indented 4 so that they stand apart from the summary
    // below them.
    QString text = Wrapped(QStringLiteral("Usage: zykcfg-cli ") + ACommand.sName + QStringLiteral(" [options] ") + ACommand.sArgs, 4, 0)
                   + Wrapped(ACommand.sSummary, 0, 0);
    if (ACommand.AddOptions)
        if (const QString own = OptionLines(ACommand.AddOptions); !own.isEmpty())
            text += QStringLiteral("\nOptions of %1:\n").arg(ACommand.sName) + own;
    // shNone adds nothing: CliFullHelp puts the shared options on its usage page once.
    if (AShared == shListed)
        text += QLatin1Char('\n') + SharedOptions();
    else if (AShared == shPointer)
        text += QStringLiteral("\nThe options of every command (--json, --wait, --serial, --hosts, ...):\n  zykcfg-cli --help\n");
    if (const QStringList examples = Examples().value(ACommand.sName); !examples.isEmpty()) {
        text += QStringLiteral("\nExamples:\n");
        for (const QString& e : examples)
            text += Wrapped(e, 6, 2).prepend(QStringLiteral("  "));
    }
    return text;
}

QString CliFullHelp()
{
    QString text = CliUsage();
    for (const TCliCommand& c : CliCommands())
        text += QLatin1Char('\n') + QString(ciWidth - 1, QLatin1Char('-')) + QStringLiteral("\n\n") + CliCommandHelp(c, shNone);
    return text;
}
