// The inspector over the main window, inside a throwaway lab (root; skips and says why elsewhere): typing the
// debug word shows "UI debug", whose click opens it; its tree holds the window's objects, typing narrows it,
// picking an object shows its current property values and frames it on screen briefly; each part has an
// accessible name; pictures in both languages.
#include "uAppRun.h"
#include "uObjectBrowser.h"
#include "uLangStore.h"
#include "uLanguageSwitch.h"
#include "uLogLineWidget.h"
#include "uMain.h"
#include "uWindowLabTest.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Every row of a tree view's model, depth first, as "name:Class".
QStringList Rows(const QAbstractItemModel* AModel, const QModelIndex& AParent = {})
{
    QStringList rows;
    for (int r = 0; r < AModel->rowCount(AParent); ++r) {
        const QModelIndex i = AModel->index(r, 0, AParent);
        rows << i.data().toString() + QLatin1Char(':') + AModel->index(r, 1, AParent).data().toString();
        rows << Rows(AModel, i);
    }
    return rows;
}

QModelIndex Find(const QAbstractItemModel* AModel, const QString& AsName)
{
    const QModelIndexList found = AModel->match(AModel->index(0, 0), Qt::DisplayRole, AsName, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
}

QString PropertyValue(const QTableView* AView, const char* AsName)
{
    const QAbstractItemModel* m = AView->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == QLatin1String(AsName))
            return m->index(r, 1).data().toString();
    return QStringLiteral("<missing>");
}

// The texts of an accessible object's descendants.
QStringList AccessibleTexts(QAccessibleInterface* AFace)
{
    QStringList texts;
    for (int i = 0; AFace && i < AFace->childCount(); ++i)
        if (QAccessibleInterface* child = AFace->child(i)) {
            texts << child->text(QAccessible::Name);
            texts << AccessibleTexts(child);
        }
    return texts;
}

class Inspector : public TWindowLabTest {
protected:
    void TearDown() override
    {
        gLanguageStore().setiActive(-1);
        TWindowLabTest::TearDown();
    }
};

} // namespace

TEST_F(Inspector, TheDebugSwitchOpensItAndItListsFiltersAndShowsTheWindowsObjects)
{
    TAppRun run(dir.path());
    run.Start();
    TfrmMain& w = *run.MainForm();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.ActionUiDebug->isVisible());
    w.Flow()->DevList().CommitText(QStringLiteral("tolva=in"));
    ASSERT_TRUE(w.ActionUiDebug->isVisible());
    w.ActionUiDebug->trigger();
    TFrmObjectBrowser* inspector = w.Inspector();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector));

    // The window's objects by name and class; the inspector itself is not among them.
    const QAbstractItemModel* tree = inspector->TreeView()->model();
    const QStringList rows = Rows(tree);
    for (const char* row : {"MainToolBar:QToolBar", "ActionSearch:QAction", "MainLogView:TLogLineWidget",
                            "cxVGridParams:TParamGridView", "DevicePanel:TDevListPane", "StatusLabel:QLabel"})
        EXPECT_TRUE(rows.contains(QString::fromLatin1(row))) << row;
    EXPECT_FALSE(rows.join(' ').contains("FrmInspector"));

    // The filter keeps what matches by name or class, with the objects it lies in.
    QTest::keyClicks(inspector->FilterEdit(), QStringLiteral("actionsearch"));
    const QStringList filtered = Rows(tree);
    EXPECT_TRUE(filtered.contains("ActionSearch:QAction"));
    EXPECT_FALSE(filtered.contains("ActionFwUp:QAction"));
    EXPECT_LT(filtered.size(), 4) << filtered.join(", ").toStdString();
    inspector->FilterEdit()->clear();
    QTest::keyClicks(inspector->FilterEdit(), QStringLiteral("TLogLineWidget"));
    EXPECT_TRUE(Rows(tree).contains("MainLogView:TLogLineWidget"));

    // Choosing a component shows its properties, read live, and outlines it where it is on screen.
    const QModelIndex log = Find(tree, QStringLiteral("MainLogView"));
    ASSERT_TRUE(log.isValid());
    inspector->TreeView()->setCurrentIndex(log);
    QTableView* properties = inspector->PropertyView();
    EXPECT_EQ(PropertyValue(properties, "objectName"), "MainLogView");
    EXPECT_EQ(PropertyValue(properties, "visible"), "true");
    QWidget* logView = w.MainLogView();
    ASSERT_NE(inspector->Highlight(), nullptr);
    EXPECT_TRUE(inspector->Highlight()->isVisible());
    EXPECT_EQ(inspector->Highlight()->geometry(), QRect(logView->mapToGlobal(QPoint(0, 0)), logView->size()));
    logView->setToolTip(QStringLiteral("changed while shown"));
    EXPECT_EQ(PropertyValue(properties, "toolTip"), "changed while shown");
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspector->Highlight() == nullptr; }, 10000)) << "the outline goes after a moment";

    // Reachable under its visible captions.
    QAccessibleInterface* treeFace = QAccessible::queryAccessibleInterface(inspector->TreeView());
    ASSERT_NE(treeFace, nullptr);
    EXPECT_TRUE(AccessibleTexts(treeFace).contains("MainLogView"));
    QAccessibleInterface* filterFace = QAccessible::queryAccessibleInterface(inspector->FilterEdit());
    EXPECT_EQ(filterFace->text(QAccessible::Name), LoadResText(resInspFilter));
    EXPECT_TRUE(AccessibleTexts(QAccessible::queryAccessibleInterface(properties)).contains("objectName"));

    // Rendered in both languages; it follows a language switch like the window.
    inspector->FilterEdit()->clear();
    inspector->TreeView()->setCurrentIndex(Find(tree, QStringLiteral("ActionSearch")));
    for (const int tag : {0, -1}) {
        w.Languages().SwitchLanguage(tag);
        EXPECT_EQ(inspector->windowTitle(), LoadResText(resInspTitle));
        EXPECT_EQ(tree->headerData(1, Qt::Horizontal).toString(), tag == 0 ? "类" : "Class");
        const QImage image = inspector->grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (const QString shots = qEnvironmentVariable("ZYK_SHOT_DIR"); !shots.isEmpty())
            image.save(QDir(shots).filePath(tag == 0 ? "inspector-zh.png" : "inspector-en.png"));
    }
    EXPECT_TRUE(run.Shutdown());
}
