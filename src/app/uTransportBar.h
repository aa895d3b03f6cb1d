#pragma once
// The toolbar's transport controls: the search button's drop-down with the search word and port and the
// addresses also searched by unicast (a malformed list is said under the field), and the
// serial open/close button with its drop-down of serial settings. Every change goes to the transport
// switch at once; the button's caption follows the port's state.
#include "uSoftCfg.h"

#include <QObject>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QWidget;
class TTransportSwitch;

class TTransportBar : public QObject {
    Q_OBJECT
public:
    TTransportBar(TTransportSwitch* ASwitch, QWidget* AParent);

    // The search button's drop-down ("设置搜索参数").
    QMenu* SearchMenu() const { return FSearchMenu; }
    // The serial open/close button; its drop-down is SerialMenu() ("设置串口参数").
    QToolButton* PortButton() const { return FPortButton; }
    QMenu* SerialMenu() const { return FSerialMenu; }
    // The panels inside the two drop-downs.
    QWidget* SearchPanel() const { return FSearchPanel; }
    QWidget* SerialPanel() const { return FSerialPanel; }

    // Shows the saved search word and port without applying them (gIniSearch already holds them).
    void SetSearchTexts(const QString& AsWord, int AiPort);
    // Shows the saved list of addresses also searched, and whether it is refused, without applying it.
    void SetSearchHosts(const QString& AsHosts);
    // Shows the remembered serial texts (made valid) and hands them to the switch for the next serial mode.
    // At first the fields show what the switch holds.
    void SetSerialTexts(const TrSerialTexts& ATexts);
    TrSerialTexts SerialTexts() const;

    // Captions in the active language.
    void RetranslateUi();

private:
    QWidget* MakeSearchPanel(QWidget* AParent);
    QWidget* MakeSerialPanel(QWidget* AParent);
    QComboBox* AddCombo(const QStringList& AItems, bool AbEditable);
    void ApplySearch();
    void ApplySearchHosts();
    void ShowHostsProblem(const QString& AsProblem);
    void ApplySerial();
    void ShowPortState(bool AbOpen);

    TTransportSwitch* FSwitch;
    QMenu* FSearchMenu = nullptr;
    QMenu* FSerialMenu = nullptr;
    QToolButton* FPortButton = nullptr;
    QWidget* FSearchPanel = nullptr;
    QWidget* FSerialPanel = nullptr;
    QLabel* FSearchTitle = nullptr;
    QLabel* FSerialTitle = nullptr;
    QLabel* FWordLabel = nullptr;
    QLabel* FPortLabel = nullptr;
    QLineEdit* FSearchWord = nullptr;
    QLineEdit* FSearchPort = nullptr;
    QLabel* FHostsLabel = nullptr;
    QLineEdit* FSearchHosts = nullptr;
    QLabel* FHostsProblem = nullptr;  // why the list is refused; hidden while it is good
    QString FsHostsProblem;
    QList<QLabel*> FSerialLabels;
    QComboBox* FComName = nullptr;
    QComboBox* FBaud = nullptr;
    QComboBox* FParity = nullptr;
    QComboBox* FByteSize = nullptr;
    QComboBox* FStopBits = nullptr;
    QComboBox* FFc = nullptr;
    bool FbLoading = false;
};
