/*
 * Runs the steps both upgrade forms share before and after sending an image: reading the shared
 * options, reading the image's 4-byte tag and size, checking that the upgrade history can be kept,
 * and checking the image against the tags and sizes that history records. Each check reports
 * through the context and returns false with an exit status in AiExit, so the caller can stop
 * before any module is triggered. VersionsBefore records versions by searching. TCliTagNotes
 * gathers announced tags from BOOTP requests on any thread, and its Save writes them into the
 * history.
 */
#include "uCliUpgradeKit.h"

#include "uCliContext.h"
#include "uFwUpConfirm.h"

#include "uPublic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

// The third string of an entry is its value name, so reboot-wait, expect-version and history take
// a value while no-confirm and force are plain switches.
void AddUpgradeKitOptions(QCommandLineParser& AParser)
{
    AParser.addOptions({
        {QStringLiteral("reboot-wait"), QStringLiteral("How long a module may take to answer a search again after its transfer, in s (60)."),
         QStringLiteral("S")},
        {QStringLiteral("expect-version"), QStringLiteral("The version an upgraded module must answer with (default: any other than before)."),
         QStringLiteral("V")},
        {QStringLiteral("no-confirm"), QStringLiteral("Do not wait for the module to come back: a finished transfer counts as success.")},
        {QStringLiteral("force"), QStringLiteral("Send an image whose size is far from the last image with its tag (less than half, more than twice).")},
        {QStringLiteral("history"), QStringLiteral("Upgrade history: the tag each module announced and the last image size per tag "
                                                   "(default: FwUpHistory.ini beside Cfg.ini)."),
         QStringLiteral("FILE")},
    });
}

// Every failure here uses ciExitUsage. For example, "--reboot-wait 0" or "--reboot-wait abc"
// fails: toInt gives ok false for text, and the range allows only 1 to 3600.
bool ReadUpgradeOptions(TCliContext& ACtx, TCliUpgradeOptions& AOptions, int& AiExit)
{
    const QCommandLineParser& p = ACtx.Parser();
    AOptions.bConfirm = !p.isSet(QStringLiteral("no-confirm"));
    AOptions.bForce = p.isSet(QStringLiteral("force"));
    AOptions.sExpectVer = p.value(QStringLiteral("expect-version")).trimmed();
    if (p.isSet(QStringLiteral("reboot-wait"))) {
        bool ok = false;
        AOptions.iRebootWaitS = p.value(QStringLiteral("reboot-wait")).toInt(&ok);
        if (!ok || AOptions.iRebootWaitS < 1 || AOptions.iRebootWaitS > 3600) {
            AiExit = ACtx.Fail(QStringLiteral("--reboot-wait needs a number of seconds from 1 to 3600"), ciExitUsage);
            return false;
        }
    }
    // The value is trimmed first, so "--expect-version ' '" counts as empty and is refused.
    if (p.isSet(QStringLiteral("expect-version")) && AOptions.sExpectVer.isEmpty()) {
        AiExit = ACtx.Fail(QStringLiteral("--expect-version needs a version"), ciExitUsage);
        return false;
    }
    // Without confirmation nothing waits for the module, so these two options would have no
    // effect; they are refused rather than silently dropped.
    if (!AOptions.bConfirm && (p.isSet(QStringLiteral("reboot-wait")) || p.isSet(QStringLiteral("expect-version")))) {
        AiExit = ACtx.Fail(QStringLiteral("--no-confirm leaves no wait for --reboot-wait or --expect-version"), ciExitUsage);
        return false;
    }
    AOptions.sHistoryFile = p.value(QStringLiteral("history"));
    // Kept so that HistoryPlaceProblem can tell the default place from one the user chose.
    AOptions.bDefaultHistory = AOptions.sHistoryFile.isEmpty();
    if (AOptions.bDefaultHistory)
        AOptions.sHistoryFile = GetCfgDir() + QStringLiteral("FwUpHistory.ini");
    return true;
}

