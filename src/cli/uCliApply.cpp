// zykcfg-cli apply: writes a profile to modules (per-module values from a provisioning sheet), reads every
// written command back and reports per module and command. Every file and every module is checked before
// the first write: with a problem, nothing is sent to any module.
#include "uCliProfile.h"
#include "uCliTargets.h"
#include "uProfileAddressCheck.h"
#include "uProfileApply.h"
#include "uProfileBackup.h"
#include "uProvisionSheet.h"
#include "uUdpTrx.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>

namespace {

// Option names shared by the option definitions at the end and the lookups in RunApply.
const QString csSelectedAll = QStringLiteral("selected-all");
const QString csSheet = QStringLiteral("sheet");
const QString csDryRun = QStringLiteral("dry-run");
const QString csReport = QStringLiteral("report");
// The least time, in milliseconds, that FindByMac keeps listening for a second answer from the
// same MAC.
const int ciTwinGraceMs = 300;
const QString csBackupDir = QStringLiteral("backup-dir");
const QString csNoBackup = QStringLiteral("no-backup");

// Reads from every module what it is about to get and saves it as one profile per module; false after
// Fail() (nothing written to any module), the exit status in AiExit.
bool TakeBackups(TCliContext& ACtx, const QList<TApplyJob>& AJobs, const QString& AsDir, const QString& AsAbout,
                 std::vector<TBackupResult>& ABackups, int& AiExit)
{
    TProfileBackup backup(ACtx.Hub());
    TCliWait wait;
    // Finished ends the wait early; Exec returning false means the limit passed first.
    QObject::connect(&backup, &TProfileBackup::Finished, wait.Context(), [&wait] { wait.Done(); });
    qsizetype most = 0;
    for (const TApplyJob& job : AJobs)
        most = qMax(most, job.Entries.size());
    // Every read used up its resends, with room to spare.
    const int limitMs = (ACtx.iReSendNum() + 4) * ACtx.iIntervalMs() * (int(most) + 2);
    // A refused Start and a timed-out wait both end here, before anything is written.
    if (!backup.Start(AJobs) || !wait.Exec(limitMs)) {
        AiExit = ACtx.Fail(QStringLiteral("the backup did not end within %1 ms; nothing was written").arg(limitMs), ciExitFailed);
        return false;
    }
    QStringList problems;
    const bool saved = backup.Save(AsDir, AsAbout, QDateTime::currentDateTimeUtc(), problems);
    // Results are taken whether or not every save succeeded; on failure the caller stops before
    // PrintBackups.
    ABackups = backup.Results();
    if (saved)
        return true;
    // Each save problem is printed as a warning before the single failure message.
    for (const QString& problem : problems)
        ACtx.Warn(problem);
    // The backups that were saved stay: they hold what the modules still hold.
    AiExit = ACtx.Fail(QStringLiteral("without a backup of every module nothing was written (--no-backup writes without one)"), ciExitFailed);
    return false;
}

// Where each module's backup went: a line per module before the report, or a "backup" record.
void PrintBackups(TCliContext& ACtx, const std::vector<TBackupResult>& ABackups)
{
    for (const TBackupResult& b : ABackups) {
        if (ACtx.bJson()) {
            QJsonObject o = TCliJson::ModuleFields(b.Dev);
            o.insert(QStringLiteral("file"), b.sFile);
            ACtx.Json().Record(QStringLiteral("backup"), o);
        } else
            ACtx.Out() << "backup of " << b.sMac << " (" << b.sIp << "): " << b.sFile << '\n';
    }
    ACtx.Out().flush();
}

// The modules of `AMacs` as they answer a search (searched twice at most, each time until all answered or
// the wait is over); those that never answered are missing from the result.
QHash<QString, TDevice*> FindByMac(TCliContext& ACtx, TCliTransport& AT, const QStringList& AMacs)
{
    QHash<QString, TDevice*> found;
    // collect scans every device the transport holds, not only new answers, and is true once each
    // wanted MAC has a device. A later device with the same MAC replaces the earlier one in the
    // hash.
    auto collect = [&] {
        TDevices* devs = AT.Send().GetDevices();
        for (int i = 0; devs && i < devs->Count(); ++i) {
            const QString mac = TProvisionSheet::NormalizedMac(devs->GetItem(i)->DsMac());
            if (AMacs.contains(mac))
                found.insert(mac, devs->GetItem(i));
        }
        return found.size() == AMacs.size();
    };
    QElapsedTimer took;
    took.start();
    // collect runs before each attempt, so devices already known from an earlier search can end
    // the loop without sending anything. There are at most two searches, each waited on for
    // iWaitMs or until complete.
    for (int attempt = 0; attempt < 2 && !collect(); ++attempt) {
        TCliWait wait;
        QObject::connect(&ACtx.Hub(), &TSendHub::NewDev, wait.Context(), [&] {
            if (collect())
                wait.Done();
        });
        AT.Send().Search();
        // A timeout here is not an error: it only leads to the next attempt or to returning what
        // was found.
        wait.Exec(ACtx.iWaitMs());
    }
    // A MAC that answers on two networks answers the same search twice at about the same time: listen on
    // for as long again as the answers took (at least a moment), so that both are seen and none is written
    // by chance.
    if (found.size() == AMacs.size()) {
        TCliWait twins;
        // If the answers took 200 ms, the wait is 400 ms; answers within 100 ms still give the 300
        // ms minimum. The wait never exceeds iWaitMs.
        twins.Exec(int(qMin<qint64>(ACtx.iWaitMs(), qMax<qint64>(ciTwinGraceMs, took.elapsed() * 2))));
    }
    return found;
}

// The addresses --hosts names (none without it, or over a serial line).
THostList SearchedHosts(TCliContext& ACtx)
{
    // qobject_cast yields null for a transceiver that is not a TUdpTrx.
    const auto* udp = qobject_cast<const TUdpTrx*>(ACtx.Hub().Trx());
    return udp ? udp->SearchHosts() : THostList();
}

int RefuseAmbiguous(TCliContext& ACtx, const QStringList& AProblems)
{
    for (const QString& problem : AProblems)
        ACtx.Warn(problem);
    return ACtx.Fail(QStringLiteral("nothing was sent"), ciExitFailed);
}

// Why a value cannot go out; every problem of the profile and the sheet, or none.
QStringList UnsendableValues(TCliContext& ACtx, const TProfile& AProfile, const QString& AsProfile, const TProvisionSheet& ASheet, const QString& AsSheet)
{
    QStringList problems;
    // Each problem names the file, the line, the command and the reason. All profile entries and
    // every cell of every sheet row are checked, so one run reports them all.
    for (const TProfileEntry& e : AProfile.Entries)
        if (const QString p = ACtx.UnsendableText(e.sValues); !p.isEmpty())
            problems << QStringLiteral("%1: line %2: %3: %4").arg(AsProfile).arg(e.iLineNo).arg(e.sCmd, p);
    for (const TSheetRow& row : ASheet.Rows)
        for (auto it = row.Values.constBegin(); it != row.Values.constEnd(); ++it)
            if (const QString p = ACtx.UnsendableText(it.value()); !p.isEmpty())
                problems << QStringLiteral("%1: line %2: %3: %4").arg(AsSheet).arg(row.iLineNo).arg(it.key(), p);
    return problems;
}

QByteArray ReportCsv(const std::vector<TApplyModuleResult>& AResults)
{
    // One row per module and command. The written value, the read-back and the answer go through
    // CsvField; the MAC, IP, command and result are written as they are.
    QString csv = QStringLiteral("mac,ip,cmd,result,written,read_back,answer\n");
    for (const TApplyModuleResult& m : AResults)
        for (const TApplyCmdResult& c : m.Cmds)
            csv += QStringList{m.sMac, m.sIp, c.sCmd, TProfileApply::OutcomeText(c), TProvisionSheet::CsvField(c.sWritten),
                               TProvisionSheet::CsvField(c.sReadBack), TProvisionSheet::CsvField(c.sAnswer)}
                       .join(QLatin1Char(','))
                   + QLatin1Char('\n');
    return csv.toUtf8();
}

void PrintReport(TCliContext& ACtx, const std::vector<TApplyModuleResult>& AResults, const QList<TDevice*>& ADevs)
{
    if (ACtx.bJson()) {
        for (size_t i = 0; i < AResults.size(); ++i)
            for (const TApplyCmdResult& c : AResults[i].Cmds) {
                // ADevs is indexed in step with AResults, so the caller must pass the devices in
                // job order.
                QJsonObject o = TCliJson::ModuleFields(ADevs[i]);
                o.insert(CliField::sCommand, c.sCmd);
                o.insert(CliField::sValue, c.sWritten);
                o.insert(CliField::sStatus, TProfileApply::OutcomeText(c));
                // read_back appears only for the two outcomes that carry a read value. A failure
                // carries the module's answer, or says that the module refused it.
                if (c.Outcome == aoConfirmed || c.Outcome == aoReadsBack)
                    o.insert(QStringLiteral("read_back"), c.sReadBack);
                if (c.Outcome == aoFailed)
                    o.insert(CliField::sMessage, c.sAnswer.isEmpty() ? QStringLiteral("the module refused it")
                                                                     : QStringLiteral("the module answered %1").arg(c.sAnswer));
                ACtx.Json().Record(QStringLiteral("result"), o);
            }
        return;
    }
    // Widths start at the header lengths (IP, CMD, RESULT) and grow to the longest value; the MAC
    // column is fixed at 12 characters.
    int wIp = 2, wCmd = 3, wResult = 6;
    for (const TApplyModuleResult& m : AResults) {
        wIp = qMax(wIp, int(m.sIp.size()));
        for (const TApplyCmdResult& c : m.Cmds) {
            wCmd = qMax(wCmd, int(c.sCmd.size()));
            wResult = qMax(wResult, int(TProfileApply::OutcomeText(c).size()));
        }
    }
    QTextStream& out = ACtx.Out();
    out << QStringLiteral("MAC").leftJustified(12) << "  " << QStringLiteral("IP").leftJustified(wIp) << "  " << QStringLiteral("CMD").leftJustified(wCmd)
        << "  " << QStringLiteral("RESULT").leftJustified(wResult) << "  WRITTEN / READ BACK\n";
    for (const TApplyModuleResult& m : AResults)
        for (const TApplyCmdResult& c : m.Cmds) {
            out << m.sMac.leftJustified(12) << "  " << m.sIp.leftJustified(wIp) << "  " << c.sCmd.leftJustified(wCmd) << "  "
                << TProfileApply::OutcomeText(c).leftJustified(wResult) << "  " << c.sWritten;
            // The read-back follows a slash only for aoReadsBack, so a confirmed command shows
            // only the written value.
            if (c.Outcome == aoReadsBack)
                out << " / " << c.sReadBack;
            else if (c.Outcome == aoFailed && !c.sAnswer.isEmpty())
                out << " / answered " << c.sAnswer;
            out << '\n';
        }
    out.flush();
}

int RunApply(TCliContext& ACtx)
{
    QCommandLineParser& p = ACtx.Parser();
    const QStringList args = ACtx.Args();
    if (args.isEmpty())
        return ACtx.Fail(QStringLiteral("apply needs a profile FILE"), ciExitUsage);
    const QString profileFile = args[0];
    const QStringList targets = args.mid(1);
    const bool all = p.isSet(csSelectedAll);
    const QString sheetFile = p.value(csSheet);
    // Exactly one way of choosing modules is allowed: targets with --sheet sum to 2 and are
    // refused, and no choice at all sums to 0.
    if (int(!targets.isEmpty()) + int(all) + int(!sheetFile.isEmpty()) != 1)
        return ACtx.Fail(QStringLiteral("apply needs exactly one of: TARGETs, --selected-all, --sheet SHEET.csv"), ciExitUsage);
    if ((all || !sheetFile.isEmpty()) && p.isSet(QStringLiteral("serial")))
        return ACtx.Fail(QStringLiteral("--selected-all and --sheet choose modules on the network; a serial line has one module (target -)"), ciExitUsage);
    const QString reportFile = p.value(csReport);
    // The backup options are checked for conflict before any file is loaded.
    if (p.isSet(csNoBackup) && p.isSet(csBackupDir))
        return ACtx.Fail(QStringLiteral("--no-backup and --backup-dir exclude each other"), ciExitUsage);

    TProfileCommandSet set;
    int exit = 0;
    // On failure, CliProfileCommands has already set exit.
    if (!CliProfileCommands(ACtx, set, exit))
        return exit;
    TProfile profile;
    QStringList problems;
    if (!TProfile::Load(profileFile, set, profile, problems))
        return CliFileProblems(ACtx, profileFile, problems);
    TProvisionSheet sheet;
    // The sheet is loaded against the same command set as the profile.
    if (!sheetFile.isEmpty() && !TProvisionSheet::Load(sheetFile, set, sheet, problems))
        return CliFileProblems(ACtx, sheetFile, problems);
    // Values are checked before any module is searched, so a bad value costs no network traffic.
    if (problems = UnsendableValues(ACtx, profile, profileFile, sheet, sheetFile); !problems.isEmpty()) {
        for (const QString& problem : problems)
            ACtx.Warn(problem);
        return ACtx.Fail(QStringLiteral("nothing was sent"), ciExitUsage);
    }

    // Every module is found before anything is written.
    QList<TApplyJob> jobs;
    if (!targets.isEmpty()) {
        // One search finds them all, so that no answer to a later search meets a module's first write.
        const QList<TDevice*> devs = ACtx.Targets(targets, exit);
        // When Targets returns no device, it reports the reason through exit.
        if (devs.isEmpty())
            return ACtx.Fail(QStringLiteral("nothing was sent"), exit);
        for (TDevice* dev : devs)
            jobs << TApplyJob{dev, profile.Entries};
    } else {
        TCliTransport* t = ACtx.Transport();
        if (!t)
            return ciExitSetup;
        if (all) {
            QString problem;
            const QList<TDevice*> found = t->Discover(ACtx.iWaitMs(), 0, problem);
            QList<TDevice*> chosen;
            // Duplicate answers for one MAC are resolved with the --hosts addresses; when that is
            // not possible, the run is refused before anything is sent.
            if (!OneModulePerMac(found, SearchedHosts(ACtx), chosen, problems))
                return RefuseAmbiguous(ACtx, problems);
            for (TDevice* dev : chosen)
                jobs << TApplyJob{dev, profile.Entries};
            // An empty search result is refused here, naming the keyword and the port searched.
            if (jobs.isEmpty())
                return ACtx.Fail(QStringLiteral("no module answered the search (keyword %1, port %2)").arg(ACtx.sSearchWord()).arg(ACtx.iSearchPort()),
                                 ciExitFailed);
        } else {
            QStringList macs;
            for (const TSheetRow& row : sheet.Rows)
                macs << row.sMac;
            QHash<QString, TDevice*> found = FindByMac(ACtx, *t, macs);
            // A MAC of the sheet that answered from more than one place is written nowhere unless --hosts
            // names the one meant.
            QList<TDevice*> answered, chosen;
            // Every device the transport holds is scanned, not found's values, because the hash
            // keeps one device per MAC and would hide a second answer.
            for (int i = 0; i < t->Send().GetDevices()->Count(); ++i)
                if (TDevice* dev = t->Send().GetDevices()->GetItem(i); macs.contains(TProvisionSheet::NormalizedMac(dev->DsMac())))
                    answered << dev;
            if (!OneModulePerMac(answered, SearchedHosts(ACtx), chosen, problems))
                return RefuseAmbiguous(ACtx, problems);
            // The chosen device replaces whatever FindByMac stored for that MAC.
            for (TDevice* dev : chosen)
                found.insert(TProvisionSheet::NormalizedMac(dev->DsMac()), dev);
            QStringList missing;
            for (const TSheetRow& row : sheet.Rows)
                if (TDevice* dev = found.value(row.sMac))
                    jobs << TApplyJob{dev, TProvisionSheet::Merged(profile, row, set)};
                else
                    missing << QStringLiteral("%1: line %2: module %3 did not answer the search").arg(sheetFile).arg(row.iLineNo).arg(row.sMac);
            // One missing module stops the whole run: with 1 of 10 modules absent, none of the
            // other 9 is written.
            if (!missing.isEmpty()) {
                for (const QString& m : missing)
                    ACtx.Warn(m);
                return ACtx.Fail(QStringLiteral("%1 of %2 modules of the sheet did not answer; nothing was sent").arg(missing.size()).arg(sheet.Rows.size()),
                                 ciExitFailed);
            }
        }
    }

    // Checked on the very values each module would get, so a sheet's own addresses pass and a profile's
    // address for all of them does not.
    if (jobs.size() > 1)
        if (const QStringList clones = TProfileAddressCheck::ClonedAddresses(jobs); !clones.isEmpty()) {
            for (const QString& clone : clones)
                ACtx.Warn(clone);
            return ACtx.Fail(QStringLiteral("nothing was sent: give each module its own address (a sheet's WANN column) or use DHCP"), ciExitUsage);
        }

    if (p.isSet(csDryRun)) {
        for (const TApplyJob& job : jobs)
            for (const TProfileEntry& e : job.Entries) {
                // The frame is what would be sent, trimmed of surrounding whitespace for display;
                // nothing reaches the modules.
                const QString frame = TSaveOrder::EncodeToSend(e.sCmd, e.sValues).trimmed();
                if (ACtx.bJson()) {
                    QJsonObject o = TCliJson::ModuleFields(job.Dev);
                    o.insert(CliField::sCommand, e.sCmd);
                    o.insert(CliField::sValue, e.sValues);
                    o.insert(QStringLiteral("send"), frame);
                    ACtx.Json().Record(QStringLiteral("planned"), o);
                } else
                    ACtx.Out() << job.Dev->DsMac() << "  " << job.Dev->DsIp() << "  " << frame << '\n';
            }
        ACtx.Out().flush();
        // A dry run returns before the backups, so no module is read either.
        return ciExitOk;
    }

    std::vector<TBackupResult> backups;
    if (!p.isSet(csNoBackup)) {
        QString backupDir = p.value(csBackupDir);
        // The default folder is GetCfgDir() with "backups" appended directly.
        if (backupDir.isEmpty())
            backupDir = GetCfgDir() + QStringLiteral("backups");
        // The about text names the profile file and the sheet file without their folders.
        QString about = QStringLiteral("applying %1").arg(QFileInfo(profileFile).fileName());
        if (!sheetFile.isEmpty())
            about += QStringLiteral(" with %1").arg(QFileInfo(sheetFile).fileName());
        if (!TakeBackups(ACtx, jobs, backupDir, about, backups, exit))
            return exit;
        PrintBackups(ACtx, backups);
    }

    TProfileApply apply(ACtx.Hub());
    TCliWait wait;
    // Connected before Start so that a run finishing at once is still seen.
    QObject::connect(&apply, &TProfileApply::Finished, wait.Context(), [&wait] { wait.Done(); });
    qsizetype most = 0;
    for (const TApplyJob& job : jobs)
        most = qMax(most, job.Entries.size());
    // Every write and every read-back used up its resends, with room to spare.
    const int limitMs = (ACtx.iReSendNum() + 4) * ACtx.iIntervalMs() * (2 * int(most) + 2);
    if (!apply.Start(jobs) || !wait.Exec(limitMs))
        return ACtx.Fail(QStringLiteral("the run did not end within %1 ms").arg(limitMs), ciExitFailed);

    // A reference into apply, which lives until this function returns.
    const std::vector<TApplyModuleResult>& results = apply.Results();
    QList<TDevice*> devs;
    for (const TApplyJob& job : jobs)
        devs << job.Dev;
    // The report is printed before the CSV is saved, so a failed save still leaves the printed
    // report.
    PrintReport(ACtx, results, devs);
    bool saved = true;
    if (!reportFile.isEmpty())
        saved = CliSaveOrPrint(ACtx, reportFile, ReportCsv(results), QStringLiteral("report"));
    // A module counts only when bAllConfirmed holds for it.
    const auto confirmed = std::count_if(results.begin(), results.end(), [](const TApplyModuleResult& m) { return m.bAllConfirmed(); });
    if (ACtx.bJson()) {
        ACtx.Json().AddToSummary(QStringLiteral("modules"), int(results.size()));
        ACtx.Json().AddToSummary(QStringLiteral("failed"), int(qsizetype(results.size()) - confirmed));
    }
    // A report that could not be saved takes precedence over unconfirmed modules in the exit code.
    if (!saved)
        return ciExitNotSaved;
    if (confirmed == qsizetype(results.size()))
        return ciExitOk;
    // With 10 modules and 8 confirmed, this fails with "2 of 10 modules…".
    return ACtx.Fail(QStringLiteral("%1 of %2 modules were not confirmed in full (see the report)").arg(qsizetype(results.size()) - confirmed).arg(results.size()),
                     ciExitFailed);
}

}  // namespace

