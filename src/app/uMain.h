#pragma once
// The main window: toolbar, device list, parameter area and log, and a status bar. What it does is decided
// by TMainFlow (src/workflow); the window shows its parts and forwards the user's actions to it.
#include "uFeatureSwitches.h"
#include "uObjectBrowser.h"
#include "uMainFlow.h"
#include "uPublic.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAction;
class QActionGroup;
class QGroupBox;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TBatchPanel;
class TDevListPane;
class TParamGridView;
class TProfileActions;
class TQuickBar;
class TDmDatabase;
class TLanguageSwitch;
class TLogLineWidget;
class TRichEditCtrl;
class TSendBox;
class TTransportBar;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // `AsLangFileName`: the translation file the window reads at creation and writes when it goes.
    explicit TfrmMain(const QString& AsLangFileName = GetLangFileName(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The command database, opened after the window was created and before it is shown: the window's
    // logic and the panes that show it are made here.
    void SetDatabase(TDmDatabase* ADb);
    TRichEditCtrl* MainLog() const { return FMainLog.get(); }
    TLogLineWidget* MainLogView() const { return FLogView; }
    // Null before SetDatabase.
    TMainFlow* Flow() const { return FFlow.get(); }

    bool bNetwork() const;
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
    QWidget* DevicePanel() const;
    TDevListPane* DevListPane() const { return FDevPane; }
    TTransportBar* TransportBar() const { return FTransportBar; }
    TSendBox* SendBox() const { return FSendBox; }
    QLabel* StatusLabel() const { return FStatus; }
    TParamGridView* ParamGrid() const { return FParamGrid; }
    TQuickBar* QuickBar() const { return FQuickBar; }
    TProfileActions* ProfileActions() const { return FProfileActions; }
    // The batch sender's panel while "Import" is down, else null.
    TBatchPanel* BatchPanel() const { return FBatchPanel; }
    TLanguageSwitch& Languages() const { return *FLanguages; }
    // The drop-down of the language button: "English", then one entry per language of Language.ini.
    QMenu* LanguageMenu() const { return FLangMenu; }
    // The inspector window while it is open, else null.
    TFrmObjectBrowser* Inspector() const { return FInspector; }
    // Opens the inspector over this window, or brings it to the front.
    void OpenInspector();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void CreateActions();
    void CreatePanes();
    // The panes and controls that show the window's logic.
    void CreateFlowViews();
    void WireFlow();
    // Quick actions' buttons on the quick-action bar, made and refreshed as the window's logic says.
    void WireQuickActions();
    // Plug-ins' buttons on the quick-action bar, after the quick actions', as the plug-in bridge says.
    void WirePluginButtons();
    void ApplyFeatureSwitches(const TFeatureSwitches& ASwitches);
    void ApplyActionStates(const TrActionStates& AStates);
    // "Import" down: the batch panel takes the parameter area's place with 24 new rows; up: it goes.
    void ShowBatchPanel(bool AbShow);
    // A new upgrade window over this one, filled with the target's values, cascaded from the last one open.
    void OpenFwUpWindow(const TrFwUpTarget& ATarget);
    // Where the next cascaded window goes after one at `APrevious`.
    QPoint CascadedPos(const QPoint& APrevious, const QSize& AFrameSize) const;
    // The designed pane widths (408 | rest | 310 at 1121 pixels), scaled to the window's width.
    void ApplyPaneWidths();
    // Language.ini read, the language menu built and the remembered language chosen.
    void InitLanguages();
    void BuildLanguageMenu();
    // The language menu's active entry in bold, and the language button's hint.
    void ShowActiveLanguage(int AiTag);
    // The translations changed: every caption of the window, its panes, the list, the grid and the quick actions.
    void TranslationChanged();

    TDmDatabase* FDb = nullptr;
    std::unique_ptr<TMainFlow> FFlow;
    bool FbShown = false;
    bool FbDestroyed = false;
    QToolBar* FToolBar = nullptr;
    QActionGroup* FModeGroup = nullptr;
    QToolButton* FSearchButton = nullptr;
    QAction* FPortButtonAction = nullptr;
    QSplitter* FSplitter = nullptr;
    QGroupBox* FDevicePlaceholder = nullptr;
    TDevListPane* FDevPane = nullptr;
    QGroupBox* FParamPanel = nullptr;
    QVBoxLayout* FParamLayout = nullptr;
    QLabel* FParamPlaceholder = nullptr;
    TParamGridView* FParamGrid = nullptr;
    TQuickBar* FQuickBar = nullptr;
    TProfileActions* FProfileActions = nullptr;
    TBatchPanel* FBatchPanel = nullptr;
    QGroupBox* FLogPanel = nullptr;
    QVBoxLayout* FLogLayout = nullptr;
    TLogLineWidget* FLogView = nullptr;
    TSendBox* FSendBox = nullptr;
    TTransportBar* FTransportBar = nullptr;
    QLabel* FStatus = nullptr;
    std::unique_ptr<TRichEditCtrl> FMainLog;
    std::unique_ptr<TLanguageSwitch> FLanguages;
    QMenu* FLangMenu = nullptr;
    QPointer<TFrmObjectBrowser> FInspector;
};
