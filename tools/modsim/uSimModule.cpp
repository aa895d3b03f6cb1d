/*
 * Holds each simulated module's state and builds its answers. A command set loaded from a database
 * supplies default values and read-only words. Each TSimModule copies these into its own value
 * table at construction, then overrides them with its version, MAC, name and echo state. Discovery
 * is answered by AnswerSearch and SearchAnswer, which build a comma-separated line from the
 * configuration. AT text goes through AnswerText, which splits it into lines and hands each to
 * AnswerLine, where queries read and sets write the value table; callers send whatever bytes come
 * back.
 */
#include "uSimModule.h"

#include "uDmDatabase.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QStringEncoder>

bool TSimCommandSet::LoadFromDb(const QString& AsDbFile, QString& AsError)
{
    if (!QFileInfo(AsDbFile).isFile()) {
        AsError = QStringLiteral("command database %1 not found").arg(AsDbFile);
        return false;
    }
    TSqliteDb db;
    if (!db.Open(AsDbFile, TSqliteDb::omReadOnly)) {
        AsError = QStringLiteral("command database %1: %2").arg(AsDbFile, db.sLastError());
        return false;
    }
    // The LEFT JOIN gives one row per parameter, plus a row with an empty parameter for a command
    // that has none. Ordering by cmd_order keeps Words in command-set order, and param_order fixes
    // the order of the joined defaults. For example, parameters defaulting to 9600 and 8 give
    // "9600,8".
    const TDbCursor rows = db.Query(QStringLiteral(
        "SELECT cmd_name, param_name, param_def FROM cmd LEFT JOIN param ON param_own_cmd = cmd_name "
        "ORDER BY cmd_order, cmd_name, param_order"));
    // Query failures only show through sLastError, so it is checked after the query.
    if (!db.sLastError().isEmpty()) {
        AsError = QStringLiteral("command database %1: %2").arg(AsDbFile, db.sLastError());
        return false;
    }
    QHash<QString, QStringList> values;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const QString cmd = rows.Value(r, QStringLiteral("cmd_name"));
        if (cmd.isEmpty())
            continue;
        // values doubles as the set of words already seen, so a command spread over several rows
        // enters Words once. A command with no parameters still gets an empty default and counts
        // as known.
        if (!values.contains(cmd)) {
            Words << cmd;
            values.insert(cmd, {});
        }
        if (!rows.Value(r, QStringLiteral("param_name")).isEmpty())
            values[cmd] << rows.Value(r, QStringLiteral("param_def"));
    }
    for (const QString& w : Words)
        Defaults.insert(w, values.value(w).join(QLatin1Char(',')));
    // Read-only words are upper-cased to match the upper-cased command words in AnswerLine.
    for (const QString& w : TDmDatabase::QueryReadOnlyCmds(db))
        ReadOnly.insert(w.toUpper());
    return true;
}

QString TSimModule::MacFromIp(const QString& AsIp)
{
    const quint32 v4 = QHostAddress(AsIp).toIPv4Address();
    return QStringLiteral("02A0%1").arg(v4, 8, 16, QLatin1Char('0')).toUpper();
}