// Registers the apply subcommand: its name, its argument syntax, its summary, its options and
// RunApply as the handler.
ZYK_CLI_COMMAND(Apply, {QStringLiteral("apply"), QStringLiteral("FILE [TARGET...]"),
                        QStringLiteral("Write a profile to modules, read every written command back and report per module and command."),
                        [](QCommandLineParser& p) {
                            p.addOptions({
                                {csSelectedAll, QStringLiteral("Every module that answers the search.")},
                                {csSheet, QStringLiteral("Provisioning sheet: first column MAC, other columns commands whose values override the profile for that module."),
                                 QStringLiteral("SHEET.csv")},
                                {csDryRun, QStringLiteral("Find the modules and print what would be sent; send nothing.")},
                                {csBackupDir, QStringLiteral("Before writing, keep what each module holds of the commands as a profile "
                                                             "<MAC>-<time>.profile here (default: backups/ beside Cfg.ini); "
                                                             "applying it restores the module."),
                                 QStringLiteral("DIR")},
                                {csNoBackup, QStringLiteral("Write without reading a backup first.")},
                                {csReport, QStringLiteral("Also write the report as CSV (on standard output when the file cannot be written, exit 4)."),
                                 QStringLiteral("FILE.csv")},
                            });
                        },
                        RunApply});
