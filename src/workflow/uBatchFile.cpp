/*
 * Reads and writes the batch rows as text lines of five "|"-separated fields. Load reads the
 * bytes, turns them into text with Decode, splits them into lines on CR LF, CR or LF, and fills
 * rows using ParseBool for the three flag fields. Save joins each row's fields again, writes all
 * rows as UTF-8 lines ending in CR LF, and replaces the file only through QSaveFile's commit.
 */
#include "uBatchFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace BatchFile {

namespace {

QString BoolText(bool AbValue) { return AbValue ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

std::optional<bool> ParseBool(const QString& AsText)
{
    if (AsText.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (AsText.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Accepts forms such as "1", "-0.5", ".5", "2." and "1e3", but not "1,5" or text with
    // surrounding spaces.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (number.match(AsText).hasMatch())
        return AsText.toDouble() != 0.0;
    return std::nullopt;
}

QString Decode(const QByteArray& AData)
{
    // A UTF-16 or UTF-32 byte-order mark selects that decoder; a UTF-8 mark falls through and is
    // stripped below.
    if (auto bom = QStringConverter::encodingForData(AData); bom && *bom != QStringConverter::Utf8)
        return QStringDecoder(*bom)(AData);
    const QByteArray body = AData.startsWith("\xEF\xBB\xBF") ? AData.mid(3) : AData;
    // Valid UTF-8 survives a round trip; anything else comes back with replacement characters.
    const QString utf8 = QString::fromUtf8(body);
    // Bytes in GB18030 that hold Chinese text usually fail this round trip and go to the fallback
    // below.
    if (utf8.toUtf8() == body)
        return utf8;
    return QStringDecoder("GB18030")(body);
}

bool Load(const QString& AsFileName, TBatchRows& ARows, QString* AsError)
{
    auto fail = [AsError](const QString& AsText) {
        if (AsError)
            *AsError = AsText;
        return false;
    };
    QFile file(AsFileName);
    // Existence is checked first so that a missing file gets its own message rather than the open
    // error.
    if (!QFileInfo::exists(AsFileName))
        return fail(LoadResText(resBatchNoFile).arg(AsFileName));
    if (!file.open(QIODevice::ReadOnly))
        return fail(LoadResText(resBatchCannotRead).arg(AsFileName, file.errorString()));
    const QByteArray data = file.readAll();
    // A read can still fail after a successful open.
    if (file.error() != QFileDevice::NoError)
        return fail(LoadResText(resBatchCannotRead).arg(AsFileName, file.errorString()));

    QStringList lines = Decode(data).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // The line end of the last line makes no row of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Rows are cleared only once the whole file has been read, so a missing or unreadable file
    // leaves ARows as it was.
    ARows = TBatchRows{};
    for (int i = 0; i < ciBatchRows && i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char('|'));
        if (f.size() != 5)
            continue;
        TrBatchRow row;
        // The command and delay fields are kept as typed; only these three are parsed.
        for (auto [text, value] : {std::pair{f[0], &row.bChosen}, std::pair{f[2], &row.bHex}, std::pair{f[3], &row.bEnter}}) {
            const std::optional<bool> b = ParseBool(text);
            if (!b)
                return fail(LoadResText(resBatchBadBool).arg(text));
            *value = *b;
        }
        row.sCommand = f[1];
        row.sDelay = f[4];
        ARows[size_t(i)] = row;
    }
    return true;
}

bool Save(const QString& AsFileName, const TBatchRows& ARows, QString* AsError)
{
    QByteArray data;
    // All 24 rows are written, empty ones too, so a saved file always has 24 lines.
    for (const TrBatchRow& r : ARows)
        data += QStringList{BoolText(r.bChosen), r.sCommand, BoolText(r.bHex), BoolText(r.bEnter), r.sDelay}
                    .join(QLatin1Char('|'))
                    .toUtf8() +
                "\r\n";
    QSaveFile file(AsFileName);
    // Commit runs only after a complete write; otherwise QSaveFile discards its temporary file.
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    if (AsError)
        *AsError = LoadResText(resBatchCannotWrite).arg(AsFileName, file.errorString());
    return false;
}

}  // namespace BatchFile
