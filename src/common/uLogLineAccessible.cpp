/*
 * Exposes the painted log view to screen readers and UI test tools as a list whose items are its
 * shown lines. A factory installed once per process hands each TLogLineWidget a
 * TLogLineAccessible. That list creates one item per line index only when a reader asks for it,
 * registers it with QAccessible and keeps its Id so later calls return the same object. Each item
 * holds only its list and index and asks the widget, through the list, for its text, rectangle and
 * selection state.
 */
#include "uLogLineAccessible.h"

#include "uLogLineWidget.h"

namespace {

// An item keeps no copy of its line, so after a clear or new lines it reports whatever line now
// has its index.
class TLogLineItemAccessible : public QAccessibleInterface {
public:
    TLogLineItemAccessible(TLogLineAccessible* AList, int AiIndex) : FList(AList), FiIndex(AiIndex) {}

    // After a clear, items of indexes beyond the shown count become invalid and answer with empty
    // text, an empty rectangle and no selection.
    bool isValid() const override { return FList->isValid() && FiIndex < FList->childCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FList->window(); }
    QAccessibleInterface* parent() const override { return FList; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    // Only the name is answered, and it is the line's raw text, not the escaped form that is
    // painted.
    QString text(QAccessible::Text AWhich) const override
    {
        if (AWhich != QAccessible::Name || !isValid())
            return {};
        return FList->View()->ShownLine(FiIndex).sText;
    }
    // LineRect is in viewport coordinates, and accessibility wants screen coordinates, so only the
    // top-left is mapped.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        TLogLineWidget* view = FList->View();
        const QRect local = view->LineRect(FiIndex);
        return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    // A line scrolled out of the viewport is both invisible and offscreen; a line only partly in
    // view counts as visible.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.readOnly = true;
        if (!isValid())
            return s;
        TLogLineWidget* view = FList->View();
        s.selected = view->IsLineSelected(FiIndex);
        s.invisible = !view->viewport()->rect().intersects(view->LineRect(FiIndex));
        s.offscreen = s.invisible;
        return s;
    }

private:
    TLogLineAccessible* FList;
    int FiIndex;
};

// Qt asks the factory for every object; anything but a TLogLineWidget widget gets nullptr, so
// other factories or the default handle it.
QAccessibleInterface* LogViewFactory(const QString& AsClassName, QObject* AObject)
{
    if (AsClassName == QLatin1String("TLogLineWidget") && AObject && AObject->isWidgetType())
        return new TLogLineAccessible(static_cast<TLogLineWidget*>(AObject));
    return nullptr;
}

} // namespace

TLogLineAccessible::TLogLineAccessible(TLogLineWidget* AView) : QAccessibleWidget(AView, QAccessible::List) {}

// Each item ever handed out was registered, so each is deleted through its Id here.
TLogLineAccessible::~TLogLineAccessible()
{
    for (const auto& [index, id] : FLines)
        QAccessible::deleteAccessibleInterface(id);
}

TLogLineWidget* TLogLineAccessible::View() const { return static_cast<TLogLineWidget*>(widget()); }

int TLogLineAccessible::childCount() const
{
    // The scroll bars are the scroll area's own business; a reader wants the lines.
    return int(std::min<qint64>(View()->ShownLineCount(), INT_MAX));
}

// Out-of-range indexes, negative ones included, give nullptr and create nothing.
QAccessibleInterface* TLogLineAccessible::child(int AiIndex) const
{
    if (AiIndex < 0 || AiIndex >= childCount())
        return nullptr;
    auto it = FLines.find(AiIndex);
    if (it == FLines.end()) {
        // child() is const but the item needs a non-const list to query.
        auto* item = new TLogLineItemAccessible(const_cast<TLogLineAccessible*>(this), AiIndex);
        it = FLines.emplace(AiIndex, QAccessible::registerAccessibleInterface(item)).first;
    }
    return QAccessible::accessibleInterface(it->second);
}

// A linear search over the cached items only; an item cached for an index the view no longer shows
// gives -1.
int TLogLineAccessible::indexOfChild(const QAccessibleInterface* AChild) const
{
    for (const auto& [index, id] : FLines)
        if (QAccessible::accessibleInterface(id) == AChild)
            return index < childCount() ? index : -1;
    return -1;
}

// Points in the view's margins or outside its viewport give nullptr, and LineAt gives -1 below the
// last line.
QAccessibleInterface* TLogLineAccessible::childAt(int x, int y) const
{
    const QPoint local = View()->viewport()->mapFromGlobal(QPoint(x, y));
    if (!View()->viewport()->rect().contains(local))
        return nullptr;
    const qint64 line = View()->LineAt(local);
    return line >= 0 && line < childCount() ? child(int(line)) : nullptr;
}

void TLogLineAccessible::Install()
{
    // A function-local static runs its initializer once, even with several threads, so later
    // widgets do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(LogViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
