// The main window as a user sees it, with 1 and with 1000 modules listed, in Chinese and in English:
// rendered offscreen inside a throwaway lab and, when ZYK_SHOT_DIR names a folder, saved there as PNG files.
#include "uAppRun.h"
#include "uDevListPane.h"
#include "uLanguageKit.h"
#include "uLanguageSwitch.h"
#include "uLogLineWidget.h"
#include "uMain.h"
#include "uNetTestKit.h"
#include "uPublic.h"
#include "uQuickBar.h"
#include "uResText.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

QImage Shot(QWidget& AWindow, const QString& AsName)
{
    const QImage image = AWindow.grab().toImage();
    if (const QString dir = qEnvironmentVariable("ZYK_SHOT_DIR"); !dir.isEmpty())
        image.save(QDir(dir).filePath(AsName + QStringLiteral(".png")));
    return image;
}

class WindowShots : public SharedLabTest {};

// At the window's width every button of the quick-action bar is on screen, none behind an overflow arrow:
// the bar takes as many rows as its buttons need, each button lies inside it, and a screen reader finds each
// under its caption.
void ExpectEveryQuickButtonInSight(TfrmMain& AWindow)
{
    TQuickBar* bar = AWindow.QuickBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }));
    const QList<QWidget*> items = bar->Items();
    ASSERT_GT(items.size(), 2) << "the shipped quick actions are on the bar";
    QSet<int> rowTops;
    for (QWidget* item : items) {
        SCOPED_TRACE(item->objectName().toStdString());
        EXPECT_TRUE(item->isVisible());
        EXPECT_TRUE(bar->rect().contains(item->geometry()));
        rowTops << item->y();
        if (auto* button = qobject_cast<QToolButton*>(item)) {
            QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(a11y, nullptr);
            EXPECT_EQ(a11y->text(QAccessible::Name), button->text());
            EXPECT_FALSE(button->text().isEmpty());
        }
    }
    EXPECT_GT(rowTops.size(), 1) << "too many buttons for one row at this width: the bar wraps";
    EXPECT_GE(bar->height(), rowTops.size() * bar->SetAllButton()->height());
    const QRect inWindow(bar->mapTo(&AWindow, QPoint(0, 0)), bar->size());
    EXPECT_TRUE(AWindow.rect().contains(inWindow));
}

} // namespace

TEST_F(WindowShots, TheMainWindowRendersWithOneAndAThousandModulesInBothLanguages)
{
    // A thousand modules on one network, and one on the other that answers another search word.
    ASSERT_TRUE(StartSim(1, 1000, {QStringLiteral("--name"), QStringLiteral("Line-%n"),
                                   QStringLiteral("--modules"), TTwoLanLab::ModuleIp(1, 0) + QStringLiteral("+1000")}));
    ASSERT_TRUE(StartSim(2, 1, {QStringLiteral("--search-word"), QStringLiteral("ONE-MODULE"), QStringLiteral("--quote-name"), QStringLiteral("--name"),
                                QStringLiteral("Boiler room"), QStringLiteral("--module"), TTwoLanLab::ModuleIp(2, 0)}));
    EnterPc();
    for (const int modules : {1, 1000})
        for (const bool chinese : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1 modules, %2").arg(modules).arg(chinese ? "Chinese" : "English").toStdString());
            QTemporaryDir dir;
            ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db"))));
            TAppRun run(dir.path());
            run.Start();
            TfrmMain& w = *run.MainForm();
            w.Languages().SwitchLanguageByLocale(chinese ? 2052 : 0);
            w.resize(1121, 732);
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            w.Flow()->Switch().ApplySearchSettings(modules == 1 ? QStringLiteral("ONE-MODULE") : gsDefSearchWord, QStringLiteral("48899"));
            w.ActionSearch->trigger();
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.DevListPane()->ListView()->model()->rowCount() == modules; }, 30000))
                << w.DevListPane()->ListView()->model()->rowCount() << " rows; log:\n"
                << w.MainLogView()->Text().right(3000).toStdString();
            w.Flow()->DevList().LvItemsCheck(1);
            // The first module read into the grid, as a click on it does.
            w.Flow()->DevList().LeftClick(0, 1);
            TParamGridModel& grid = w.Flow()->Grid();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                const QModelIndex ver = grid.GridRowByName(QStringLiteral("cxGrid_Cmd_VER"));
                TDevice* dev = w.Flow()->Hub().Send()->GetCurrentDev();
                return ver.isValid() && grid.ContentStyle(ver) == csQueryResultSuccess && dev && dev->Queue().isEmpty();
            }, 10000));
            ExpectEveryQuickButtonInSight(w);
            Shot(*w.QuickBar(), QStringLiteral("quickbar-%1-%2").arg(modules).arg(chinese ? "zh" : "en"));
            const QString name = QStringLiteral("main-%1-%2").arg(modules).arg(chinese ? "zh" : "en");
            const QImage image = Shot(w, name);
            EXPECT_EQ(image.size(), QSize(1121, 732) * w.devicePixelRatio());
            EXPECT_TRUE(run.Shutdown());
        }
    UseChineseTexts(false);
}
