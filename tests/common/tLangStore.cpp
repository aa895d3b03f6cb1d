// The translation store and Language.ini: the built-in content, the file's text (escapes, encodings,
// damage), the active language and what LoadResText answers from it, and the table of language identifiers.
#include "uLangStore.h"
#include "uLocaleIds.h"
#include "uResText.h"

#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {
QByteArray Utf16(const QString& AsText)
{
    // Encodes as UTF-16LE with a BOM, the same form SaveToData writes, which the first test checks
    // by its FF FE start.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder(AsText);
}

QByteArray Encoded(const char* AsCodePage, const QString& AsText)
{
    QStringEncoder encoder(AsCodePage);
    return encoder(AsText);
}

// The decoder picks the byte order from the BOM and drops the mark, so the first split line is
// "[2052]" with no mark in front.
QString Text(const QByteArray& AData) { return QStringDecoder(QStringConverter::Utf16)(AData); }

// The store and LoadResText's store back to no language when a test ends.
class LangStore : public testing::Test {
protected:
    // LoadResText reads the program-wide store, and some tests change it. TearDown puts that store
    // back to the built-in content with no active language. The member store is a new instance for
    // each test.
    void TearDown() override
    {
        gLanguageStore().LoadBuiltIn();
        gLanguageStore().setiActive(-1);
    }
    TLanguageStore store;
};
} // namespace

TEST_F(LangStore, TheBuiltInContentIsChineseForEveryRegisteredTextAndSurvivesItsFile)
{
    // The built-in content holds one language, 2052, with exactly as many entries as there are
    // registered texts (96).
    store.LoadBuiltIn();
    ASSERT_EQ(store.Count(), 1);
    EXPECT_EQ(store.Language(0).iLocale, 2052);
    EXPECT_EQ(store.Language(0).Dictionary.Count(), 96);
    EXPECT_EQ(int(RegisteredResTexts().size()), 96);
    EXPECT_EQ(store.Language(0).Dictionary.Find("resCptLvDevSel"), QStringLiteral("选中"));
    // Texts ending in a space keep it.
    EXPECT_EQ(store.Language(0).Dictionary.Find("resCptcxdtw_12"), QStringLiteral("串口socketA连接状态 "));

    const QByteArray data = store.SaveToData();
    ASSERT_TRUE(data.startsWith("\xFF\xFE"));
    // The text is split at CRLF, so the indices below follow the saved layout. The language
    // section ends with an empty line at 97, and the English section starts at 98.
    const QStringList lines = Text(data).split(QStringLiteral("\r\n"));
    // The language's section in the table's order, then the registered texts with their English wording.
    EXPECT_EQ(lines.at(0), "[2052]");
    EXPECT_TRUE(lines.at(1).startsWith("_Translator=\"简体中文 - "));
    EXPECT_EQ(lines.at(2), "resCANnormal=\"正常\"");
    EXPECT_EQ(lines.at(97), "");
    EXPECT_EQ(lines.at(98), "[Custom Resource Strings]");
    EXPECT_EQ(lines.at(100), "resCANnormal=\"normal\"");
    EXPECT_EQ(lines.size(), 99 + 96 + 1);
    EXPECT_TRUE(lines.contains("resDevDiffNetwork=\"The device is not working in the same network with PC, so it is unable to be operated \""));

    TLanguageStore again;
    // LoadFromData returns a value that tests false when there was no problem. Loading and saving
    // again gives byte-for-byte the same data.
    EXPECT_FALSE(again.LoadFromData(data));
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.SaveToData(), data);
}

