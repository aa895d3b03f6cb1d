// The language choice without a window, over real Language.ini files in a temporary folder: the first start
// makes the file and a second start leaves it as it was; the menu's choices; the remembered language; a third
// language's dictionary completed and written back; a translator's edit taking effect on the next switch; a
// damaged file kept aside and reported, or left alone when no copy can be made.
#include "uIniSys.h"
#include "uLangStore.h"
#include "uLanguageSwitch.h"
#include "uLocaleIds.h"
#include "uResText.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray ReadAll(const QString& AsName)
{
    QFile f(AsName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& AsName, const QByteArray& AData)
{
    QFile f(AsName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(AData);
}

QByteArray Utf16(const QString& AsText)
{
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder(AsText);
}

// One folder per test; every switch works on the program's store, as the window does.
class LanguageSwitch : public testing::Test {
protected:
    void TearDown() override
    {
        gLanguageStore().setiActive(-1);
        gLanguageStore().LoadBuiltIn();
    }
    // A start of the program: the file prepared, the remembered language chosen.
    std::unique_ptr<TLanguageSwitch> Start()
    {
        auto sw = std::make_unique<TLanguageSwitch>(gLanguageStore(), ini, file);
        warnings = std::make_unique<QSignalSpy>(sw.get(), &TLanguageSwitch::Warning);
        sw->InitLanguages();
        sw->SwitchToRemembered();
        return sw;
    }
    QStringList Warnings() const
    {
        QStringList texts;
        for (const QList<QVariant>& w : *warnings)
            texts << w.at(0).toString();
        return texts;
    }
    QStringList Backups() const { return QDir(dir.path()).entryList({QStringLiteral("Language.ini.*.bak")}); }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("Language.ini"));
    TIniSys ini;
    std::unique_ptr<QSignalSpy> warnings;
};
} // namespace

TEST_F(LanguageSwitch, TheFirstStartWritesTheFileAndASecondStartLeavesItAsItWas)
{
    for (const qint32 remembered : {2052, 0}) {
        SCOPED_TRACE(remembered);
        QFile::remove(file);
        ini.FSystemLocale = 2052;
        auto first = Start();
        const QByteArray made = ReadAll(file);
        TLanguageStore builtIn;
        builtIn.LoadBuiltIn();
        EXPECT_EQ(made, builtIn.SaveToData());
        EXPECT_EQ(LoadResText(resCptLvDevSel), "选中");
        EXPECT_TRUE(first->SaveLanguages());
        first.reset();

        ini.FSystemLocale = remembered;
        auto second = Start();
        EXPECT_EQ(second->iCaptionLanguage(), remembered);
        EXPECT_TRUE(second->SaveLanguages());
        EXPECT_EQ(ReadAll(file), made);
        EXPECT_TRUE(Warnings().isEmpty()) << Warnings().join('\n').toStdString();
    }
}

