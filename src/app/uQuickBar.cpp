#include "uQuickBar.h"

#include "uResText.h"

#include <QToolButton>

TQuickBar::TQuickBar(QWidget* AParent) : QToolBar(AParent), FSetAll(new QToolButton(this))
{
    setObjectName(QStringLiteral("RzToolbarPfm"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    FSetAll->setObjectName(QStringLiteral("btnSet"));
    QFont bold = FSetAll->font();
    bold.setBold(true);
    FSetAll->setFont(bold);
    addWidget(FSetAll);
    connect(FSetAll, &QToolButton::clicked, this, &TQuickBar::SetAllClicked);
    Retranslate();
}

QToolButton* TQuickBar::AddButton(QAction* AAction)
{
    addAction(AAction);
    FAdded << AAction;
    return qobject_cast<QToolButton*>(widgetForAction(AAction));
}

void TQuickBar::ClearButtons()
{
    for (QAction* a : std::as_const(FAdded))
        removeAction(a);
    FAdded.clear();
}

void TQuickBar::Retranslate()
{
    FSetAll->setText(LoadResText(resCptbtnSet));
    FSetAll->setAccessibleName(FSetAll->text());
    FSetAll->setToolTip(LoadResText(resHintbtnSet));
}
