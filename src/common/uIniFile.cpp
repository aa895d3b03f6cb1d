/*
 * Loads an INI file into memory as ordered sections of key/value entries, lets callers read and
 * change them, and writes the whole set back in one go. The constructor decodes the bytes and
 * hands the text to Parse. Parse builds FSections through SectionFor, which merges sections whose
 * names differ only in case. The Read and Write methods find sections and keys the same case-blind
 * way. ToText serialises the current state, and UpdateFile writes it in the encoding found on
 * load.
 */
#include "uIniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

TIniFile::TIniFile(const QString& fileName) : FsFileName(fileName)
{
    // A missing or unopenable file leaves FbExists false and no sections, and the encoding stays
    // UTF-8, so a later UpdateFile writes a new UTF-8 file.
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    FbExists = true;
    const QByteArray bytes = file.readAll();
    QString text;
    // Either UTF-16 byte-order mark selects UTF-16. Anything else is taken as UTF-8, where a NUL
    // byte also counts as malformed because UTF-8 INI text never holds one.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        FEncoding = enUtf16Bom;
        QStringDecoder decoder(QStringConverter::Utf16, QStringConverter::Flag::Stateless);
        text = decoder.decode(bytes);
        FbMalformed = decoder.hasError();
    } else {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoder.decode(bytes);
        FbMalformed = decoder.hasError() || bytes.contains('\0');
    }
    // Drops a leading U+FEFF, such as a UTF-8 byte-order mark, so it does not become part of the
    // first section header or key.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Parse(text);
}

// Lines split on '\n' only; trimmed() then removes a trailing '\r', so CRLF files parse the same.
void TIniFile::Parse(const QString& text)
{
    TSection* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.contains(QChar(0))) {
            FbMalformed = true;
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            // Only the text up to the first ']' is the name, so "[Main] extra" names section
            // "Main".
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            if (close < 0) {
                FbMalformed = true;
                // Clearing current makes every key line up to the next valid header count as
                // malformed and be dropped, rather than landing in the previous section.
                current = nullptr;
                continue;
            }
            current = &SectionFor(line.mid(1, close - 1).trimmed());
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq is 0 for "=x" (empty key) and -1 when there is no '='; both are rejected, as is any
        // key line before the first section.
        if (eq <= 0 || !current) {
            FbMalformed = true;
            continue;
        }
        // "Width = 800" gives key "Width" and value "800". The value may be empty, as in "Width=".
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        auto it = std::find_if(current->Entries.begin(), current->Entries.end(),
                               [&](const TEntry& e) { return e.sKey.compare(key, Qt::CaseInsensitive) == 0; });
        if (it == current->Entries.end())
            current->Entries.push_back({key, value});
        // A repeated key keeps its first value, as the reader of such files always has.
    }
}

// Returns a pointer into FSections, which stays valid only until a new section is appended.
const TIniFile::TSection* TIniFile::FindSection(const QString& section) const
{
    for (const TSection& s : FSections)
        if (s.sName.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// Finds the section by case-blind name or appends an empty one with this spelling. This is how a
// repeated "[main]" header in the file joins the earlier "[Main]".
TIniFile::TSection& TIniFile::SectionFor(const QString& section)
{
    for (TSection& s : FSections)
        if (s.sName.compare(section, Qt::CaseInsensitive) == 0)
            return s;
    FSections.push_back({section, {}});
    return FSections.back();
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            if (e.sKey.compare(key, Qt::CaseInsensitive) == 0)
                return e.sValue;
    return def;
}

qint32 TIniFile::ReadInteger(const QString& section, const QString& key, qint32 def) const
{
    // A missing key yields an empty string, which fails every conversion below and so gives def.
    const QString text = ReadString(section, key, QString());
    bool ok = false;
    qint32 value = 0;
    // "$1F" and "0x1f" both give 31, and "42" gives 42. Text that is not a number, or a number
    // outside qint32 such as "3000000000", gives def.
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // Any nonzero whole number reads as true. A value that is not a number falls back to def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    TSection& s = SectionFor(section);
    // An existing key keeps its original spelling and only its value changes; otherwise the entry
    // is appended at the end of the section, creating the section if needed.
    for (TEntry& e : s.Entries)
        if (e.sKey.compare(key, Qt::CaseInsensitive) == 0) {
            e.sValue = value;
            return;
        }
    s.Entries.push_back({key, value});
}

void TIniFile::WriteInteger(const QString& section, const QString& key, qint32 value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::Sections() const
{
    QStringList names;
    for (const TSection& s : FSections)
        names.append(s.sName);
    return names;
}

QStringList TIniFile::Keys(const QString& section) const
{
    QStringList keys;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            keys.append(e.sKey);
    return keys;
}

bool TIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    // Goes through Keys, so it looks only at the entries of the one section matched case-blind.
    return Keys(section).contains(key, Qt::CaseInsensitive);
}

void TIniFile::EraseSection(const QString& section)
{
    // Removes every section matching case-blind; nothing happens when none matches.
    FSections.erase(std::remove_if(FSections.begin(), FSections.end(),
                                   [&](const TSection& s) { return s.sName.compare(section, Qt::CaseInsensitive) == 0; }),
                    FSections.end());
}

// Emits CRLF lines with a blank line after every section, including empty ones and the last.
// Comments and unreadable lines from the loaded file are not kept, so they do not reappear.
QString TIniFile::ToText() const
{
    QString text;
    for (const TSection& s : FSections) {
        text += QLatin1Char('[') + s.sName + QStringLiteral("]\r\n");
        for (const TEntry& e : s.Entries)
            text += e.sKey + QLatin1Char('=') + e.sValue + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool TIniFile::UpdateFile(QString* AsError) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(FsFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (AsError)
            *AsError = file.errorString();
        return false;
    }
    QByteArray bytes;
    if (FEncoding == enUtf16Bom) {
        const QString text = QChar(0xFEFF) + ToText();
        // Writes the UTF-16 code units as they sit in memory, behind a leading U+FEFF mark.
        bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    } else {
        // UTF-8 output carries no byte-order mark.
        bytes = ToText().toUtf8();
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (AsError)
            *AsError = file.errorString();
        return false;
    }
    return true;
}
