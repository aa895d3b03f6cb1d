/*
 * Replaces Qt's accessible interface for QToolButton with TAccessibleToolButton through a factory
 * installed on the first call only. The interface reads its role, state, name and actions from the
 * button and from Menu(), which finds the drop-down either on the button itself or on its default
 * action. doAction turns "Press" and "Toggle" into a click or, for a menu-only button, into a
 * queued showMenu, and "ShowMenu" into a queued showMenu; any other action goes to the base class.
 */
#include "uAccessibleButton.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

// The caption without its mnemonic marks ("&Open" reads "Open", "&&" reads "&").
QString StripMnemonic(const QString& AsText)
{
    // A '&' with a character after it is skipped and that character kept: "&&Save" reads "&Save",
    // "&Open" reads "Open"; a '&' at the very end is dropped, so "A&" reads "A".
    QString out;
    out.reserve(AsText.size());
    for (qsizetype i = 0; i < AsText.size(); ++i) {
        if (AsText[i] == QLatin1Char('&') && i + 1 < AsText.size())
            ++i;
        else if (AsText[i] == QLatin1Char('&'))
            continue;
        out += AsText[i];
    }
    return out;
}

class TAccessibleToolButton : public QAccessibleWidget {
public:
    explicit TAccessibleToolButton(QToolButton* AButton) : QAccessibleWidget(AButton, QAccessible::Button) {}

    QAccessible::Role role() const override
    {
        // A drop-down outranks checkability: a checkable button with a menu still reports
        // ButtonMenu.
        if (Menu())
            return QAccessible::ButtonMenu;
        return Button()->isCheckable() ? QAccessible::CheckBox : QAccessible::PushButton;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QToolButton* b = Button();
        s.checkable = b->isCheckable();
        s.checked = b->isChecked();
        s.pressed = b->isDown();
        s.hasPopup = Menu() != nullptr;
        return s;
    }

    QString text(QAccessible::Text AText) const override
    {
        QString str = QAccessibleWidget::text(AText);
        // Only an empty name is filled in, so a name set on the button takes precedence over its
        // caption.
        if (AText == QAccessible::Name && str.isEmpty())
            str = StripMnemonic(Button()->text());
        return str;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // A disabled button offers none of these three actions, only what the base class lists.
        if (Button()->isEnabled()) {
            names << pressAction();
            if (Button()->isCheckable())
                names << toggleAction();
            if (Menu())
                names << showMenuAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& AsAction) override
    {
        QToolButton* b = Button();
        if (!b->isEnabled())
            return;
        // A button that only drops its menu down does that when pressed, as a click does. The menu runs its
        // own event loop, so it opens after this call has returned to the caller.
        const bool menuOnly = Menu() && b->popupMode() == QToolButton::InstantPopup;
        // In any popup mode other than InstantPopup, "Press" clicks the main part and only
        // "ShowMenu" opens the menu.
        if (AsAction == showMenuAction() || (AsAction == pressAction() && menuOnly)) {
            // "ShowMenu" asked of a button without a drop-down does nothing.
            if (Menu())
                QMetaObject::invokeMethod(b, &QToolButton::showMenu, Qt::QueuedConnection);
        } else if (AsAction == pressAction() || AsAction == toggleAction()) {
            b->click();
        } else {
            QAccessibleWidget::doAction(AsAction);
        }
    }

    QStringList keyBindingsForAction(const QString& AsAction) const override
    {
        // Only "Press" reports the button's shortcut, in the platform's own notation.
        if (AsAction == pressAction() && !Button()->shortcut().isEmpty())
            return {Button()->shortcut().toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(AsAction);
    }

private:
    QToolButton* Button() const { return static_cast<QToolButton*>(widget()); }
    // The drop-down: the button's own menu, or the menu of the action it shows.
    QMenu* Menu() const
    {
        // The button's own menu takes precedence over its default action's menu.
        if (QMenu* menu = Button()->menu())
            return menu;
        const QAction* action = Button()->defaultAction();
        return action ? action->menu() : nullptr;
    }
};

QAccessibleInterface* ToolButtonFactory(const QString& AsClassName, QObject* AObject)
{
    // Returning null lets Qt use another factory or its own interface for this object.
    if (AsClassName != QLatin1String("QToolButton"))
        return nullptr;
    auto* button = qobject_cast<QToolButton*>(AObject);
    return button ? new TAccessibleToolButton(button) : nullptr;
}

} // namespace

void InstallAccessibleToolButtons()
{
    // The static local's initializer runs once, on the first call, so the factory is never
    // installed twice.
    static const bool installed = [] {
        QAccessible::installFactory(ToolButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
