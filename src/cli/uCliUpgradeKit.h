#pragma once
// What the one-module upgrade and the sheet rollout of zykcfg-cli share: the options about confirmation and
// the image guard, the image's checks before any module is triggered, the modules' versions before the
// upgrade, and the record of what the modules announced (the upgrade history file).
#include "uFwUpHistory.h"
#include "uObservers.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

class TCliContext;
class QCommandLineParser;

struct TCliUpgradeOptions {
    bool bConfirm = true;
    int iRebootWaitS = 60;
    QString sExpectVer;
    bool bForce = false;
    QString sHistoryFile;
    bool bDefaultHistory = true;  // no --history: the one beside Cfg.ini
};

// The options shared by both forms of the upgrade command.
void AddUpgradeKitOptions(QCommandLineParser& AParser);
// Reads them; false after a message (exit status in AiExit).
bool ReadUpgradeOptions(TCliContext& ACtx, TCliUpgradeOptions& AOptions, int& AiExit);

// The image: a file with its 4-byte tag and something after it. False after a message.
bool ReadImage(TCliContext& ACtx, const QString& AsFile, QByteArray& ATag, qint64& AiSize, int& AiExit);
// Why the upgrade history cannot be read or kept up to date where it belongs; empty when it can. A history
// that is lost does not stop the image's size from being checked against nothing: CheckHistoryPlace refuses
// the image then unless --force says to send it anyway (or --history names a history that can be kept).
QString HistoryPlaceProblem(const QString& AsFile, bool AbDefault);
bool CheckHistoryPlace(TCliContext& ACtx, const TCliUpgradeOptions& AOptions, int& AiExit);
// What the history holds against the image for these modules: a tag another than announced refuses the
// image, a suspect size refuses it unless forced (then it is only said). False after a message.
bool CheckAgainstHistory(TCliContext& ACtx, const TFwUpHistory& AHistory, const QByteArray& ATag, qint64 AiSize,
                         const QStringList& AMacs, bool AbForce, int& AiExit);

// The modules' versions before the upgrade, by MAC (upper case), from a search: a module counts when it
// answers with its MAC on its local address. AMacLoIps: MAC -> local address. The search lasts its whole
// wait on every local address (answers from one network must not end the wait for another), and asks once
// more when modules are still missing.
QHash<QString, QString> VersionsBefore(TCliContext& ACtx, const QHash<QString, QString>& AMacLoIps);

// Hears every BOOTP request the server forwards and keeps the tag each MAC announced (any thread).
class TCliTagNotes : public TBootpOnlyObserver {
public:
    void HandleBootpPkt(TBootpPacket& APacket, const TFwUpBinding&) override;

    // Writes the tags heard (and with AiSize >= 0 the image's size for its tag) into the history file; a
    // failure to write is said, not fatal.
    void Save(TCliContext& ACtx, TFwUpHistory& AHistory, const QByteArray& ATag, qint64 AiSize);

private:
    QMutex FLock;
    QHash<QString, QByteArray> FTags;
};

// The verdict of a confirmation as one word for JSON: confirmed, old-version, other-version, reappeared, not-seen.
QString CliConfirmWord(int AResult);
