#pragma once
// The free-text send box under the log: a multi-line box, "发送(Ctrl+Enter)" and "清空". Ctrl+Enter sends
// only while the box or the send button has the keyboard focus. While a text is being sent the button is
// disabled and the box read-only.
#include <QWidget>

class ILineView;
class QPlainTextEdit;
class QPushButton;
class TTransportSwitch;

class TSendBox : public QWidget {
    Q_OBJECT
public:
    // `ALogView`: the log view "清空" empties along with the box.
    TSendBox(TTransportSwitch* ASwitch, ILineView* ALogView, QWidget* AParent = nullptr);

    QPlainTextEdit* Edit() const { return FEdit; }
    QPushButton* SendButton() const { return FSendButton; }
    QPushButton* ClearButton() const { return FClearButton; }

    void RetranslateUi();

signals:
    // The box's text when the user leaves the box after changing it (the debug switch words).
    void TextCommitted(const QString& AsText);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Send();
    void Clear();
    void ShowSending(bool AbSending);

    TTransportSwitch* FSwitch;
    ILineView* FLogView;
    QPlainTextEdit* FEdit = nullptr;
    QPushButton* FSendButton = nullptr;
    QPushButton* FClearButton = nullptr;
    QString FsCommitted;
};
