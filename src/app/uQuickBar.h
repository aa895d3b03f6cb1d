#pragma once
// TQuickBar: the quick-action bar below the parameter grid. The set-all button comes first, in bold;
// quick-action buttons and the gaps between them are added after it. The buttons wrap onto further rows
// when the bar is too narrow for them, so none is ever out of reach.
#include <QWidget>

class QAction;
class QToolButton;
class TFlowLayout;

class TQuickBar : public QWidget {
    Q_OBJECT
public:
    // The room between the bar's rows of buttons.
    static constexpr int ciRowGap = 2;

    explicit TQuickBar(QWidget* AParent = nullptr);

    QToolButton* SetAllButton() const { return FSetAll; }
    // Appends a button for `AAction` after the set-all button and the items added before.
    QToolButton* AddButton(QAction* AAction);
    // Appends a gap (a fixed-width widget) before the next button; a gap that would start a row takes no room.
    void addWidget(QWidget* AGap);
    // Removes every button and gap added after the set-all button, which stays.
    void ClearButtons();
    // The bar's items from left to right, the set-all button first.
    QList<QWidget*> Items() const;
    // Captions follow the active language again.
    void Retranslate();

signals:
    void SetAllClicked();

private:
    TFlowLayout* FLayout;
    QToolButton* FSetAll;
};
