/*
 * Builds the quick-action bar on a flow layout whose first item is always the bold set-all button.
 * Buttons and gaps are appended after it. ClearButtons and Items rely on that fixed first slot:
 * the first starts removing at index 1, the second lists from index 0.
 */
#include "uQuickBar.h"

#include "uFlowLayout.h"
#include "uResText.h"

#include <QAction>
#include <QStyle>
#include <QToolButton>

TQuickBar::TQuickBar(QWidget* AParent)
    : QWidget(AParent), FLayout(new TFlowLayout(this, 0, ciRowGap)), FSetAll(new QToolButton(this))
{
    setObjectName(QStringLiteral("RzToolbarPfm"));
    // The gaps between the buttons are widgets of their own; the margins are those of a toolbar.
    const int margin = style()->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, this)
                       + style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, this);
    FLayout->setContentsMargins(margin, margin, margin, margin);
    FSetAll->setObjectName(QStringLiteral("btnSet"));
    QFont bold = FSetAll->font();
    bold.setBold(true);
    FSetAll->setFont(bold);
    FLayout->addWidget(FSetAll);
    connect(FSetAll, &QToolButton::clicked, this, &TQuickBar::SetAllClicked);
    Retranslate();
}

QToolButton* TQuickBar::AddButton(QAction* AAction)
{
    // As a toolbar makes its buttons: flat until the mouse is over them.
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setDefaultAction(AAction);
    FLayout->addWidget(button);
    return button;
}

void TQuickBar::addWidget(QWidget* AGap)
{
    AGap->setParent(this);
    FLayout->AddSeparator(AGap);
}

void TQuickBar::ClearButtons()
{
    // Index 0 is the set-all button, so taking index 1 until one item is left removes only what
    // AddButton and addWidget appended. Both the widget and its layout item are deleted.
    while (FLayout->count() > 1) {
        QLayoutItem* item = FLayout->takeAt(1);
        delete item->widget();
        delete item;
    }
}

QList<QWidget*> TQuickBar::Items() const
{
    QList<QWidget*> items;
    // Layout items that hold no widget are skipped, so the list can be shorter than count().
    for (int i = 0; i < FLayout->count(); ++i)
        if (QWidget* w = FLayout->itemAt(i)->widget())
            items << w;
    return items;
}

void TQuickBar::Retranslate()
{
    FSetAll->setText(LoadResText(resCptbtnSet));
    FSetAll->setAccessibleName(FSetAll->text());
    FSetAll->setToolTip(LoadResText(resHintbtnSet));
}
