// zykcfg-modsim: plays one or many modules for tests, benchmarks and demonstrations without hardware.
//
//   zykcfg-modsim [--db FILE] [--search-word WORD] [--log] [side options]
//                 [module options] --module IP [[module options] --module IP ...]
//
// Module options apply to every module declared after them (until --reset); --mac applies to the next
// module only. "--modules FIRST+N" declares N modules on consecutive host addresses from FIRST.
#include "uPublic.h"
#include "uSimModule.h"
#include "uSimSide.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QStringEncoder>
#include <QTextStream>

#include <sys/resource.h>

#include <optional>

namespace {

// One row of the --help table of module options. sValue is null for a flag that takes no value.
// main compares option names itself, so a row here only changes the help text.
struct TModuleOption {
    const char* sName;
    const char* sValue;
    const char* sHelp;
};

const TModuleOption cModuleOptions[] = {
    {"name", "NAME", "module name (\"%n\" becomes the module's number); default ZK-MODULE"},
    {"ver", "VER", "firmware version; default V1.0.3"},
    {"mac", "MAC", "MAC of the next module only; default 02A0 and the IP in hex"},
    {"name-first", nullptr, "discovery answer lists the name before the MAC"},
    {"quote-name", nullptr, "discovery answer puts the name in double quotes"},
    {"crlf", nullptr, "discovery answer ends with CR LF"},
    {"echo", nullptr, "echo each command line before its answer (AT+E=ON/OFF switches it too)"},
    {"echo-split", nullptr, "send the echo in its own datagram"},
    {"fail", "CMD[,CMD]", "answer these commands with the error text"},
    {"silent", "CMD[,CMD]", "never answer these commands"},
    {"ignore-set", "CMD[,CMD]", "answer OK to a set of these commands but keep the old value"},
    {"stop-after", "N", "answer N command lines, then nothing"},
    {"mute", nullptr, "answer nothing at all, not even discovery"},
    {"error-text", "TEXT", "error answer, \\r \\n escapes; default ERR\\r\\n"},
    {"jitter", "MS", "delay each discovery answer by a random 0..MS ms"},
    {"answer-delay", "MS", "answer each AT command after MS ms, as a module busy with it"},
    {"late-search", nullptr, "send the discovery answer again before each AT answer (a late search answer)"},
    {"name-codec", "CODEC", "discovery answer's encoding of the name: UTF-8 (default), GB18030, ..."},
    {"report-ip", "IP", "address the next module's discovery answer reports (a clash)"},
    {"search-size", "BYTES", "discovery answer padded with spaces to BYTES (up to 65507)"},
    {"reset", nullptr, "module options back to their defaults"},
};

// Turns a backslash followed by r, n or t into CR, LF or tab, and any other escaped character into
// itself, so "\\" gives one backslash. A lone backslash at the end is kept. For example, the typed
// text ERR\r\n becomes ERR followed by CR LF.
QString Unescape(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar c = s[++i];
            out += c == QLatin1Char('r') ? QChar('\r') : c == QLatin1Char('n') ? QChar('\n') : c == QLatin1Char('t') ? QChar('\t') : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

QString NextHostAddress(const QString& ip)
{
    quint32 v = QHostAddress(ip).toIPv4Address();
    do
        ++v;
    while ((v & 0xFF) == 0 || (v & 0xFF) == 255);
    return QHostAddress(v).toString();
}

// Prints the global options, then the module option table, then each side's own options under that
// side's name.
void Usage(QTextStream& out, const std::vector<std::unique_ptr<TSimSide>>& sides)
{
    out << "Usage: zykcfg-modsim [options] [module options] --module IP [...]\n\n"
           "  --db FILE            command database: the commands modules know and their defaults\n"
           "  --search-word WORD   discovery keyword modules answer (default " << gsDefSearchWord << ")\n"
           "  --log                print every datagram on stderr\n"
           "  --module IP          one module at IP\n"
           "  --modules FIRST+N    N modules on consecutive host addresses from FIRST\n\n"
           "Module options (for the modules declared after them):\n";
    // leftJustified pads to 12 and 10 columns without cutting, so a longer name pushes its help
    // text to the right.
    for (const TModuleOption& o : cModuleOptions)
        out << "  --" << QString::fromLatin1(o.sName).leftJustified(12) << ' ' << QString::fromLatin1(o.sValue ? o.sValue : "").leftJustified(10)
            << ' ' << o.sHelp << '\n';
    for (const auto& side : sides) {
        out << '\n' << side->sName() << " side:\n";
        for (const TSimOption& o : side->Options())
            out << "  --" << o.sName.leftJustified(12) << ' ' << o.sValueName.leftJustified(10) << ' ' << o.sHelp << '\n';
    }
    out.flush();
}

// Raises the soft limit on open files to the hard limit, because each module gets its own UDP
// socket and a large --modules range can need many descriptors. A failure here is ignored, and a
// bind that then runs out of descriptors reports its own error.
void RaiseFileLimit()
{
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    RaiseFileLimit();

    // Every side is created before parsing, because parsing looks up the sides' options and Usage
    // lists them.
    std::vector<std::unique_ptr<TSimSide>> sides;
    for (const auto& factory : SimSideFactories())
        sides.push_back(factory());

    // tmpl collects the module options seen so far, and each --module copies it, so an option only
    // affects modules declared after it. nextMac and nextReportIp go to the next module only and
    // are cleared once used.
    TSimArgs simArgs;
    simArgs.sSearchWord = gsDefSearchWord;
    QString dbFile;
    TSimModuleCfg tmpl;
    QString nextMac;
    QString nextReportIp;
    QList<TSimModuleCfg> cfgs;
    const QStringList args = app.arguments().mid(1);
    auto fail = [&err](const QString& msg) {
        err << "zykcfg-modsim: " << msg << Qt::endl;
        return 2;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QStringLiteral("--")))
            return fail(QStringLiteral("unexpected argument %1 (see --help)").arg(a));
        const QString name = a.mid(2);
        // Takes the following argument as the value and moves i past it. Returns false when the
        // option is the last argument.
        auto value = [&](QString& v) {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        QString v;
        // --help prints and exits 0 at once. Options after it are not parsed, while an invalid
        // option before it has already failed.
        if (name == QLatin1String("help")) {
            Usage(out, sides);
            return 0;
        }
        if (name == QLatin1String("log")) {
            simArgs.bLog = true;
        } else if (name == QLatin1String("db") || name == QLatin1String("search-word") || name == QLatin1String("name")
                   || name == QLatin1String("ver") || name == QLatin1String("mac") || name == QLatin1String("fail")
                   || name == QLatin1String("silent") || name == QLatin1String("ignore-set") || name == QLatin1String("stop-after") || name == QLatin1String("error-text")
                   || name == QLatin1String("jitter") || name == QLatin1String("answer-delay") || name == QLatin1String("module") || name == QLatin1String("modules")
                   || name == QLatin1String("name-codec") || name == QLatin1String("search-size") || name == QLatin1String("report-ip")) {
            if (!value(v))
                return fail(QStringLiteral("%1 needs a value").arg(a));
            bool ok = true;
            // Command lists are split at commas with empty items dropped, and each item is
            // upper-cased to match the upper-cased word AnswerLine looks up. These lists only grow
            // until --reset. Numeric options set ok through toInt, and ok is checked after the
            // whole chain.
            if (name == QLatin1String("db"))
                dbFile = v;
            else if (name == QLatin1String("search-word"))
                simArgs.sSearchWord = v;
            else if (name == QLatin1String("name"))
                tmpl.sName = v;
            else if (name == QLatin1String("ver"))
                tmpl.sVer = v;
            else if (name == QLatin1String("mac"))
                nextMac = v.toUpper();
            else if (name == QLatin1String("report-ip"))
                nextReportIp = v;
            else if (name == QLatin1String("fail"))
                for (const QString& c : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    tmpl.FailCmds.insert(c.toUpper());
            else if (name == QLatin1String("silent"))
                for (const QString& c : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    tmpl.SilentCmds.insert(c.toUpper());
            else if (name == QLatin1String("ignore-set"))
                for (const QString& c : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    tmpl.IgnoredSetCmds.insert(c.toUpper());
            else if (name == QLatin1String("stop-after"))
                tmpl.iStopAfter = v.toInt(&ok);
            else if (name == QLatin1String("error-text"))
                tmpl.sErrorText = Unescape(v);
            else if (name == QLatin1String("jitter"))
                tmpl.iJitterMs = v.toInt(&ok);
            else if (name == QLatin1String("answer-delay"))
                tmpl.iAnswerDelayMs = v.toInt(&ok);
            else if (name == QLatin1String("search-size")) {
                tmpl.iSearchSize = v.toInt(&ok);
                // 65507 is the largest UDP payload over IPv4: 65535 minus the 20-byte IP header
                // and the 8-byte UDP header. A size outside 0..65507 ends in the "needs a number"
                // error.
                ok = ok && tmpl.iSearchSize >= 0 && tmpl.iSearchSize <= 65507;
            }
            else if (name == QLatin1String("name-codec")) {
                // An unknown encoding is refused here. SearchAnswer would otherwise fall back to
                // UTF-8 without a word.
                if (!QStringEncoder(v.toLatin1().constData()).isValid())
                    return fail(QStringLiteral("--name-codec: unknown encoding %1").arg(v));
                tmpl.sNameCodec = v.toLatin1();
            }
            else {
                QString first = v;
                int count = 1;
                if (name == QLatin1String("modules")) {
                    first = v.section(QLatin1Char('+'), 0, 0);
                    count = v.section(QLatin1Char('+'), 1).toInt(&ok);
                }
                // Host names and IPv6 addresses are refused, as are a zero or negative count.
                if (!ok || count < 1 || QHostAddress(first).protocol() != QAbstractSocket::IPv4Protocol)
                    return fail(QStringLiteral("%1 needs an IPv4 address%2").arg(a, name == QLatin1String("modules") ? QStringLiteral("+COUNT") : QString()));
                QString ip = first;
                for (int n = 0; n < count; ++n, ip = NextHostAddress(ip)) {
                    TSimModuleCfg c = tmpl;
                    c.sIp = ip;
                    // %n is the module's 1-based position among all modules declared so far, not
                    // within this range. For example, --name M%n --module A --modules B+2 gives
                    // M1, M2 and M3.
                    c.sName.replace(QStringLiteral("%n"), QString::number(cfgs.size() + 1));
                    // Only the first module of a range takes a pending MAC or reported IP. The
                    // rest get an empty MAC, which TSimModule derives from their IP, and report
                    // their own address.
                    c.sMac = nextMac;
                    nextMac.clear();
                    c.sReportIp = nextReportIp;
                    nextReportIp.clear();
                    cfgs << c;
                }
            }
            // This catches bad numbers from stop-after, jitter, answer-delay and search-size. The
            // module address forms already returned above on a bad count.
            if (!ok)
                return fail(QStringLiteral("%1 needs a number").arg(a));
        } else if (name == QLatin1String("name-first")) {
            tmpl.bNameFirst = true;
        } else if (name == QLatin1String("quote-name")) {
            tmpl.bQuoteName = true;
        } else if (name == QLatin1String("crlf")) {
            tmpl.bSearchCrLf = true;
        } else if (name == QLatin1String("echo")) {
            tmpl.bEcho = true;
        } else if (name == QLatin1String("echo-split")) {
            // --echo-split turns echo on as well.
            tmpl.bEcho = true;
            tmpl.bEchoSplit = true;
        } else if (name == QLatin1String("late-search")) {
            tmpl.bLateSearch = true;
        } else if (name == QLatin1String("mute")) {
            tmpl.bMute = true;
        } else if (name == QLatin1String("reset")) {
            // Every template field returns to its default, including the command sets. A pending
            // --mac or --report-ip is kept.
            tmpl = TSimModuleCfg{};
        } else {
            // A side's option.
            // A copy: Options() returns a temporary list.
            std::optional<TSimOption> found;
            // When several sides offer the same option name, the last one found is used.
            for (const auto& side : sides)
                for (const TSimOption& o : side->Options())
                    if (o.sName == name)
                        found = o;
            if (!found)
                return fail(QStringLiteral("unknown option %1 (see --help)").arg(a));
            // An option with an empty sValueName is a flag, stored with an empty value. The map
            // key is the name without "--", and a repeated option replaces the earlier value.
            if (found->sValueName.isEmpty())
                simArgs.Values.insert(name, QString());
            else if (value(v))
                simArgs.Values.insert(name, v);
            else
                return fail(QStringLiteral("%1 needs a value").arg(a));
        }
    }

    // Without a module there is nothing to simulate; listening anyway would only answer for the network it runs in.
    if (cfgs.isEmpty())
        return fail(QStringLiteral("no module declared: give at least one --module IP or --modules FIRST+N (see --help)"));

    // Without --db the command set stays empty. Modules then accept a set of any word and can
    // answer a query for it afterwards.
    TSimCommandSet commands;
    if (!dbFile.isEmpty()) {
        QString problem;
        if (!commands.LoadFromDb(dbFile, problem))
            return fail(problem);
    }
    // The modules are owned here and the sides get raw pointers to them. The vector lives until
    // main returns, which outlasts app.exec().
    std::vector<std::unique_ptr<TSimModule>> modules;
    for (const TSimModuleCfg& c : cfgs)
        modules.push_back(std::make_unique<TSimModule>(c, commands));

    QStringList ready;
    for (auto& side : sides) {
        // A side whose Wanted() returns false is neither started nor named in the ready line. A
        // side that fails to start ends the program with its name in the message.
        if (!side->Wanted(simArgs))
            continue;
        QString problem;
        if (!side->Start(modules, simArgs, problem))
            return fail(side->sName() + QStringLiteral(": ") + problem);
        ready << side->sReadyText();
    }
    // The ready line is printed only after every wanted side has started, just before the event
    // loop begins delivering socket events.
    out << "ready: " << ready.join(QStringLiteral("; ")) << Qt::endl;
    return app.exec();
}