TEST_F(LangStore, ValuesWithLineBreaksAndBackslashesComeBackAsTheyWere)
{
    // Each pair holds a value and the way it appears in the file. A line break is written as a
    // space and then the two characters \n, so "two\nlines" becomes "two \nlines", and reading
    // drops that space again. A backslash already followed by n is doubled. Quotes and a lone
    // backslash are written as they are.
    const struct {
        const char* sValue;
        const char* sWritten;
    } cases[] = {
        {"plain", "\"plain\""},
        {"two\nlines", "\"two \\nlines\""},
        {"a \\n in the text", "\"a \\\\n in the text\""},
        {"both\n\\n", "\"both \\n\\\\n\""},
        {"ends in a space ", "\"ends in a space \""},
        {"", "\"\""},
        {"\"quoted\"", "\"\"quoted\"\""},
        {"back\\slash", "\"back\\slash\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sValue);
        // Loading empty data clears the store, so each case starts from no languages and ends with
        // exactly one.
        store.LoadFromData({});
        store.AddEntry(store.AddLanguage(1031), "resQueryFail", QString::fromUtf8(c.sValue));
        const QByteArray data = store.SaveToData();
        EXPECT_TRUE(Text(data).contains("resQueryFail=" + QString::fromUtf8(c.sWritten) + "\r\n"));
        TLanguageStore again;
        EXPECT_FALSE(again.LoadFromData(data));
        ASSERT_EQ(again.Count(), 1);
        EXPECT_EQ(again.Language(0).Dictionary.Find("resQueryFail"), QString::fromUtf8(c.sValue));
    }
}

TEST_F(LangStore, AFileThatIsNotUtf16IsReadPerSectionInItsLanguagesCodePage)
{
    // Written on three systems: Chinese in GB18030, Russian in windows-1251, German already in UTF-8.
    const QByteArray data = "[2052]\r\nresQueryFail=\"" + Encoded("GB18030", "查询失败") + "\"\r\n" +
                            "[1049]\r\nresQueryFail=\"" + Encoded("windows-1251", "Ошибка запроса") + "\"\r\n" +
                            "[1031]\r\nresQueryFail=\"" + QStringLiteral("Abfrage fehlgeschlagen – ärgerlich").toUtf8() + "\"\r\n";
    // Each section's bytes are decoded on their own, so GB18030, windows-1251 and UTF-8 text in
    // one file all come back as the strings they were written from.
    EXPECT_FALSE(store.LoadFromData(data));
    ASSERT_EQ(store.Count(), 3);
    EXPECT_EQ(store.Language(0).Dictionary.Find("resQueryFail"), QStringLiteral("查询失败"));
    EXPECT_EQ(store.Language(1).Dictionary.Find("resQueryFail"), QStringLiteral("Ошибка запроса"));
    EXPECT_EQ(store.Language(2).Dictionary.Find("resQueryFail"), QStringLiteral("Abfrage fehlgeschlagen – ärgerlich"));
}

TEST_F(LangStore, ADamagedFileNamesItsFirstBadLineAndKeepsWhatItCouldRead)
{
    // iLine is the 1-based number of the first bad line. It is 0 where the damage is tied to no
    // line: binary bytes, or UTF-16 that stops halfway through a code unit. The explicit length 33
    // keeps the NUL byte in the data.
    const struct {
        const char* sName;
        QByteArray Data;
        int iLine;
    } cases[] = {
        {"binary bytes", QByteArray("[1031]\nresQueryFail=\"Fehler\"\n\x01\x00\x02\x03", 33), 0},
        {"a stray line", "[1031]\nresQueryFail=\"Fehler\"\nthis is not ini text\n", 3},
        {"text before a section", "resSetFail=\"x\"\n[1031]\nresQueryFail=\"Fehler\"\n", 1},
        {"a value cut off", "[1031]\nresQueryFail=\"Fehler\"\nresSetFail=\"Setzen fehl\n", 3},
        {"a section of no language", "[1031]\nresQueryFail=\"Fehler\"\n[Deutsch]\nresSetFail=\"x\"\n", 3},
        {"a section cut off", "[1031]\nresQueryFail=\"Fehler\"\n[10\n", 3},
        {"UTF-16 cut off", Utf16("[1031]\nresQueryFail=\"Fehler\"\n") + "\x41", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        // The same store is reused for every case. Each case must still end with German (1031)
        // first and the entry that came before the damage.
        const auto problem = store.LoadFromData(c.Data);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->iLine, c.iLine);
        EXPECT_FALSE(problem->sWhat.isEmpty());
        ASSERT_GE(store.Count(), 1);
        EXPECT_EQ(store.Language(0).iLocale, 1031);
        EXPECT_EQ(store.Language(0).Dictionary.Find("resQueryFail"), QStringLiteral("Fehler"));
    }
    // Comments, blank lines, spaces around names and unquoted values are no damage.
    EXPECT_FALSE(store.LoadFromData("; translators' notes\n\n[1031]\n  resQueryFail = Fehler  \n"));
    EXPECT_EQ(store.Language(0).Dictionary.Find("resQueryFail"), QStringLiteral("Fehler"));
}

TEST_F(LangStore, TheActiveIndexIsClampedAndAChangeAppliesTheTranslations)
{
    store.LoadFromData("[2052]\na=1\n[1031]\na=2\n[1049]\na=3\n");
    QSignalSpy applied(&store, &TLanguageStore::TranslationChanged);
    const struct {
        int iSet;
        int iActive;
        int iApplied;
    } steps[] = {{1, 1, 1}, {1, 1, 1}, {7, 2, 2}, {-5, -1, 3}, {-1, -1, 3}, {0, 0, 4}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.iSet);
        store.setiActive(s.iSet);
        EXPECT_EQ(store.iActive(), s.iActive);
        EXPECT_EQ(applied.count(), s.iApplied);
    }
    // After the last step, index 0 is active, which is the first section, 2052.
    EXPECT_EQ(store.iActiveLocale(), 2052);
    EXPECT_EQ(store.ActiveDictionary()->Find("A"), QStringLiteral("1"));  // names compare without regard to case
    store.setiActive(-1);
    // With no active language, the locale is 0, the display name is English and there is no
    // dictionary.
    EXPECT_EQ(store.iActiveLocale(), 0);
    EXPECT_EQ(store.ActiveDisplayName(), "English (Original translation)");
    EXPECT_EQ(store.ActiveDictionary(), nullptr);
}

