#pragma once
// The component inspector, opened from the "UI debug" button: the main window's components as a tree
// (object name, class) with a filter box, and the chosen component's properties, read live. Choosing a
// component that is on screen outlines it for a moment.
#include <QPointer>
#include <QWidget>
#include <memory>

class QLineEdit;
class QRubberBand;
class QSortFilterProxyModel;
class QTableView;
class QTimer;
class QTreeView;
class TComponentTreeModel;
class TPropertyTableModel;

class TFrmInspector : public QWidget {
    Q_OBJECT
public:
    // Inspects `ARoot` and what lies below it; a window of its own over `AParent`.
    explicit TFrmInspector(QObject* ARoot, QWidget* AParent = nullptr);
    ~TFrmInspector() override;

    QLineEdit* FilterEdit() const { return FFilter; }
    QTreeView* TreeView() const { return FTree; }
    QTableView* PropertyView() const { return FProperties; }
    // The highlight frame while it is shown, else null.
    QWidget* Highlight() const;
    void Retranslate();

public slots:
    // Takes the tree again (components came or went) and keeps the filter.
    void Rebuild();

private:
    void ShowComponent(const QModelIndex& AProxyIndex);
    void HighlightObject(QObject* AObject);

    TComponentTreeModel* FTreeModel = nullptr;
    QSortFilterProxyModel* FFilterModel = nullptr;
    TPropertyTableModel* FPropertyModel = nullptr;
    QLineEdit* FFilter = nullptr;
    QTreeView* FTree = nullptr;
    QTableView* FProperties = nullptr;
    QTimer* FLiveTimer = nullptr;
    QTimer* FHighlightTimer = nullptr;
    std::unique_ptr<QRubberBand> FHighlight;
};
