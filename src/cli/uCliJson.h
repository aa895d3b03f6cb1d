#pragma once
// zykcfg-cli's --json output, the same for every subcommand: JSON lines, each an object with a "type"
// ("module", "value", "result", "explain", "warning", ..., see docs/cli.md), the same field names for the
// same things everywhere, and exactly one "summary" record at the end. Nothing else goes to standard output.
#include <QJsonObject>
#include <QTextStream>

class TDevice;

// The field names records share.
namespace CliField {
inline const QString sType = QStringLiteral("type");
inline const QString sMac = QStringLiteral("mac");
inline const QString sIp = QStringLiteral("ip");
inline const QString sName = QStringLiteral("name");
inline const QString sVersion = QStringLiteral("version");
inline const QString sLocalIp = QStringLiteral("local_ip");
inline const QString sCommand = QStringLiteral("command");
inline const QString sValue = QStringLiteral("value");
inline const QString sStatus = QStringLiteral("status");
inline const QString sMessage = QStringLiteral("message");
inline const QString sExit = QStringLiteral("exit");
}  // namespace CliField

class TCliJson {
public:
    explicit TCliJson(QTextStream& AOut) : FOut(AOut) {}

    // One record of `AsType` with `AFields` (which must not hold "type"), as one line, flushed at once so
    // that a script reading the stream sees each record as it happens. Ignored after the summary.
    void Record(const QString& AsType, const QJsonObject& AFields);
    // A module as a search listed it: mac, ip, name, version, local_ip (empty texts where unknown, such as
    // for the module on a serial line).
    static QJsonObject ModuleFields(const TDevice* ADev);

    // Fields the summary carries besides status, exit and message (counts, a file written elsewhere); a
    // field given again replaces the earlier value. "status" given here replaces the word of the exit status.
    void AddToSummary(const QString& AsKey, const QJsonValue& AValue) { FSummary.insert(AsKey, AValue); }
    // The message the summary carries: the last failure said on stderr.
    void SetMessage(const QString& AsMessage) { FsMessage = AsMessage; }
    // The closing record, once: {"type":"summary","status":...,"exit":N,"message":...,...}.
    void Finish(int AiExit);
    bool bFinished() const { return FbFinished; }

    // The word for an exit status: ok, failed, usage, setup, not saved.
    static QString ExitWord(int AiExit);

private:
    QTextStream& FOut;
    QJsonObject FSummary;
    QString FsMessage;
    bool FbFinished = false;
};
