#pragma once
// TTransportSwitch: which transport the window works with, and the actions that depend on it. It makes the
// network or the serial transceiver and hands it to the TSendHub (which wires its events), applies the
// search or serial settings, opens and closes the serial port, runs the configuration-mode handshake and
// sends the free text typed under the log. The window shows its state through the signals below.
#include "uSoftCfg.h"

#include <QObject>
#include <QString>

class ILineView;
class TDmDatabase;
class TRichEditCtrl;
class TSendHub;
class TUartTrx;
struct TrOpenCom;
struct TrUdpTrxParam;

class TTransportSwitch : public QObject {
    Q_OBJECT
public:
    // `ALogView`: the main log view every new transceiver logs into. `AMainLog`: where the configuration-mode
    // notices go (the serial port's own log when null).
    TTransportSwitch(TSendHub& AHub, TDmDatabase& ADb, ILineView* ALogView, TRichEditCtrl* AMainLog = nullptr,
                     QObject* AOwner = nullptr);
    ~TTransportSwitch() override;

    // The transport the option "default_use_udp" names.
    void StartDefault();
    // Each drops the current transceiver (an open port is closed first, with its notice), makes the new one
    // and configures it. The serial port is not opened.
    void UseUdp();
    void UseUart();
    bool bNetwork() const { return FbNetwork; }
    // False while a switch runs: the two mode actions are disabled.
    bool bModeActionsEnabled() const { return FbModeActionsEnabled; }

    // The search word and port text into gIniSearch and the transceiver; a port text that is no number from
    // 1 to 65535 gives 48899.
    void ApplySearchSettings(const QString& AsWord, const QString& AsPortText);
    static TrUdpTrxParam SearchParam(const QString& AsWord, const QString& AsPortText);
    // The addresses also searched by unicast, kept as typed in gIniSearch and handed to the transceiver;
    // returns why the list is refused (nothing is then searched until it is corrected), empty when it is good.
    QString ApplySearchHosts(const QString& AsText);

    // The serial field texts, kept for the next serial switch, and into the transceiver (an open port takes
    // them at once, except a new port name, which the next open uses).
    void ApplySerialSettings(const TrSerialTexts& ATexts);
    const TrSerialTexts& SerialTexts() const { return FSerialTexts; }
    // A baud text that is no positive number gives 115200; "FC" gives RTS/CTS; read interval 50 ms.
    static TrOpenCom OpenComFromTexts(const TrSerialTexts& ATexts);

    // Applies the serial settings, then opens the port; false when it could not be opened (the port
    // control has logged why). Nothing happens in network mode.
    bool OpenPort();
    void ClosePort();
    bool bPortOpen() const;
    // The open/close button's caption for a port state: "打开串口" while closed, "关闭串口" while open.
    static QString PortButtonCaption(bool AbOpen);

    // The handshake; a second start cancels the first. Disabled (bEnCfgBusy) until the handshake has started.
    void EnterCfgMode();
    bool bEnCfgBusy() const { return FbEnCfgBusy; }
    // "AT+ENTM\r\n" to the current device.
    void LeaveCfgMode();

    // The send box's text to every selected device (the single device on a serial line), as FreeTextToSend
    // makes it. An empty text sends nothing.
    void SendFreeText(const QString& AsText);
    bool bSending() const { return FbSending; }
    // A text beginning with "AT" (any case) that ends neither with "\r" nor with "\r\n" gets "\r\n";
    // every other text is sent exactly as typed.
    static QString FreeTextToSend(const QString& AsText);

    // The serial transceiver while in serial mode, otherwise null.
    TUartTrx* UartTrx() const;

signals:
    void ModeActionsEnabledChanged(bool AbEnabled);
    // A switch finished: network or serial operation.
    void ModeChanged(bool AbNetwork);
    // The window shows the actions this transport offers.
    void ApplyFeatureSwitchesRequested(bool AbNetwork);
    // The window empties the parameter grid (the device list empties itself on TSendHub::SendChanged).
    void ClearViewsRequested();
    // The serial port opened or closed (also when it closed itself, or went with its transceiver).
    void PortStateChanged(bool AbOpen);
    void EnCfgBusyChanged(bool AbBusy);
    void SendingChanged(bool AbSending);

private:
    void DropTrx();
    void setModeActionsEnabled(bool AbEnabled);
    void setEnCfgBusy(bool AbBusy);
    void setSending(bool AbSending);

    TSendHub& FHub;
    TDmDatabase& FDb;
    ILineView* FLogView;
    TRichEditCtrl* FMainLog;
    TrSerialTexts FSerialTexts;
    bool FbNetwork = true;
    bool FbModeActionsEnabled = true;
    bool FbEnCfgBusy = false;
    bool FbSending = false;
};