TSimModule::TSimModule(const TSimModuleCfg& ACfg, const TSimCommandSet& ACommands) : FCfg(ACfg)
{
    if (FCfg.sMac.isEmpty())
        FCfg.sMac = MacFromIp(FCfg.sIp);
    FValues = ACommands.Defaults;
    // With any command loaded, a set of an unknown word answers with the error text.
    FbKnownSetOnly = !ACommands.IsEmpty();
    FReadOnly = ACommands.ReadOnly;
    // What a module knows about itself, whatever the command set says.
    FValues.insert(QStringLiteral("VER"), FCfg.sVer);
    FValues.insert(QStringLiteral("MAC"), FCfg.sMac);
    FValues.insert(QStringLiteral("MID"), FCfg.sName);
    FbEcho = FCfg.bEcho;
    // E mirrors the echo state, so a query of AT+E reports it and a set of AT+E switches it in
    // AnswerLine.
    FValues.insert(QStringLiteral("E"), FbEcho ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

// The configuration and the VER value change together, so both the discovery answer and a query of
// AT+VER report the new version.
void TSimModule::setsVer(const QString& AsVer)
{
    FCfg.sVer = AsVer;
    FValues.insert(QStringLiteral("VER"), AsVer);
}

QByteArray TSimModule::AnswerSearch(const QByteArray& AKeyword, const QString& AsSearchWord) const
{
    // The keyword is compared after trimming whitespace such as a trailing CR LF, and the
    // comparison is byte-exact and case-sensitive.
    if (FCfg.bMute || AKeyword.trimmed() != AsSearchWord.toLatin1())
        return {};
    return SearchAnswer();
}

QByteArray TSimModule::SearchAnswer() const
{
    // Quotes inside the name are doubled, so ab"c is sent as "ab""c".
    const QString name = FCfg.bQuoteName ? QStringLiteral("\"%1\"").arg(QString(FCfg.sName).replace(QLatin1Char('"'), QStringLiteral("\"\"")))
                                         : FCfg.sName;
    const QString ip = FCfg.sReportIp.isEmpty() ? FCfg.sIp : FCfg.sReportIp;
    QString text = FCfg.bNameFirst ? QStringLiteral("%1,%2,%3,%4").arg(ip, name, FCfg.sMac, FCfg.sVer)
                                   : QStringLiteral("%1,%2,%3,%4").arg(ip, FCfg.sMac, name, FCfg.sVer);
    if (FCfg.bSearchCrLf)
        text += QStringLiteral("\r\n");
    // The codec encodes the whole line, not only the name. An invalid codec name falls back to
    // UTF-8.
    QStringEncoder encoder(FCfg.sNameCodec.constData());
    QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8();
    // Padding only lengthens the answer: a longer answer is sent unchanged, and 0 means no
    // padding.
    if (bytes.size() < FCfg.iSearchSize)
        bytes += QByteArray(FCfg.iSearchSize - bytes.size(), ' ');
    return bytes;
}

// Lines are split at LF and trimmed, so CR LF and a bare LF both work. FiAnswered persists across
// calls, so with --stop-after 2 a text of three commands gets two answers and every later text
// gets none. Lines that AnswerLine leaves silent are neither counted nor echoed.
QList<QByteArray> TSimModule::AnswerText(const QByteArray& AText)
{
    if (FCfg.bMute)
        return {};
    QByteArray echo;
    QByteArray answer;
    const QList<QByteArray> lines = AText.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (FCfg.iStopAfter >= 0 && FiAnswered >= FCfg.iStopAfter)
            break;
        const QByteArray one = AnswerLine(QString::fromLatin1(line));
        if (one.isNull())
            continue;
        ++FiAnswered;
        // FbEcho is read after AnswerLine has run, so the line AT+E=ON is itself echoed and the
        // line AT+E=OFF is not.
        if (FbEcho) {
            if (FCfg.bEchoSplit)
                echo += line + "\r\n";
            else
                answer += line + "\r\n";
        }
        answer += one;
    }
    // The echo block comes before the answer block. Empty blocks are left out, so a text with no
    // answers returns an empty list.
    QList<QByteArray> out;
    if (!echo.isEmpty())
        out << echo;
    if (!answer.isEmpty())
        out << answer;
    return out;
}

// The order of the checks decides precedence: silence beats failure, failure beats query and set,
// and ignore-set beats read-only. The AT+ prefix is matched case-insensitively, and a set value
// keeps its case. For example, AT+VER answers +VER:V1.0.3 followed by CR LF.
QByteArray TSimModule::AnswerLine(const QString& AsLine)
{
    const QByteArray ok("OK\r\n");
    if (AsLine.compare(QStringLiteral("AT"), Qt::CaseInsensitive) == 0)
        return ok;
    if (!AsLine.startsWith(QStringLiteral("AT+"), Qt::CaseInsensitive))
        return QByteArray();  // not a command: no answer
    const QString body = AsLine.mid(3);
    const qsizetype eq = body.indexOf(QLatin1Char('='));
    const QString word = (eq < 0 ? body : body.left(eq)).toUpper();
    if (FCfg.SilentCmds.contains(word))
        return QByteArray();
    const QByteArray error = FCfg.sErrorText.toLatin1();
    // A bare AT+ gives an empty word and is answered with the error text.
    if (word.isEmpty() || FCfg.FailCmds.contains(word))
        return error;
    if (eq < 0) {
        if (!FValues.contains(word))
            return error;
        return QStringLiteral("+%1:%2\r\n").arg(word, FValues.value(word)).toLatin1();
    }
    if (FbKnownSetOnly && !FValues.contains(word))
        return error;
    const QString value = body.mid(eq + 1);
    // --ignore-set plays a module that takes even such a set without changing anything.
    if (FCfg.IgnoredSetCmds.contains(word))
        return ok;
    if (FReadOnly.contains(word))
        return error;
    // The value is stored exactly as given, even when empty, and a later query returns it.
    FValues.insert(word, value);
    if (word == QLatin1String("E"))
        FbEcho = value.compare(QStringLiteral("ON"), Qt::CaseInsensitive) == 0;
    return ok;
}
