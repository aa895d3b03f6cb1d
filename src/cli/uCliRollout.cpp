// zykcfg-cli upgrade --sheet SHEET.csv FILE: one image to many modules. The sheet names them (MAC, address,
// local address per line); everything is checked before the first module is triggered: the sheet, the image
// and what the upgrade history holds against it, and (to confirm the upgrades) each module's version before.
// TFwRollout then runs at most --parallel upgrades at once within the failure limit (--max-failures) and
// after the canaries (--canary). Each state change goes into the journal first, so that running the same
// command again resumes: modules done are not flashed again. SIGINT and SIGTERM stop it in good order.
// Each module's result is printed as it ends (on a terminal, the running ones as progress lines under them),
// then a summary.
#include "uCliRollout.h"

#include "uCliContext.h"
#include "uCliRolloutStop.h"
#include "uCliUpgradeKit.h"
#include "uFwRollout.h"
#include "uFwRolloutJournal.h"
#include "uFwUpSvr.h"
#include "uProFun.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <csignal>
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
        modules.push_back({mac, ip, loIp, int(ALocals.indexOf(loIp)), {}, rsWaiting, {}, {}});
    }
    if (AProblems.isEmpty() && modules.empty())
        AProblems << QStringLiteral("sheet %1 names no module").arg(AsFile);
    return modules;
}

