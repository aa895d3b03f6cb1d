#pragma once
// The main window: toolbar, device list, parameter area and log. Workflows live in their own files;
// this window wires them to the screen.
#include "uFeatureSwitches.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QLineEdit;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QWidget;
class TDmDatabase;
class TLogLineWidget;
class TRichEditCtrl;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The command database, opened after the window was created and before it is shown.
    void SetDatabase(TDmDatabase* ADb);
    TRichEditCtrl* MainLog() const { return FMainLog.get(); }
    TLogLineWidget* MainLogView() const { return FLogView; }

    void ApplyFeatureSwitches(bool AbNetwork);
    bool bNetwork() const { return FbNetwork; }
    static QString MakeTitle();

    QAction* ActionUseUdp = nullptr;
    QAction* ActionUseUart = nullptr;
    QAction* ActionSearch = nullptr;
    QAction* ActionUartOpen = nullptr;
    QAction* ActionUartClose = nullptr;
    QAction* ActionUartQuery = nullptr;
    QAction* ActionEnCfg = nullptr;
    QAction* ActionEntm = nullptr;
    QAction* ActionFwUp = nullptr;
    QAction* ActionImport = nullptr;
    QAction* ActionParamsIE = nullptr;
    QAction* ActionSetCare = nullptr;
    QAction* ActionSoftCfg = nullptr;
    QAction* ActionLanguage = nullptr;
    QAction* ActionUiDebug = nullptr;
    QWidget* DevicePanel() const { return FDevicePanel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void CreateActions();
    void CreatePanes();

    TDmDatabase* FDb = nullptr;
    bool FbShown = false;
    bool FbNetwork = true;
    QSplitter* FSplitter = nullptr;
    QWidget* FDevicePanel = nullptr;
    QTreeWidget* FDeviceList = nullptr;
    QTreeWidget* FParamGrid = nullptr;
    QLineEdit* FSendEdit = nullptr;
    TLogLineWidget* FLogView = nullptr;
    std::unique_ptr<TRichEditCtrl> FMainLog;
};
