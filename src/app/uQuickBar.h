#pragma once
// TQuickBar: the quick-action toolbar below the parameter grid. The set-all button comes first, in bold;
// quick-action buttons are added after it.
#include <QToolBar>

class QToolButton;

class TQuickBar : public QToolBar {
    Q_OBJECT
public:
    explicit TQuickBar(QWidget* AParent = nullptr);

    QToolButton* SetAllButton() const { return FSetAll; }
    // Appends a button for `AAction` after the set-all button and the buttons added before.
    QToolButton* AddButton(QAction* AAction);
    // Removes every button added with AddButton; the set-all button stays.
    void ClearButtons();
    // Captions follow the active language again.
    void Retranslate();

signals:
    void SetAllClicked();

private:
    QToolButton* FSetAll;
    QList<QAction*> FAdded;
};