TEST_F(LangStore, DictionariesAreSortedByNameWithoutRegardToCase)
{
    TLangDictionary d;
    for (const char* name : {"resb", "_Translator", "RESa", "resC"})
        d.Add(name, name);
    // "RESB" replaces the value stored under "resb", but the name keeps the spelling it was first
    // added with, as Names() shows.
    d.Add("RESB", "replaced");
    EXPECT_EQ(d.Names(), (QStringList{"_Translator", "RESa", "resb", "resC"}));
    EXPECT_EQ(d.Find("resB"), QStringLiteral("replaced"));
    // Find matches whole names only, so the prefix "res" finds nothing.
    EXPECT_FALSE(d.Find("res"));
}

TEST_F(LangStore, LoadResTextAnswersFromTheProgramsActiveLanguage)
{
    TLanguageStore& program = gLanguageStore();
    program.LoadFromData(Utf16("[1031]\nresQueryFail=\"Abfrage fehlgeschlagen\"\n"));
    // The rows run in order. The German rows use the file loaded above. A row with index 1 reloads
    // the built-in content, which replaces the German, so the two Chinese rows come last. A text
    // the active language lacks falls back to the TResText's own English wording.
    const struct {
        const char* sLanguage;
        int iIndex;  // -1: none; 0: German from the file; 1: the built-in Chinese
        const TResText* Text;
        const char* sExpected;
    } cases[] = {
        {"none", -1, &resQueryFail, "Query fail"},
        {"German", 0, &resQueryFail, "Abfrage fehlgeschlagen"},
        {"German", 0, &resSetFail, "Set fail"},
        {"German", 0, &resCfgNotWritten, "The settings file %1 could not be written: %2"},
        {"Chinese", 1, &resSetFail, "设置失败"},
        {"Chinese", 1, &resCfgNotWritten, "无法写入设置文件 %1：%2"},  // a message the file does not carry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sLanguage) + " " + c.Text->sName);
        if (c.iIndex == 1) {
            program.LoadBuiltIn();
            program.setiActive(0);
        } else {
            program.setiActive(c.iIndex);
        }
        EXPECT_EQ(LoadResText(*c.Text), QString::fromUtf8(c.sExpected));
    }
}

