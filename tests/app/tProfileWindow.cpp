// "Export parameters…" and "Apply profile…" in the window, inside a throwaway lab against simulated modules
// (root; skips and says why elsewhere): reached through the device list's row menu, files chosen without a
// dialog, results read from the results window, its accessibility and its pictures in both languages.
#include "uAppRun.h"
#include "uDevListModel.h"
#include "uDevListPane.h"
#include "uLanguageKit.h"
#include "uLogLineWidget.h"
#include "uMain.h"
#include "uProfileActions.h"
#include "uProfileApplyDlg.h"
#include "uResText.h"
#include "uWindowLabTest.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QString Mod(int no) { return TTwoLanLab::ModuleIp(1, no); }

class ProfileWindow : public TWindowLabTest {
protected:
    std::unique_ptr<TAppRun> run;
    TfrmMain* w = nullptr;
    QStringList chosen;  // what the file chooser was asked, in order

    // The window started, searched, with `AiModules` listed; every file question answered with `AsFile`.
    void StartWindow(int AiModules)
    {
        QFile::remove(dir.filePath("data.db"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath("data.db")));
        run = std::make_unique<TAppRun>(dir.path());
        run->Start();
        w = run->MainForm();
        w->resize(1121, 732);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        w->ActionSearch->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return List()->model()->rowCount() == AiModules; }, 10000));
    }
    void AnswerFilesWith(const QString& AsFile)
    {
        w->ProfileActions()->setFileChooser([this, AsFile](bool AbSave, const QString& AsTitle, const QString&) {
            chosen << QStringLiteral("%1 %2").arg(AbSave ? "save" : "open", AsTitle);
            return AsFile;
        });
    }
    void TearDown() override
    {
        if (run) {
            EXPECT_TRUE(run->Shutdown());
        }
        run.reset();
        UseChineseTexts(false);
        TWindowLabTest::TearDown();
    }
    QTableView* List() const { return w->DevListPane()->ListView(); }
    int RowOf(int AiModule) const
    {
        for (int row = 0; row < List()->model()->rowCount(); ++row)
            if (List()->model()->index(row, TDevListModel::lcIp).data().toString() == Mod(AiModule))
                return row;
        return -1;
    }
    // Opens the module's row menu as a right click does and triggers the entry with this caption.
    void MenuEntry(int AiModule, const TResText& ACaption)
    {
        const QRect cell = List()->visualRect(List()->model()->index(RowOf(AiModule), TDevListModel::lcIp));
        emit List()->customContextMenuRequested(cell.center());
        QMenu* menu = w->DevListPane()->RowMenu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        QAction* entry = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == LoadResText(ACaption))
                entry = a;
        // Reachable under its caption for assistive tools too.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        bool named = false;
        for (int i = 0; face && i < face->childCount(); ++i)
            named = named || face->child(i)->text(QAccessible::Name) == LoadResText(ACaption);
        EXPECT_TRUE(named) << LoadResText(ACaption).toStdString();
        menu->close();
        ASSERT_NE(entry, nullptr) << LoadResText(ACaption).toStdString();
        entry->trigger();
    }
    // Reads the module into the grid, as a click on its row does, and waits for every answer.
    void ReadModule(int AiModule)
    {
        w->Flow()->DevList().LeftClick(RowOf(AiModule), TDevListModel::lcIp);
        TParamGridModel& grid = w->Flow()->Grid();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QModelIndex mid = grid.GridRowByName(QStringLiteral("cxGrid_Cmd_MID"));
            TDevice* dev = w->Flow()->Hub().Send()->GetCurrentDev();
            return mid.isValid() && grid.ContentStyle(mid) == csQueryResultSuccess && dev && dev->Queue().isEmpty();
        }, 20000));
    }
    TFrmProfileApply* ApplyAndWait(int AiModule)
    {
        QSignalSpy opened(w->ProfileActions(), &TProfileActions::DialogOpened);
        MenuEntry(AiModule, resCptLvMenuApplyProfile);
        EXPECT_EQ(opened.size(), 1);
        TFrmProfileApply* dialog = w->ProfileActions()->LastDialog();
        if (dialog && dialog->bRunning()) {
            QSignalSpy finished(dialog, &TFrmProfileApply::Finished);
            EXPECT_TRUE(finished.wait(60000));
        }
        return dialog;
    }
    QString Log() const { return w->MainLogView()->Text(); }
    // The log view shows what it was given once per turn of the event loop.
    bool LogShows(const QString& AsText) const
    {
        return QTest::qWaitFor([&] { return Log().contains(AsText); }, 5000);
    }
    static QStringList Row(QTreeWidgetItem* AItem)
    {
        QStringList texts;
        for (int c = 0; c < 4; ++c)
            texts << AItem->text(c);
        return texts;
    }
    static void Shot(QWidget* AWidget, const QString& AsName)
    {
        const QImage image = AWidget->grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (const QString shots = qEnvironmentVariable("ZYK_SHOT_DIR"); !shots.isEmpty())
            image.save(QDir(shots).filePath(AsName + QStringLiteral(".png")));
    }
};

