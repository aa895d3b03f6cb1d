/*
 * Builds the main window: toolbar actions, a splitter of device list, parameter and log panes, a
 * status line and the language menu. Construction makes the actions and placeholder panes. The
 * logic object FFlow only arrives with SetDatabase, which swaps the placeholders for real views
 * and connects actions and views to FFlow's parts; the first show then starts FFlow. Actions are
 * enabled and shown only from FFlow's state and feature signals. A language change rebuilds the
 * menu and re-captions every view. FormDestroy runs once; it saves settings and dictionaries and
 * stops the transport before the logic is released.
 */
#include "uMain.h"

#include "uAccessibleButton.h"
#include "uAppIcons.h"
#include "uBatchPanel.h"
#include "uDevFwUp.h"
#include "uDevListPane.h"
#include "uDmDatabase.h"
#include "uIniSearch.h"
#include "uIniSys.h"
#include "uObjectBrowser.h"
#include "uLangFlags.h"
#include "uLangStore.h"
#include "uLanguageSwitch.h"
#include "uLogLineWidget.h"
#include "uParamGridView.h"
#include "uProfileActions.h"
#include "uProFun.h"
#include "uPublic.h"
#include "uQuickBar.h"
#include "uResText.h"
#include "uRichEditCtrl.h"
#include "uSendBox.h"
#include "uSoftCfg.h"
#include "uTransportBar.h"

#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// FLanguages is made in the initializer because the last step of FormCreate already uses it.
TfrmMain::TfrmMain(const QString& AsLangFileName, QWidget* parent)
    : QMainWindow(parent), FLanguages(std::make_unique<TLanguageSwitch>(gLanguageStore(), gIniSys, AsLangFileName))
{
    FormCreate();
}

// FormDestroy's guard makes this call do nothing if the window already ran it.
TfrmMain::~TfrmMain() { FormDestroy(); }

void TfrmMain::FormCreate()
{
    UseIconTheme();
    InstallAccessibleToolButtons();
    // 1121 is also the reference width that ApplyPaneWidths scales from.
    resize(1121, 732);
    // Actions come first: CreatePanes and InitLanguages use the toolbar and ActionLanguage. The
    // log below needs the view that CreatePanes makes.
    CreateActions();
    CreatePanes();
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("StatusLabel"));
    statusBar()->addWidget(FStatus, 1);

    FMainLog = std::make_unique<TRichEditCtrl>(FLogView, QString());
    FMainLog->setHeadFilter(gNetHeadFilter);
    FMainLog->setMsgFontSize(12);
    // Runs last, because its warning handler writes to FMainLog.
    InitLanguages();
}

void TfrmMain::InitLanguages()
{
    // The connections are made before InitLanguages and SwitchToRemembered, so the menu is built
    // and marked from the signals those calls send.
    connect(&gLanguageStore(), &TLanguageStore::TranslationChanged, this, &TfrmMain::TranslationChanged);
    connect(FLanguages.get(), &TLanguageSwitch::Warning, this, [this](const QString& AsText) { FMainLog->AddWarn(AsText); });
    connect(FLanguages.get(), &TLanguageSwitch::ChoicesChanged, this, &TfrmMain::BuildLanguageMenu);
    connect(FLanguages.get(), &TLanguageSwitch::LanguageSwitched, this, &TfrmMain::ShowActiveLanguage);
    FLangMenu = new QMenu(this);
    FLangMenu->setObjectName(QStringLiteral("dxBarPopupMenuLang"));
    ActionLanguage->setMenu(FLangMenu);
    // A click on the button's body opens the menu as well.
    if (auto* button = qobject_cast<QToolButton*>(FToolBar->widgetForAction(ActionLanguage)))
        button->setPopupMode(QToolButton::InstantPopup);
    FLanguages->InitLanguages();
    FLanguages->SwitchToRemembered();
}