TEST_F(LangStore, SavingWritesTheWholeFileOrNothing)
{
    QTemporaryDir dir;
    store.LoadBuiltIn();
    const QString name = dir.filePath("Language.ini");
    QString error;
    ASSERT_TRUE(store.SaveToFile(name, &error)) << error.toStdString();
    store.setsFileName(name);
    TLanguageStore again;
    again.setsFileName(name);
    EXPECT_FALSE(again.LoadFromFile());
    EXPECT_EQ(again.SaveToData(), store.SaveToData());
    EXPECT_FALSE(store.SaveToFile(dir.filePath("no-such-folder/Language.ini"), &error));
    EXPECT_FALSE(error.isEmpty());
    // A file that is not there gives no language and no problem.
    again.setsFileName(dir.filePath("missing.ini"));
    EXPECT_FALSE(again.LoadFromFile());
    EXPECT_EQ(again.Count(), 0);
}

// Several regional variants fold into one identifier: Singapore to 2052, traditional-script Macau
// to 1028, Australia to 1033, Austria to 1031. The C locale gives 1033, and a language outside the
// table gives 0.
TEST(LocaleIds, LanguageIdentifiersMapToQtLocalesAndBack)
{
    const struct {
        QLocale Locale;
        qint32 iId;
    } cases[] = {
        {QLocale(QLocale::Chinese, QLocale::China), 2052},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), 1028},
        {QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Macau), 1028},
        {QLocale(QLocale::Chinese, QLocale::Singapore), 2052},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1033},
        {QLocale(QLocale::English, QLocale::Australia), 1033},
        {QLocale(QLocale::German, QLocale::Austria), 1031},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), 1046},
        {QLocale(QLocale::Spanish, QLocale::Spain), 3082},
        {QLocale::c(), 1033},
        {QLocale(QLocale::Welsh, QLocale::UnitedKingdom), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Locale.name().toStdString());
        EXPECT_EQ(LanguageIdOfLocale(c.Locale), c.iId);
    }
    // For each identifier in the table, locale and identifier convert back and forth to the same
    // number, and each one has a code page name.
    for (const qint32 id : {1028, 1031, 1033, 1036, 1049, 2052, 2070, 3082}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(LocaleOfLanguageId(id));
        EXPECT_EQ(LanguageIdOfLocale(*LocaleOfLanguageId(id)), id);
        EXPECT_FALSE(LanguageCodePage(id).isEmpty());
    }
    EXPECT_EQ(LanguageDisplayName(2052), "简体中文 (中国)");
    EXPECT_EQ(LanguageDisplayName(1031), "Deutsch (Deutschland)");
    // An identifier outside the table has the display name "<unknown>" and no locale.
    EXPECT_EQ(LanguageDisplayName(9999), "<unknown>");
    EXPECT_FALSE(LocaleOfLanguageId(9999));
}

TEST_F(LangStore, AnotherThreadReadsTextsWhileTheLanguageChanges)
{
    // The upgrade server's worker logs through LoadResText while the user switches languages.
    TLanguageStore& program = gLanguageStore();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    // The reader loops until done is set. Any text that is not one of the three known wordings
    // counts as wrong, so a torn or empty value read during a switch would fail the test. Both
    // counters are atomic because two threads touch them.
    std::thread reader([&] {
        while (!done) {
            const QString text = LoadResText(resQueryFail);
            if (text != "Query fail" && text != "查询失败" && text != "Abfrage fehlgeschlagen")
                ++wrong;
        }
    });
    const QByteArray german = Utf16("[1031]\nresQueryFail=\"Abfrage fehlgeschlagen\"\n");
    for (int i = 0; i < 300; ++i) {
        if (i % 2 == 0)
            program.LoadBuiltIn();
        else
            program.LoadFromData(german);
        // i % 3 - 1 cycles through -1, 0, 1. At i = 2 the built-in content holds one language, so
        // setiActive(1) is clamped to 0. At i = 4 the German is loaded and index 1 is clamped to 0
        // as well.
        program.setiActive(i % 3 - 1);
        program.AddToActive(QStringLiteral("cxGrid_Catg_%1").arg(i), QStringLiteral("x"));
    }
    done = true;
    reader.join();
    EXPECT_EQ(wrong, 0);
}