// Every name the accessible tree below `AFace` gives, depth first.
void AccessibleNames(QAccessibleInterface* AFace, QStringList& ANames)
{
    if (!AFace)
        return;
    ANames << AFace->text(QAccessible::Name);
    for (int i = 0; i < AFace->childCount(); ++i)
        AccessibleNames(AFace->child(i), ANames);
}

}  // namespace

TEST_F(ProfileWindow, ExportAfterAReadThenApplyToTheSelectedModulesShowsEachModulesResults)
{
    // Module 0 has its own name; module 2 takes a new name but keeps its old one ("PLAIN", as module 1's).
    ASSERT_TRUE(StartSim(1, 3, {QStringLiteral("--name"), QStringLiteral("SOURCE"), QStringLiteral("--module"), Mod(0), QStringLiteral("--reset"),
                                QStringLiteral("--name"), QStringLiteral("PLAIN"), QStringLiteral("--module"), Mod(1), QStringLiteral("--ignore-set"),
                                QStringLiteral("MID"), QStringLiteral("--module"), Mod(2)}));
    ASSERT_NO_FATAL_FAILURE(StartWindow(3));
    const QString file = dir.filePath(QStringLiteral("source.profile"));
    AnswerFilesWith(file);

    // Before a read there is nothing to export: the log says so and no file is asked for.
    ASSERT_NO_FATAL_FAILURE(MenuEntry(0, resCptLvMenuExportProfile));
    EXPECT_TRUE(LogShows(QStringLiteral("Read module 02A00A01000A first"))) << Log().right(2000).toStdString();
    EXPECT_TRUE(chosen.isEmpty());

    ASSERT_NO_FATAL_FAILURE(ReadModule(0));
    ASSERT_NO_FATAL_FAILURE(MenuEntry(0, resCptLvMenuExportProfile));
    EXPECT_EQ(chosen, QStringList{QStringLiteral("save Export parameters…")});
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("# ZykCfg parameter profile\n# module 02A00A01000A \"SOURCE\" at 10.1.0.10\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nMID=SOURCE\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nWANN=STATIC,192.168.0.7,255.255.255.0,192.168.0.1\n"))) << text.toStdString();
    // A collapsed category was not read: its commands are left out, and the file and the log say so.
    EXPECT_FALSE(text.contains(QStringLiteral("\nCANBAUD="))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("# CANBAUD not read\n"))) << text.toStdString();
    EXPECT_TRUE(LogShows(QStringLiteral("The parameters of 02A00A01000A were saved to"))) << Log().right(2000).toStdString();
    EXPECT_TRUE(LogShows(QStringLiteral("Not read, so left out of the profile: "))) << Log().right(2000).toStdString();

    // Applied from module 1's row to the selected modules 1 and 2.
    w->Flow()->DevList().LeftClick(RowOf(1), TDevListModel::lcSel);
    w->Flow()->DevList().LeftClick(RowOf(2), TDevListModel::lcSel);
    chosen.clear();
    TFrmProfileApply* dialog = ApplyAndWait(1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("open Apply profile…")});
    EXPECT_TRUE(dialog->isVisible());
    QTreeWidget* tree = dialog->ResultTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(dialog->ProgressLabel()->text(), QStringLiteral("2 of 2 modules done"));
    const int commands = text.count(QRegularExpression(QStringLiteral("\\n[A-Z]+=")));
    QTreeWidgetItem* plain = tree->topLevelItem(0);
    QTreeWidgetItem* keeps = tree->topLevelItem(1);
    EXPECT_EQ(Row(plain).mid(0, 2), (QStringList{QStringLiteral("02A00A01000B  10.1.0.11"), QStringLiteral("All %1 commands confirmed").arg(commands)}));
    EXPECT_EQ(Row(keeps).mid(0, 2), (QStringList{QStringLiteral("02A00A01000C  10.1.0.12"), QStringLiteral("1 of %1 commands not confirmed").arg(commands)}));
    ASSERT_EQ(plain->childCount(), commands);
    EXPECT_EQ(Row(plain->child(0)), (QStringList{QStringLiteral("MID"), QStringLiteral("Confirmed"), QStringLiteral("SOURCE"), QStringLiteral("SOURCE")}));
    EXPECT_EQ(Row(keeps->child(0)), (QStringList{QStringLiteral("MID"), QStringLiteral("Reads back otherwise"), QStringLiteral("SOURCE"), QStringLiteral("PLAIN")}));
    EXPECT_TRUE(keeps->isExpanded()) << "a module with a problem opens";

    // The results are there for assistive tools under the texts shown.
    QStringList names;
    AccessibleNames(QAccessible::queryAccessibleInterface(dialog), names);
    for (const char* shown : {"Reads back otherwise", "PLAIN", "02A00A01000C  10.1.0.12", "Close", "Result", "Read back"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(shown))) << shown << "\n" << names.join(QLatin1Char('|')).toStdString();
    dialog->findChild<QPushButton*>(QStringLiteral("ProfileClose"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->ProfileActions()->LastDialog() == nullptr; })) << "a closed window goes";
}

