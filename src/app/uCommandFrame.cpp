/*
 * Builds one batch row from six widgets in a horizontal layout and keeps it in step with a
 * TrBatchRow. Every change to a box or text field goes through Edited, which emits RowEdited with
 * the row's key and a fresh Row() snapshot. ShowRow raises FbShowing around its updates so those
 * same signals are swallowed. SetSending only switches the highlight background.
 */
#include "uCommandFrame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TCommandFrame::TCommandFrame(int AiKey, QWidget* AParent) : QWidget(AParent), FiKey(AiKey)
{
    // Key 3 gives the object name "C3", while the captions show 4.
    setObjectName(QStringLiteral("C%1").arg(AiKey));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    const QString number = QString::number(AiKey + 1);
    FChoose = new QCheckBox(number, this);
    FChoose->setObjectName(QStringLiteral("cxCheckBoxChoose"));
    FCommand = new QLineEdit(this);
    FCommand->setObjectName(QStringLiteral("cxTextEditCommand"));
    FHex = new QCheckBox(this);
    FHex->setObjectName(QStringLiteral("cxCheckBoxHex"));
    FEnter = new QCheckBox(this);
    FEnter->setObjectName(QStringLiteral("cxCheckBoxEnter"));
    FNo = new QPushButton(number, this);
    FNo->setObjectName(QStringLiteral("cxButtonNo"));
    FNo->setFocusPolicy(Qt::NoFocus);  // it does nothing: the keyboard passes it by
    FDelay = new QLineEdit(this);
    FDelay->setObjectName(QStringLiteral("cxTextEditDelay"));
    layout->addWidget(FChoose);
    layout->addWidget(FCommand, 1);
    layout->addWidget(FHex);
    layout->addWidget(FEnter);
    layout->addWidget(FNo);
    layout->addWidget(FDelay);
    for (QCheckBox* box : {FChoose, FHex, FEnter})
        connect(box, &QCheckBox::toggled, this, &TCommandFrame::Edited);
    for (QLineEdit* edit : {FCommand, FDelay})
        connect(edit, &QLineEdit::textChanged, this, &TCommandFrame::Edited);
    Retranslate();
}

void TCommandFrame::Retranslate()
{
    // Screen readers hear each editor by its column head and row number, as the eye reads the grid.
    const QString number = QString::number(FiKey + 1);
    // For example, a column head "Delay" on key 2 gives the name "Delay 3".
    auto name = [&number](const TResText& AText) { return LoadResText(AText) + QLatin1Char(' ') + number; };
    FChoose->setAccessibleName(name(resBatchColChoose));
    FCommand->setAccessibleName(name(resBatchColCommand));
    FHex->setAccessibleName(name(resBatchColHex));
    FEnter->setAccessibleName(name(resBatchColEnter));
    FNo->setAccessibleName(name(resBatchColNo));
    FDelay->setAccessibleName(name(resBatchColDelay));
}

TrBatchRow TCommandFrame::Row() const
{
    // A new snapshot is read from the widgets on each call; nothing is cached.
    return {FChoose->isChecked(), FCommand->text(), FHex->isChecked(), FEnter->isChecked(), FDelay->text()};
}

void TCommandFrame::ShowRow(const TrBatchRow& ARow)
{
    // toggled and textChanged fire for changes made in code too. Each setter below would reach
    // Edited, so the flag makes one ShowRow emit no RowEdited instead of up to five.
    FbShowing = true;
    FChoose->setChecked(ARow.bChosen);
    FCommand->setText(ARow.sCommand);
    FHex->setChecked(ARow.bHex);
    FEnter->setChecked(ARow.bEnter);
    FDelay->setText(ARow.sDelay);
    FbShowing = false;
}

void TCommandFrame::SetSending(bool AbSending)
{
    FbSending = AbSending;
    // The Highlight role only paints with autoFillBackground on; with it off again, the parent's
    // background shows through.
    setAutoFillBackground(AbSending);
    setBackgroundRole(AbSending ? QPalette::Highlight : QPalette::Window);
}

void TCommandFrame::SetColumnWidths(int AiChoose, int AiHex, int AiEnter, int AiNo, int AiDelay)
{
    FChoose->setFixedWidth(AiChoose);
    FHex->setFixedWidth(AiHex);
    FEnter->setFixedWidth(AiEnter);
    FNo->setFixedWidth(AiNo);
    FDelay->setFixedWidth(AiDelay);
}

void TCommandFrame::Edited()
{
    if (!FbShowing)
        emit RowEdited(FiKey, Row());
}
