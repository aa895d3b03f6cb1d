#include "uMain.h"

#include "uAppIcons.h"
#include "uDmDatabase.h"
#include "uLogLineWidget.h"
#include "uProFun.h"
#include "uPublic.h"
#include "uResText.h"
#include "uRichEditCtrl.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) { FormCreate(); }

TfrmMain::~TfrmMain()
{
    // The log controller goes first: nothing may write into the view while it is torn down.
    FMainLog.reset();
    if (FDeviceList)
        FDeviceList->clear();
}

void TfrmMain::FormCreate()
{
    UseIconTheme();
    resize(1121, 732);
    CreateActions();
    CreatePanes();
    statusBar()->showMessage(QString());

    FMainLog = std::make_unique<TRichEditCtrl>(FLogView, QString());
    FMainLog->setHeadFilter(gNetHeadFilter);
    FMainLog->setMsgFontSize(12);
}

void TfrmMain::CreateActions()
{
    QToolBar* bar = addToolBar(QStringLiteral("Main"));
    bar->setObjectName(QStringLiteral("MainToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setMovable(false);
    bar->setIconSize(QSize(32, 32));
    auto add = [&](QAction*& action, const QString& name, const QString& caption, const char* icon, QStyle::StandardPixmap fallback) {
        action = bar->addAction(ThemeIcon(QString::fromLatin1(icon), fallback), caption);
        action->setObjectName(name);
    };
    add(ActionUseUdp, QStringLiteral("ActionUseUdp"), LoadResText(resCptActionUseUdp), "network-wired", QStyle::SP_DriveNetIcon);
    add(ActionUseUart, QStringLiteral("ActionUseUart"), LoadResText(resCptActionUseUart), "utilities-terminal", QStyle::SP_ComputerIcon);
    bar->addSeparator();
    add(ActionSearch, QStringLiteral("ActionSearch"), LoadResText(resCptActionSearch), "view-refresh", QStyle::SP_BrowserReload);
    add(ActionUartOpen, QStringLiteral("ActionUartOpen"), LoadResText(resCptActionUartOpen), "media-playback-start", QStyle::SP_MediaPlay);
    add(ActionUartClose, QStringLiteral("ActionUartClose"), LoadResText(resCptActionUartClose), "media-playback-stop", QStyle::SP_MediaStop);
    add(ActionUartQuery, QStringLiteral("ActionUartQuery"), LoadResText(resCptActionUartQuery), "document-open", QStyle::SP_DialogOpenButton);
    add(ActionEnCfg, QStringLiteral("ActionEnCfg"), LoadResText(resCptActionEnCfg), "preferences-system", QStyle::SP_ArrowRight);
    add(ActionEntm, QStringLiteral("ActionEntm"), LoadResText(resCptActionEntm), "go-previous", QStyle::SP_ArrowLeft);
    bar->addSeparator();
    add(ActionFwUp, QStringLiteral("ActionFwUp"), LoadResText(resCptActionFwUp), "system-software-update", QStyle::SP_ArrowUp);
    add(ActionImport, QStringLiteral("ActionImport"), LoadResText(resCptActionImport), "document-send", QStyle::SP_FileDialogDetailedView);
    add(ActionParamsIE, QStringLiteral("ActionParamsIE"), QStringLiteral("参数导入导出"), "document-save-as", QStyle::SP_DialogSaveButton);
    add(ActionSetCare, QStringLiteral("ActionSetCare"), QStringLiteral("指令集维护"), "accessories-text-editor", QStyle::SP_FileIcon);
    add(ActionSoftCfg, QStringLiteral("ActionSoftCfg"), QStringLiteral("软件设置"), "preferences-other", QStyle::SP_FileDialogInfoView);
    add(ActionLanguage, QStringLiteral("ActionLanguage"), LoadResText(resCptdxBarLargeButtonLang), "preferences-desktop-locale", QStyle::SP_TitleBarMenuButton);
    add(ActionUiDebug, QStringLiteral("ActionUiDebug"), QStringLiteral("UI debug"), "dialog-information", QStyle::SP_MessageBoxInformation);
    ActionParamsIE->setCheckable(true);
}

void TfrmMain::CreatePanes()
{
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setChildrenCollapsible(true);

    FDevicePanel = new QGroupBox(LoadResText(resCptcxGroupBoxDevs), FSplitter);
    FDevicePanel->setObjectName(QStringLiteral("DevicePanel"));
    auto* devLayout = new QVBoxLayout(FDevicePanel);
    FDeviceList = new QTreeWidget(FDevicePanel);
    FDeviceList->setObjectName(QStringLiteral("cxListViewDevs"));
    FDeviceList->setFrameShape(QFrame::NoFrame);
    FDeviceList->setRootIsDecorated(false);
    FDeviceList->setHeaderLabels({LoadResText(resCptLvDevSel), LoadResText(resCptLvDevIP), LoadResText(resCptLvDevMAC),
                                  LoadResText(resCptLvDevName), LoadResText(resCptLvDevVer)});
    devLayout->addWidget(FDeviceList);

    auto* paramPanel = new QGroupBox(LoadResText(resParamArea), FSplitter);
    paramPanel->setObjectName(QStringLiteral("ParamPanel"));
    auto* paramLayout = new QVBoxLayout(paramPanel);
    FParamGrid = new QTreeWidget(paramPanel);
    FParamGrid->setObjectName(QStringLiteral("cxVGridParams"));
    FParamGrid->setFrameShape(QFrame::NoFrame);
    FParamGrid->setHeaderHidden(true);
    paramLayout->addWidget(FParamGrid, 1);
    auto* quickBar = new QToolBar(paramPanel);
    quickBar->setObjectName(QStringLiteral("QuickActionBar"));
    paramLayout->addWidget(quickBar);

    auto* logPanel = new QGroupBox(QStringLiteral("LOG"), FSplitter);
    logPanel->setObjectName(QStringLiteral("LogPanel"));
    auto* logLayout = new QVBoxLayout(logPanel);
    FLogView = new TLogLineWidget(logPanel);
    FLogView->setObjectName(QStringLiteral("MainLogView"));
    FLogView->setFrameShape(QFrame::NoFrame);
    logLayout->addWidget(FLogView, 1);
    FSendEdit = new QLineEdit(logPanel);
    FSendEdit->setObjectName(QStringLiteral("SendEdit"));
    logLayout->addWidget(FSendEdit);
    auto* buttons = new QHBoxLayout;
    auto* sendButton = new QPushButton(LoadResText(resCptActionSend), logPanel);
    auto* clearButton = new QPushButton(LoadResText(resCptClear), logPanel);
    connect(clearButton, &QPushButton::clicked, this, [this] { FLogView->Clear(); });
    buttons->addWidget(sendButton);
    buttons->addWidget(clearButton);
    logLayout->addLayout(buttons);

    FSplitter->addWidget(FDevicePanel);
    FSplitter->addWidget(paramPanel);
    FSplitter->addWidget(logPanel);
    FSplitter->setSizes({408, 1121 - 408 - 310, 310});
    FSplitter->setStretchFactor(1, 1);
    setCentralWidget(FSplitter);
}

void TfrmMain::SetDatabase(TDmDatabase* ADb) { FDb = ADb; }

QString TfrmMain::MakeTitle()
{
    return QStringLiteral("%1-%2 V%3").arg(gsCompanyShortName, gsProductName, GetProgramVersionText());
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FbShown) {
        FbShown = true;
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    if (!FDb)
        return;
    gsCompanyShortName = FDb->QueryOptStr(QStringLiteral("company_short_name"));
    gsProductName = FDb->QueryOptStr(QStringLiteral("product_name"));
    setWindowTitle(MakeTitle());
    ApplyFeatureSwitches(FDb->QueryOptBool(QStringLiteral("default_use_udp")));
}

void TfrmMain::ApplyFeatureSwitches(bool AbNetwork)
{
    FbNetwork = AbNetwork;
    if (!FDb)
        return;
    const TFeatureSwitches s = ComputeFeatureSwitches(*FDb, AbNetwork, [] { return false; });
    ActionSetCare->setVisible(s.bSetCare);
    ActionUiDebug->setVisible(s.bUiDebug);
    ActionUseUdp->setVisible(s.bUseUdp);
    ActionUseUart->setVisible(s.bUseUart);
    ActionFwUp->setVisible(s.bFwUp);
    ActionLanguage->setVisible(s.bLanguage);
    ActionEnCfg->setVisible(s.bEnCfg);
    ActionEntm->setVisible(s.bEntm);
    ActionParamsIE->setVisible(s.bParamsIE);
    ActionParamsIE->setChecked(false);
    ActionSoftCfg->setVisible(s.bSoftCfg);
    FDevicePanel->setVisible(s.bDevicePanel);
    ActionSearch->setVisible(s.bSearch);
    ActionUartQuery->setVisible(s.bUartQuery);
    ActionUartOpen->setVisible(s.bUartOpen);
    ActionUartClose->setVisible(s.bUartClose);
}
