/*
 * Builds the main window's workflow parts around one transceiver hub and wires them together.
 * Device-list clicks read the device into the grid, reads rebuild the quick-action and plug-in
 * buttons, and upgrade requests open firmware windows. Changes in transport, list and sending all
 * end in Refresh, which recomputes the action states and status text and signals them only when
 * they differ from the last ones sent. Start brings up the plug-ins and the default transport;
 * Stop, also run by the destructor, deactivates and drops the transceiver once.
 */
#include "uMainFlow.h"

#include "uPublic.h"
#include "uResText.h"
#include "uSendIntf.h"

TMainFlow::TMainFlow(TDmDatabase& ADb, ILineView* ALogView, TRichEditCtrl* AMainLog, QObject* AOwner)
    : QObject(AOwner), FDb(ADb), FSwitch(FHub, ADb, ALogView, AMainLog), FDevList(FHub), FGrid(ADb, FHub),
      FRead(FGrid, FHub, ADb, AMainLog), FWrite(FGrid, FHub, AMainLog), FBatch(FHub, &FDevList),
      FQuick(ADb, FHub, FDevList, FGrid), FFwUp(ALogView),
      FPlugins(FHub, FDevList, FSwitch, AMainLog), FsPluginDir(GetAppDir())
{
    // A click in the list (or its menu) reads the device into the grid; a written device's row shows how it went.
    connect(&FDevList, &TDevListLogic::ReadRequested, &FRead, &TParamRead::QueryDevParams);
    connect(&FRead, &TParamRead::GridRebuilt, &FQuick, &TQuickActions::Build);
    // Plug-in buttons follow the quick actions' on the bar.
    connect(&FRead, &TParamRead::GridRebuilt, &FPlugins, &TPluginBridge::BuildToolBarButtons);
    connect(&FDevList, &TDevListLogic::UpgradeRequested, &FFwUp, &TFwUpService::OpenForDevice);
    FFwUp.setHub(&FHub);  // its searches tell whether an upgraded module comes back
    connect(&FDevList, &TDevListLogic::ClearGridRequested, &FGrid, &TParamGridModel::Clear);
    connect(&FDevList, &TDevListLogic::SelectionChanged, &FGrid, &TParamGridModel::UpdateDevsRow);
    connect(&FSwitch, &TTransportSwitch::ClearViewsRequested, &FGrid, &TParamGridModel::Clear);
    // The written device's list row is found through the model, and its image is set to the index
    // the writer chose.
    connect(&FWrite, &TParamWrite::DevImageRequested, this, [this](TDevice* ADev, int AiImage) {
        FDevList.Model()->SetImageIndex(FDevList.Model()->LvItemByDev(ADev), AiImage);
    });
    connect(&FSwitch, &TTransportSwitch::ApplyFeatureSwitchesRequested, this, &TMainFlow::ApplyFeatureSwitches);
    // Each of these transport signals only triggers a recomputation; Refresh itself filters out
    // results that did not change.
    for (auto signal : {&TTransportSwitch::ModeChanged, &TTransportSwitch::PortStateChanged,
                        &TTransportSwitch::EnCfgBusyChanged, &TTransportSwitch::SendingChanged,
                        &TTransportSwitch::ModeActionsEnabledChanged})
        connect(&FSwitch, signal, this, &TMainFlow::Refresh);
    connect(&FDevList, &TDevListLogic::SummaryChanged, this, &TMainFlow::Refresh);
    connect(&FDevList, &TDevListLogic::SearchEnabledChanged, this, &TMainFlow::Refresh);
    connect(&FHub, &TSendHub::SendChanged, this, &TMainFlow::Refresh);
}

TMainFlow::~TMainFlow() { Stop(); }

void TMainFlow::Start()
{
    FbStarted = true;
    FPlugins.Start(FsPluginDir);
    FSwitch.StartDefault();
    Refresh();
}

void TMainFlow::Stop()
{
    // FbStarted makes a second Stop do nothing, such as the destructor's after an explicit one.
    if (!FbStarted)
        return;
    FbStarted = false;
    // The current sender is deactivated before the hub lets go of it.
    if (ISend* send = FHub.Send())
        send->SetIsActive(false);
    FHub.SetTrx(nullptr);
}

