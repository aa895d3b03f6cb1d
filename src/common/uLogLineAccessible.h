#pragma once
// What screen readers and UI test tools see of the painted log view: a list whose items are the shown
// lines, each named by its text, with its place on screen and its selection state.
#include <QAccessibleWidget>
#include <map>

class TLogLineWidget;

class TLogLineAccessible : public QAccessibleWidget {
public:
    explicit TLogLineAccessible(TLogLineWidget* AView);
    ~TLogLineAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int AiIndex) const override;
    int indexOfChild(const QAccessibleInterface* AChild) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    TLogLineWidget* View() const;
    // Installs the factory that gives every TLogLineWidget this interface.
    static void Install();

private:
    // One interface per line asked for, kept so that a reader gets the same one again.
    mutable std::map<int, QAccessible::Id> FLines;
};
