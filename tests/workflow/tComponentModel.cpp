// The inspector's models over a small tree of objects: names and classes in tree order, objects
// that go, the filter the inspector puts over the tree, and property values read live.
#include "uComponentModel.h"

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// The tree as text: "name:Class(children)".
QString Shape(const QAbstractItemModel& AModel, const QModelIndex& AParent = {})
{
    // Each row becomes "name:class", with the name from column 0 and the class from column 1 of
    // the same row. Children are read under the column-0 index and wrapped in parentheses.
    // Siblings are joined by spaces.
    QStringList items;
    for (int r = 0; r < AModel.rowCount(AParent); ++r) {
        const QModelIndex i = AModel.index(r, 0, AParent);
        QString item = i.data().toString() + QLatin1Char(':') + AModel.index(r, 1, AParent).data().toString();
        // A row without children gets no parentheses, so a leaf reads just "ActionFwUp:QObject".
        if (AModel.rowCount(i) > 0)
            item += QLatin1Char('(') + Shape(AModel, i) + QLatin1Char(')');
        items << item;
    }
    return items.join(QLatin1Char(' '));
}

QObject* Make(const char* AsName, QObject* AParent)
{
    // The new object belongs to AParent, so it is freed together with the fixture's root.
    auto* object = new QObject(AParent);
    object->setObjectName(QString::fromLatin1(AsName));
    return object;
}

class ComponentModel : public testing::Test {
protected:
    void SetUp() override
    {
        // SetRoot runs after every object is made, so the first tree already holds all five
        // objects.
        root.setObjectName(QStringLiteral("Main"));
        QObject* bar = Make("ToolBar", &root);
        search = Make("ActionSearch", bar);
        Make("ActionFwUp", bar);
        timer = new QTimer(&root);
        timer->setObjectName(QStringLiteral("Blink"));
        model.SetRoot(&root);
    }
    // Members are destroyed in reverse order, so the tester and the model go before root and the
    // objects they show.
    QObject root;
    QObject* search = nullptr;
    QTimer* timer = nullptr;
    TComponentTreeModel model;
    // In fatal mode, any inconsistent index or change signal from the model ends the test at once.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};
} // namespace

TEST_F(ComponentModel, TheTreeListsEveryObjectWithItsClassAndFindsItsRows)
{
    EXPECT_EQ(Shape(model), "Main:QObject(ToolBar:QObject(ActionSearch:QObject ActionFwUp:QObject) Blink:QTimer)");
    const QModelIndex found = model.IndexOfObject(search);
    ASSERT_TRUE(found.isValid());
    EXPECT_EQ(model.ObjectOf(found), search);
    EXPECT_EQ(found.parent().data().toString(), "ToolBar");
    // The model is not inside the tree under root, so looking it up gives an invalid index.
    EXPECT_FALSE(model.IndexOfObject(&model).isValid());
    // An unnamed component shows what it shows.
    QObject* unnamed = Make("", timer);
    // With no name, the dynamic "text" property is shown in parentheses. The second unnamed child
    // has neither, so its name reads as empty.
    unnamed->setProperty("text", QStringLiteral("Search Dev"));
    Make("", timer);
    model.Rebuild();
    EXPECT_EQ(Shape(model), "Main:QObject(ToolBar:QObject(ActionSearch:QObject ActionFwUp:QObject) Blink:QTimer((Search Dev):QObject :QObject))");
    // Deleting both unnamed children and rebuilding brings the tree back to its first shape for
    // the steps below.
    qDeleteAll(timer->children());
    model.Rebuild();

    // Objects that come show after a rebuild; one that went shows as gone until then.
    delete search;
    // Row 0 under ToolBar under Main is where ActionSearch was. Without a rebuild the row stays
    // and reads "(gone)".
    EXPECT_EQ(model.index(0, 0, model.index(0, 0, model.index(0, 0))).data().toString(), "(gone)");
    Make("ActionImport", timer);
    // The skipped object and everything under it, including the new ActionImport, are left out of
    // the rebuilt tree. Passing nullptr brings them back.
    model.SetSkipped(timer);
    model.Rebuild();
    EXPECT_EQ(Shape(model), "Main:QObject(ToolBar:QObject(ActionFwUp:QObject))");
    model.SetSkipped(nullptr);
    model.Rebuild();
    EXPECT_EQ(Shape(model), "Main:QObject(ToolBar:QObject(ActionFwUp:QObject) Blink:QTimer(ActionImport:QObject))");
}

