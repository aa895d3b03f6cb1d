/*
 * Writes through QSaveFile, so the named file is replaced only when commit succeeds, and otherwise
 * picks a fall-back by output mode: standard output for text, a temporary file kept and named in
 * the JSON summary, or standard error when that file fails too.
 */
#include "uCliReport.h"

#include "uCliContext.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryFile>

bool CliSaveReport(TCliContext& ACtx, const QString& AsFile, const QByteArray& AData, const QString& AsWhat)
{
    QSaveFile file(AsFile);
    if (file.open(QIODevice::WriteOnly) && file.write(AData) == AData.size() && file.commit())
        return true;
    const QString why = file.errorString();
    if (!ACtx.bJson()) {
        ACtx.Warn(QStringLiteral("%1 cannot be written (%2); the %3 follows on standard output instead").arg(AsFile, why, AsWhat));
        ACtx.Out() << QString::fromUtf8(AData);
        ACtx.Out().flush();
        return false;
    }
    // QTemporaryFile replaces XXXXXX with unique characters and keeps the asked name as suffix,
    // e.g. inventory.csv becomes zykcfg-cli-<six characters>-inventory.csv.
    QTemporaryFile elsewhere(QDir(QDir::tempPath()).filePath(QStringLiteral("zykcfg-cli-XXXXXX-") + QFileInfo(AsFile).fileName()));
    elsewhere.setAutoRemove(false);
    if (elsewhere.open() && elsewhere.write(AData) == AData.size() && elsewhere.flush()) {
        ACtx.Warn(QStringLiteral("%1 cannot be written (%2); the %3 was written to %4 instead").arg(AsFile, why, AsWhat, elsewhere.fileName()));
        ACtx.Json().AddToSummary(QStringLiteral("saved_to"), elsewhere.fileName());
    } else {
        // A partly written temporary file is removed here, since setAutoRemove(false) would
        // otherwise leave it behind.
        elsewhere.remove();
        ACtx.Warn(QStringLiteral("%1 cannot be written (%2), nor a file in %3; the %4 follows on standard error").arg(AsFile, why, QDir::tempPath(), AsWhat));
        ACtx.Err() << QString::fromUtf8(AData);
        ACtx.Err().flush();
    }
    return false;
}
