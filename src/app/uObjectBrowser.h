#pragma once
// TFrmObjectBrowser: a debugging window over a QObject tree. Left, every object below the root by object name and
// class, narrowed by the text typed above it; right, the Qt properties of the object picked, refreshed every
// second. Picking a widget on screen draws a frame around it for a moment.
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

class TFrmObjectBrowser : public QWidget {
    Q_OBJECT
public:
    // Inspects `ARoot` and what lies below it; a window of its own over `AParent`.
    explicit TFrmObjectBrowser(QObject* ARoot, QWidget* AParent = nullptr);
    ~TFrmObjectBrowser() override;

    QLineEdit* FilterEdit() const { return FFilter; }
    QTreeView* TreeView() const { return FTree; }
    QTableView* PropertyView() const { return FProperties; }
    // The highlight frame while it is shown, else null.
    QWidget* Highlight() const;
    void Retranslate();

public slots:
    // Takes the tree again (objects came or went) and keeps the filter.
    void Rebuild();

private:
    void ShowObject(const QModelIndex& AProxyIndex);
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
