#pragma once
// TMainFlow: the main window's logic as one object, without widgets. It holds the current transceiver
// (TSendHub), the transport switch, the device list's logic, the parameter grid with its read and write
// workflows, the batch sender, the quick actions, the upgrade service and the plug-ins, and answers which actions the
// window offers (feature switches) and which of them can work right now, and what the status bar says. The window makes
// one over the opened command database and its log, shows its parts and forwards the user's actions.
#include "uBatchRunner.h"
#include "uDevListLogic.h"
#include "uFeatureSwitches.h"
#include "uFwUpService.h"
#include "uParamGridModel.h"
#include "uParamRead.h"
#include "uParamWrite.h"
#include "uPluginBridge.h"
#include "uQuickActions.h"
#include "uSendHub.h"
#include "uTransportSwitch.h"

#include <QObject>
#include <functional>

class ILineView;
class TDmDatabase;
class TRichEditCtrl;

// Which actions can work at this moment; an action that cannot work is never enabled.
struct TrActionStates {
    bool bUseUdp = true;
    bool bUseUart = true;
    bool bSearch = false;
    bool bUartOpen = false;
    bool bUartClose = false;
    bool bUartQuery = false;
    bool bEnCfg = false;
    bool bEntm = false;
    friend bool operator==(const TrActionStates&, const TrActionStates&) = default;
};

class TMainFlow : public QObject {
    Q_OBJECT
public:
    TMainFlow(TDmDatabase& ADb, ILineView* ALogView, TRichEditCtrl* AMainLog, QObject* AOwner = nullptr);
    ~TMainFlow() override;

    TSendHub& Hub() { return FHub; }
    TTransportSwitch& Switch() { return FSwitch; }
    TDevListLogic& DevList() { return FDevList; }
    TParamGridModel& Grid() { return FGrid; }
    TParamRead& Read() { return FRead; }
    TParamWrite& Write() { return FWrite; }
    TBatchRunner& Batch() { return FBatch; }
    TQuickActions& QuickActions() { return FQuick; }
    TFwUpService& FwUp() { return FFwUp; }
    TPluginBridge& Plugins() { return FPlugins; }
    // The folder whose plug-in libraries Start loads; the program's folder unless set before Start.
    QString sPluginDir() const { return FsPluginDir; }
    void setsPluginDir(const QString& v) { FsPluginDir = v; }

    // Whether a service serves the serial firmware upgrade (asked only when the network upgrade does not
    // already decide); the loaded plug-ins unless replaced.
    void SetUartFwUpService(std::function<bool()> AHasService) { FHasUartFwUpService = std::move(AHasService); }

    // The window was first shown: the plug-ins are loaded, then the transport the option "default_use_udp" names.
    void Start();
    // The window goes: the transceiver is deactivated and released.
    void Stop();

    const TFeatureSwitches& FeatureSwitches() const { return FSwitches; }
    TrActionStates ActionStates() const;
    // "Network · 12 listed, 3 selected" or "Serial port ttyS0 (115200, None, 8 data bits, 1 stop bit, no flow
    // control) · open".
    QString StatusText() const;
    // The line settings as a user reads them, in the active language.
    static QString SerialLineText(const TrSerialTexts& ATexts);

signals:
    void FeatureSwitchesChanged(const TFeatureSwitches& ASwitches);
    void ActionStatesChanged(const TrActionStates& AStates);
    void StatusChanged(const QString& AsText);

private:
    void ApplyFeatureSwitches(bool AbNetwork);
    // Recomputes what the actions and the status bar show, and says so when it changed.
    void Refresh();

    TDmDatabase& FDb;
    TSendHub FHub;
    TTransportSwitch FSwitch;
    TDevListLogic FDevList;
    TParamGridModel FGrid;
    TParamRead FRead;
    TParamWrite FWrite;
    TBatchRunner FBatch;
    TQuickActions FQuick;
    TFwUpService FFwUp;
    TPluginBridge FPlugins;
    QString FsPluginDir;
    std::function<bool()> FHasUartFwUpService;
    TFeatureSwitches FSwitches;
    TrActionStates FLastStates;
    QString FsLastStatus;
    bool FbStarted = false;
};
