/*
 * Builds the free-text send box: a plain-text edit above a send button and a clear button.
 * Ctrl+Return and Ctrl+Enter are bound to the edit and the send button only. Send hands the whole
 * text to the transport switch, and the switch's SendingChanged signal locks the box and the
 * button while a send runs. An event filter on the edit emits TextCommitted on focus-out when the
 * text differs from the last one committed.
 */
#include "uSendBox.h"

#include "uLineView.h"
#include "uResText.h"
#include "uTransportSwitch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

TSendBox::TSendBox(TTransportSwitch* ASwitch, ILineView* ALogView, QWidget* AParent)
    : QWidget(AParent), FSwitch(ASwitch), FLogView(ALogView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FEdit = new QPlainTextEdit(this);
    FEdit->setObjectName(QStringLiteral("cxRichEditSend"));
    FEdit->setTabChangesFocus(true);
    // A few lines high: the log above keeps the room.
    FEdit->setFixedHeight(FEdit->fontMetrics().lineSpacing() * 4 + 2 * FEdit->frameWidth() + 8);
    FEdit->installEventFilter(this);
    layout->addWidget(FEdit);

    auto* buttons = new QHBoxLayout;
    FSendButton = new QPushButton(this);
    FSendButton->setObjectName(QStringLiteral("ActionSend"));
    FClearButton = new QPushButton(this);
    FClearButton->setObjectName(QStringLiteral("ClearButton"));
    buttons->addWidget(FSendButton, 1);
    buttons->addWidget(FClearButton);
    layout->addLayout(buttons);

    connect(FSendButton, &QPushButton::clicked, this, &TSendBox::Send);
    connect(FClearButton, &QPushButton::clicked, this, &TSendBox::Clear);
    // One shortcut per widget that may hold the focus: nowhere else does Ctrl+Enter send.
    for (QWidget* target : {static_cast<QWidget*>(FEdit), static_cast<QWidget*>(FSendButton)})
        for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
            // Qt::WidgetShortcut fires only while the target itself has the focus. Return and
            // Enter are both bound because the main keys and the keypad deliver different keys.
            auto* shortcut = new QShortcut(key, target, nullptr, nullptr, Qt::WidgetShortcut);
            connect(shortcut, &QShortcut::activated, this, &TSendBox::Send);
        }
    connect(FSwitch, &TTransportSwitch::SendingChanged, this, &TSendBox::ShowSending);
    RetranslateUi();
}

void TSendBox::RetranslateUi()
{
    FSendButton->setText(LoadResText(resCptActionSend));
    FClearButton->setText(LoadResText(resCptClear));
    FEdit->setPlaceholderText(LoadResText(resCptSendBox));
    FEdit->setAccessibleName(LoadResText(resCptSendBox));
}

void TSendBox::Send()
{
    FSwitch->SendFreeText(FEdit->toPlainText());
}

void TSendBox::Clear()
{
    FEdit->clear();
    if (FLogView)
        FLogView->Clear();
}

void TSendBox::ShowSending(bool AbSending)
{
    FSendButton->setEnabled(!AbSending);
    FEdit->setReadOnly(AbSending);
}

bool TSendBox::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FEdit && AEvent->type() == QEvent::FocusOut) {
        const QString text = FEdit->toPlainText();
        // Only a changed text is emitted, so leaving the box twice without editing signals once.
        // FsCommitted starts empty, so an empty box emits nothing on its first focus-out.
        if (text != FsCommitted) {
            FsCommitted = text;
            emit TextCommitted(text);
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}
