// The quick-action bar in the window, inside a throwaway lab against simulated modules (root; skips and says
// why elsewhere): the buttons come with the first read, after the set-all button, and a click on one reaches
// the selected modules, read from the simulator's trace.
#include "uAppRun.h"
#include "uDevListPane.h"
#include "uIniOpt.h"
#include "uIniSearch.h"
#include "uIniSys.h"
#include "uMain.h"
#include "uNetTestKit.h"
#include "uQuickBar.h"
#include "uWindowLabTest.h"

#include <QAction>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class QuickActionsWindow : public TWindowLabTest {
protected:
    // What the quick-action bar holds, by object name, in order.
    static QStringList BarItems(TQuickBar* ABar)
    {
        QStringList names;
        for (QWidget* w : ABar->Items())
            names << w->objectName();
        return names;
    }
};

}  // namespace

TEST_F(QuickActionsWindow, ButtonsComeWithTheFirstReadAndAClickReachesOnlyTheSelectedModules)
{
    QProcess* sim = StartSim(1, 3, {QStringLiteral("--log"), QStringLiteral("--modules"), TTwoLanLab::ModuleIp(1, 0) + QStringLiteral("+3")});
    ASSERT_TRUE(sim);
    EnterPc();
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath("data.db")));
    TAppRun run(dir.path());
    run.Start();
    TfrmMain& w = *run.MainForm();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TQuickBar* bar = w.QuickBar();
    EXPECT_EQ(BarItems(bar), QStringList{QStringLiteral("btnSet")}) << "nothing before the first read";
    w.ActionSearch->trigger();
    QTableView* list = w.DevListPane()->ListView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 3; }, 5000));
    auto rowOf = [&](int AiModule) {
        for (int row = 0; row < 3; ++row)
            if (list->model()->index(row, 1).data().toString() == TTwoLanLab::ModuleIp(1, AiModule))
                return row;
        return -1;
    };
    auto click = [&](int AiModule, int AiColumn) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(rowOf(AiModule), AiColumn)).center());
    };

    // Two reads: the first makes the buttons, the second only refreshes them.
    click(1, 1);
    click(0, 1);
    const QStringList names{"Z", "RELD", "ENTM", "QVER", "QLINK", "CLRCNT"};
    QStringList expected{QStringLiteral("btnSet")};
    for (const QString& n : names)
        expected << QStringLiteral("spcPfm_") + n << QStringLiteral("btnPfm_") + n;
    EXPECT_EQ(BarItems(bar), expected);

    struct TButton {
        const char* sName;
        bool bBold;
        const char* sCaption;
        const char* sHint;
    };
    for (const TButton& b : {TButton{"Z", true, "Restart", "AT+Z\r"}, TButton{"ENTM", false, "Leave config mode", "AT+ENTM\r"},
                             TButton{"QVER", false, "Query version", "AT+VER\r\n"}}) {
        SCOPED_TRACE(b.sName);
        auto* button = bar->findChild<QToolButton*>(QStringLiteral("btnPfm_") + QLatin1String(b.sName));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QLatin1String(b.sCaption));
        EXPECT_EQ(button->toolTip(), QLatin1String(b.sHint));
        EXPECT_EQ(button->font().bold(), b.bBold);
        EXPECT_EQ(button->minimumWidth(), w.fontMetrics().horizontalAdvance(QLatin1String(b.sCaption)) + 40);
        EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("spcPfm_") + QLatin1String(b.sName))->width(), 6);
    }

    // Modules 0 and 2 selected: the bar shows, and "Restart" goes to both and not to module 1.
    click(0, 0);
    click(2, 0);
    ASSERT_TRUE(bar->isVisible());
    auto* restart = bar->findChild<QToolButton*>(QStringLiteral("btnPfm_Z"));
    ASSERT_TRUE(restart->isVisible());
    QTest::mouseClick(restart, Qt::LeftButton);

    auto received = [&](int AiModule) {
        QStringList texts;
        const QString head = TTwoLanLab::ModuleIp(1, AiModule) + QStringLiteral(" <- ");
        for (const QString& line : QString::fromUtf8(TNetLab::Output(sim)).split(QLatin1Char('\n')))
            if (line.startsWith(head))
                texts << line.section(QStringLiteral("  "), 1);
        return texts;
    };
    // A marker to every module: once each has it, the trace holds everything sent before.
    w.Flow()->DevList().SelectAll();
    w.Flow()->Hub().Send()->SendStrToDevs(QStringLiteral("AT+MARK\r\n"));
    for (int module : {0, 1, 2})
        ASSERT_TRUE(QTest::qWaitFor([&] { return received(module).contains(QStringLiteral("AT+MARK\\r\\n")); }, 5000))
            << TNetLab::Output(sim).toStdString();
    for (int module : {0, 1, 2})
        EXPECT_EQ(received(module).count(QStringLiteral("AT+Z\\r")), module == 1 ? 0 : 1) << "module " << module;
    EXPECT_TRUE(run.Shutdown());
}
