#pragma once
// TLanguageSwitch: the main window's language choice without widgets. It prepares Language.ini (made from
// the built-in Chinese content when missing), offers one menu choice per language of the translation store
// after the built-in English, switches the active language (reloading the file, so a translator's edits
// show), completes the active language's dictionary with the texts it lacks, remembers the choice in
// TIniSys, and writes the store back at exit. A damaged Language.ini is copied aside and reported; when no
// copy can be made it is never overwritten.
#include <QList>
#include <QObject>
#include <QString>

class TIniSys;
class TLanguageStore;

// One entry of the language menu: tag -1 is the built-in English, any other the store's language of that index.
struct TrLangChoice {
    int iTag = -1;
    qint32 iLocale = 0;  // whose flag the entry shows (1033 for the built-in English)
    QString sCaption;
};

class TLanguageSwitch : public QObject {
    Q_OBJECT
public:
    TLanguageSwitch(TLanguageStore& AStore, TIniSys& AIniSys, const QString& AsFileName, QObject* AOwner = nullptr);

    QString sFileName() const { return FsFileName; }

    // Makes a missing file from the built-in content, loads the store from the file and rebuilds the choices.
    void InitLanguages();
    // The remembered language, or the system's default language when the remembered one is -1.
    void SwitchToRemembered();
    void SwitchLanguageByLocale(qint32 AiLocale);
    // The index of the store's first language of that identifier; -1 when none has it or it is negative.
    int LanguageIndexByLocale(qint32 AiLocale) const;
    // Activates a menu choice: reloads the file, activates the language, completes its dictionary, applies the
    // translations and remembers the language's identifier (0 for the built-in English).
    void SwitchLanguage(int AiIndex);
    // Adds the registered texts the active language lacks with their English wording (the credit line with
    // the language's name); nothing without an active language.
    void FillMissingResStrings();
    // At exit: the store to the file. False (with the reason) when it could not be written or a damaged
    // file that could not be copied aside is left alone.
    bool SaveLanguages(QString* AsError = nullptr);

    const QList<TrLangChoice>& Choices() const { return FChoices; }
    // The tag of the active choice (-1 for the built-in English).
    int iActiveTag() const;
    // The language button's hint: the active language's display name.
    QString sHint() const;
    // The language the database's captions are shown in: 0 for the built-in English, else an identifier.
    qint32 iCaptionLanguage() const;
    // A database caption in a third language: its dictionary entry; a key it lacks is added with the English caption.
    QString DictionaryCaption(const QString& AsKey, const QString& AsCaptionEn);

signals:
    void ChoicesChanged();
    // A choice was activated and its translations applied.
    void LanguageSwitched(int AiTag);
    // A message for the user's log.
    void Warning(const QString& AsText);

private:
    // Loads the store from the file; a damaged file is copied aside once and reported.
    void LoadFile();

    TLanguageStore& FStore;
    TIniSys& FIniSys;
    QString FsFileName;
    QList<TrLangChoice> FChoices;
    bool FbCopiedAside = false;
    bool FbLeaveAlone = false;
};
