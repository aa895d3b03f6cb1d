// zykcfg-cli upgrade --sheet SHEET.csv FILE: one image to many modules. The sheet names them (MAC, address,
// local address per line); everything is checked before the first module is triggered: the sheet, the image
// and what the upgrade history holds against it, and (to confirm the upgrades) each module's version before.
// TFwRollout then runs at most --parallel upgrades at once and stops starting new ones after --max-failures.
// Each module's result is printed as it ends (on a terminal, the running ones as progress lines under them),
// then a summary.
#include "uCliRollout.h"

#include "uCliContext.h"
#include "uCliUpgradeKit.h"
#include "uFwRollout.h"
#include "uFwUpSvr.h"
#include "uProFun.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <unistd.h>

namespace {

bool IsDottedIp(const QString& AsText)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    return dotted.match(AsText).hasMatch() && QHostAddress(AsText).protocol() == QAbstractSocket::IPv4Protocol;
}

// The sheet's modules; every problem found goes into AProblems ("line N: ...").
std::vector<TrRolloutModule> ReadSheet(const QString& AsFile, const QStringList& ALocals, QStringList& AProblems)
{
    std::vector<TrRolloutModule> modules;
    QFile file(AsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        AProblems << QStringLiteral("sheet %1 cannot be read: %2").arg(AsFile, file.errorString());
        return modules;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(file.readAll());
    if (utf8.hasError()) {
        AProblems << QStringLiteral("sheet %1 is not UTF-8 text").arg(AsFile);
        return modules;
    }
    QHash<QString, int> macLine, ipLine;
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int no = i + 1;
        QStringList cells = line.split(QLatin1Char(','));
        for (QString& c : cells)
            c = c.trimmed();
        const QString mac = TCliContext::NormalizedMac(cells[0]);
        // A first line of column names is a header.
        if (first && mac.isEmpty() && !IsDottedIp(cells.value(1))) {
            first = false;
            continue;
        }
        first = false;
        if (cells.size() != 3) {
            AProblems << QStringLiteral("line %1: %2 columns, where MAC, address and local address are expected").arg(no).arg(cells.size());
            continue;
        }
        const QString ip = cells[1], loIp = cells[2];
        QStringList wrong;
        if (mac.isEmpty())
            wrong << QStringLiteral("%1 is no MAC").arg(cells[0]);
        if (!IsDottedIp(ip))
            wrong << QStringLiteral("%1 is no IPv4 address").arg(ip);
        if (!IsDottedIp(loIp))
            wrong << QStringLiteral("%1 is no IPv4 address").arg(loIp);
        else if (!ALocals.contains(loIp))
            wrong << QStringLiteral("%1 is not an address of this machine (%2)").arg(loIp, ALocals.join(QStringLiteral(", ")));
        if (!mac.isEmpty() && macLine.contains(mac))
            wrong << QStringLiteral("%1 is listed on line %2 already").arg(mac).arg(macLine.value(mac));
        if (IsDottedIp(ip) && ipLine.contains(ip))
            wrong << QStringLiteral("address %1 is listed on line %2 already").arg(ip).arg(ipLine.value(ip));
        if (!wrong.isEmpty()) {
            AProblems << QStringLiteral("line %1: %2").arg(no).arg(wrong.join(QStringLiteral("; ")));
            continue;
        }
        macLine.insert(mac, no);
        ipLine.insert(ip, no);
        modules.push_back({mac, ip, loIp, int(ALocals.indexOf(loIp)), {}});
    }
    if (AProblems.isEmpty() && modules.empty())
        AProblems << QStringLiteral("sheet %1 names no module").arg(AsFile);
    return modules;
}

QString StateWord(TeRolloutState AState)
{
    switch (AState) {
    case rsConfirmed: return QStringLiteral("confirmed");
    case rsTransferred: return QStringLiteral("transferred");
    case rsFailed: return QStringLiteral("failed");
    case rsNotStarted: return QStringLiteral("not-started");
    case rsConfirming: return QStringLiteral("confirming");
    case rsUpgrading: return QStringLiteral("upgrading");
    case rsWaiting: break;
    }
    return QStringLiteral("waiting");
}

// Prints each module's result as it ends; on a terminal the modules still at work as progress lines below,
// redrawn as they change.
class TRolloutPrinter {
public:
    TRolloutPrinter(TCliContext& ACtx, const TFwRollout& ARollout)
        : FCtx(ACtx), FRollout(ARollout), FbTerminal(!ACtx.bJson() && isatty(STDOUT_FILENO))
    {
    }

    void Changed(int AiIndex)
    {
        const TrRolloutEntry& e = FRollout.Entries()[size_t(AiIndex)];
        if (!FbTerminal) {
            if (TFwRollout::IsEnd(e.State))
                PrintResult(AiIndex);
            return;
        }
        Redraw();
    }

