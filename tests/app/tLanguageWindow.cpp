// The window's language, inside a throwaway lab against a simulated module (root; skips and says why
// elsewhere): Language.ini made on the first start and read back unchanged on the second; the language menu
// with its flags; a switch through the menu that changes the captions of the actions, the device list's
// columns, the grid and the status bar, and back; a third language's dictionary completed at exit; a damaged
// Language.ini kept aside and reported in the log; the menu with its flags, reachable under its captions.
#include "uAppRun.h"
#include "uDevListPane.h"
#include "uDmDatabase.h"
#include "uIniFile.h"
#include "uLangStore.h"
#include "uLanguageSwitch.h"
#include "uLogLineWidget.h"
#include "uMain.h"
#include "uQuickBar.h"
#include "uResText.h"
#include "uWindowLabTest.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStringEncoder>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares equal to empty
// data.
QByteArray ReadAll(const QString& AsName)
{
    QFile f(AsName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT inside this helper ends only the helper, and the calling test goes on.
void WriteAll(const QString& AsName, const QByteArray& AData)
{
    QFile f(AsName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(AData);
}

// Little-endian UTF-16 with a byte-order mark, the form in which these tests write Language.ini.
QByteArray Utf16(const QString& AsText)
{
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder(AsText);
}

class LanguageWindow : public TWindowLabTest {
protected:
    void TearDown() override
    {
        // The active language is reset before the base teardown so that the next test does not
        // inherit it.
        gLanguageStore().setiActive(-1);
        TWindowLabTest::TearDown();
    }
    QString LangFile() const { return dir.filePath(QStringLiteral("Language.ini")); }
    // Cfg.ini remembering a language for the next start.
    void RememberLanguage(qint32 AiLocale)
    {
        // Overwrites the whole Cfg.ini. In these tests 2052 is shown as 简体中文 (中国), 1031 as Deutsch
        // (Deutschland), and 0 is kept when English is chosen.
        WriteAll(dir.filePath(QStringLiteral("Cfg.ini")), QStringLiteral("[System]\nLocale=%1\n").arg(AiLocale).toUtf8());
    }
    // Start-up in the test's folder with the window shown.
    std::unique_ptr<TAppRun> Start()
    {
        auto run = std::make_unique<TAppRun>(dir.path());
        run->Start();
        run->MainForm()->show();
        // EXPECT rather than ASSERT here, because the function returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(run->MainForm()));
        return run;
    }
    // Finds a language entry by the tag stored in its data: -1 is English, and the following
    // numbers are the file's languages in order. Returns nullptr when no entry has the tag.
    static QAction* MenuEntry(TfrmMain& w, int AiTag)
    {
        for (QAction* entry : w.LanguageMenu()->actions())
            if (entry->data().toInt() == AiTag)
                return entry;
        return nullptr;
    }
    // The visible caption of a toolbar action as the accessibility interfaces give it.
    static QString AccessibleCaption(TfrmMain& w, QAction* AAction)
    {
        // Gives an empty string when the toolbar has no widget for the action or no accessible
        // interface.
        QWidget* button = w.findChild<QToolBar*>(QStringLiteral("MainToolBar"))->widgetForAction(AAction);
        QAccessibleInterface* face = button ? QAccessible::queryAccessibleInterface(button) : nullptr;
        return face ? face->text(QAccessible::Name) : QString();
    }
    // Reads the simulated module into the grid, as a click on its row does.
    void ReadModule(TfrmMain& w)
    {
        w.ActionSearch->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.DevListPane()->ListView()->model()->rowCount() == 1; }, 10000));
        // Column 1 is the IP column, and a left click there reads the module, as in the
        // device-list tests.
        w.Flow()->DevList().LeftClick(0, 1);
        TParamGridModel& grid = w.Flow()->Grid();
        // Waits until the VER row holds a successful answer and the current device's queue is
        // empty, so that no request is still pending when the checks start.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QModelIndex ver = grid.GridRowByName(QStringLiteral("cxGrid_Cmd_VER"));
            TDevice* dev = w.Flow()->Hub().Send()->GetCurrentDev();
            return ver.isValid() && grid.ContentStyle(ver) == csQueryResultSuccess && dev && dev->Queue().isEmpty();
        }, 10000));
    }
};

} // namespace