// The word for where an entry ended, as the JSON records name it.
QString StatusWord(TeRolloutState AState)
{
    switch (AState) {
    case rsConfirmed: return QStringLiteral("confirmed");
    case rsTransferred: return QStringLiteral("transferred");
    case rsFailed: return QStringLiteral("failed");
    case rsNotStarted: return QStringLiteral("not-started");
    case rsAlreadyCurrent: return QStringLiteral("already-current");
    case rsInterrupted: return QStringLiteral("interrupted");
    case rsConfirming: return QStringLiteral("confirming");
    case rsTransferring: return QStringLiteral("transferring");
    case rsUpgrading: return QStringLiteral("triggered");
    case rsWaiting: break;
    }
    return QStringLiteral("queued");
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

    // After the start: the modules that ended before anything ran (already current).
    void Started()
    {
        for (size_t i = 0; i < FRollout.Entries().size(); ++i)
            if (TFwRollout::IsEnd(FRollout.Entries()[i].State))
                PrintResult(int(i));
        Redraw();
    }

    // The counts, then each module that did not end upgraded by MAC and address; AiSignal: the stop signal
    // that interrupted the rollout (0: none).
    void Summary(const QString& AsJournal, int AiSignal)
    {
        Redraw();
        const auto& entries = FRollout.Entries();
        const int n = int(entries.size());
        struct TCount {
            TeRolloutState State;
            const char* sKey;
            const char* sText;
        };
        static const TCount counts[] = {
            {rsConfirmed, "confirmed", "confirmed"},         {rsTransferred, "transferred", "transferred (not confirmed)"},
            {rsAlreadyCurrent, "already_current", "already current"}, {rsFailed, "failed", "failed"},
            {rsInterrupted, "interrupted", "interrupted"},   {rsNotStarted, "not_started", "not started"},
        };
        const QString why = FRollout.sStopWhy();
        if (FCtx.bJson()) {
            TCliJson& json = FCtx.Json();
            json.AddToSummary(QStringLiteral("modules"), n);
            for (const TCount& c : counts)
                json.AddToSummary(QString::fromLatin1(c.sKey), FRollout.Count(c.State));
            json.AddToSummary(QStringLiteral("journal"), AsJournal);
            if (AiSignal)
                json.AddToSummary(CliField::sStatus, QStringLiteral("interrupted"));
            return;
        }
        QTextStream& out = FCtx.Out();
        QStringList parts;
        for (const TCount& c : counts)
            if (const int k = FRollout.Count(c.State); k > 0 || c.State == rsConfirmed)
                parts << QStringLiteral("%1 %2").arg(k).arg(QString::fromLatin1(c.sText));
        out << QStringLiteral("%1 modules: %2").arg(n).arg(parts.join(QStringLiteral(", "))) << '\n';
        for (const TCount& c : counts) {
            if (c.State == rsConfirmed || c.State == rsTransferred || c.State == rsAlreadyCurrent)
                continue;
            QStringList who;
            for (const TrRolloutEntry& e : entries)
                if (e.State == c.State)
                    who << QStringLiteral("%1 (%2)").arg(e.Module.sMac, e.Module.sDevIp);
            if (who.isEmpty())
                continue;
            out << QStringLiteral("  %1: %2").arg(QString::fromLatin1(c.sText), who.join(QStringLiteral(", ")));
            if (c.State == rsNotStarted && !why.isEmpty())
                out << QStringLiteral(" (%1)").arg(why);
            out << '\n';
        }
        out.flush();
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
            FCtx.Json().Record(QStringLiteral("result"), {{CliField::sMac, e.Module.sMac},
                                                          {CliField::sIp, e.Module.sDevIp},
                                                          {CliField::sLocalIp, e.Module.sLoIp},
                                                          {CliField::sVersion, e.sNewVer},
                                                          {CliField::sStatus, StatusWord(e.State)},
                                                          {CliField::sMessage, e.sResult}});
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
                if (e.State == rsUpgrading || e.State == rsTransferring)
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

// Where each module starts when the journal or the search before the start says it is done already or
// its image went over before; AVersions: what the search saw, by MAC. Versions before come from the
// journal first: a module it upgraded must not be judged against the version it was flashed to.
void PlanResume(std::vector<TrRolloutModule>& AModules, const TFwRolloutJournal& AJournal, const QHash<QString, QString>& AVersions,
                const TCliUpgradeOptions& AOptions)
{
    for (TrRolloutModule& m : AModules) {
        const TFwRolloutJournal::TrRecord rec = AJournal.Record(m.sMac);
        const QString now = AVersions.value(m.sMac);
        m.sOldVer = rec.sOldVer.isEmpty() ? now : rec.sOldVer;
        m.sNowVer = now.isEmpty() ? rec.sNewVer : now;
        if (rec.sStatus == QLatin1String("confirmed") || rec.sStatus == QLatin1String("already-current")) {
            m.StartState = rsAlreadyCurrent;
            const QString ver = rec.sNewVer.isEmpty() ? now : rec.sNewVer;
            m.sStartNote = ver.isEmpty() ? QStringLiteral("already upgraded by an earlier run") : QStringLiteral("already on %1 (confirmed by an earlier run)").arg(ver);
        } else if (!AOptions.sExpectVer.isEmpty() && now == AOptions.sExpectVer) {
            m.StartState = rsAlreadyCurrent;
            m.sStartNote = QStringLiteral("already on %1").arg(now);
        } else if (AOptions.bConfirm && AOptions.sExpectVer.isEmpty() && !rec.sStatus.isEmpty() && rec.sStatus != QLatin1String("queued")
                   && rec.sStatus != QLatin1String("not-started") && !now.isEmpty() && !m.sOldVer.isEmpty() && now != m.sOldVer) {
            // An earlier attempt left it on another version than before: its image went over after all (a transfer
            // that ended as the run was stopped, a module back after its wait). Its return is confirmed, not flashed.
            m.StartState = rsConfirming;
        } else if (rec.sStatus == QLatin1String("transferred")) {
            if (AOptions.bConfirm) {
                m.StartState = rsConfirming;  // its image went over: only its return is awaited
            } else {
                m.StartState = rsAlreadyCurrent;
                m.sStartNote = QStringLiteral("transferred by an earlier run (not confirmed)");
            }
        }
    }
}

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
        {QStringLiteral("max-failures"),
         QStringLiteral("With --sheet: at most N modules failed or not yet back at any time; a module counts from its trigger until "
                        "it is confirmed (default: no limit)."),
         QStringLiteral("N")},
        {QStringLiteral("canary"), QStringLiteral("With --sheet: upgrade the first K modules, and the rest only once all K are confirmed."),
         QStringLiteral("K")},
        {QStringLiteral("journal"),
         QStringLiteral("With --sheet: where each module stands, for resuming (default: beside the history, named after the sheet and "
                        "the image). Run again to resume: modules done are not flashed again."),
         QStringLiteral("FILE")},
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
    const QString sheet = p.value(QStringLiteral("sheet"));
    int exit = ciExitOk;
    TCliUpgradeOptions options;
    TrRolloutOptions rolloutOptions;
    QByteArray tag;
    qint64 size = 0;
    if (!ReadUpgradeOptions(ACtx, options, exit) || !ReadCount(ACtx, "parallel", 1, 4, rolloutOptions.iParallel, exit)
        || !ReadCount(ACtx, "max-failures", 1, 0, rolloutOptions.iMaxFailures, exit) || !ReadCount(ACtx, "canary", 1, 0, rolloutOptions.iCanary, exit)
        || !ReadImage(ACtx, file, tag, size, exit))
        return exit;
    if (p.isSet(QStringLiteral("journal")) && p.value(QStringLiteral("journal")).isEmpty())
        return ACtx.Fail(QStringLiteral("--journal needs a file name"), ciExitUsage);
    rolloutOptions.bConfirm = options.bConfirm;
    rolloutOptions.iRebootWaitMs = options.iRebootWaitS * 1000;
    rolloutOptions.sExpectVer = options.sExpectVer;

    QStringList locals;
    GetLocalIpList(locals);
    QStringList problems;
    std::vector<TrRolloutModule> modules = ReadSheet(sheet, locals, problems);
    if (!problems.isEmpty()) {
        for (const QString& why : problems)
            ACtx.Warn(why);
        return ACtx.Fail(QStringLiteral("the sheet %1 has %2 problem(s); no module was triggered").arg(sheet).arg(problems.size()), ciExitUsage);
    }
    QStringList macs;
    QHash<QString, QString> loIps;
    for (const TrRolloutModule& m : modules) {
        macs << m.sMac;
        loIps.insert(m.sMac, m.sLoIp);
    }
    if (!CheckHistoryPlace(ACtx, options, exit))
        return exit;
    TFwUpHistory history(options.sHistoryFile);
    if (!CheckAgainstHistory(ACtx, history, tag, size, macs, options.bForce, exit))
        return exit;

    // The journal: one per sheet and image, resumed when it is there.
    QString journalFile = p.value(QStringLiteral("journal"));
    if (journalFile.isEmpty())
        journalFile = TFwRolloutJournal::DefaultFileName(QFileInfo(options.sHistoryFile).absolutePath(), sheet, file);
    TFwRolloutJournal journal(journalFile);
    QString problem;
    if (!journal.Open(sheet, file, problem))
        return ACtx.Fail(problem + QStringLiteral(" (no module was triggered)"), ciExitUsage);

    QHash<QString, QString> versions;
    if (options.bConfirm) {
        if (!ACtx.Transport())
            return ciExitSetup;
        versions = VersionsBefore(ACtx, loIps);
    }
    PlanResume(modules, journal, versions, options);
    if (options.bConfirm) {
        QStringList silent;
        for (const TrRolloutModule& m : modules)
            if (m.StartState == rsWaiting && m.sOldVer.isEmpty())
                silent << QStringLiteral("%1 (%2)").arg(m.sMac, m.sDevIp);
        if (!silent.isEmpty() && options.sExpectVer.isEmpty())
            return ACtx.Fail(QStringLiteral("%1 did not answer a search on the local address of the sheet, so the version before the upgrade is "
                                            "unknown and the upgrade could not be confirmed: give --expect-version V, or --no-confirm "
                                            "(no module was triggered)")
                                 .arg(silent.join(QStringLiteral(", "))),
                             ciExitFailed);
    }
    if (journal.bResumed())
        ACtx.Warn(QStringLiteral("resuming the rollout of %1 (journal %2)").arg(sheet, journalFile));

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

    // Every state change is in the journal before anything else happens; one that cannot be written stops the rollout.
    for (const TrRolloutModule& m : modules)
        journal.Note(TrRolloutEntry{m, m.StartState, {}, m.sStartNote, {}, false, m.StartState == rsConfirming});
    if (!journal.Save(problem))
        return ACtx.Fail(QStringLiteral("the journal %1 cannot be written: %2 (no module was triggered; give --journal FILE)").arg(journalFile, problem),
                         ciExitSetup);
    bool journalBroken = false;
    QObject::connect(&rollout, &TFwRollout::StateChanged, [&](int AiIndex, TeRolloutState) {
        journal.Note(rollout.Entries()[size_t(AiIndex)]);
        QString why;
        if (journal.Save(why) || journalBroken)
            return;
        journalBroken = true;
        ACtx.Warn(QStringLiteral("the journal %1 cannot be written any more: %2; no further upgrade starts").arg(journalFile, why));
        QMetaObject::invokeMethod(&rollout, [&rollout] { rollout.Stop(); }, Qt::QueuedConnection);
    });

    // SIGINT or SIGTERM: nothing new starts, transfers in progress finish (a second signal ends them too).
    TCliRolloutStop stop([&](int AiSignal, int AiCount) {
        const QString name = AiSignal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
        ACtx.Warn(AiCount == 1 ? QStringLiteral("%1: starting no further upgrade; transfers in progress finish (send it again to end them now)").arg(name)
                               : QStringLiteral("%1 again: ending the transfers in progress").arg(name));
        rollout.Stop(AiCount > 1);
    });
    if (!rollout.Start(file, modules, problem)) {
        ACtx.DumpLog();
        return ACtx.Fail(problem, ciExitSetup);
    }
    printer.Started();
    TCliContext::WaitFor([&] { return rollout.bFinished(); }, INT_MAX);
    printer.Summary(journalFile, stop.iFirstSignal());
    server->UnregisterObserver(tagNotes.get());
    tagNotes->Save(ACtx, history, tag, rollout.Count(rsConfirmed) + rollout.Count(rsTransferred) > 0 ? size : -1);
    // Modules let go when the rollout stopped may still ask for an address: the server hears no more, and what
    // its thread posted arrives before the objects it was meant for go.
    server->StopServer();
    QCoreApplication::sendPostedEvents();
    if (const int signo = stop.iFirstSignal())
        return ACtx.Fail(QStringLiteral("the rollout was interrupted (%1); run the same command again to resume it (journal %2)")
                             .arg(signo == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"), journalFile),
                         128 + signo);
    // A stale journal would have a resumed run flash modules again: the run is not a success then.
    if (journalBroken && rollout.bAllUpgraded())
        return ACtx.Fail(QStringLiteral("every module is upgraded, but the journal %1 could not be kept up to date: remove it before "
                                        "running this rollout again")
                             .arg(journalFile),
                         ciExitNotSaved);
    if (rollout.bAllUpgraded())
        return ciExitOk;
    for (const TrRolloutEntry& e : rollout.Entries())
        if (e.State == rsFailed)
            ACtx.Warn(QStringLiteral("not upgraded: %1 (%2) %3").arg(e.Module.sMac, e.Module.sDevIp, e.sResult));
    if (const int skipped = rollout.Count(rsNotStarted))
        ACtx.Warn(QStringLiteral("%1 module(s) not started: %2").arg(skipped).arg(rollout.sStopWhy()));
    const int good = rollout.Count(rsConfirmed) + rollout.Count(rsTransferred) + rollout.Count(rsAlreadyCurrent);
    return ACtx.Fail(QStringLiteral("%1 of %2 modules not upgraded").arg(int(modules.size()) - good).arg(modules.size()), ciExitFailed);
}
