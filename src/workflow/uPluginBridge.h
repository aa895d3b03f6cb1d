#pragma once
// TPluginBridge: the main window's side of the plug-ins, without widgets. At start it loads the plug-in
// libraries and adds a row-menu entry for each row-menu service; on every read of a module it makes (once)
// or refreshes a quick-action bar button for each bar service. A click opens the service's window for a
// module: the service is told the module, and while the window shows, the module's "Dll2Dev/" notification
// is handled here ("Log" to the main log, "Str" to the module). Every text a module sends is published
// under its "/Dev2Dll" name. The window shows the buttons that ButtonAdded announces and forwards clicks.
#include "uPluginManager.h"

#include <QList>
#include <QObject>
#include <QString>

class TDevice;
class TDevListLogic;
class TRichEditCtrl;
class TSendHub;
class TTransportSwitch;

// One quick-action bar button of a plug-in: its object name, caption and the position of its service in
// the bar folder.
struct TrPluginButton {
    QString sName;
    QString sCaption;
    int iIndex = -1;
};
Q_DECLARE_METATYPE(TrPluginButton)

class TPluginBridge : public QObject, public IPluginNotify {
    Q_OBJECT
public:
    TPluginBridge(TSendHub& AHub, TDevListLogic& ADevList, const TTransportSwitch& ASwitch, TRichEditCtrl* AMainLog,
                  QObject* AOwner = nullptr);
    ~TPluginBridge() override;

    // Object name of the 6-pixel gap before a plug-in's bar button.
    static QString SpacerName(const QString& AsButtonName) { return QStringLiteral("spcPlg_") + AsButtonName; }

    // Loads the libraries directly in `AsFolder` and adds the row-menu entries; only the first call acts.
    void Start(const QString& AsFolder);
    TPluginManager& Manager() { return FManager; }
    // A plug-in serves the serial firmware upgrade.
    bool bHasUartFwUpService() const;
    // The bar buttons made so far, in the order they were made.
    const QList<TrPluginButton>& Buttons() const { return FButtons; }

    // IPluginNotify: a plug-in's "Dll2Dev/" notification.
    void Notify(int AiId, const TPluginParams& AParams) override;

public slots:
    // Makes the buttons of bar services not seen before and refreshes every button's caption.
    void BuildToolBarButtons();
    // A bar button was clicked: its window opens for the serial module (serial port) or the module the last
    // row menu was opened on (network) once the click's handling is over.
    void ToolBarButtonClicked(int AiIndex);

signals:
    // A new bar button: the window appends a gap and the button (bold) to the quick-action bar.
    void ButtonAdded(const TrPluginButton& AButton);
    // The caption of a button, new or made before.
    void ButtonCaptionChanged(const QString& AsName, const QString& AsCaption);
    // A service's window closed (tests wait for it).
    void FormClosed(const QString& AsFolder, int AiIndex);

private:
    struct TrServiceCaption {
        QString sCaption;
        QString sName;
    };
    // The caption query of the child at `AiIndex` of a folder node; false when the child offers no form
    // interface or its running instance no message interface.
    bool AskCaption(const TServiceNode& AFolder, int AiIndex, TrServiceCaption& ACaption) const;
    void BuildMenuEntries();
    // The module a bar button acts on; null for none.
    TDevice* ToolBarDevice() const;
    TDevice* DeviceByMac(const QString& AsMac) const;
    // Opens the window of the child at `AiIndex` of `AsFolder` for the module with that MAC, if it is still
    // there; `AbMenu` chooses the menu form of the module request.
    void OpenForm(const QString& AsFolder, int AiIndex, const QString& AsMac, bool AbMenu);
    void PublishRcvStr(TDevice* ADev, const QString& AsStr);

    TSendHub& FHub;
    TDevListLogic& FDevList;
    const TTransportSwitch& FSwitch;
    TRichEditCtrl* FMainLog;
    TPluginManager FManager;
    QList<TrPluginButton> FButtons;
    bool FbStarted = false;
};