void TfrmMain::BuildLanguageMenu()
{
    FLangMenu->clear();
    // The group is exclusive, so checking one language unchecks the others. The tag stored in each
    // entry's data is what ShowActiveLanguage matches.
    auto* group = new QActionGroup(FLangMenu);
    for (const TrLangChoice& choice : FLanguages->Choices()) {
        // A language without a drawn flag gets a null icon, so its entry shows only the caption.
        QAction* entry = FLangMenu->addAction(LanguageFlag(choice.iLocale), choice.sCaption);
        entry->setObjectName(QStringLiteral("LangMenuItem%1").arg(choice.iTag));
        entry->setData(choice.iTag);
        entry->setCheckable(true);
        group->addAction(entry);
        connect(entry, &QAction::triggered, FLanguages.get(), [this, tag = choice.iTag] { FLanguages->SwitchLanguage(tag); });
    }
    // Marks the current language at once, since the rebuilt entries start unchecked.
    ShowActiveLanguage(FLanguages->iActiveTag());
}

void TfrmMain::ShowActiveLanguage(int AiTag)
{
    for (QAction* entry : FLangMenu->actions()) {
        // An entry is active when its stored tag equals AiTag. Every other entry is unbolded and
        // unchecked.
        const bool active = entry->data().toInt() == AiTag;
        QFont font = entry->font();
        font.setBold(active);
        entry->setFont(font);
        entry->setChecked(active);
    }
    ActionLanguage->setToolTip(FLanguages->sHint());
}

void TfrmMain::TranslationChanged()
{
    // Only actions with a resource text are listed. ActionParamsIE, ActionSetCare and
    // ActionSoftCfg keep the fixed captions given in CreateActions.
    const std::pair<QAction*, const TResText*> captions[] = {
        {ActionUseUdp, &resCptActionUseUdp}, {ActionUseUart, &resCptActionUseUart}, {ActionSearch, &resCptActionSearch},
        {ActionUartOpen, &resCptActionUartOpen}, {ActionUartClose, &resCptActionUartClose},
        {ActionUartQuery, &resCptActionUartQuery}, {ActionEnCfg, &resCptActionEnCfg}, {ActionEntm, &resCptActionEntm},
        {ActionImport, &resCptActionImport}, {ActionFwUp, &resCptActionFwUp}, {ActionLanguage, &resCptdxBarLargeButtonLang},
        {ActionUiDebug, &resCptUiDebug}};
    for (const auto& [action, text] : captions)
        action->setText(LoadResText(*text));
    // The placeholder is null once the device pane has replaced it.
    if (FDevicePlaceholder)
        FDevicePlaceholder->setTitle(LoadResText(resCptcxGroupBoxDevs));
    FParamPanel->setTitle(LoadResText(resParamArea));
    for (auto* window : findChildren<TFrmDevFwUp*>())
        window->Retranslate();
    if (FInspector)
        FInspector->Retranslate();
    // Before SetDatabase, neither the views below nor FFlow exist.
    if (!FFlow)
        return;
    FDevPane->Retranslate();
    FSendBox->RetranslateUi();
    FTransportBar->RetranslateUi();
    FQuickBar->Retranslate();
    if (FBatchPanel)
        FBatchPanel->Retranslate();
    FStatus->setText(FFlow->StatusText());
    // The database's captions: the grid's rows, and the quick actions once they are made.
    FFlow->Grid().setiLanguage(FLanguages->iCaptionLanguage());
    FFlow->Grid().RefreshCaptions();
    // The quick actions are rebuilt only when some already exist.
    if (!FFlow->QuickActions().Actions().isEmpty())
        FFlow->QuickActions().Build();
}

void TfrmMain::OpenInspector()
{
    // Each window has one inspector, made on first use and then reused. Rebuild picks up
    // components that came or went since it was last shown.
    if (!FInspector)
        FInspector = new TFrmObjectBrowser(this, this);
    FInspector->Rebuild();
    FInspector->show();
    FInspector->raise();
}

