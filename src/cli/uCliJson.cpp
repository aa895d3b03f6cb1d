/*
 * Writes --json output as one line per record. Record builds each line by hand so that "type"
 * comes first, because QJsonObject serializes its keys in sorted order. Finish writes the single
 * summary and sets FbFinished, after which Record and Finish both do nothing.
 */
#include "uCliJson.h"

#include "uCliCommand.h"
#include "uDevice.h"

#include <QJsonArray>
#include <QJsonDocument>

void TCliJson::Record(const QString& AsType, const QJsonObject& AFields)
{
    Q_ASSERT(!AFields.contains(CliField::sType));
    if (FbFinished)
        return;
    // "type" first, so that a reader (or a person) sees at once what the line is.
    const QByteArray type = QJsonDocument(QJsonArray{AsType}).toJson(QJsonDocument::Compact);  // ["word"]
    QByteArray line = QByteArrayLiteral("{\"type\":") + type.mid(1, type.size() - 2);
    const QByteArray rest = QJsonDocument(AFields).toJson(QJsonDocument::Compact);
    // An empty object serializes as "{}" (size 2), so it gets no comma and no fields.
    if (rest.size() > 2)
        line += ',' + rest.mid(1, rest.size() - 2);
    line += "}\n";
    FOut << QString::fromUtf8(line);
    FOut.flush();
}

QJsonObject TCliJson::ModuleFields(const TDevice* ADev)
{
    return {{CliField::sMac, ADev->DsMac()},
            {CliField::sIp, ADev->DsIp()},
            {CliField::sName, ADev->DsName()},
            {CliField::sVersion, ADev->DsVer()},
            {CliField::sLocalIp, ADev->BindIP()}};
}

void TCliJson::Finish(int AiExit)
{
    if (FbFinished)
        return;
    QJsonObject summary{{CliField::sStatus, ExitWord(AiExit)}, {CliField::sExit, AiExit}};
    if (!FsMessage.isEmpty())
        summary.insert(CliField::sMessage, FsMessage);
    // The extra summary fields are inserted last, so any of them named status, exit or message
    // replaces the value set above.
    for (auto it = FSummary.constBegin(); it != FSummary.constEnd(); ++it)
        summary.insert(it.key(), it.value());
    Record(QStringLiteral("summary"), summary);
    FbFinished = true;
}

QString TCliJson::ExitWord(int AiExit)
{
    switch (AiExit) {
    case ciExitOk: return QStringLiteral("ok");
    case ciExitFailed: return QStringLiteral("failed");
    case ciExitUsage: return QStringLiteral("usage");
    case ciExitSetup: return QStringLiteral("setup");
    case ciExitNotSaved: return QStringLiteral("not saved");
    default: break;
    }
    // An exit status outside the known five is reported as "failed".
    return QStringLiteral("failed");
}
