#pragma once
// TDevListPane: the device list pane ("设备列表"): the find box, the list and the selection buttons. It shows
// TDevListLogic's rows in the order a header click chose and forwards every user action to the logic with the
// row's number in the logic's model; it decides nothing itself. The header's menu shows or hides the optional
// columns; the row menu's "Export device list…" saves the rows as shown.
#include "uDevListLogic.h"

#include <QGroupBox>
#include <functional>

class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;

class TDevListPane : public QGroupBox, public IDevListView {
    Q_OBJECT
public:
    TDevListPane(TDevListLogic* ALogic, QWidget* AParent = nullptr);

    QLineEdit* FindEdit() const { return FFindEdit; }
    QToolButton* FindNextButton() const { return FFindNext; }
    QTableView* ListView() const { return FView; }
    QPushButton* ClearButton() const { return FClear; }
    QPushButton* SelectAllButton() const { return FSelectAll; }
    QPushButton* InvertButton() const { return FInvert; }
    QCheckBox* AutoSingleBox() const { return FAutoSingle; }
    // The row menu as last built (its first action is the title line); null before the first one.
    QMenu* RowMenu() const { return FRowMenu; }
    // The header's menu as last opened: one checkable entry per optional column.
    QMenu* HeaderMenu() const { return FHeaderMenu; }
    void SetColumnShown(int AiColumn, bool AbShown);

    // Asks where to save; empty when the user cancels. A file dialog unless replaced (tests).
    using TFileChooser = std::function<QString(const QString& AsTitle, const QString& AsFilter)>;
    void setFileChooser(TFileChooser AChooser) { FChooser = std::move(AChooser); }
    // Adds "Export device list…" to the row menu (the window calls it after its other own entries).
    void AddExportEntry();
    // Asks for a file and saves every row there, in the shown order.
    void ExportList();

    // Captions follow the active language again.
    void Retranslate();

    void ShowWarning(const QString& AsText) override;

signals:
    // An export ended: AsMessage says where the rows went or why they could not.
    void ExportFinished(bool AbSaved, const QString& AsMessage);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildImages();
    void ApplyColumnWidths();
    void ListMouseUp(const QPoint& APos);
    void ShowRowMenu(const QPoint& APos);
    void ShowHeaderMenu(const QPoint& APos);
    // The logic's row for a row shown in the view, -1 for none.
    int SourceRow(const QModelIndex& AShown) const;

    TDevListLogic* FLogic;
    QLineEdit* FFindEdit = nullptr;
    QToolButton* FFindNext = nullptr;
    QTableView* FView = nullptr;
    QPushButton* FClear = nullptr;
    QPushButton* FSelectAll = nullptr;
    QPushButton* FInvert = nullptr;
    QCheckBox* FAutoSingle = nullptr;
    QMenu* FRowMenu = nullptr;
    QMenu* FHeaderMenu = nullptr;
    TFileChooser FChooser;
};
