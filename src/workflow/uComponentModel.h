#pragma once
// The inspector's models, without widgets: a tree of a root object and every object below it
// (object name, class), and a table of one object's properties read from its meta-object (and its dynamic
// properties) each time the view asks, so the values are the live ones.
#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QPointer>
#include <memory>
#include <vector>

class TComponentTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum TeColumn { ccName = 0, ccClass = 1, ccCount = 2 };

    explicit TComponentTreeModel(QObject* AOwner = nullptr);
    ~TComponentTreeModel() override;

    // Takes the tree of `ARoot` as it is now; Rebuild takes it again after objects came or went.
    void SetRoot(QObject* ARoot);
    void Rebuild();
    // An object left out of the tree with everything below it (the inspector's own window).
    void SetSkipped(QObject* AObject) { FSkipped = AObject; }
    // The object of a row; null when it is gone.
    QObject* ObjectOf(const QModelIndex& AIndex) const;
    // The row of an object of the tree, or invalid.
    QModelIndex IndexOfObject(const QObject* AObject) const;

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QModelIndex index(int AiRow, int AiColumn, const QModelIndex& AParent = {}) const override;
    QModelIndex parent(const QModelIndex& AIndex) const override;
    QVariant data(const QModelIndex& AIndex, int AiRole = Qt::DisplayRole) const override;
    QVariant headerData(int AiSection, Qt::Orientation AOrientation, int AiRole = Qt::DisplayRole) const override;

private:
    struct TrNode;
    void AddChildren(TrNode* ANode);
    TrNode* NodeOf(const QModelIndex& AIndex) const;

    QPointer<QObject> FRoot;
    QPointer<QObject> FSkipped;
    std::unique_ptr<TrNode> FTop;  // holds the root's node as its only child
};

class TPropertyTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TeColumn { pcName = 0, pcValue = 1, pcCount = 2 };

    explicit TPropertyTableModel(QObject* AOwner = nullptr);

    // The object whose properties are listed (null lists none).
    void SetObject(QObject* AObject);
    QObject* Object() const { return FObject; }
    // Tells the view that every value may have changed.
    void Refresh();
    // A property value as the table shows it.
    static QString ValueText(const QVariant& AValue);

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int AiRole = Qt::DisplayRole) const override;
    QVariant headerData(int AiSection, Qt::Orientation AOrientation, int AiRole = Qt::DisplayRole) const override;

private:
    QPointer<QObject> FObject;
    // Meta-object properties in declaration order (base classes first), then dynamic properties.
    QList<QByteArray> FNames;
};