TEST_F(ProfileWindow, ABadProfileShowsItsProblemsAndSendsNothing)
{
    QProcess* sim = StartSim(1, 1, {QStringLiteral("--log"), QStringLiteral("--module"), Mod(0)});
    ASSERT_TRUE(sim);
    ASSERT_NO_FATAL_FAILURE(StartWindow(1));
    const QString file = dir.filePath(QStringLiteral("bad.profile"));
    QFile bad(file);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("DNS=1.1.1.1\nFOO=1\nMID=Z\xC3\xBCrich\ndns=2\n");
    bad.close();
    AnswerFilesWith(file);
    TFrmProfileApply* dialog = ApplyAndWait(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->ResultTree()->isVisible());
    EXPECT_EQ(dialog->ProblemView()->toPlainText(), QStringLiteral("line 2: unknown command FOO (the command set has no setting of that name)\n"
                                                                    "line 4: DNS is given twice (first on line 1)"));
    EXPECT_TRUE(dialog->HeadLabel()->text().endsWith(QStringLiteral("was not used and nothing was sent:")));

    // A good file with a value the network cannot carry is refused the same way.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("DNS=1.1.1.1\nMID=Z\xC3\xBCrich\n");
    bad.close();
    dialog = ApplyAndWait(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->ProblemView()->toPlainText(), QStringLiteral("line 2: MID: \"\u00FC\" cannot be sent over the network, which carries 7-bit ASCII only"));
    // The search reached the simulator; no set ever did.
    ASSERT_TRUE(QTest::qWaitFor([sim] { return TNetLab::Output(sim).contains("ZYK-SEARCH"); }, 10000));
    EXPECT_FALSE(TNetLab::Output(sim).contains("=")) << TNetLab::Output(sim).toStdString();
}

TEST_F(ProfileWindow, ResultsWindowRendersWithOneAndManyModulesInBothLanguages)
{
    constexpr int ciModules = 20;
    // The profile comes from module 0, whose name module 19 takes but keeps its own: one problem among many.
    ASSERT_TRUE(StartSim(1, ciModules, {QStringLiteral("--name"), QStringLiteral("SOURCE"), QStringLiteral("--module"), Mod(0), QStringLiteral("--reset"),
                                        QStringLiteral("--modules"), Mod(1) + QStringLiteral("+18"), QStringLiteral("--ignore-set"), QStringLiteral("MID"),
                                        QStringLiteral("--module"), Mod(19)}));
    for (const bool chinese : {true, false}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        UseChineseTexts(chinese);
        const QString lang = chinese ? QStringLiteral("zh") : QStringLiteral("en");
        // The window starts in the language Cfg.ini remembers (the last window writes its own as it goes).
        run.reset();
        QFile cfg(dir.filePath("Cfg.ini"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cfg.write(QStringLiteral("[System]\nLocale=%1\n").arg(chinese ? 2052 : 0).toUtf8());
        cfg.close();
        ASSERT_NO_FATAL_FAILURE(StartWindow(ciModules));
        const QString file = dir.filePath(QStringLiteral("site-%1.profile").arg(lang));
        AnswerFilesWith(file);
        ASSERT_NO_FATAL_FAILURE(ReadModule(0));
        ASSERT_NO_FATAL_FAILURE(MenuEntry(0, resCptLvMenuExportProfile));
        ASSERT_TRUE(QFile::exists(file));

        TFrmProfileApply* one = ApplyAndWait(19);  // none selected: the row's module
        ASSERT_NE(one, nullptr);
        ASSERT_EQ(one->ResultTree()->topLevelItemCount(), 1);
        EXPECT_EQ(one->ResultTree()->topLevelItem(0)->text(0), QStringLiteral("02A00A01001D  10.1.0.29"));
        Shot(one, QStringLiteral("profile-apply-1-%1").arg(lang));
        one->close();

        w->Flow()->DevList().SelectAll();
        TFrmProfileApply* many = ApplyAndWait(0);
        ASSERT_NE(many, nullptr);
        ASSERT_EQ(many->ResultTree()->topLevelItemCount(), ciModules);
        EXPECT_EQ(many->ProgressLabel()->text(), LoadResText(resProfileProgress).arg(ciModules).arg(ciModules));
        Shot(many, QStringLiteral("profile-apply-%1-%2").arg(ciModules).arg(lang));
        many->close();

        QFile bad(file);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("NOPE=1\nMAC=02A00A01000A\n");
        bad.close();
        TFrmProfileApply* refused = ApplyAndWait(0);
        ASSERT_NE(refused, nullptr);
        EXPECT_TRUE(refused->ProblemView()->toPlainText().startsWith(
            chinese ? QStringLiteral("第 1 行：未知命令 NOPE") : QStringLiteral("line 1: unknown command NOPE")))
            << refused->ProblemView()->toPlainText().toStdString();
        Shot(refused, QStringLiteral("profile-refused-%1").arg(lang));
        refused->close();
        EXPECT_TRUE(run->Shutdown());
        run.reset();
    }
}
