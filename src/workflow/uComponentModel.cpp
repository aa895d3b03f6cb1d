/*
 * Provides two read-only Qt item models for looking into a tree of QObjects. TComponentTreeModel
 * takes a snapshot of the objects below a root into TrNode nodes at each Rebuild, under an
 * invisible top node. Its indexes carry node pointers, so each reset invalidates them. Objects are
 * watched through QPointer, so a deleted one shows as "(gone)" until the next Rebuild, and objects
 * created later do not appear. TPropertyTableModel fixes one object's property names at SetObject
 * but reads their values afresh on each data call.
 */
#include "uComponentModel.h"

#include "uResText.h"

#include <QMetaProperty>
#include <QPoint>
#include <QRect>
#include <QSize>

// ---- component tree ----

struct TComponentTreeModel::TrNode {
    // Turns null when the object is deleted, which data() shows as "(gone)".
    QPointer<QObject> Object;
    TrNode* Parent = nullptr;
    // The node's position among its parent's children, needed to build the parent's index.
    int iRow = 0;
    std::vector<std::unique_ptr<TrNode>> Children;
};

TComponentTreeModel::TComponentTreeModel(QObject* AOwner) : QAbstractItemModel(AOwner), FTop(std::make_unique<TrNode>()) {}

TComponentTreeModel::~TComponentTreeModel() = default;

void TComponentTreeModel::SetRoot(QObject* ARoot)
{
    FRoot = ARoot;
    Rebuild();
}

void TComponentTreeModel::Rebuild()
{
    beginResetModel();
    // The old nodes are freed inside the reset, after views have dropped the indexes that point
    // into them.
    FTop = std::make_unique<TrNode>();
    if (FRoot) {
        auto node = std::make_unique<TrNode>();
        node->Object = FRoot.data();
        node->Parent = FTop.get();
        AddChildren(node.get());
        FTop->Children.push_back(std::move(node));
    }
    endResetModel();
}

void TComponentTreeModel::AddChildren(TrNode* ANode)
{
    for (QObject* child : ANode->Object->children()) {
        // The skipped object is left out together with all of its children.
        if (child == FSkipped)
            continue;
        auto node = std::make_unique<TrNode>();
        node->Object = child;
        node->Parent = ANode;
        node->iRow = int(ANode->Children.size());
        AddChildren(node.get());
        ANode->Children.push_back(std::move(node));
    }
}

TComponentTreeModel::TrNode* TComponentTreeModel::NodeOf(const QModelIndex& AIndex) const
{
    // The invalid index stands for the top node, so top-level rows are the top node's children.
    return AIndex.isValid() ? static_cast<TrNode*>(AIndex.internalPointer()) : FTop.get();
}

QObject* TComponentTreeModel::ObjectOf(const QModelIndex& AIndex) const
{
    return AIndex.isValid() ? NodeOf(AIndex)->Object.data() : nullptr;
}

QModelIndex TComponentTreeModel::IndexOfObject(const QObject* AObject) const
{
    // Searches depth-first through the whole tree on each call and returns the first match; a miss
    // gives an invalid index.
    std::vector<const TrNode*> pending{FTop.get()};
    while (!pending.empty()) {
        const TrNode* node = pending.back();
        pending.pop_back();
        for (const auto& child : node->Children) {
            if (child->Object == AObject)
                return createIndex(child->iRow, 0, child.get());
            pending.push_back(child.get());
        }
    }
    return {};
}

int TComponentTreeModel::rowCount(const QModelIndex& AParent) const
{
    // Only column 0 has children.
    if (AParent.column() > 0)
        return 0;
    return int(NodeOf(AParent)->Children.size());
}

int TComponentTreeModel::columnCount(const QModelIndex&) const { return ccCount; }

QModelIndex TComponentTreeModel::index(int AiRow, int AiColumn, const QModelIndex& AParent) const
{
    if (!hasIndex(AiRow, AiColumn, AParent))
        return {};
    // hasIndex has already checked the row and column against rowCount and columnCount.
    return createIndex(AiRow, AiColumn, NodeOf(AParent)->Children[size_t(AiRow)].get());
}