void TfrmMain::FormDestroy()
{
    // Runs only once, because the destructor calls it as well.
    if (FbDestroyed)
        return;
    FbDestroyed = true;
    if (FTransportBar) {
        // The serial fields' texts for the next run; the local-IP text is kept as it was read.
        TSoftCfg soft;
        soft.LoadFromFile(TSoftCfg::DefaultFileName());
        soft.FSerial = FTransportBar->SerialTexts();
        QString error;
        // A failed save only warns, and shutdown goes on.
        if (!soft.SaveToFile(TSoftCfg::DefaultFileName(), &error))
            qWarning("%s", qPrintable(error));
    }
    // The transport goes first: closing a port still logs into the main log view.
    if (FFlow)
        FFlow->Stop();
    // What the dictionaries learned this run (missing texts, database captions) is kept for translators.
    QString error;
    if (!FLanguages->SaveLanguages(&error))
        qWarning("%s", qPrintable(LoadResText(resLangNotWritten).arg(FLanguages->sFileName(), error)));
    // Released here, in the destructor's body, while the window's child widgets still exist.
    FMainLog.reset();
    FFlow.reset();
}

void TfrmMain::CreateActions()
{
    FToolBar = addToolBar(QStringLiteral("Main"));
    FToolBar->setObjectName(QStringLiteral("MainToolBar"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FToolBar->setMovable(false);
    FToolBar->setIconSize(QSize(32, 32));
    // Each action gets a theme icon, falling back to a standard style pixmap, and an object name.
    auto make = [this](QAction*& action, const QString& name, const QString& caption, const char* icon, QStyle::StandardPixmap fallback) {
        action = new QAction(ThemeIcon(QString::fromLatin1(icon), fallback), caption, this);
        action->setObjectName(name);
    };
    make(ActionUseUdp, QStringLiteral("ActionUseUdp"), LoadResText(resCptActionUseUdp), "network-wired", QStyle::SP_DriveNetIcon);
    make(ActionUseUart, QStringLiteral("ActionUseUart"), LoadResText(resCptActionUseUart), "utilities-terminal", QStyle::SP_ComputerIcon);
    make(ActionSearch, QStringLiteral("ActionSearch"), LoadResText(resCptActionSearch), "view-refresh", QStyle::SP_BrowserReload);
    make(ActionUartOpen, QStringLiteral("ActionUartOpen"), LoadResText(resCptActionUartOpen), "media-playback-start", QStyle::SP_MediaPlay);
    make(ActionUartClose, QStringLiteral("ActionUartClose"), LoadResText(resCptActionUartClose), "media-playback-stop", QStyle::SP_MediaStop);
    make(ActionUartQuery, QStringLiteral("ActionUartQuery"), LoadResText(resCptActionUartQuery), "document-open", QStyle::SP_DialogOpenButton);
    make(ActionEnCfg, QStringLiteral("ActionEnCfg"), LoadResText(resCptActionEnCfg), "preferences-system", QStyle::SP_ArrowRight);
    make(ActionEntm, QStringLiteral("ActionEntm"), LoadResText(resCptActionEntm), "go-previous", QStyle::SP_ArrowLeft);
    make(ActionFwUp, QStringLiteral("ActionFwUp"), LoadResText(resCptActionFwUp), "system-software-update", QStyle::SP_ArrowUp);
    make(ActionImport, QStringLiteral("ActionImport"), LoadResText(resCptActionImport), "document-send", QStyle::SP_FileDialogDetailedView);
    make(ActionParamsIE, QStringLiteral("ActionParamsIE"), QStringLiteral("参数导入导出"), "document-save-as", QStyle::SP_DialogSaveButton);
    make(ActionSetCare, QStringLiteral("ActionSetCare"), QStringLiteral("指令集维护"), "accessories-text-editor", QStyle::SP_FileIcon);
    make(ActionSoftCfg, QStringLiteral("ActionSoftCfg"), QStringLiteral("软件设置"), "preferences-other", QStyle::SP_FileDialogInfoView);
    make(ActionLanguage, QStringLiteral("ActionLanguage"), LoadResText(resCptdxBarLargeButtonLang), "preferences-desktop-locale", QStyle::SP_TitleBarMenuButton);
    make(ActionUiDebug, QStringLiteral("ActionUiDebug"), LoadResText(resCptUiDebug), "dialog-information", QStyle::SP_MessageBoxInformation);
    ActionParamsIE->setCheckable(true);
    ActionImport->setCheckable(true);
    ActionUseUdp->setCheckable(true);
    ActionUseUart->setCheckable(true);
    // UDP is the starting mode. The group makes the two mode actions exclusive.
    ActionUseUdp->setChecked(true);
    FModeGroup = new QActionGroup(this);
    FModeGroup->addAction(ActionUseUdp);
    FModeGroup->addAction(ActionUseUart);
    // Nothing works before the window's logic exists.
    for (QAction* a : {ActionSearch, ActionUartOpen, ActionUartClose, ActionUartQuery, ActionEnCfg, ActionEntm})
        a->setEnabled(false);

    FToolBar->addActions({ActionUseUdp, ActionUseUart});
    FToolBar->addSeparator();
    // The serial open/close button joins after the search button once the transport switch exists; the
    // open and close actions stay off the bar and serve the keyboard and the button.
    FToolBar->addActions({ActionSearch, ActionUartQuery, ActionEnCfg, ActionEntm});
    FToolBar->addSeparator();
    FToolBar->addActions({ActionFwUp, ActionImport, ActionParamsIE, ActionSetCare, ActionSoftCfg, ActionLanguage, ActionUiDebug});
    addActions({ActionUartOpen, ActionUartClose});
    // This is null when the toolbar made no tool button for the action. CreateFlowViews checks for
    // that before attaching the search menu.
    FSearchButton = qobject_cast<QToolButton*>(FToolBar->widgetForAction(ActionSearch));
}

void TfrmMain::CreatePanes()
{
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName(QStringLiteral("MainSplitter"));
    FSplitter->setChildrenCollapsible(true);
    FSplitter->setHandleWidth(6);

    // Stands where the device list goes until the window's logic exists.
    FDevicePlaceholder = new QGroupBox(LoadResText(resCptcxGroupBoxDevs), FSplitter);
    FDevicePlaceholder->setObjectName(QStringLiteral("DevicePanel"));

    FParamPanel = new QGroupBox(LoadResText(resParamArea), FSplitter);
    FParamPanel->setObjectName(QStringLiteral("ParamPanel"));
    FParamLayout = new QVBoxLayout(FParamPanel);
    // Stands where the grid goes until the window's logic exists.
    FParamPlaceholder = new QLabel(FParamPanel);
    FParamLayout->addWidget(FParamPlaceholder, 1);

    FLogPanel = new QGroupBox(QStringLiteral("LOG"), FSplitter);
    FLogPanel->setObjectName(QStringLiteral("LogPanel"));
    FLogLayout = new QVBoxLayout(FLogPanel);
    FLogView = new TLogLineWidget(FLogPanel);
    FLogView->setObjectName(QStringLiteral("MainLogView"));
    FLogView->setAccessibleName(QStringLiteral("LOG"));
    FLogView->setFrameShape(QFrame::NoFrame);
    FLogLayout->addWidget(FLogView, 1);

    FSplitter->addWidget(FDevicePlaceholder);
    FSplitter->addWidget(FParamPanel);
    FSplitter->addWidget(FLogPanel);
    // Only the parameter pane takes extra width when the window is resized; the side panes keep
    // theirs.
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setStretchFactor(2, 0);
    ApplyPaneWidths();
    setCentralWidget(FSplitter);
}

void TfrmMain::ShowBatchPanel(bool AbShow)
{
    // Each time the panel comes it has 24 empty rows; a run in progress keeps its own copy of them.
    delete FBatchPanel;
    FBatchPanel = nullptr;
    // Without FFlow there is nothing to show, so the toggle only leaves the parameter pane
    // visible.
    if (AbShow && FFlow) {
        FBatchPanel = new TBatchPanel(&FFlow->Batch(), FSplitter);
        FBatchPanel->setObjectName(QStringLiteral("cxGroupBoxImport"));
        // Inserted at the parameter pane's index, which puts it just before that pane. The
        // parameter pane stays hidden while the batch panel exists.
        FSplitter->insertWidget(FSplitter->indexOf(FParamPanel), FBatchPanel);
        FSplitter->setStretchFactor(FSplitter->indexOf(FBatchPanel), 1);
    }
    FParamPanel->setVisible(!FBatchPanel);
    FParamPanel->setTitle(LoadResText(resParamArea));
}

void TfrmMain::OpenFwUpWindow(const TrFwUpTarget& ATarget)
{
    // The upgrade window opened last and still showing, which the new one cascades from.
    TFrmDevFwUp* last = nullptr;
    // Direct children in the window's child list, so last is the final visible window in that
    // list.
    for (TFrmDevFwUp* open : findChildren<TFrmDevFwUp*>(Qt::FindDirectChildrenOnly))
        if (open->isVisible())
            last = open;
    auto* window = new TFrmDevFwUp(FFlow->FwUp().GetFwUpSvr(), FFlow->FwUp().Ini(), this);
    window->ParamInit(ATarget.sFileName, ATarget.sMac, ATarget.sDevIp, ATarget.sLoIp, ATarget.iBindingIndex);
    // Hands the new window's logic to the upgrade service for this target.
    FFlow->FwUp().FollowUpgrade(window->Logic(), ATarget);
    if (last)
        window->move(CascadedPos(last->pos(), window->sizeHint()));
    window->show();
}

QPoint TfrmMain::CascadedPos(const QPoint& APrevious, const QSize& AFrameSize) const
{
    // One title bar down and to the right, so every window's title stays visible; back to the top left of
    // the screen when the start of the next title bar would leave it.
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    const QRect screenArea = screen()->availableGeometry();
    const QPoint next = APrevious + QPoint(step, step);
    // The test strip is one step high and at most 8 steps wide (304 px for a step of 38), so even
    // a wide window still cascades as long as the start of its title fits. On a 1920 by 1080 area,
    // a previous position of (1880, 1000) makes the strip run past the right edge. The window then
    // goes back to the top left plus one step.
    if (screenArea.contains(QRect(next, QSize(std::min(AFrameSize.width(), 8 * step), step))))
        return next;
    return screenArea.topLeft() + QPoint(step, step);
}

void TfrmMain::ApplyPaneWidths()
{
    // Scales the design widths of 408, 403 and 310 out of 1121. At 1121 px the panes get exactly
    // these widths; at 2242 px they get 816, 806 and 620. A splitter not yet laid out counts as
    // 1121 wide.
    const int width = std::max(FSplitter->width(), 1121);
    const int left = width * 408 / 1121;
    const int right = width * 310 / 1121;
    FSplitter->setSizes({left, width - left - right, right});
}

void TfrmMain::SetDatabase(TDmDatabase* ADb)
{
    FDb = ADb;
    // FDb always takes the new value, but the logic is built only once, from the first non-null
    // database. Later calls, and null, build nothing.
    if (!FDb || FFlow)
        return;
    FFlow = std::make_unique<TMainFlow>(*FDb, FLogView, FMainLog.get());
    // Grid captions use the current caption language and are looked up in the language dictionary
    // by key and English caption.
    FFlow->Grid().setiLanguage(FLanguages->iCaptionLanguage());
    FFlow->Grid().SetCaptionDictionary([this](const QString& AsKey, const QString& AsCaptionEn) {
        return FLanguages->DictionaryCaption(AsKey, AsCaptionEn);
    });
    // The views are made first because WireFlow connects to them.
    CreateFlowViews();
    WireFlow();
}

void TfrmMain::CreateFlowViews()
{
    // Made without a parent. replaceWidget puts it into the splitter's first place and returns the
    // placeholder, which is deleted here.
    FDevPane = new TDevListPane(&FFlow->DevList());
    FDevPane->setObjectName(QStringLiteral("DevicePanel"));
    delete FSplitter->replaceWidget(0, FDevPane);
    FDevicePlaceholder = nullptr;
    ApplyPaneWidths();

    // The grid and the quick bar take the placeholder's place in the parameter pane. The quick
    // bar's visibility then follows the grid model.
    delete FParamPlaceholder;
    FParamPlaceholder = nullptr;
    FParamGrid = new TParamGridView(&FFlow->Grid(), FParamPanel);
    FParamGrid->setObjectName(QStringLiteral("cxVGridParams"));
    FParamLayout->addWidget(FParamGrid, 1);
    FQuickBar = new TQuickBar(FParamPanel);
    FQuickBar->setObjectName(QStringLiteral("QuickActionBar"));
    FQuickBar->setVisible(FFlow->Grid().bQuickBarVisible());
    FParamLayout->addWidget(FQuickBar);

    FSendBox = new TSendBox(&FFlow->Switch(), FLogView, FLogPanel);
    FLogLayout->addWidget(FSendBox);

    FTransportBar = new TTransportBar(&FFlow->Switch(), this);
    FTransportBar->SetSearchTexts(gIniSearch.FSearchWord, gIniSearch.FSearchPort);
    FTransportBar->SetSearchHosts(gIniSearch.FSearchHosts);
    TSoftCfg soft;
    // The serial texts come from the saved settings, the same file FormDestroy writes them back
    // to.
    soft.LoadFromFile(TSoftCfg::DefaultFileName());
    FTransportBar->SetSerialTexts(soft.FSerial);
    // The search button gets the transport bar's search menu as a split-button drop-down. Without
    // a tool button, the menu is not attached.
    if (FSearchButton) {
        FSearchButton->setMenu(FTransportBar->SearchMenu());
        FSearchButton->setPopupMode(QToolButton::MenuButtonPopup);
    }
    FTransportBar->PortButton()->setIconSize(FToolBar->iconSize());
    FTransportBar->PortButton()->setToolButtonStyle(FToolBar->toolButtonStyle());
    // Inserted before ActionUartQuery, so the port button sits right after the search button. The
    // returned action is what ApplyFeatureSwitches shows or hides.
    FPortButtonAction = FToolBar->insertWidget(ActionUartQuery, FTransportBar->PortButton());
}

void TfrmMain::WireFlow()
{
    TMainFlow* flow = FFlow.get();
    TTransportSwitch* sw = &flow->Switch();
    TDevListLogic* devs = &flow->DevList();
    connect(ActionUseUdp, &QAction::triggered, sw, &TTransportSwitch::UseUdp);
    connect(ActionUseUart, &QAction::triggered, sw, &TTransportSwitch::UseUart);
    connect(ActionSearch, &QAction::triggered, devs, &TDevListLogic::Search);
    connect(ActionUartOpen, &QAction::triggered, sw, &TTransportSwitch::OpenPort);
    connect(ActionUartClose, &QAction::triggered, sw, &TTransportSwitch::ClosePort);
    connect(ActionEnCfg, &QAction::triggered, sw, &TTransportSwitch::EnterCfgMode);
    connect(ActionEntm, &QAction::triggered, sw, &TTransportSwitch::LeaveCfgMode);
    connect(ActionUartQuery, &QAction::triggered, &flow->Read(), &TParamRead::QueryCurrentDev);
    // The mode actions follow the transport's mode whenever it changes. The exclusive group
    // unchecks the other mode action.
    connect(sw, &TTransportSwitch::ModeChanged, this, [this](bool AbNetwork) {
        (AbNetwork ? ActionUseUdp : ActionUseUart)->setChecked(true);
    });
    // Expanding a category asks for that category's rows, and each answer updates its row in the
    // grid.
    connect(FParamGrid, &TParamGridView::CategoryExpandClicked, &flow->Read(), &TParamRead::QueryCatgRowParams);
    connect(&flow->Read(), &TParamRead::RowAnswered, FParamGrid, &TParamGridView::ShowAnsweredRow);
    connect(&flow->Grid(), &TParamGridModel::QuickBarVisibleChanged, FQuickBar, &QWidget::setVisible);
    connect(FQuickBar, &TQuickBar::SetAllClicked, &flow->Write(), &TParamWrite::SetAll);
    // Parented to the window, so it lives as long as the window does.
    FProfileActions = new TProfileActions(*flow, *FDb, FMainLog.get(), this);
    FDevPane->AddExportEntry();
    // A saved export is logged as a success; any other outcome is logged as a warning.
    connect(FDevPane, &TDevListPane::ExportFinished, this, [this](bool AbSaved, const QString& AsMessage) {
        AbSaved ? FMainLog->AddOk(AsMessage) : FMainLog->AddWarn(AsMessage);
    });
    WireQuickActions();
    WirePluginButtons();
    // Toggling the import action shows or removes the batch panel.
    connect(ActionImport, &QAction::toggled, this, &TfrmMain::ShowBatchPanel);
    // The device list's upgrade entry opens a window for its module, "Fw Update" one for a module not listed.
    connect(&flow->FwUp(), &TFwUpService::WindowRequested, this, &TfrmMain::OpenFwUpWindow);
    // Upgrade warnings are shown through the device pane.
    connect(&flow->FwUp(), &TFwUpService::WarningRequested, FDevPane, &TDevListPane::ShowWarning);
    connect(ActionFwUp, &QAction::triggered, &flow->FwUp(), &TFwUpService::OpenUnlisted);
    connect(devs, &TDevListLogic::UiDebugVisibleChanged, ActionUiDebug, &QAction::setVisible);
    connect(ActionUiDebug, &QAction::triggered, this, &TfrmMain::OpenInspector);
    connect(FSendBox, &TSendBox::TextCommitted, devs, &TDevListLogic::CommitText);
    connect(flow, &TMainFlow::FeatureSwitchesChanged, this, &TfrmMain::ApplyFeatureSwitches);
    connect(flow, &TMainFlow::ActionStatesChanged, this, &TfrmMain::ApplyActionStates);
    connect(flow, &TMainFlow::StatusChanged, FStatus, &QLabel::setText);
    // The actions start from the logic's current states rather than the all-disabled states set in
    // CreateActions.
    ApplyActionStates(flow->ActionStates());
}

void TfrmMain::WireQuickActions()
{
    TQuickActions* quick = &FFlow->QuickActions();
    // Each quick action gets a 6-pixel gap and then its button on the quick-action bar, once.
    connect(quick, &TQuickActions::ActionAdded, this, [this, quick](const TrQuickAction& AAction) {
        auto* gap = new QWidget(FQuickBar);
        gap->setObjectName(TQuickActions::SpacerName(AAction.sName));
        gap->setFixedWidth(6);
        FQuickBar->addWidget(gap);
        auto* action = new QAction(FQuickBar);
        action->setToolTip(AAction.sCommand);
        QFont font = action->font();
        font.setBold(AAction.bBold);
        action->setFont(font);
        // The name is captured by value; a click sends that quick action to the selected devices.
        connect(action, &QAction::triggered, quick, [quick, name = AAction.sName] { quick->SendToSelected(name); });
        FQuickBar->AddButton(action)->setObjectName(TQuickActions::ButtonName(AAction.sName));
    });
    // A new caption widens its button to fit it with a margin; a button never narrows.
    connect(quick, &TQuickActions::CaptionChanged, this, [this](const QString& AsName, const QString& AsCaption) {
        auto* button = FQuickBar->findChild<QToolButton*>(TQuickActions::ButtonName(AsName));
        if (!button)
            return;
        button->defaultAction()->setText(AsCaption);
        // For example, a 100 px caption on a button with minimum width 0 gives 140. A later 120 px
        // caption keeps 140, because 140 is not below 125. A 136 px caption gives 176.
        const int width = fontMetrics().horizontalAdvance(AsCaption);
        if (button->minimumWidth() < width + 5)
            button->setMinimumWidth(width + 40);
    });
}

void TfrmMain::WirePluginButtons()
{
    TPluginBridge* plugins = &FFlow->Plugins();
    // Plugin buttons are bold and named by the plugin button's own name. A click reports the
    // button's index back to the bridge.
    connect(plugins, &TPluginBridge::ButtonAdded, this, [this, plugins](const TrPluginButton& AButton) {
        auto* gap = new QWidget(FQuickBar);
        gap->setObjectName(TPluginBridge::SpacerName(AButton.sName));
        gap->setFixedWidth(6);
        FQuickBar->addWidget(gap);
        auto* action = new QAction(FQuickBar);
        QFont font = action->font();
        font.setBold(true);
        action->setFont(font);
        connect(action, &QAction::triggered, plugins, [plugins, index = AButton.iIndex] { plugins->ToolBarButtonClicked(index); });
        FQuickBar->AddButton(action)->setObjectName(AButton.sName);
    });
    // As for quick actions: a caption wider than its button widens it with a margin.
    connect(plugins, &TPluginBridge::ButtonCaptionChanged, this, [this](const QString& AsName, const QString& AsCaption) {
        // Looked up by the name given to the button when it was added.
        auto* button = FQuickBar->findChild<QToolButton*>(AsName);
        if (!button)
            return;
        button->defaultAction()->setText(AsCaption);
        const int width = fontMetrics().horizontalAdvance(AsCaption);
        if (button->minimumWidth() < width + 5)
            button->setMinimumWidth(width + 40);
    });
}

QWidget* TfrmMain::DevicePanel() const
{
    // Returns whichever widget stands first in the splitter: the placeholder until CreateFlowViews
    // replaces it.
    return FDevPane ? static_cast<QWidget*>(FDevPane) : static_cast<QWidget*>(FDevicePlaceholder);
}

// Network mode is assumed before the logic exists, which matches ActionUseUdp being checked at
// start.
bool TfrmMain::bNetwork() const { return !FFlow || FFlow->Switch().bNetwork(); }

QString TfrmMain::MakeTitle()
{
    // Uses the names that FormShow reads from the database just before calling this.
    return QStringLiteral("%1-%2 V%3").arg(gsCompanyShortName, gsProductName, GetProgramVersionText());
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Runs on the first show only. The splitter now has its real width for ApplyPaneWidths, and
    // FormShow starts the logic once.
    if (!FbShown) {
        FbShown = true;
        ApplyPaneWidths();
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    // Does nothing without a database and logic. showEvent calls this only on the first show.
    if (!FDb || !FFlow)
        return;
    gsCompanyShortName = FDb->QueryOptStr(QStringLiteral("company_short_name"));
    gsProductName = FDb->QueryOptStr(QStringLiteral("product_name"));
    setWindowTitle(MakeTitle());
    FFlow->Start();
}

void TfrmMain::ApplyFeatureSwitches(const TFeatureSwitches& s)
{
    ActionSetCare->setVisible(s.bSetCare);
    ActionUiDebug->setVisible(s.bUiDebug);
    ActionUseUdp->setVisible(s.bUseUdp);
    ActionUseUart->setVisible(s.bUseUart);
    ActionFwUp->setVisible(s.bFwUp);
    ActionLanguage->setVisible(s.bLanguage);
    ActionEnCfg->setVisible(s.bEnCfg);
    ActionEntm->setVisible(s.bEntm);
    ActionParamsIE->setVisible(s.bParamsIE);
    // Every switch update also unchecks ActionParamsIE.
    ActionParamsIE->setChecked(false);
    ActionSoftCfg->setVisible(s.bSoftCfg);
    // Shows or hides whichever device widget is current, placeholder or pane.
    DevicePanel()->setVisible(s.bDevicePanel);
    ActionSearch->setVisible(s.bSearch);
    ActionUartQuery->setVisible(s.bUartQuery);
    ActionUartOpen->setVisible(s.bUartOpen);
    ActionUartClose->setVisible(s.bUartClose);
    // Null before CreateFlowViews. The port button shows when either opening or closing is
    // allowed.
    if (FPortButtonAction)
        FPortButtonAction->setVisible(s.bUartOpen || s.bUartClose);
}

// Enables the actions from the logic's state record. Visibility is handled separately, in
// ApplyFeatureSwitches.
void TfrmMain::ApplyActionStates(const TrActionStates& s)
{
    ActionUseUdp->setEnabled(s.bUseUdp);
    ActionUseUart->setEnabled(s.bUseUart);
    ActionSearch->setEnabled(s.bSearch);
    ActionUartOpen->setEnabled(s.bUartOpen);
    ActionUartClose->setEnabled(s.bUartClose);
    ActionUartQuery->setEnabled(s.bUartQuery);
    ActionEnCfg->setEnabled(s.bEnCfg);
    ActionEntm->setEnabled(s.bEntm);
}
