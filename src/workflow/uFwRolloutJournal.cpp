/*
 * Keeps a rollout's journal as one JSON object in memory. Open builds the header for the sheet and
 * image and, when the file exists and matches, takes over its modules; Note updates one module's
 * record from a rollout entry; Save writes the whole object. Records are keyed by MAC with
 * separators removed and letters upper-cased, so a module written with colons or dashes maps to
 * one record. Note and Save extend FRoot as Open left it, so Open comes first.
 */
#include "uFwRolloutJournal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace {
const QString csKind = QStringLiteral("zykcfg rollout");

// For example, "02:a0:0a-01:00:0a" becomes "02A00A01000A".
QString Key(QString AsMac)
{
    AsMac.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    return AsMac.toUpper();
}
} // namespace

TFwRolloutJournal::TFwRolloutJournal(const QString& AsFileName) : FsFileName(AsFileName) {}

QString TFwRolloutJournal::FileSha256(const QString& AsFileName)
{
    QFile file(AsFileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A missing or unreadable file yields an empty string rather than an error.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString TFwRolloutJournal::DefaultFileName(const QString& AsDir, const QString& AsSheet, const QString& AsImage)
{
    // The absolute sheet path and the image hash are joined by a newline and hashed. Only the
    // first 8 hex digits of that hash go into the name, next to the two base names.
    const QByteArray key = QCryptographicHash::hash((QFileInfo(AsSheet).absoluteFilePath() + QLatin1Char('\n') + FileSha256(AsImage)).toUtf8(),
                                                    QCryptographicHash::Sha256);
    return AsDir + QStringLiteral("/FwRollout-%1-%2-%3.json")
                       .arg(QFileInfo(AsSheet).completeBaseName(), QFileInfo(AsImage).completeBaseName(), QString::fromLatin1(key.toHex().left(8)));
}

bool TFwRolloutJournal::Open(const QString& AsSheet, const QString& AsImage, QString& AsError)
{
    const QString sheet = QFileInfo(AsSheet).absoluteFilePath();
    const QString image = QFileInfo(AsImage).absoluteFilePath();
    const QString sha = FileSha256(AsImage);
    // The header is rebuilt from the arguments each time. Only the modules come from an old file.
    FRoot = QJsonObject{{QStringLiteral("journal"), csKind}, {QStringLiteral("version"), 1}, {QStringLiteral("sheet"), sheet},
                        {QStringLiteral("image"), image}, {QStringLiteral("image_sha256"), sha}, {QStringLiteral("modules"), QJsonObject()}};
    FbResumed = false;
    const QFileInfo info(FsFileName);
    // With no file yet, the journal is fresh and not resumed, and nothing is written until Save.
    if (!info.exists())
        return true;
    QFile file(FsFileName);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        AsError = QStringLiteral("the journal %1 cannot be read: %2").arg(FsFileName, info.isDir() ? QStringLiteral("it is a folder") : file.errorString());
        return false;
    }
    QJsonParseError parsed;
    const QJsonObject old = QJsonDocument::fromJson(file.readAll(), &parsed).object();
    // Unparsable content, or JSON without the kind marker such as an array, is refused rather than
    // overwritten.
    if (parsed.error != QJsonParseError::NoError || old.value(QStringLiteral("journal")).toString() != csKind) {
        AsError = QStringLiteral("%1 is no rollout journal (%2): give another --journal, or move it away").arg(FsFileName,
            parsed.error != QJsonParseError::NoError ? parsed.errorString() : QStringLiteral("no \"journal\" key"));
        return false;
    }
    const QString oldSheet = old.value(QStringLiteral("sheet")).toString();
    const QString oldImage = old.value(QStringLiteral("image")).toString();
    const QString oldSha = old.value(QStringLiteral("image_sha256")).toString();
    // The sheet is matched by absolute path, the image by content. A moved image with the same
    // bytes still resumes, while changed bytes under the same path are refused.
    if (oldSheet != sheet || oldSha != sha) {
        AsError = QStringLiteral("the journal %1 belongs to the sheet %2 and the image %3 (SHA-256 %4), not to the sheet %5 and the image %6 "
                                 "(SHA-256 %7): give another --journal, or remove it to start over")
                      .arg(FsFileName, oldSheet, oldImage, oldSha.left(16), sheet, image, sha.left(16));
        return false;
    }
    FRoot.insert(QStringLiteral("modules"), old.value(QStringLiteral("modules")).toObject());
    FbResumed = true;
    return true;
}

TFwRolloutJournal::TrRecord TFwRolloutJournal::Record(const QString& AsMac) const
{
    // A missing record gives empty strings, so sStatus is empty.
    const QJsonObject m = FRoot.value(QStringLiteral("modules")).toObject().value(Key(AsMac)).toObject();
    return {m.value(QStringLiteral("status")).toString(), m.value(QStringLiteral("version_before")).toString(),
            m.value(QStringLiteral("version")).toString(), m.value(QStringLiteral("message")).toString()};
}

QString TFwRolloutJournal::StatusWord(const TrRolloutEntry& AEntry)
{
    switch (AEntry.State) {
    case rsWaiting: return QStringLiteral("queued");
    case rsUpgrading: return QStringLiteral("triggered");
    case rsTransferring: return QStringLiteral("transferring");
    // rsConfirming and rsTransferred both map to "transferred", so the journal does not tell them
    // apart.
    case rsConfirming: return QStringLiteral("transferred");
    case rsConfirmed: return QStringLiteral("confirmed");
    case rsTransferred: return QStringLiteral("transferred");
    case rsFailed: return QStringLiteral("failed");
    case rsNotStarted: return QStringLiteral("not-started");
    case rsAlreadyCurrent: return QStringLiteral("already-current");
    case rsInterrupted: break;
    }
    // Stopped: what matters for a resume is whether its image went over.
    return AEntry.bImageSent ? QStringLiteral("transferred") : QStringLiteral("triggered");
}

void TFwRolloutJournal::Note(const TrRolloutEntry& AEntry)
{
    QJsonObject modules = FRoot.value(QStringLiteral("modules")).toObject();
    const QString key = Key(AEntry.Module.sMac);
    QJsonObject m = modules.value(key).toObject();
    m.insert(QStringLiteral("ip"), AEntry.Module.sDevIp);
    m.insert(QStringLiteral("local_ip"), AEntry.Module.sLoIp);
    m.insert(QStringLiteral("status"), StatusWord(AEntry));
    // The version before the first attempt stays: a resumed run must not take a version it flashed for the old one.
    if (m.value(QStringLiteral("version_before")).toString().isEmpty())
        m.insert(QStringLiteral("version_before"), AEntry.Module.sOldVer);
    if (!AEntry.sNewVer.isEmpty())
        m.insert(QStringLiteral("version"), AEntry.sNewVer);
    // Without a result, the last step caption is kept, so an entry cut short still shows how far
    // it got.
    m.insert(QStringLiteral("message"), AEntry.sResult.isEmpty() ? AEntry.sStep : AEntry.sResult);
    m.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    modules.insert(key, m);
    FRoot.insert(QStringLiteral("modules"), modules);
}

bool TFwRolloutJournal::Save(QString& AsError)
{
    QSaveFile file(FsFileName);
    // QSaveFile replaces the journal only on commit. Any failed step leaves the old file as it
    // was.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(FRoot).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        AsError = file.errorString();
        return false;
    }
    return true;
}
