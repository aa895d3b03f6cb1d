#pragma once
// TDevListPane: the device list pane ("设备列表"): the find box, the list and the selection buttons. It shows
// TDevListLogic's model and forwards every user action to the logic; it decides nothing itself.
#include "uDevListLogic.h"

#include <QGroupBox>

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

    // Captions follow the active language again.
    void Retranslate();

    void ShowWarning(const QString& AsText) override;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildImages();
    void ApplyColumnWidths();
    void ListMouseUp(const QPoint& APos);
    void ShowRowMenu(const QPoint& APos);

    TDevListLogic* FLogic;
    QLineEdit* FFindEdit = nullptr;
    QToolButton* FFindNext = nullptr;
    QTableView* FView = nullptr;
    QPushButton* FClear = nullptr;
    QPushButton* FSelectAll = nullptr;
    QPushButton* FInvert = nullptr;
    QCheckBox* FAutoSingle = nullptr;
    QMenu* FRowMenu = nullptr;
};