TEST_F(ComponentModel, TheFilterKeepsMatchesByNameOrClassWithTheirAncestors)
{
    QSortFilterProxyModel filter;
    filter.setSourceModel(&model);
    // Recursive filtering keeps the ancestors of each match, so "search" still shows Main and
    // ToolBar.
    filter.setRecursiveFilteringEnabled(true);
    filter.setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Key column -1 matches every column, so a class such as "qtimer" matches as well as a name.
    filter.setFilterKeyColumn(-1);
    const struct {
        const char* sFilter;
        const char* sShape;
    } cases[] = {
        {"", "Main:QObject(ToolBar:QObject(ActionSearch:QObject ActionFwUp:QObject) Blink:QTimer)"},
        {"search", "Main:QObject(ToolBar:QObject(ActionSearch:QObject))"},
        {"qtimer", "Main:QObject(Blink:QTimer)"},
        {"action", "Main:QObject(ToolBar:QObject(ActionSearch:QObject ActionFwUp:QObject))"},
        {"nothing like it", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sFilter);
        filter.setFilterFixedString(QString::fromLatin1(c.sFilter));
        EXPECT_EQ(Shape(filter), QString::fromLatin1(c.sShape));
    }
}

TEST_F(ComponentModel, PropertiesAreReadLiveFromTheMetaObjectAndDynamicProperties)
{
    TPropertyTableModel properties;
    QAbstractItemModelTester propertyTester(&properties, QAbstractItemModelTester::FailureReportingMode::Fatal);
    timer->setProperty("zykNote", QStringLiteral("blinks"));
    properties.SetObject(timer);
    // Finds a row by the name in column 0 and returns column 1. It returns "<missing>" when no row
    // has that name, so a missing row is told apart from an empty value.
    auto value = [&](const char* AsName) {
        for (int r = 0; r < properties.rowCount(); ++r)
            if (properties.index(r, 0).data().toString() == QLatin1String(AsName))
                return properties.index(r, 1).data().toString();
        return QStringLiteral("<missing>");
    };
    EXPECT_EQ(properties.index(0, 0).data().toString(), "objectName");
    EXPECT_EQ(value("objectName"), "Blink");
    EXPECT_EQ(value("singleShot"), "false");
    EXPECT_EQ(value("zykNote"), "blinks");
    // No call follows the change, yet the new value is returned, so values are read each time data
    // is asked for.
    timer->setInterval(250);
    EXPECT_EQ(value("interval"), "250");
    // An object that goes leaves names without values.
    delete timer;
    // The row is still listed after the delete, since the result is not "<missing>", but its value
    // is empty.
    EXPECT_EQ(value("interval"), "");
    properties.SetObject(nullptr);
    EXPECT_EQ(properties.rowCount(), 0);
}

TEST(PropertyText, ValuesReadAsText)
{
    const struct {
        QVariant Value;
        const char* sText;
    } cases[] = {
        {QSize(30, 20), "30 x 20"},
        {QPoint(-1, 4), "(-1, 4)"},
        {QRect(1, 2, 3, 4), "(1, 2) 3 x 4"},
        {QStringList{"a", "b"}, "a, b"},
        {true, "true"},
        {QVariant(), ""},
        {QVariant::fromValue(QList<int>{1}), "<QList<int>>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sText);
        // An invalid QVariant gives an empty string, and a type with no format gives its type name
        // in angle brackets.
        EXPECT_EQ(TPropertyTableModel::ValueText(c.Value), QString::fromLatin1(c.sText));
    }
}