TEST_F(LanguageWindow, TheFirstStartWritesLanguageIniAndASecondStartReadsItBackUnchanged)
{
    ASSERT_FALSE(QFile::exists(LangFile()));
    RememberLanguage(2052);
    QByteArray made;
    for (const int start : {1, 2}) {
        SCOPED_TRACE(start);
        auto run = Start();
        TfrmMain& w = *run->MainForm();
        if (start == 1) {
            made = ReadAll(LangFile());
            TLanguageStore builtIn;
            builtIn.LoadBuiltIn();
            // On the first start, Language.ini is made with exactly the bytes of the built-in
            // store.
            EXPECT_EQ(made, builtIn.SaveToData());
        }
        // "English" and the file's Chinese, each with its flag, Chinese chosen and in bold.
        const QList<QAction*> entries = w.LanguageMenu()->actions();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0]->text(), "English");
        EXPECT_EQ(entries[1]->text(), "简体中文 (中国)");
        for (QAction* entry : entries)
            EXPECT_FALSE(entry->icon().isNull()) << entry->text().toStdString();
        EXPECT_TRUE(entries[1]->isChecked());
        EXPECT_TRUE(entries[1]->font().bold());
        EXPECT_FALSE(entries[0]->font().bold());
        // The language action's tooltip names the current language.
        EXPECT_EQ(w.ActionLanguage->toolTip(), "简体中文 (中国)");
        EXPECT_EQ(w.ActionSearch->text(), "刷新设备列表");
        EXPECT_EQ(w.DevListPane()->ListView()->model()->headerData(0, Qt::Horizontal).toString(), "选中");
        EXPECT_TRUE(run->Shutdown());
        // After each shutdown the file still holds the bytes made on the first start.
        EXPECT_EQ(ReadAll(LangFile()), made);
    }
    // The remembered locale is left as it was written.
    EXPECT_EQ(TIniFile(dir.filePath(QStringLiteral("Cfg.ini"))).ReadString("System", "Locale", ""), "2052");
}

