// zykcfg-cli completion: a bash completion script made from the commands and options this build registers,
// so it offers exactly what the command line accepts.
#include "uCliContext.h"

#include <QRegularExpression>

namespace {

struct TOptionWord {
    QStringList Names;   // "-h", "--help"
    QString sValueName;  // empty for a switch
};

// The options a command's parser accepts, as its help text lists them ("  -h, --help", "  --db <FILE>").
QList<TOptionWord> CommandOptions(const TCliCommand& ACommand)
{
    QCommandLineParser parser;
    AddHelpCliOptions(parser);
    AddCommonCliOptions(parser);
    if (ACommand.AddOptions)
        ACommand.AddOptions(parser);
    static const QRegularExpression line(QStringLiteral(R"(^  (-[^\s,]+(?:, -[^\s,]+)*)(?: <([^>]+)>)?)"));
    QList<TOptionWord> options;
    for (const QString& text : parser.helpText().split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            options.append({m.captured(1).split(QStringLiteral(", ")), m.captured(2)});
    }
    return options;
}

// What a value of the option is completed with: files, serial ports, or nothing (a number, a name).
enum TValueKind { vkNone, vkFile, vkSerialPort };

TValueKind ValueKind(const TOptionWord& AOption)
{
    if (AOption.Names.contains(QStringLiteral("--serial")))
        return vkSerialPort;
    // FILE, DIR, or a name with an extension such as SHEET.csv
    static const QRegularExpression file(QStringLiteral(R"(FILE|DIR|\.)"));
    return AOption.sValueName.contains(file) ? vkFile : vkNone;
}

// One command's branch of the script: its option values, then its option names.
QString CommandBranch(const TCliCommand& ACommand)
{
    QStringList words;
    QStringList byKind[3];
    for (const TOptionWord& option : CommandOptions(ACommand)) {
        words.append(option.Names);
        if (!option.sValueName.isEmpty())
            byKind[ValueKind(option)].append(option.Names);
    }
    QString branch = QStringLiteral("        %1)\n            case $prev in\n").arg(ACommand.sName);
    if (!byKind[vkFile].isEmpty())
        branch += QStringLiteral("                %1) _zykcfg_cli_files; return ;;\n").arg(byKind[vkFile].join(QLatin1Char('|')));
    if (!byKind[vkSerialPort].isEmpty())
        branch += QStringLiteral("                %1) _zykcfg_cli_serial_ports; return ;;\n").arg(byKind[vkSerialPort].join(QLatin1Char('|')));
    if (!byKind[vkNone].isEmpty())
        branch += QStringLiteral("                %1) _zykcfg_cli_nothing; return ;;\n").arg(byKind[vkNone].join(QLatin1Char('|')));
    branch += QStringLiteral("            esac\n            options=\"%1\" ;;\n").arg(words.join(QLatin1Char(' ')));
    return branch;
}

QString CompletionScript()
{
    QStringList commands;
    QString branches;
    for (const TCliCommand& command : CliCommands()) {
        commands << command.sName;
        branches += CommandBranch(command);
    }
    // The fallback (-o default) completes file names for arguments such as a firmware or profile file;
    // where a value that is no file is expected, the branch switches it off.
    return QStringLiteral(R"(# bash completion for zykcfg-cli, made by "zykcfg-cli completion" from its own commands and options.
_zykcfg_cli_files() { compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")); }
_zykcfg_cli_serial_ports() { COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}")); }
_zykcfg_cli_nothing() { compopt +o default 2>/dev/null; COMPREPLY=(); }
_zykcfg_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} options
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "%1 --help --version" -- "$cur"))
        return
    fi
    case ${COMP_WORDS[1]} in
%2        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
}
complete -o default -F _zykcfg_cli zykcfg-cli
)")
        .arg(commands.join(QLatin1Char(' ')), branches);
}

int RunCompletion(TCliContext& ACtx)
{
    // Standard output with --json holds records only, and a script is none.
    if (ACtx.bJson())
        return ACtx.Fail(QStringLiteral("completion prints a bash script, which has no JSON form"), ciExitUsage);
    ACtx.Out() << CompletionScript();
    ACtx.Out().flush();
    return ciExitOk;
}

}  // namespace

ZYK_CLI_COMMAND(Completion, {QStringLiteral("completion"), QString(),
                             QStringLiteral("Print a bash completion script of these commands and their options "
                                            "(source it, or save it as zykcfg-cli in ~/.local/share/bash-completion/completions)."),
                             nullptr, RunCompletion});
