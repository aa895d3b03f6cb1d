/*
 * Holds translations per language and reads or writes them as Language.ini. TLangFileReader turns
 * file bytes into TrLanguage entries: it decodes each section in its own encoding, then classifies
 * each line as header or name=value, and keeps only the first problem. The store fills its
 * languages from that reader or from the registered texts, guards them and the active index with
 * FLock, and signals TranslationChanged when the active language is switched. SaveToData writes
 * every language, then the registered English texts, as UTF-16.
 */
#include "uLangStore.h"

#include "uLocaleIds.h"
#include "uResText.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

// ---- dictionary ----

std::optional<QString> TLangDictionary::Find(const QString& AsName) const
{
    // The map compares case-blind, so "OK" finds an entry added as "ok".
    const auto it = FEntries.find(AsName);
    if (it == FEntries.end())
        return std::nullopt;
    return it->second;
}

void TLangDictionary::Add(const QString& AsName, const QString& AsValue) { FEntries.insert_or_assign(AsName, AsValue); }

QStringList TLangDictionary::Names() const
{
    QStringList names;
    for (const auto& [name, value] : FEntries)
        names.append(name);
    return names;
}

// ---- file text ----

namespace {
// A line break is written as " \n" and a backslash followed by n as "\\n", so a value stays on one line.
QString EscapeValue(const QString& AsValue)
{
    QString out = AsValue;
    // Existing backslash-n pairs are doubled first, so the next replacement's output can be told
    // apart. "a\nb" (a real line break) becomes "a \nb" with a literal backslash, then is wrapped
    // in quotes.
    out.replace(QStringLiteral("\\n"), QStringLiteral("\\\\n"));
    out.replace(QLatin1Char('\n'), QStringLiteral(" \\n"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString UnescapeValue(const QString& AsText)
{
    QString out;
    out.reserve(AsText.size());
    // Reverses EscapeValue by scanning for the two three-character forms at each position. "\\n"
    // reads back as a literal backslash-n, " \n" as a line break, and every other character is
    // copied.
    for (qsizetype i = 0; i < AsText.size(); ++i) {
        if (AsText.mid(i, 3) == QLatin1String("\\\\n")) {
            out += QLatin1String("\\n");
            i += 2;
        } else if (AsText.mid(i, 3) == QLatin1String(" \\n")) {
            out += QLatin1Char('\n');
            i += 2;
        } else {
            out += AsText[i];
        }
    }
    return out;
}

QString SectionHeader(const QString& AsName) { return QLatin1Char('[') + AsName + QLatin1Char(']'); }

// One file's lines, each with the language section it belongs to decided before its text is decoded.
class TLangFileReader {
public:
    explicit TLangFileReader(std::vector<TrLanguage>& ALanguages) : FLanguages(ALanguages) {}

    std::optional<TrLangFileProblem> Read(const QByteArray& AData)
    {
        // Either UTF-16 mark means the whole file is UTF-16; otherwise each section is decoded on
        // its own.
        if (AData.startsWith("\xFF\xFE") || AData.startsWith("\xFE\xFF"))
            ReadUtf16(AData);
        else
            ReadBytes(AData);
        return FProblem;
    }

private:
    void ReadUtf16(const QByteArray& AData)
    {
        // A problem is noted, but decoding still goes ahead so that whatever can be read is kept.
        if (AData.size() % 2 != 0)
            Problem(0, QStringLiteral("UTF-16 text with an odd number of bytes"));
        QStringDecoder decoder(QStringConverter::Utf16, QStringConverter::Flag::Stateless);
        const QString text = decoder(AData);
        if (decoder.hasError())
            Problem(0, QStringLiteral("bytes that are not UTF-16 text"));
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            Line(i + 1, lines[i]);
    }

    // Not UTF-16: a section of valid UTF-8 is UTF-8, any other is in its language's 8-bit code page.
    void ReadBytes(QByteArray AData)
    {
        const bool utf8Bom = AData.startsWith("\xEF\xBB\xBF");
        if (utf8Bom)
            AData.remove(0, 3);
        if (AData.contains('\0'))
            Problem(0, QStringLiteral("binary bytes"));
        const QList<QByteArray> lines = AData.split('\n');
        int first = 0;
        while (first < lines.size()) {
            int end = first + 1;
            while (end < lines.size() && !lines[end].trimmed().startsWith('['))
                ++end;
            QByteArray section;
            for (int i = first; i < end; ++i)
                section += lines[i] + '\n';
            // Drops the '\n' added after the chunk's last line, so splitting the decoded text
            // again gives the same line count. That keeps first + i + 1 as the true line number.
            section.chop(1);
            const QString header = QString::fromLatin1(lines[first].trimmed());
            // With a UTF-8 mark every chunk is UTF-8. Otherwise the chunk's own header picks the
            // code page, so "[1049]" text can be windows-1251.
            const QString text = utf8Bom ? QString::fromUtf8(section) : Decode(section, LocaleOfHeader(header));
            const QStringList decoded = text.split(QLatin1Char('\n'));
            for (int i = 0; i < decoded.size(); ++i)
                Line(first + i + 1, decoded[i]);
            first = end;
        }
    }

    static qint32 LocaleOfHeader(const QString& AsHeader)
    {
        // A header that is not bracketed, or whose name is not a number, gives 0. That id has no
        // code page, so Decode falls back to windows-1252.
        if (!AsHeader.startsWith(QLatin1Char('[')) || !AsHeader.endsWith(QLatin1Char(']')))
            return 0;
        return AsHeader.mid(1, AsHeader.size() - 2).trimmed().toInt();
    }

    static QString Decode(const QByteArray& AText, qint32 AiLocale)
    {
        // Valid UTF-8 survives a round trip; text in another encoding comes back with replacement characters.
        const QString utf8 = QString::fromUtf8(AText);
        if (utf8.toUtf8() == AText)
            return utf8;
        // An unknown language gives an empty code page, which means windows-1252. If the decoder
        // cannot be created, bytes map one-to-one to Latin-1.
        const QByteArray codePage = LanguageCodePage(AiLocale);
        QStringDecoder decoder(codePage.isEmpty() ? "windows-1252" : codePage.constData());
        return decoder.isValid() ? decoder(AText) : QString::fromLatin1(AText);
    }

    void Line(int AiLine, QString AsLine)
    {
        // Removes the CR of CRLF line ends. Unlike TIniFile, only ';' starts a comment here.
        if (AsLine.endsWith(QLatin1Char('\r')))
            AsLine.chop(1);
        const QString line = AsLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            return;
        if (line.startsWith(QLatin1Char('['))) {
            Section(AiLine, line);
            return;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            Problem(AiLine, QStringLiteral("a line that is neither a section nor name=value"));
            return;
        }
        if (!FbInSection) {
            Problem(AiLine, QStringLiteral("a text before the first section"));
            return;
        }
        const QString name = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        if (value.startsWith(QLatin1Char('"'))) {
            // A lone '"' or a value that opens but does not close its quote is reported and
            // skipped. Unquoted values are taken as they are.
            if (value.size() < 2 || !value.endsWith(QLatin1Char('"'))) {
                Problem(AiLine, QStringLiteral("a value without its closing quote"));
                return;
            }
            value = value.mid(1, value.size() - 2);
        }
        // FCurrent is null inside the custom section, so its entries pass without error but are
        // not stored.
        if (FCurrent)
            FCurrent->Dictionary.Add(name, UnescapeValue(value));
    }

    void Section(int AiLine, const QString& AsLine)
    {
        // Resetting first means a broken header leaves the lines after it outside any language.
        FCurrent = nullptr;
        FbInSection = false;
        if (!AsLine.endsWith(QLatin1Char(']'))) {
            Problem(AiLine, QStringLiteral("a section name without its closing bracket"));
            return;
        }
        const QString name = AsLine.mid(1, AsLine.size() - 2).trimmed();
        FbInSection = true;
        // The registered texts are the program's own: what the file lists of them is not read back.
        if (name.compare(TLanguageStore::CustomSectionName(), Qt::CaseInsensitive) == 0)
            return;
        bool number = false;
        const qint32 locale = name.toInt(&number);
        if (!number || locale <= 0) {
            // Leaving the section state off makes the following name=value lines report problems
            // instead of going into no language.
            FbInSection = false;
            Problem(AiLine, QStringLiteral("a section that names no language"));
            return;
        }
        // A second section for the same identifier adds to the language already read instead of
        // creating a duplicate.
        for (TrLanguage& language : FLanguages)
            if (language.iLocale == locale)
                FCurrent = &language;
        if (!FCurrent) {
            FLanguages.push_back(TrLanguage{locale, {}});
            FCurrent = &FLanguages.back();
        }
    }

    void Problem(int AiLine, const QString& AsWhat)
    {
        // Only the first problem is kept; later ones are dropped.
        if (!FProblem)
            FProblem = TrLangFileProblem{AiLine, AsWhat};
    }

    std::vector<TrLanguage>& FLanguages;
    TrLanguage* FCurrent = nullptr;
    bool FbInSection = false;
    std::optional<TrLangFileProblem> FProblem;
};
} // namespace

// ---- store ----

void TLanguageStore::LoadBuiltIn()
{
    // Only the Chinese dictionary (2052) exists afterwards. An active index of 1 or more becomes
    // 0, and -1 stays -1.
    const QWriteLocker lock(&FLock);
    FLanguages.clear();
    TrLanguage chinese{2052, {}};
    for (const TResText& text : RegisteredResTexts())
        chinese.Dictionary.Add(QString::fromUtf8(text.sName), QString::fromUtf8(text.sChinese));
    FLanguages.push_back(std::move(chinese));
    if (FiActive >= Count())
        FiActive = Count() - 1;
}

std::optional<TrLangFileProblem> TLanguageStore::LoadFromFile()
{
    QFile file(FsFileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        const QWriteLocker lock(&FLock);
        FLanguages.clear();
        FiActive = -1;
        return file.exists() ? std::optional(TrLangFileProblem{0, file.errorString()}) : std::nullopt;
    }
    return LoadFromData(file.readAll());
}

std::optional<TrLangFileProblem> TLanguageStore::LoadFromData(const QByteArray& AData)
{
    // Parsing happens into a local vector outside the lock; the write lock is held only for the
    // swap, so ActiveText never sees a half-read file. No TranslationChanged is emitted here.
    std::vector<TrLanguage> languages;
    TLangFileReader reader(languages);
    auto problem = reader.Read(AData);
    const QWriteLocker lock(&FLock);
    FLanguages = std::move(languages);
    // An active index beyond the new languages makes none active; unlike LoadBuiltIn, it is not
    // clamped.
    if (FiActive >= Count())
        FiActive = -1;
    return problem;
}

QByteArray TLanguageStore::SaveToData() const
{
    QString text;
    auto line = [&text](const QString& AsLine) { text += AsLine + QLatin1String("\r\n"); };
    for (const TrLanguage& language : FLanguages) {
        line(SectionHeader(QString::number(language.iLocale)));
        // Names() comes sorted case-blind, so entries are written in that order, not in the order
        // they were added.
        for (const QString& name : language.Dictionary.Names())
            line(name + QLatin1Char('=') + EscapeValue(*language.Dictionary.Find(name)));
        line(QString());
    }
    // The custom section lists every registered text with its English wording. On reading, this
    // section's entries are skipped.
    line(SectionHeader(CustomSectionName()));
    for (const TResText& registered : RegisteredResTexts())
        line(QString::fromUtf8(registered.sName) + QLatin1Char('=') + EscapeValue(QString::fromUtf8(registered.sEnglish)));
    // WriteBom puts the UTF-16LE mark first, which is what makes TLangFileReader read the file
    // back as UTF-16.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

bool TLanguageStore::SaveToFile(const QString& AsFileName, QString* AsError) const
{
    QSaveFile file(AsFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(SaveToData()) < 0 || !file.commit()) {
        if (AsError)
            *AsError = file.errorString();
        return false;
    }
    return true;
}

int TLanguageStore::AddLanguage(qint32 AiLocale)
{
    const QWriteLocker lock(&FLock);
    FLanguages.push_back(TrLanguage{AiLocale, {}});
    return Count() - 1;
}

void TLanguageStore::AddEntry(int AiIndex, const QString& AsName, const QString& AsValue)
{
    const QWriteLocker lock(&FLock);
    // at() throws std::out_of_range for an index that is not a language.
    FLanguages.at(size_t(AiIndex)).Dictionary.Add(AsName, AsValue);
}

bool TLanguageStore::AddToActive(const QString& AsName, const QString& AsValue)
{
    if (FiActive < 0)
        return false;
    AddEntry(FiActive, AsName, AsValue);
    return true;
}

std::optional<QString> TLanguageStore::ActiveText(const QString& AsName, qint32* AiLocale) const
{
    const QReadLocker lock(&FLock);
    // Done under the read lock so a worker thread sees the locale and dictionary of one consistent
    // state.
    if (AiLocale)
        *AiLocale = FiActive < 0 ? 0 : FLanguages[size_t(FiActive)].iLocale;
    return FiActive < 0 ? std::nullopt : FLanguages[size_t(FiActive)].Dictionary.Find(AsName);
}

void TLanguageStore::setiActive(int AiIndex)
{
    // With 3 languages, 7 becomes 2. With none, 0 becomes qMin(0, -1) = -1.
    const int index = AiIndex < 0 ? -1 : qMin(AiIndex, Count() - 1);
    if (index == FiActive)
        return;
    {
        // The lock is released before the signal, so a listener that calls ActiveText does not
        // wait on it.
        const QWriteLocker lock(&FLock);
        FiActive = index;
    }
    ApplyTranslations();
}

void TLanguageStore::ApplyTranslations() { emit TranslationChanged(); }

qint32 TLanguageStore::iActiveLocale() const { return FiActive < 0 ? 0 : FLanguages[size_t(FiActive)].iLocale; }

QString TLanguageStore::ActiveDisplayName() const
{
    return FiActive < 0 ? QStringLiteral("English (Original translation)") : LanguageDisplayName(iActiveLocale());
}

const TLangDictionary* TLanguageStore::ActiveDictionary() const
{
    return FiActive < 0 ? nullptr : &FLanguages[size_t(FiActive)].Dictionary;
}

TLanguageStore& gLanguageStore()
{
    // A function-local static is built on first use, and C++ makes that first construction
    // thread-safe.
    static TLanguageStore store;
    return store;
}