bool ReadImage(TCliContext& ACtx, const QString& AsFile, QByteArray& ATag, qint64& AiSize, int& AiExit)
{
    QFile file(AsFile);
    // The || short-circuits, so the file is opened only when CliInputFileProblem found nothing,
    // and its errorString then explains the failed open.
    if (const QString problem = CliInputFileProblem(AsFile, QStringLiteral("firmware file")); !problem.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        AiExit = ACtx.Fail(problem.isEmpty() ? QStringLiteral("firmware file %1 cannot be read: %2").arg(AsFile, file.errorString()) : problem, ciExitUsage);
        return false;
    }
    AiSize = file.size();
    ATag = file.read(4);
    // A 3-byte file fails here; a 4-byte file fails below, because an image must hold something
    // after its tag.
    if (AiSize < 4) {
        AiExit = ACtx.Fail(QStringLiteral("firmware file %1 is shorter than its 4-byte tag").arg(AsFile), ciExitUsage);
        return false;
    }
    if (AiSize == 4) {
        AiExit = ACtx.Fail(QStringLiteral("firmware file %1 holds its tag and nothing else").arg(AsFile), ciExitUsage);
        return false;
    }
    return true;
}

QString HistoryPlaceProblem(const QString& AsFile, bool AbDefault)
{
    const QFileInfo info(AsFile);
    // For an existing file, the folder, read and write cases each get their own message.
    if (info.exists()) {
        if (info.isDir())
            return QStringLiteral("the upgrade history %1 is a folder").arg(AsFile);
        QFile file(AsFile);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("the upgrade history %1 cannot be read: %2").arg(AsFile, file.errorString());
        file.close();
        // Opened for writing without truncation: nothing changes, but a read-only file or folder says so now.
        if (!file.open(QIODevice::ReadWrite))
            return QStringLiteral("the upgrade history %1 cannot be written: %2").arg(AsFile, file.errorString());
        return {};
    }
    // No file yet: the folder is made if needed, and a temporary file proves it can be written to;
    // QTemporaryFile removes the probe when it goes out of scope.
    const QString dir = info.absolutePath();
    if (!QDir().mkpath(dir))
        return QStringLiteral("the folder %1 of the upgrade history cannot be made").arg(dir);
    QTemporaryFile probe(dir + QStringLiteral("/.FwUpHistory-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("the upgrade history cannot be written in %1: %2").arg(dir, probe.errorString());
    // The program's folder is read-only, so settings went to the user's folder: a history kept beside the
    // program would be left behind, and the new one would know nothing.
    const QString besideProgram = GetAppDir() + info.fileName();
    // This applies only to the default place when settings are per user, and only when an older
    // history file sits beside the program.
    if (AbDefault && IsCfgDirPerUser() && QFileInfo(besideProgram).isFile())
        return QStringLiteral("the upgrade history %1 beside the program cannot be kept up to date (its folder is read-only), and %2 in the "
                              "user's folder holds no history yet")
            .arg(besideProgram, AsFile);
    return {};
}

bool CheckHistoryPlace(TCliContext& ACtx, const TCliUpgradeOptions& AOptions, int& AiExit)
{
    const QString why = HistoryPlaceProblem(AOptions.sHistoryFile, AOptions.bDefaultHistory);
    if (why.isEmpty())
        return true;
    // --force turns the refusal into a warning; otherwise the message names both ways out.
    if (AOptions.bForce) {
        ACtx.Warn(why + QStringLiteral(": the image is sent unchecked against earlier upgrades, as --force says"));
        return true;
    }
    AiExit = ACtx.Fail(why + QStringLiteral(", so the image cannot be checked against earlier upgrades: give --history FILE with a history "
                                            "that can be kept, or --force to send it anyway (no module was triggered)"),
                       ciExitUsage);
    return false;
}

// Every MAC is checked before anything is refused, so all mismatches are warned at once. For
// example, 2 of 3 modules refused gives "does not fit 2 of the modules". A tag mismatch cannot be
// forced; the size check runs only once all tags fit.
bool CheckAgainstHistory(TCliContext& ACtx, const TFwUpHistory& AHistory, const QByteArray& ATag, qint64 AiSize, const QStringList& AMacs,
                         bool AbForce, int& AiExit)
{
    QStringList refused;
    for (const QString& mac : AMacs)
        if (const QString why = AHistory.TagProblem(mac, ATag); !why.isEmpty())
            refused << why;
    if (!refused.isEmpty()) {
        for (const QString& why : refused)
            ACtx.Warn(why);
        AiExit = ACtx.Fail(QStringLiteral("the image does not fit %1 of the modules (no module was triggered; the tags come from %2)")
                               .arg(refused.size())
                               .arg(AHistory.FileName()),
                           ciExitUsage);
        return false;
    }
    if (const QString why = AHistory.SizeProblem(ATag, AiSize); !why.isEmpty()) {
        if (!AbForce) {
            AiExit = ACtx.Fail(why + QStringLiteral(": give --force to send it anyway (no module was triggered)"), ciExitUsage);
            return false;
        }
        ACtx.Warn(why + QStringLiteral(": sent as --force says"));
    }
    return true;
}

QHash<QString, QString> VersionsBefore(TCliContext& ACtx, const QHash<QString, QString>& AMacLoIps)
{
    QHash<QString, QString> versions;
    TCliTransport* t = ACtx.Transport();
    // With no transport, the result is empty and every module then counts as missing a version.
    if (!t)
        return versions;
    // Each search lasts its whole wait: answers from a network with many modules must not end it before a
    // slower network has answered. A second search covers a lost broadcast or answer.
    for (int attempt = 0; attempt < 2 && versions.size() < AMacLoIps.size(); ++attempt) {
        QString problem;
        for (const TDevice* d : t->Discover(ACtx.iWaitMs(), 0, problem)) {
            const QString mac = TCliContext::NormalizedMac(d->DsMac());
            // A module answering through a local address other than the one given for its MAC is
            // not counted.
            if (AMacLoIps.contains(mac) && AMacLoIps.value(mac) == d->BindIP())
                versions.insert(mac, d->DsVer());
        }
    }
    return versions;
}

void TCliTagNotes::HandleBootpPkt(TBootpPacket& APacket, const TFwUpBinding&)
{
    // The lock is needed because requests arrive on any thread. A later request from the same MAC
    // replaces the tag noted earlier.
    QMutexLocker lock(&FLock);
    FTags.insert(APacket.ChAddrMacText(), APacket.SNameTag());
}

void TCliTagNotes::Save(TCliContext& ACtx, TFwUpHistory& AHistory, const QByteArray& ATag, qint64 AiSize)
{
    {
        // The lock covers only the copy into the history, not the file write.
        QMutexLocker lock(&FLock);
        for (auto it = FTags.constBegin(); it != FTags.constEnd(); ++it)
            AHistory.NoteTag(it.key(), it.value());
    }
    // A negative AiSize leaves the recorded sizes alone and saves only the tags.
    if (AiSize >= 0)
        AHistory.NoteSize(ATag, AiSize);
    QString problem;
    // An installed program's per-user folder may not be there yet.
    QDir().mkpath(QFileInfo(AHistory.FileName()).absolutePath());
    if (!AHistory.Save(problem))
        ACtx.Warn(QStringLiteral("the upgrade history %1 could not be written: %2").arg(AHistory.FileName(), problem));
}

QString CliConfirmWord(int AResult)
{
    // Any value other than these four, including unknown ones, reads as not-seen.
    switch (AResult) {
    case fcConfirmed: return QStringLiteral("confirmed");
    case fcOldVersion: return QStringLiteral("old-version");
    case fcOtherVersion: return QStringLiteral("other-version");
    case fcReappeared: return QStringLiteral("reappeared");
    default: break;
    }
    return QStringLiteral("not-seen");
}