    void Summary()
    {
        Redraw();
        const int n = int(FRollout.Entries().size());
        const int good = FRollout.Count(rsConfirmed) + FRollout.Count(rsTransferred);
        const int failed = FRollout.Count(rsFailed), skipped = FRollout.Count(rsNotStarted);
        if (FCtx.bJson()) {
            FCtx.PrintJson({{QStringLiteral("summary"),
                             QJsonObject{{QStringLiteral("modules"), n}, {QStringLiteral("upgraded"), good},
                                         {QStringLiteral("failed"), failed}, {QStringLiteral("not_started"), skipped}}}});
            return;
        }
        QStringList parts{QStringLiteral("%1 upgraded").arg(good)};
        if (failed)
            parts << QStringLiteral("%1 failed").arg(failed);
        if (skipped)
            parts << QStringLiteral("%1 not started").arg(skipped);
        FCtx.Out() << QStringLiteral("%1 modules: %2").arg(n).arg(parts.join(QStringLiteral(", "))) << '\n';
        FCtx.Out().flush();
    }

private:
    QString Line(const TrRolloutEntry& AEntry, const QString& AsText) const
    {
        return AEntry.Module.sMac + QStringLiteral("  ") + AEntry.Module.sDevIp.leftJustified(15) + QStringLiteral("  ") + AsText;
    }

    void PrintResult(int AiIndex)
    {
        FPrinted.resize(FRollout.Entries().size(), false);
        if (FPrinted[size_t(AiIndex)])
            return;
        FPrinted[size_t(AiIndex)] = true;
        const TrRolloutEntry& e = FRollout.Entries()[size_t(AiIndex)];
        if (FCtx.bJson()) {
            FCtx.PrintJson({{QStringLiteral("mac"), e.Module.sMac},
                            {QStringLiteral("ip"), e.Module.sDevIp},
                            {QStringLiteral("result"), StateWord(e.State)},
                            {QStringLiteral("text"), e.sResult},
                            {QStringLiteral("version_before"), e.Module.sOldVer},
                            {QStringLiteral("version"), e.sNewVer},
                            {QStringLiteral("step"), e.sStep}});
            return;
        }
        FCtx.Out() << Line(e, e.sResult) << '\n';
    }

    // The lines below the results are the modules at work: wiped and written again.
    void Redraw()
    {
        QTextStream& out = FCtx.Out();
        if (FbTerminal && FiLiveLines > 0)
            out << "\x1b[" << FiLiveLines << "F\x1b[J";
        const auto& entries = FRollout.Entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (TFwRollout::IsEnd(entries[i].State))
                PrintResult(int(i));
        FiLiveLines = 0;
        if (FbTerminal) {
            for (const TrRolloutEntry& e : entries) {
                if (e.State == rsUpgrading)
                    out << Line(e, e.sStep.isEmpty() ? QStringLiteral("starting") : e.sStep) << '\n';
                else if (e.State == rsConfirming)
                    out << Line(e, QStringLiteral("transferred; waiting for it to answer with its new version")) << '\n';
                else
                    continue;
                ++FiLiveLines;
            }
        }
        out.flush();
    }

    TCliContext& FCtx;
    const TFwRollout& FRollout;
    const bool FbTerminal;
    std::vector<bool> FPrinted;
    int FiLiveLines = 0;
};

bool ReadCount(TCliContext& ACtx, const char* AsName, int AiMin, int AiDefault, int& AiValue, int& AiExit)
{
    const QString name = QString::fromLatin1(AsName);
    AiValue = AiDefault;
    if (!ACtx.Parser().isSet(name))
        return true;
    bool ok = false;
    AiValue = ACtx.Parser().value(name).toInt(&ok);
    if (ok && AiValue >= AiMin && AiValue <= 1000)
        return true;
    AiExit = ACtx.Fail(QStringLiteral("--%1 needs a number from %2 to 1000").arg(name).arg(AiMin), ciExitUsage);
    return false;
}

} // namespace

void AddRolloutOptions(QCommandLineParser& AParser)
{
    AParser.addOptions({
        {QStringLiteral("sheet"), QStringLiteral("Upgrade the modules of a CSV sheet: MAC, address, local address per line."), QStringLiteral("SHEET.csv")},
        {QStringLiteral("parallel"), QStringLiteral("With --sheet: upgrades at once (4)."), QStringLiteral("N")},
        {QStringLiteral("max-failures"), QStringLiteral("With --sheet: start no further upgrade after N modules failed (default: try all)."),
         QStringLiteral("N")},
    });
}

