// The main window as a user sees it, with 1 and with 1000 modules listed, in Chinese and in English:
// rendered offscreen inside a throwaway lab and, when ZYK_SHOT_DIR names a folder, saved there as PNG files.
#include "uAppRun.h"
#include "uDevListPane.h"
#include "uLanguageKit.h"
#include "uLogLineWidget.h"
#include "uMain.h"
#include "uNetTestKit.h"
#include "uPublic.h"
#include "uResText.h"

#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage Shot(QWidget& AWindow, const QString& AsName)
{
    const QImage image = AWindow.grab().toImage();
    if (const QString dir = qEnvironmentVariable("ZYK_SHOT_DIR"); !dir.isEmpty())
        image.save(QDir(dir).filePath(AsName + QStringLiteral(".png")));
    return image;
}

class WindowShots : public SharedLabTest {};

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
            UseChineseTexts(chinese);
            QTemporaryDir dir;
            ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db"))));
            TAppRun run(dir.path());
            run.Start();
            TfrmMain& w = *run.MainForm();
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
            const QString name = QStringLiteral("main-%1-%2").arg(modules).arg(chinese ? "zh" : "en");
            const QImage image = Shot(w, name);
            EXPECT_EQ(image.size(), QSize(1121, 732) * w.devicePixelRatio());
            EXPECT_TRUE(run.Shutdown());
        }
    UseChineseTexts(false);
}