QModelIndex TComponentTreeModel::parent(const QModelIndex& AIndex) const
{
    if (!AIndex.isValid())
        return {};
    TrNode* parent = NodeOf(AIndex)->Parent;
    // The root's parent is the invisible top node, reported as invalid so the root appears at top
    // level.
    if (!parent || parent == FTop.get())
        return {};
    // Parent indexes always use column 0.
    return createIndex(parent->iRow, 0, parent);
}

QVariant TComponentTreeModel::data(const QModelIndex& AIndex, int AiRole) const
{
    if (!AIndex.isValid() || (AiRole != Qt::DisplayRole && AiRole != Qt::AccessibleTextRole))
        return {};
    const QObject* object = NodeOf(AIndex)->Object.data();
    if (!object)
        return AIndex.column() == ccName ? QStringLiteral("(gone)") : QString();
    if (AIndex.column() == ccName) {
        if (!object->objectName().isEmpty())
            return object->objectName();
        // An unnamed component by what it shows, so buttons and labels can still be told apart.
        for (const char* shown : {"text", "title", "windowTitle"})
            if (const QString text = object->property(shown).toString(); !text.isEmpty())
                return QStringLiteral("(%1)").arg(text);
        return QString();
    }
    // The second column shows the class name of the most derived type.
    return QString::fromLatin1(object->metaObject()->className());
}

QVariant TComponentTreeModel::headerData(int AiSection, Qt::Orientation AOrientation, int AiRole) const
{
    if (AOrientation != Qt::Horizontal || AiRole != Qt::DisplayRole)
        return {};
    return LoadResText(AiSection == ccName ? resInspColName : resInspColClass);
}

// ---- property table ----

TPropertyTableModel::TPropertyTableModel(QObject* AOwner) : QAbstractTableModel(AOwner) {}

void TPropertyTableModel::SetObject(QObject* AObject)
{
    beginResetModel();
    FObject = AObject;
    FNames.clear();
    if (AObject) {
        const QMetaObject* meta = AObject->metaObject();
        // Static properties include the inherited ones, starting with QObject's objectName.
        for (int i = 0; i < meta->propertyCount(); ++i)
            FNames.append(QByteArray(meta->property(i).name()));
        // Dynamic properties come after the static ones; any added later are listed only after
        // another SetObject.
        FNames.append(AObject->dynamicPropertyNames());
    }
    endResetModel();
}

void TPropertyTableModel::Refresh()
{
    // Only the value column is refreshed, since the list of names does not change.
    if (!FNames.isEmpty())
        emit dataChanged(index(0, pcValue), index(int(FNames.size()) - 1, pcValue));
}

QString TPropertyTableModel::ValueText(const QVariant& AValue)
{
    switch (AValue.typeId()) {
    case QMetaType::QSize: {
        const QSize s = AValue.toSize();
        // A size of 640 by 480 reads "640 x 480"; a rectangle at (10, 20) sized 300 by 200 reads
        // "(10, 20) 300 x 200".
        return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = AValue.toPoint();
        return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
    }
    case QMetaType::QRect: {
        const QRect r = AValue.toRect();
        return QStringLiteral("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QStringList:
        return AValue.toStringList().join(QStringLiteral(", "));
    default:
        break;
    }
    // An invalid value, such as a dynamic property that has since been removed, shows as empty.
    if (!AValue.isValid())
        return QString();
    if (AValue.canConvert<QString>())
        return AValue.toString();
    // A value that cannot be shown as text appears as its type name in angle brackets.
    return QStringLiteral("<%1>").arg(QString::fromLatin1(AValue.typeName()));
}

int TPropertyTableModel::rowCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : int(FNames.size()); }

int TPropertyTableModel::columnCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : pcCount; }

QVariant TPropertyTableModel::data(const QModelIndex& AIndex, int AiRole) const
{
    if (!AIndex.isValid() || (AiRole != Qt::DisplayRole && AiRole != Qt::AccessibleTextRole))
        return {};
    const QByteArray& name = FNames[AIndex.row()];
    if (AIndex.column() == pcName)
        return QString::fromLatin1(name);
    // A null object gives an empty value, while the name column stays filled.
    return FObject ? ValueText(FObject->property(name.constData())) : QString();
}

QVariant TPropertyTableModel::headerData(int AiSection, Qt::Orientation AOrientation, int AiRole) const
{
    if (AOrientation != Qt::Horizontal || AiRole != Qt::DisplayRole)
        return {};
    return LoadResText(AiSection == pcName ? resInspColProperty : resInspColValue);
}
