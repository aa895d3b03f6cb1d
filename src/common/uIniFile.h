#pragma once
// An INI file held in memory: sections of key=value lines, read once and written whole.
// Section and key names compare without regard to case; unknown sections and keys are kept as they are.
// Files are read byte-order-mark aware (UTF-8 or UTF-16) and written in the encoding they were read in.
#include <QString>
#include <QStringList>
#include <vector>

class TIniFile {
public:
    enum TEncoding { enUtf8, enUtf16Bom };

    explicit TIniFile(const QString& fileName);

    QString FileName() const { return FsFileName; }
    bool Exists() const { return FbExists; }
    // The file held lines that are not INI text (binary bytes, stray lines); what could be read was kept.
    bool IsMalformed() const { return FbMalformed; }
    TEncoding Encoding() const { return FEncoding; }
    void setEncoding(TEncoding v) { FEncoding = v; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    qint32 ReadInteger(const QString& section, const QString& key, qint32 def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, qint32 value);
    void WriteBool(const QString& section, const QString& key, bool value);

    QStringList Sections() const;
    QStringList Keys(const QString& section) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    void EraseSection(const QString& section);

    QString ToText() const;
    // Writes the whole file at once (through a temporary file, so a failed write leaves the old file intact).
    bool UpdateFile(QString* AsError = nullptr) const;

private:
    struct TEntry {
        QString sKey;
        QString sValue;
    };
    struct TSection {
        QString sName;
        std::vector<TEntry> Entries;
    };
    void Parse(const QString& text);
    const TSection* FindSection(const QString& section) const;
    TSection& SectionFor(const QString& section);

    QString FsFileName;
    bool FbExists = false;
    bool FbMalformed = false;
    TEncoding FEncoding = enUtf8;
    std::vector<TSection> FSections;
};