TEST_F(LanguageSwitch, TheMenuOffersEnglishThenEveryLanguageOfTheFile)
{
    const struct {
        const char* sName;
        QByteArray File;
        QList<int> Tags;
        QList<qint32> Locales;
    } cases[] = {
        {"built-in", {}, {-1, 0}, {1033, 2052}},
        {"three languages", Utf16("[2052]\na=\"1\"\n[1031]\na=\"2\"\n[1049]\na=\"3\"\n"), {-1, 0, 1, 2}, {1033, 2052, 1031, 1049}},
        {"no language section", Utf16("[Custom Resource Strings]\nresQueryFail=\"Query fail\"\n"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        QFile::remove(file);
        if (!c.File.isEmpty())
            WriteAll(file, c.File);
        ini.FSystemLocale = 2052;
        auto sw = Start();
        QList<int> tags;
        QList<qint32> locales;
        for (const TrLangChoice& choice : sw->Choices()) {
            tags << choice.iTag;
            locales << choice.iLocale;
            EXPECT_EQ(choice.sCaption, choice.iTag < 0 ? QStringLiteral("English") : LanguageDisplayName(choice.iLocale));
        }
        EXPECT_EQ(tags, c.Tags);
        EXPECT_EQ(locales, c.Locales);
    }
    // Without a language the texts are the built-in English.
    EXPECT_EQ(LoadResText(resCptLvDevSel), "Sel");
}

TEST_F(LanguageSwitch, TheRememberedLanguageChoosesAndEverySwitchIsRemembered)
{
    WriteAll(file, Utf16("[2052]\nresCptLvDevSel=\"选中\"\n[1031]\nresCptLvDevSel=\"Ausw.\"\n"));
    const struct {
        qint32 iRemembered;
        int iTag;
        qint32 iStored;  // what Cfg.ini remembers afterwards
        const char* sSel;
    } cases[] = {
        {2052, 0, 2052, "选中"},
        {1031, 1, 1031, "Ausw."},
        {0, -1, 0, "Sel"},
        {1036, -1, 0, "Sel"},  // a language the file lacks: the built-in English
        {-1, LanguageIdOfLocale(QLocale::system()) == 2052 ? 0 : -1, SystemLanguageId() == 2052 ? 2052 : 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iRemembered);
        ini.FSystemLocale = c.iRemembered;
        QSignalSpy switched(&gLanguageStore(), &TLanguageStore::TranslationChanged);
        auto sw = Start();
        EXPECT_EQ(sw->iActiveTag(), c.iTag);
        EXPECT_EQ(ini.FSystemLocale, c.iStored);
        EXPECT_EQ(switched.size(), 1) << "the translations are applied once per switch";
        if (c.sSel) {
            EXPECT_EQ(LoadResText(resCptLvDevSel), QString::fromUtf8(c.sSel));
        }
    }
    auto sw = Start();
    EXPECT_EQ(sw->LanguageIndexByLocale(1031), 1);
    EXPECT_EQ(sw->LanguageIndexByLocale(-1), -1);
    EXPECT_EQ(sw->LanguageIndexByLocale(1049), -1);
    sw->SwitchLanguage(-1);
    EXPECT_EQ(sw->sHint(), "English (Original translation)");
    EXPECT_EQ(ini.FSystemLocale, 0);
    sw->SwitchLanguage(1);
    EXPECT_EQ(sw->sHint(), "Deutsch (Deutschland)");
    EXPECT_EQ(ini.FSystemLocale, 1031);
}

TEST_F(LanguageSwitch, AThirdLanguagesDictionaryGainsTheMissingTextsAndCaptionsAtExit)
{
    WriteAll(file, Utf16("[2052]\nresQueryFail=\"查询失败\"\n\n[1031]\nresQueryFail=\"Abfrage fehlgeschlagen\"\n"));
    ini.FSystemLocale = 1031;
    auto sw = Start();
    EXPECT_EQ(LoadResText(resQueryFail), "Abfrage fehlgeschlagen");
    EXPECT_EQ(LoadResText(resSetFail), "Set fail");
    EXPECT_EQ(sw->iCaptionLanguage(), 1031);
    // Database captions: a key the dictionary lacks is added with the English caption; one it has is used.
    EXPECT_EQ(sw->DictionaryCaption("cxGrid_Catg_Net", "Network"), "Network");
    EXPECT_EQ(sw->DictionaryCaption("resQueryFail", "unused"), "Abfrage fehlgeschlagen");
    ASSERT_TRUE(sw->SaveLanguages());

    TLanguageStore saved;
    saved.setsFileName(file);
    EXPECT_FALSE(saved.LoadFromFile());
    ASSERT_EQ(saved.Count(), 2);
    const TLangDictionary& german = saved.Language(1).Dictionary;
    EXPECT_EQ(german.Count(), 96 + 1);
    EXPECT_EQ(german.Find("resQueryFail"), QStringLiteral("Abfrage fehlgeschlagen"));
    EXPECT_EQ(german.Find("resSetFail"), QStringLiteral("Set fail"));
    EXPECT_EQ(german.Find("_Translator"), QStringLiteral("Deutsch (Deutschland)"));
    EXPECT_EQ(german.Find("cxGrid_Catg_Net"), QStringLiteral("Network"));
    // The language not chosen is left as it was.
    EXPECT_EQ(saved.Language(0).Dictionary.Count(), 1);
}

TEST_F(LanguageSwitch, ATranslatorsEditShowsOnTheNextSwitchAndARemovedFileIsWrittenAgainAtExit)
{
    ini.FSystemLocale = 2052;
    auto sw = Start();
    EXPECT_EQ(LoadResText(resQueryFail), "查询失败");
    QByteArray data = ReadAll(file);
    data.replace(Utf16("查询失败").mid(2), Utf16("查询没有成功").mid(2));
    WriteAll(file, data);
    EXPECT_EQ(LoadResText(resQueryFail), "查询失败");
    sw->SwitchLanguage(0);
    EXPECT_EQ(LoadResText(resQueryFail), "查询没有成功");

    QFile::remove(file);
    sw->SwitchLanguage(-1);
    sw->SwitchLanguage(0);
    EXPECT_EQ(LoadResText(resQueryFail), "查询没有成功") << "a removed file leaves the store as it was";
    ASSERT_TRUE(sw->SaveLanguages());
    EXPECT_TRUE(ReadAll(file).contains(Utf16("查询没有成功").mid(2)));
}

TEST_F(LanguageSwitch, ADamagedFileIsKeptAsideAndReportedAndWhatCouldBeReadIsUsed)
{
    const QByteArray damaged = Utf16("[2052]\nresQueryFail=\"查询失败\"\n") + QByteArray("\x00\xD8\x41", 3);
    WriteAll(file, damaged);
    ini.FSystemLocale = 2052;
    auto sw = Start();
    ASSERT_EQ(Backups().size(), 1);
    EXPECT_EQ(ReadAll(dir.filePath(Backups().at(0))), damaged);
    ASSERT_EQ(Warnings().size(), 1);
    EXPECT_TRUE(Warnings().at(0).contains(file));
    EXPECT_TRUE(Warnings().at(0).contains(Backups().at(0)));
    EXPECT_EQ(LoadResText(resQueryFail), "查询失败");
    // Later switches read the same damaged file without a second copy or report.
    sw->SwitchLanguage(-1);
    sw->SwitchLanguage(0);
    EXPECT_EQ(Backups().size(), 1);
    EXPECT_EQ(Warnings().size(), 1);
    // The copy keeps the original, so the file is written whole at exit.
    ASSERT_TRUE(sw->SaveLanguages());
    TLanguageStore saved;
    EXPECT_FALSE(saved.LoadFromData(ReadAll(file)));
}

TEST_F(LanguageSwitch, ADamagedFileThatCannotBeCopiedAsideIsNeverOverwritten)
{
    // The process's command line: readable, full of NUL bytes, in a folder where no file can be made.
    file = QStringLiteral("/proc/self/cmdline");
    auto sw = Start();
    ASSERT_EQ(Warnings().size(), 1);
    EXPECT_TRUE(Warnings().at(0).contains(file));
    QString error;
    EXPECT_FALSE(sw->SaveLanguages(&error));
    EXPECT_EQ(error, LoadResText(resCfgLeftAlone));
}