TEST_F(LanguageWindow, SwitchingToEnglishAndBackChangesTheCaptionsOfActionsListGridAndStatus)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), TTwoLanLab::ModuleIp(1, 0)}));
    EnterPc();
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db"))));
    RememberLanguage(2052);
    auto run = Start();
    TfrmMain& w = *run->MainForm();
    ReadModule(w);
    TParamGridModel& grid = w.Flow()->Grid();
    const TDbCursor catgs = run->Database()->QueryCatgs();
    ASSERT_GT(catgs.RowCount(), 0);
    const QModelIndex catg = grid.GridRowByName(TDmDatabase::GetCatgRowName(catgs.Value(0, QStringLiteral("catg_name"))));
    ASSERT_TRUE(catg.isValid());
    // The module's answer is kept before any switch so that it can be compared after each one.
    const QString answered = grid.EditorValue(grid.GridRowByName(QStringLiteral("cxGrid_Cmd_VER")), 0).toString();

    // One row per switch: the menu tag to trigger, the locale that should be remembered, and the
    // expected captions. sCatgColumn names the database column that holds the category caption for
    // that language.
    const struct {
        const char* sLanguage;
        int iTag;
        qint32 iRemembered;
        const char* sSearch;
        const char* sSelColumn;
        const char* sDevRow;
        const char* sCatgColumn;
        const char* sStatus;
        const char* sSetAll;
    } steps[] = {
        {"English", -1, 0, "Search Dev", "Sel", "Params request from the device", "catg_caption_en", "Network", "[Set all parameters]"},
        {"Chinese", 0, 2052, "刷新设备列表", "选中", "从设备读取到的参数", "catg_caption", "网络", "[一键设置所有参数]"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.sLanguage);
        QAction* entry = MenuEntry(w, s.iTag);
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        EXPECT_TRUE(entry->isChecked());
        EXPECT_TRUE(entry->font().bold());
        // A switch through the menu also updates the locale in memory: 0 for English, 2052 for
        // Chinese.
        EXPECT_EQ(gIniSys.FSystemLocale, s.iRemembered);
        EXPECT_EQ(w.ActionSearch->text(), QString::fromUtf8(s.sSearch));
        EXPECT_EQ(AccessibleCaption(w, w.ActionSearch), QString::fromUtf8(s.sSearch));
        EXPECT_EQ(w.DevListPane()->ListView()->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8(s.sSelColumn));
        EXPECT_TRUE(grid.GridRowByName(QStringLiteral("cxGrid_Dev_Dev")).data().toString().startsWith(QString::fromUtf8(s.sDevRow)));
        EXPECT_EQ(catg.data().toString(), catgs.Value(0, QString::fromLatin1(s.sCatgColumn)));
        // The selected-count row carries the hub's caption for the current language.
        EXPECT_EQ(grid.GridRowByName(QStringLiteral("cxGrid_Devs_SelectedCount")).data().toString(),
                  w.Flow()->Hub().Send()->GetDevsRowCaption());
        EXPECT_TRUE(w.StatusLabel()->text().startsWith(QString::fromUtf8(s.sStatus))) << w.StatusLabel()->text().toStdString();
        EXPECT_EQ(w.QuickBar()->findChild<QToolButton*>(QStringLiteral("btnSet"))->text(), QString::fromUtf8(s.sSetAll));
        // What the module answered stays through a switch.
        EXPECT_EQ(grid.EditorValue(grid.GridRowByName(QStringLiteral("cxGrid_Cmd_VER")), 0).toString(), answered);
    }
    EXPECT_TRUE(run->Shutdown());
}

TEST_F(LanguageWindow, AThirdLanguagesDictionaryGainsTheMissingKeysAtExit)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), TTwoLanLab::ModuleIp(1, 0)}));
    EnterPc();
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db"))));
    // Chinese has a single key, and German has only the search caption.
    WriteAll(LangFile(), Utf16(QStringLiteral("[2052]\r\nresQueryFail=\"查询失败\"\r\n\r\n[1031]\r\nresCptActionSearch=\"Geräte suchen\"\r\n")));
    RememberLanguage(1031);
    auto run = Start();
    TfrmMain& w = *run->MainForm();
    ASSERT_EQ(w.LanguageMenu()->actions().size(), 3);
    EXPECT_EQ(w.LanguageMenu()->actions().at(2)->text(), "Deutsch (Deutschland)");
    EXPECT_FALSE(w.LanguageMenu()->actions().at(2)->icon().isNull());
    EXPECT_EQ(w.ActionSearch->text(), "Geräte suchen");
    // A key missing from the German dictionary falls back to the English text.
    EXPECT_EQ(w.ActionUartOpen->text(), "Open Serial");
    ReadModule(w);
    const TDbCursor catgs = run->Database()->QueryCatgs();
    ASSERT_GT(catgs.RowCount(), 0);
    EXPECT_TRUE(run->Shutdown());

    TLanguageStore saved;
    saved.setsFileName(LangFile());
    // Reloaded after shutdown to see what the program wrote for German.
    EXPECT_FALSE(saved.LoadFromFile());
    ASSERT_EQ(saved.Count(), 2);
    const TLangDictionary& german = saved.Language(1).Dictionary;
    EXPECT_EQ(german.Find("resCptActionSearch"), QStringLiteral("Geräte suchen"));
    // The missing keys are filled in: the UART caption in English and _Translator with the
    // language's own name.
    EXPECT_EQ(german.Find("resCptActionUartOpen"), QStringLiteral("Open Serial"));
    EXPECT_EQ(german.Find("_Translator"), QStringLiteral("Deutsch (Deutschland)"));
    // The categories' captions of the command set, in English for a translator to complete.
    for (int r = 0; r < catgs.RowCount(); ++r) {
        const QString key = TDmDatabase::GetCatgRowName(catgs.Value(r, QStringLiteral("catg_name")));
        EXPECT_EQ(german.Find(key), catgs.Value(r, QStringLiteral("catg_caption_en"))) << key.toStdString();
    }
    EXPECT_EQ(saved.Language(0).Dictionary.Count(), 1) << "the language not chosen stays as it was";
}

