#pragma once
// The translation store: per language (a language identifier) a dictionary from text names to translations,
// the active language, and the file Language.ini they are read from and written to. LoadResText asks the
// program's store (gLanguageStore) for the active language's wording. The store is changed on the user-interface
// thread only; ActiveText may be asked from any thread (the upgrade server's worker logs through LoadResText).
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// Text names to translations, sorted by name; names compare without regard to case.
class TLangDictionary {
public:
    std::optional<QString> Find(const QString& AsName) const;
    // Adds the entry or replaces its translation (a name already there keeps its spelling).
    void Add(const QString& AsName, const QString& AsValue);
    int Count() const { return int(FEntries.size()); }
    QStringList Names() const;

private:
    struct TCaseless {
        bool operator()(const QString& a, const QString& b) const { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }
    };
    std::map<QString, QString, TCaseless> FEntries;
};

struct TrLanguage {
    qint32 iLocale = 0;
    TLangDictionary Dictionary;
};

// What reading Language.ini found wrong: lines it could not read (what it could read was kept).
struct TrLangFileProblem {
    int iLine = 0;  // 1-based; 0 for the file as a whole
    QString sWhat;
};

class TLanguageStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The section that lists the registered texts with their built-in wording.
    static QString CustomSectionName() { return QStringLiteral("Custom Resource Strings"); }

    // Replaces all languages by the built-in content: Chinese (2052) with every registered text.
    void LoadBuiltIn();
    // Forgets all languages and reads them from the store's file; a file that does not exist gives none.
    // The first problem of a damaged file, if any.
    std::optional<TrLangFileProblem> LoadFromFile();
    // The same from the bytes of a file.
    std::optional<TrLangFileProblem> LoadFromData(const QByteArray& AData);
    // Every language, then the registered texts, as UTF-16 text with a byte-order mark; written whole or not at all.
    bool SaveToFile(const QString& AsFileName, QString* AsError = nullptr) const;
    QByteArray SaveToData() const;

    QString sFileName() const { return FsFileName; }
    void setsFileName(const QString& AsFileName) { FsFileName = AsFileName; }

    int Count() const { return int(FLanguages.size()); }
    const TrLanguage& Language(int AiIndex) const { return FLanguages.at(size_t(AiIndex)); }
    // Adds a language at the end; its index.
    int AddLanguage(qint32 AiLocale);
    // Adds an entry to a language's dictionary or replaces its translation.
    void AddEntry(int AiIndex, const QString& AsName, const QString& AsValue);
    // The same for the active language; false when none is active.
    bool AddToActive(const QString& AsName, const QString& AsValue);
    // The active language's translation of a name, with the active language's identifier (0 when none).
    std::optional<QString> ActiveText(const QString& AsName, qint32* AiLocale = nullptr) const;

    // -1 when no language is active: every text has its built-in English wording.
    int iActive() const { return FiActive; }
    // Below 0 becomes -1, at or beyond the last index the last index; a change applies the translations.
    void setiActive(int AiIndex);
    // The texts take the active language's wording; listeners hear TranslationChanged.
    void ApplyTranslations();
    // The active language's identifier, 0 when none is active.
    qint32 iActiveLocale() const;
    // The active language's display name; "English (Original translation)" when none is active.
    QString ActiveDisplayName() const;
    // The active language's dictionary, or null when none is active.
    const TLangDictionary* ActiveDictionary() const;

signals:
    void TranslationChanged();

private:
    // Held for writing while the languages or the active index change, for reading by ActiveText.
    mutable QReadWriteLock FLock;
    std::vector<TrLanguage> FLanguages;
    int FiActive = -1;
    QString FsFileName;
};

// The program's store, the one LoadResText reads.
TLanguageStore& gLanguageStore();
