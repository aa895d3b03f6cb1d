/*
 * Reads a provisioning sheet in three stages. It decodes UTF-8, picks the separator from the
 * header line, then splits the text into records with SplitCsv. Parse then checks the header's
 * commands and every row, gathering all problems before it decides. Nothing reaches the caller's
 * sheet unless the problem list stays empty. Merged lays one row's values over a profile's entries
 * for one module.
 */
#include "uProvisionSheet.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// One CSV record: its raw fields, the line it starts on, and whether a quoted field held a CR or
// LF.
struct TCsvRecord {
    QStringList Fields;
    int iLineNo = 0;
    bool bLineBreakInField = false;
};

// Splits CSV text into records; a quoted field may hold separators, doubled quotes and line breaks (the
// caller refuses the last). False with a message for a quote left open.
bool SplitCsv(const QString& AsText, QChar ASep, QList<TCsvRecord>& ARecords, QString& AsProblem)
{
    TCsvRecord rec;
    QString field;
    bool quoted = false;
    int line = 1;
    rec.iLineNo = 1;
    // Closes the current record. The new record takes `line`, which the caller has already
    // advanced past the newline, so every record knows the line it starts on.
    auto endRecord = [&] {
        rec.Fields << field;
        field.clear();
        // A line with nothing but blanks is dropped rather than becoming a one-field record.
        const bool blank = rec.Fields.size() == 1 && rec.Fields[0].trimmed().isEmpty();
        if (!blank)
            ARecords << rec;
        rec = TCsvRecord{};
        rec.iLineNo = line;
    };
    for (qsizetype i = 0; i < AsText.size(); ++i) {
        const QChar c = AsText[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, two quotes in a row stand for one literal quote; a lone quote
                // ends the quoted part.
                if (i + 1 < AsText.size() && AsText[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line breaks inside quotes are kept but flagged, and Parse refuses such a record.
                // `line` still counts LFs, so later records keep their true line numbers.
                if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                    rec.bLineBreakInField = true;
                    if (c == QLatin1Char('\n'))
                        ++line;
                }
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.trimmed().isEmpty()) {
            quoted = true;
            field.clear();
        } else if (c == ASep) {
            rec.Fields << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            ++line;
            endRecord();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    // The message names the line where the unclosed record began, not the end of the text.
    if (quoted) {
        AsProblem = QStringLiteral("line %1: a quoted field is never closed").arg(rec.iLineNo);
        return false;
    }
    // This closes a last record that has no final newline. After a trailing newline, field and
    // Fields are both empty, so no extra record is made.
    if (!field.isEmpty() || !rec.Fields.isEmpty())
        endRecord();
    return true;
}

}  // namespace

QString TProvisionSheet::NormalizedMac(const QString& AsText)
{
    // Colons, dashes and dots are removed after upper-casing, so "aa:bb:cc:dd:ee:ff" and
    // "AABB.CCDD.EEFF" both become "AABBCCDDEEFF". Any other character, or a count other than 12,
    // gives an empty string.
    QString mac = AsText.trimmed().toUpper();
    mac.remove(QLatin1Char(':')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    static const QRegularExpression hex12(QStringLiteral("^[0-9A-F]{12}$"));
    return hex12.match(mac).hasMatch() ? mac : QString();
}

QString TProvisionSheet::CsvField(const QString& AsText)
{
    // Quoting happens when the text holds either separator, a quote or a line break; inner quotes
    // are doubled, so a"b is written as "a""b".
    static const QRegularExpression special(QStringLiteral("[,;\"\\r\\n]"));
    if (!AsText.contains(special))
        return AsText;
    return QLatin1Char('"') + QString(AsText).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool TProvisionSheet::Parse(const QByteArray& AData, const TProfileCommandSet& ASet, TProvisionSheet& ASheet, QStringList& AProblems)
{
    AProblems.clear();
    QString text;
    int badLine = 0;
    if (!TProfile::DecodeUtf8(AData, text, badLine)) {
        AProblems << QStringLiteral("line %1: not UTF-8 text (save the sheet as UTF-8 CSV)").arg(badLine);
        return false;
    }
    // Spreadsheets of some locales separate with semicolons; the header line tells which.
    const QString header = text.section(QLatin1Char('\n'), 0, 0);
    // The separator is a semicolon only when the header has a semicolon and no comma. So "MAC;IP"
    // splits on ';', while "MAC,IP;x" splits on ','.
    const QChar sep = header.contains(QLatin1Char(';')) && !header.contains(QLatin1Char(',')) ? QLatin1Char(';') : QLatin1Char(',');
    QList<TCsvRecord> records;
    QString problem;
    if (!SplitCsv(text, sep, records, problem)) {
        AProblems << problem;
        return false;
    }
    if (records.isEmpty()) {
        AProblems << QStringLiteral("the sheet is empty: its first line names the columns, MAC first");
        return false;
    }
    TProvisionSheet sheet;
    const TCsvRecord& head = records[0];
    if (head.Fields.value(0).trimmed().compare(QLatin1String("MAC"), Qt::CaseInsensitive) != 0) {
        AProblems << QStringLiteral("line %1: the first column must be MAC (the header starts with \"%2\")").arg(head.iLineNo).arg(head.Fields.value(0).trimmed());
        return false;
    }
    QHash<QString, int> columnOf;
    // Header problems do not stop the loop, so every bad column is reported at once. A skipped
    // column gets no entry in columnOf or Commands.
    for (int col = 1; col < head.Fields.size(); ++col) {
        const QString word = head.Fields[col].trimmed();
        if (word.isEmpty()) {
            AProblems << QStringLiteral("line %1: column %2 has no command in the header").arg(head.iLineNo).arg(col + 1);
            continue;
        }
        if (const QString wp = ASet.WordProblem(word); !wp.isEmpty()) {
            AProblems << QStringLiteral("line %1: column %2: %3").arg(head.iLineNo).arg(col + 1).arg(wp);
            continue;
        }
        const QString cmd = ASet.Find(word);
        // Duplicates are judged on Find's spelling, so two header words that Find maps to one
        // command clash here.
        if (columnOf.contains(cmd)) {
            AProblems << QStringLiteral("line %1: %2 heads columns %3 and %4").arg(head.iLineNo).arg(cmd).arg(columnOf.value(cmd) + 1).arg(col + 1);
            continue;
        }
        columnOf.insert(cmd, col);
        sheet.Commands << cmd;
    }
    // Line numbers start at 1, so value() returning 0 means the MAC has not been seen yet.
    QHash<QString, int> macLine;
    for (qsizetype r = 1; r < records.size(); ++r) {
        const TCsvRecord& rec = records[r];
        if (rec.bLineBreakInField) {
            AProblems << QStringLiteral("line %1: a value holds a line break").arg(rec.iLineNo);
            continue;
        }
        // Only extra fields are refused; a short row reads its missing cells as empty through
        // value() below.
        if (rec.Fields.size() > head.Fields.size()) {
            AProblems << QStringLiteral("line %1: %2 fields, but the header names %3 columns").arg(rec.iLineNo).arg(rec.Fields.size()).arg(head.Fields.size());
            continue;
        }
        TSheetRow row;
        row.iLineNo = rec.iLineNo;
        row.sMac = NormalizedMac(rec.Fields.value(0));
        if (row.sMac.isEmpty()) {
            AProblems << QStringLiteral("line %1: \"%2\" is no MAC").arg(rec.iLineNo).arg(rec.Fields.value(0).trimmed());
            continue;
        }
        if (const int first = macLine.value(row.sMac); first > 0) {
            AProblems << QStringLiteral("line %1: MAC %2 is listed twice (first on line %3)").arg(rec.iLineNo).arg(row.sMac).arg(first);
            continue;
        }
        macLine.insert(row.sMac, rec.iLineNo);
        for (const QString& cmd : sheet.Commands) {
            // An empty cell, or one past the row's end, is skipped, so the profile's values for
            // that command stand for this module.
            const QString value = rec.Fields.value(columnOf.value(cmd));
            if (value.isEmpty())
                continue;
            if (const QString fp = TProfile::FrameProblem(cmd, value); !fp.isEmpty()) {
                AProblems << QStringLiteral("line %1: %2").arg(rec.iLineNo).arg(fp);
                continue;
            }
            row.Values.insert(cmd, value);
        }
        sheet.Rows << row;
    }
    // Any problem in the header or any row fails the whole sheet, leaving ASheet as it was.
    if (!AProblems.isEmpty())
        return false;
    if (sheet.Rows.isEmpty()) {
        AProblems << QStringLiteral("the sheet lists no module");
        return false;
    }
    ASheet = sheet;
    return true;
}

bool TProvisionSheet::Load(const QString& AsFile, const TProfileCommandSet& ASet, TProvisionSheet& ASheet, QStringList& AProblems)
{
    QFile file(AsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        // A read failure replaces whatever AProblems held with a single message.
        AProblems = QStringList{QStringLiteral("%1 cannot be read: %2").arg(AsFile, file.errorString())};
        return false;
    }
    return Parse(file.readAll(), ASet, ASheet, AProblems);
}

// Entries are built in two passes. First the profile's entries in order, with the row's value
// taking over where the row has one; then the row's commands the profile lacks, appended.
// stable_sort then orders everything by the set's index, keeping the order of entries with equal
// indices. Example: profile A, C and row B, C give A, C (row's value), B, which sort to A, B, C.
QList<TProfileEntry> TProvisionSheet::Merged(const TProfile& AProfile, const TSheetRow& ARow, const TProfileCommandSet& ASet)
{
    QList<TProfileEntry> entries;
    for (const TProfileEntry& e : AProfile.Entries) {
        TProfileEntry merged = e;
        if (const auto over = ARow.Values.constFind(e.sCmd); over != ARow.Values.constEnd()) {
            merged.sValues = *over;
            // An overridden entry carries the sheet's line instead of the profile's.
            merged.iLineNo = ARow.iLineNo;
        }
        entries << merged;
    }
    for (auto it = ARow.Values.constBegin(); it != ARow.Values.constEnd(); ++it)
        if (!AProfile.Find(it.key()))
            entries << TProfileEntry{it.key(), it.value(), ARow.iLineNo};
    std::stable_sort(entries.begin(), entries.end(),
                     [&ASet](const TProfileEntry& a, const TProfileEntry& b) { return ASet.IndexOf(a.sCmd) < ASet.IndexOf(b.sCmd); });
    return entries;
}
