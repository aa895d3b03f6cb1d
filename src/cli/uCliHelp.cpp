#include "uCliHelp.h"

#include "uCliContext.h"

#include <QHash>

namespace {

// Examples shown on each command's help page.
const QHash<QString, QStringList>& Examples()
{
    static const QHash<QString, QStringList> examples{
        {QStringLiteral("discover"),
         {QStringLiteral("zykcfg-cli discover"), QStringLiteral("zykcfg-cli discover --wait 3000 --json --search-word MY-WORD"),
          QStringLiteral("zykcfg-cli discover --count 2 --wait 10000"),
          QStringLiteral("zykcfg-cli discover --hosts 10.3.0.0/22,192.168.9.20-40 --explain"), QStringLiteral("zykcfg-cli discover --hosts @routed-hosts.txt")}},
        {QStringLiteral("read"),
         {QStringLiteral("zykcfg-cli read 02:A0:0A:01:00:0A"), QStringLiteral("zykcfg-cli read 10.1.0.10 WANN DNS --json"),
          QStringLiteral("zykcfg-cli read - VER --serial ttyUSB0 --baud 9600"), QStringLiteral("zykcfg-cli read 10.3.0.10 VER --hosts 10.3.0.10")}},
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
          QStringLiteral("zykcfg-cli upgrade --sheet modules.csv --parallel 8 --max-failures 2 firmware.bin")}},
    };
    return examples;
}

// The option lines a set of options gets in QCommandLineParser's help: the part after "Options:".
QString OptionLines(const std::function<void(QCommandLineParser&)>& AAdd)
{
    QCommandLineParser p;
    AAdd(p);
    const QString text = p.helpText();
    const qsizetype start = text.indexOf(QStringLiteral("\nOptions:\n"));
    if (start < 0)
        return {};
    const qsizetype from = start + qsizetype(sizeof("\nOptions:\n") - 1);
    const qsizetype end = text.indexOf(QStringLiteral("\n\n"), from);
    return text.mid(from, end < 0 ? -1 : end - from + 1);
}

}  // namespace

void PrintCliUsage(QTextStream& AOut)
{
    AOut << "Usage: zykcfg-cli COMMAND [options] [arguments]\n\nCommands:\n";
    for (const TCliCommand& c : CliCommands())
        AOut << "  " << (c.sName + QLatin1Char(' ') + c.sArgs).leftJustified(32) << ' ' << c.sSummary << '\n';
    AOut << "\nTARGET is a module's MAC (with or without separators) or its IP address.\n"
            "\"zykcfg-cli COMMAND --help\" lists a command's options, with examples; \"zykcfg-cli --version\" the version.\n"
            "Exit status: 0 done, 1 a module did not answer or an order failed, 2 bad command line,\n"
            "3 no command database, search port held by another program or no network,\n"
            "4 a file could not be written (its content went to standard output instead).\n";
    AOut.flush();
}

QString CliCommandHelp(const TCliCommand& ACommand)
{
    QString text;
    QTextStream out(&text);
    out << "Usage: zykcfg-cli " << ACommand.sName << " [options] " << ACommand.sArgs << '\n' << ACommand.sSummary << '\n';
    if (ACommand.AddOptions)
        if (const QString own = OptionLines(ACommand.AddOptions); !own.isEmpty())
            out << "\nOptions of " << ACommand.sName << ":\n" << own;
    for (const TCliTransportKind& kind : CliTransports())
        if (kind.AddOptions)
            out << "\nOptions of the " << kind.sName << " transport:\n" << OptionLines(kind.AddOptions);
    out << "\nCommon options:\n" << OptionLines([](QCommandLineParser& p) {
        p.addHelpOption();
        p.addVersionOption();
        AddCommonCliOptions(p, false);
    });
    if (const QStringList examples = Examples().value(ACommand.sName); !examples.isEmpty()) {
        out << "\nExamples:\n";
        for (const QString& e : examples)
            out << "  " << e << '\n';
    }
    out.flush();
    return text;
}