int RunRollout(TCliContext& ACtx)
{
    const QCommandLineParser& p = ACtx.Parser();
    for (const char* one : {"mac", "ip", "local-ip", "no-verify-mac", "verify-mac"})
        if (p.isSet(QString::fromLatin1(one)))
            return ACtx.Fail(QStringLiteral("--%1 does not go with --sheet: the sheet names the modules, and their MACs are always verified")
                                 .arg(QString::fromLatin1(one)),
                             ciExitUsage);
    const QStringList args = ACtx.Args();
    if (args.size() != 1)
        return ACtx.Fail(QStringLiteral("upgrade --sheet needs one FILE, the firmware image"), ciExitUsage);
    const QString file = args[0];
    int exit = ciExitOk;
    TCliUpgradeOptions options;
    TrRolloutOptions rolloutOptions;
    QByteArray tag;
    qint64 size = 0;
    if (!ReadUpgradeOptions(ACtx, options, exit) || !ReadCount(ACtx, "parallel", 1, 4, rolloutOptions.iParallel, exit)
        || !ReadCount(ACtx, "max-failures", 1, 0, rolloutOptions.iMaxFailures, exit) || !ReadImage(ACtx, file, tag, size, exit))
        return exit;
    rolloutOptions.bConfirm = options.bConfirm;
    rolloutOptions.iRebootWaitMs = options.iRebootWaitS * 1000;
    rolloutOptions.sExpectVer = options.sExpectVer;

    QStringList locals;
    GetLocalIpList(locals);
    QStringList problems;
    std::vector<TrRolloutModule> modules = ReadSheet(p.value(QStringLiteral("sheet")), locals, problems);
    if (!problems.isEmpty()) {
        for (const QString& why : problems)
            ACtx.Warn(why);
        return ACtx.Fail(QStringLiteral("the sheet %1 has %2 problem(s); no module was triggered").arg(p.value(QStringLiteral("sheet"))).arg(problems.size()),
                         ciExitUsage);
    }
    QStringList macs;
    QHash<QString, QString> loIps;
    for (const TrRolloutModule& m : modules) {
        macs << m.sMac;
        loIps.insert(m.sMac, m.sLoIp);
    }
    TFwUpHistory history(options.sHistoryFile);
    if (!CheckAgainstHistory(ACtx, history, tag, size, macs, options.bForce, exit))
        return exit;

    if (options.bConfirm) {
        if (!ACtx.Transport())
            return ciExitSetup;
        const QHash<QString, QString> versions = VersionsBefore(ACtx, loIps);
        QStringList silent;
        for (TrRolloutModule& m : modules) {
            m.sOldVer = versions.value(m.sMac);
            if (m.sOldVer.isEmpty())
                silent << QStringLiteral("%1 (%2)").arg(m.sMac, m.sDevIp);
        }
        if (!silent.isEmpty() && options.sExpectVer.isEmpty())
            return ACtx.Fail(QStringLiteral("%1 did not answer a search on the local address of the sheet, so the version before the upgrade is "
                                            "unknown and the upgrade could not be confirmed: give --expect-version V, or --no-confirm "
                                            "(no module was triggered)")
                                 .arg(silent.join(QStringLiteral(", "))),
                             ciExitFailed);
    }

    const std::shared_ptr<TFwUpSvr> server = TFwUpSvr::Create();
    server->CreatLogCtrl(&ACtx.Log());
    const auto tagNotes = std::make_shared<TCliTagNotes>();
    server->RegisterObserver(tagNotes);
    std::unique_ptr<TFwUpConfirm> confirm;
    if (options.bConfirm)
        confirm = std::make_unique<TFwUpConfirm>(ACtx.Hub());
    TFwRollout rollout(server, confirm.get(), rolloutOptions);
    TRolloutPrinter printer(ACtx, rollout);
    QObject::connect(&rollout, &TFwRollout::EntryChanged, [&printer](int AiIndex) { printer.Changed(AiIndex); });
    QString problem;
    if (!rollout.Start(file, modules, problem)) {
        ACtx.DumpLog();
        return ACtx.Fail(problem, ciExitSetup);
    }
    TCliContext::WaitFor([&] { return rollout.bFinished(); }, INT_MAX);
    printer.Summary();
    server->UnregisterObserver(tagNotes.get());
    tagNotes->Save(ACtx, history, tag, rollout.Count(rsConfirmed) + rollout.Count(rsTransferred) > 0 ? size : -1);
    if (rollout.bAllUpgraded())
        return ciExitOk;
    QStringList failed;
    for (const TrRolloutEntry& e : rollout.Entries())
        if (e.State == rsFailed)
            failed << QStringLiteral("%1 (%2) %3").arg(e.Module.sMac, e.Module.sDevIp, e.sResult);
    for (const QString& f : failed)
        ACtx.Warn(QStringLiteral("not upgraded: ") + f);
    if (const int skipped = rollout.Count(rsNotStarted))
        ACtx.Warn(QStringLiteral("%1 module(s) not started after %2 failures (--max-failures %3)").arg(skipped).arg(rollout.iFailures()).arg(rolloutOptions.iMaxFailures));
    return ACtx.Fail(QStringLiteral("%1 of %2 modules not upgraded").arg(int(modules.size()) - rollout.Count(rsConfirmed) - rollout.Count(rsTransferred)).arg(modules.size()),
                     ciExitFailed);
}
