/*
 * Drives the language choice over TLanguageStore and TIniSys, and InitLanguages must run first: it
 * makes the file, loads it and builds the menu choices. Each switch reloads the file and activates
 * the language with the store's signals held back. It then fills in missing texts, applies the
 * translations once and records the language in TIniSys. Two flags keep a damaged file from being
 * reported twice and, when it could not be copied aside, from being overwritten.
 */
#include "uLanguageSwitch.h"

#include "uCfgFile.h"
#include "uIniSys.h"
#include "uLangStore.h"
#include "uLocaleIds.h"
#include "uResText.h"

#include <QFileInfo>
#include <QSignalBlocker>

TLanguageSwitch::TLanguageSwitch(TLanguageStore& AStore, TIniSys& AIniSys, const QString& AsFileName, QObject* AOwner)
    : QObject(AOwner), FStore(AStore), FIniSys(AIniSys), FsFileName(AsFileName)
{
}

void TLanguageSwitch::InitLanguages()
{
    if (!QFileInfo::exists(FsFileName)) {
        FStore.LoadBuiltIn();
        QString error;
        // A failed write is only warned about, and setup goes on.
        if (!FStore.SaveToFile(FsFileName, &error))
            emit Warning(LoadResText(resLangNotWritten).arg(FsFileName, error));
    }
    FStore.setsFileName(FsFileName);
    LoadFile();
    FChoices.clear();
    // An empty store offers no choices at all, not even the built-in English. Otherwise tag -1
    // comes first, and tag i is the store's language i.
    if (FStore.Count() > 0) {
        FChoices.append({-1, 1033, LoadResText(resLangMenuEnglish)});
        for (int i = 0; i < FStore.Count(); ++i)
            FChoices.append({i, FStore.Language(i).iLocale, LanguageDisplayName(FStore.Language(i).iLocale)});
    }
    emit ChoicesChanged();
}

void TLanguageSwitch::LoadFile()
{
    // A file removed while the program runs leaves the store as it is; it is written again at exit.
    if (!QFileInfo::exists(FsFileName) && FStore.Count() > 0)
        return;
    const std::optional<TrLangFileProblem> problem = FStore.LoadFromFile();
    // Only the first damaged load of the run is reported and copied aside; after that a damaged
    // file loads without a word.
    if (!problem || FbCopiedAside || FbLeaveAlone)
        return;
    const QString what = problem->iLine > 0 ? LoadResText(resLangLine).arg(problem->iLine).arg(problem->sWhat) : problem->sWhat;
    QString error;
    const QString copy = CopyFileAside(FsFileName, error);
    if (copy.isEmpty()) {
        // From here on SaveLanguages refuses to write, so the damaged file is never replaced.
        FbLeaveAlone = true;
        emit Warning(LoadResText(resLangMalformedNoCopy).arg(FsFileName, what, error));
    } else {
        FbCopiedAside = true;
        emit Warning(LoadResText(resLangMalformed).arg(FsFileName, what, copy));
    }
}

void TLanguageSwitch::SwitchToRemembered()
{
    SwitchLanguageByLocale(FIniSys.FSystemLocale == -1 ? SystemLanguageId() : FIniSys.FSystemLocale);
}

void TLanguageSwitch::SwitchLanguageByLocale(qint32 AiLocale) { SwitchLanguage(LanguageIndexByLocale(AiLocale)); }

int TLanguageSwitch::LanguageIndexByLocale(qint32 AiLocale) const
{
    // A negative identifier gives -1, which SwitchLanguage takes as the built-in English. So does
    // an identifier no store language has, for example 1033 when the store holds only 2052.
    if (AiLocale < 0)
        return -1;
    for (int i = 0; i < FStore.Count(); ++i)
        if (FStore.Language(i).iLocale == AiLocale)
            return i;
    return -1;
}

void TLanguageSwitch::SwitchLanguage(int AiIndex)
{
    LoadFile();
    {
        // The translations are applied once, after the dictionary is complete.
        const QSignalBlocker quiet(&FStore);
        FStore.setiActive(AiIndex);
    }
    FillMissingResStrings();
    FStore.ApplyTranslations();
    // For the built-in English this records 0 rather than -1. Unless a store language has
    // identifier 0, that maps back to English at the next start.
    FIniSys.FSystemLocale = FStore.iActiveLocale();
    emit LanguageSwitched(FStore.iActive());
}

void TLanguageSwitch::FillMissingResStrings()
{
    const TLangDictionary* dictionary = FStore.ActiveDictionary();
    if (!dictionary)
        return;
    for (const TResText& text : RegisteredResTexts()) {
        const QString name = QString::fromUtf8(text.sName);
        if (dictionary->Find(name))
            continue;
        // The credit entry takes the active language's display name instead of its English text.
        FStore.AddToActive(name, name == QLatin1String(_Translator.sName) ? FStore.ActiveDisplayName() : QString::fromUtf8(text.sEnglish));
    }
}

bool TLanguageSwitch::SaveLanguages(QString* AsError)
{
    if (FbLeaveAlone) {
        if (AsError)
            *AsError = LoadResText(resCfgLeftAlone);
        return false;
    }
    return FStore.SaveToFile(FsFileName, AsError);
}

int TLanguageSwitch::iActiveTag() const { return FStore.iActive(); }

QString TLanguageSwitch::sHint() const { return FStore.ActiveDisplayName(); }

qint32 TLanguageSwitch::iCaptionLanguage() const { return FStore.iActiveLocale(); }

QString TLanguageSwitch::DictionaryCaption(const QString& AsKey, const QString& AsCaptionEn)
{
    if (auto caption = FStore.ActiveText(AsKey))
        return *caption;
    // The added key is written out with the store by SaveLanguages, which gives translators the
    // English caption to replace.
    FStore.AddToActive(AsKey, AsCaptionEn);
    return AsCaptionEn;
}