TEST_F(LanguageWindow, ADamagedLanguageIniIsKeptAsideAndReportedInTheLog)
{
    // The text is cut off inside a quoted value, and one extra zero byte is appended.
    const QByteArray damaged = Utf16(QStringLiteral("[2052]\nresCptActionSearch=\"刷新设备列表\"\nresQueryFail=\"查询")) + QByteArray("\x00", 1);
    WriteAll(LangFile(), damaged);
    RememberLanguage(2052);
    auto run = Start();
    TfrmMain& w = *run->MainForm();
    w.MainLogView()->Flush();
    const QString log = w.MainLogView()->Text();
    const QStringList backups = QDir(dir.path()).entryList({QStringLiteral("Language.ini.*.bak")});
    ASSERT_EQ(backups.size(), 1);
    // The backup keeps the damaged bytes exactly, and the log names both the file and its backup.
    EXPECT_EQ(ReadAll(dir.filePath(backups.at(0))), damaged);
    EXPECT_TRUE(log.contains(LangFile()) && log.contains(backups.at(0))) << log.toStdString();
    EXPECT_EQ(w.ActionSearch->text(), "刷新设备列表") << "what could be read is used";
    EXPECT_TRUE(run->Shutdown());
    TLanguageStore saved;
    // After shutdown the file can be read back, with LoadFromData giving false, just as the saved
    // file in the German test gives with LoadFromFile.
    EXPECT_FALSE(saved.LoadFromData(ReadAll(LangFile())));
}

TEST_F(LanguageWindow, TheLanguageMenuShowsFlagsAndIsReachableUnderItsCaptions)
{
    WriteAll(LangFile(), Utf16(QStringLiteral("[2052]\r\nresQueryFail=\"查询失败\"\r\n\r\n[1031]\r\nresQueryFail=\"Fehler\"\r\n\r\n[1049]\r\nresQueryFail=\"Ошибка\"\r\n\r\n[1041]\r\nresQueryFail=\"失敗\"\r\n")));
    // Two starts: one remembering Chinese and one remembering English. The menu must list the same
    // captions in either case.
    for (const qint32 remembered : {2052, 0}) {
        SCOPED_TRACE(remembered);
        RememberLanguage(remembered);
        auto run = Start();
        TfrmMain& w = *run->MainForm();
        QMenu* menu = w.LanguageMenu();
        QStringList captions;
        QList<bool> flags;
        for (QAction* entry : menu->actions()) {
            captions << entry->text();
            flags << !entry->icon().isNull();
        }
        // English comes first, then the file's languages in the order of their sections.
        EXPECT_EQ(captions, (QStringList{"English", "简体中文 (中国)", "Deutsch (Deutschland)", "русский (Россия)", "日本語 (日本)"}));
        // The program carries no Japanese flag: that entry has no image.
        EXPECT_EQ(flags, (QList<bool>{true, true, true, true, false}));
        // The menu is popped up so that it has a window, which the accessibility query and the
        // grab need.
        menu->popup(w.mapToGlobal(QPoint(400, 60)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(face, nullptr);
        QStringList names;
        for (int i = 0; i < face->childCount(); ++i)
            names << face->child(i)->text(QAccessible::Name);
        EXPECT_EQ(names, captions);
        const QImage image = menu->grab().toImage();
        if (const QString shots = qEnvironmentVariable("ZYK_SHOT_DIR"); !shots.isEmpty())
            image.save(QDir(shots).filePath(remembered == 2052 ? "language-menu-zh.png" : "language-menu-en.png"));
        menu->hide();
        EXPECT_TRUE(run->Shutdown());
    }
}