void TMainFlow::ApplyFeatureSwitches(bool AbNetwork)
{
    // A check set in FHasUartFwUpService replaces asking the plug-ins whether one provides the
    // serial upgrade service.
    FSwitches = ComputeFeatureSwitches(FDb, AbNetwork, FHasUartFwUpService ? FHasUartFwUpService : [this] { return FPlugins.bHasUartFwUpService(); });
    emit FeatureSwitchesChanged(FSwitches);
    Refresh();
}

TrActionStates TMainFlow::ActionStates() const
{
    TrActionStates s;
    const bool network = FSwitch.bNetwork();
    // The port counts as open only outside network mode, so in network mode every serial action is
    // off and only the mode switches follow bModeActionsEnabled.
    const bool open = !network && FSwitch.bPortOpen();
    const bool haveTrx = FHub.Send() != nullptr;
    s.bUseUdp = s.bUseUart = FSwitch.bModeActionsEnabled();
    s.bSearch = haveTrx && network && FDevList.bSearchEnabled();
    // Opening needs a transceiver and a closed port in serial mode. Once the port is open,
    // closing, querying and ENTM are enabled, and EnCfg is enabled only while it is not busy.
    s.bUartOpen = haveTrx && !network && !open;
    s.bUartClose = open;
    s.bUartQuery = open;
    s.bEnCfg = open && !FSwitch.bEnCfgBusy();
    s.bEntm = open;
    return s;
}

QString TMainFlow::StatusText() const
{
    // Without a transceiver the status text is empty in either mode.
    if (!FHub.Send())
        return QString();
    if (FSwitch.bNetwork())
        return LoadResText(resStatusNetwork).arg(FDevList.iListedCount()).arg(FDevList.iSelectedCount());
    const TrSerialTexts& t = FSwitch.SerialTexts();
    return LoadResText(FSwitch.bPortOpen() ? resStatusSerialOpen : resStatusSerialClosed).arg(t.sComName, SerialLineText(t));
}

QString TMainFlow::SerialLineText(const TrSerialTexts& ATexts)
{
    // The settings are kept by their enumeration names ("_8", "_1_5"); a name not known is shown as it is.
    static const std::pair<const char*, const TResText*> parities[] = {
        {"None", &resLineParityNone}, {"Odd", &resLineParityOdd}, {"Even", &resLineParityEven},
        {"Mark", &resLineParityMark}, {"Space", &resLineParitySpace}};
    // A parity name not in the table passes through unchanged.
    QString parity = ATexts.sParity;
    for (const auto& [name, text] : parities)
        if (ATexts.sParity == QLatin1String(name))
            parity = LoadResText(*text);
    // Strips one leading underscore and turns the remaining underscores into dots, so "_1_5"
    // becomes "1.5" and "_8" becomes "8".
    auto number = [](QString AsName) {
        if (AsName.startsWith(QLatin1Char('_')))
            AsName.remove(0, 1);
        return AsName.replace(QLatin1Char('_'), QLatin1Char('.'));
    };
    const QString stopBits = number(ATexts.sStopBits);
    const QString flow = ATexts.sFc == QLatin1String("NFC") ? LoadResText(resLineNoFlowControl)
                         : ATexts.sFc == QLatin1String("FC") ? LoadResText(resLineFlowControl)
                                                             : ATexts.sFc;
    // Only stop bits of exactly "1" take the singular text; "1.5" and "2" take the plural one.
    return QStringList{ATexts.sBaud, parity, LoadResText(resLineDataBits).arg(number(ATexts.sByteSize)),
                       LoadResText(stopBits == QLatin1String("1") ? resLineStopBit : resLineStopBits).arg(stopBits), flow}
        .join(QStringLiteral(", "));
}

void TMainFlow::Refresh()
{
    const TrActionStates states = ActionStates();
    // Only a changed set of states is signalled, and the same holds for the status text below.
    if (!(states == FLastStates)) {
        FLastStates = states;
        emit ActionStatesChanged(states);
    }
    const QString status = StatusText();
    if (status != FsLastStatus) {
        FsLastStatus = status;
        emit StatusChanged(status);
    }
}
