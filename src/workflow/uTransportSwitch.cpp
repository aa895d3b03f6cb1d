/*
 * Switches the window between the network and the serial transceiver and runs the actions that
 * depend on which one the TSendHub holds. UseUdp and UseUart drop the current transceiver through
 * DropTrx, make and configure the new one, hand it to the hub, then emit signals so the window
 * resets. Search and serial settings are turned from texts into parameter records and passed to
 * whatever ISend the hub exposes at that moment. The serial texts are also kept in FSerialTexts
 * for the next serial switch or port open. The three busy flags change only through their setters,
 * which emit only on a real change.
 */
#include "uTransportSwitch.h"

#include "uDmDatabase.h"
#include "uIniOpt.h"
#include "uIniSearch.h"
#include "uPublic.h"
#include "uResText.h"
#include "uSendHub.h"
#include "uUartTrx.h"
#include "uUdpTrx.h"

#include <QPointer>
#include <QScopeGuard>

TTransportSwitch::TTransportSwitch(TSendHub& AHub, TDmDatabase& ADb, ILineView* ALogView, TRichEditCtrl* AMainLog,
                                   QObject* AOwner)
    : QObject(AOwner), FHub(AHub), FDb(ADb), FLogView(ALogView), FMainLog(AMainLog)
{
}

TTransportSwitch::~TTransportSwitch() = default;

void TTransportSwitch::StartDefault()
{
    if (FDb.QueryOptBool(QStringLiteral("default_use_udp")))
        UseUdp();
    else
        UseUart();
}

void TTransportSwitch::DropTrx()
{
    // An active sender is deactivated while the hub still holds it, so the old port closes on its
    // own transceiver before the hub lets go of it.
    if (ISend* send = FHub.Send(); send && send->GetIsActive())
        send->SetIsActive(false);
    // Destroyed before the next one is made: a new endpoint binds the ports the old one held.
    FHub.SetTrx(nullptr);
}

void TTransportSwitch::UseUdp()
{
    // A switch asked for while another is running, for instance from a slot reached by one of the
    // signals below, is ignored.
    if (!FbModeActionsEnabled)
        return;
    setModeActionsEnabled(false);
    // The guard re-enables the mode actions on every return path, and only after all the signals
    // below have been emitted.
    const auto enable = qScopeGuard([this] { setModeActionsEnabled(true); });
    DropTrx();

    auto trx = std::make_unique<TUdpTrx>();
    // giSendIntervalMs is global, so the interval of the transport chosen last wins. qMax keeps
    // the queue interval at 1 ms or more: an ini value of 0 gives 1.
    giSendIntervalMs = gIniOpt.FATUdpSendIntervalMs;
    trx->SetQueueParams(quint32(qMax(1, giSendIntervalMs)), gIniOpt.FATMaxReSendNum);
    if (FLogView)
        trx->CreatLogCtrl(FLogView);
    FHub.SetTrx(std::move(trx));
    FbNetwork = true;

    emit ApplyFeatureSwitchesRequested(true);
    emit ClearViewsRequested();
    // The stored word, port and hosts are re-applied because the new transceiver starts without
    // them.
    ApplySearchSettings(gIniSearch.FSearchWord, QString::number(gIniSearch.FSearchPort));
    emit ModeChanged(true);
}

void TTransportSwitch::UseUart()
{
    if (!FbModeActionsEnabled)
        return;
    setModeActionsEnabled(false);
    const auto enable = qScopeGuard([this] { setModeActionsEnabled(true); });
    DropTrx();

    auto trx = std::make_unique<TUartTrx>();
    giSendIntervalMs = gIniOpt.FATUartSendIntervalMs;
    trx->SetQueueParams(quint32(qMax(1, giSendIntervalMs)), gIniOpt.FATMaxReSendNum);
    if (FLogView)
        trx->CreatLogCtrl(FLogView);
    // Connected before the hub takes the object, so the port's own open and close events reach the
    // window through PortStateChanged.
    connect(trx->Comm(), &TCommCtrl::OpenStatusChanged, this, &TTransportSwitch::PortStateChanged);
    // The raw pointer is taken before the move because trx is empty afterwards; from here on the
    // hub owns the object.
    TUartTrx* uart = trx.get();
    FHub.SetTrx(std::move(trx));
    FDb.DefQueryOrders(uart->GetCurrentDev()->Orders());
    FbNetwork = false;

    emit ApplyFeatureSwitchesRequested(false);
    emit ClearViewsRequested();
    ApplySerialSettings(FSerialTexts);
    // A new serial transceiver starts with its port closed, so the window resets its port button.
    emit PortStateChanged(false);
    emit ModeChanged(false);
}

TrUdpTrxParam TTransportSwitch::SearchParam(const QString& AsWord, const QString& AsPortText)
{
    bool ok = false;
    // The text is trimmed and read in base 10: " 8080 " gives 8080, while "0", "70000" or "abc"
    // fall back to gwDefSearchPort.
    const int port = AsPortText.trimmed().toInt(&ok, 10);
    TrUdpTrxParam p;
    p._sSearchWord = AsWord;
    p._iSearchPort = ok && port > 0 && port <= 65535 ? quint16(port) : gwDefSearchPort;
    p._iBindPort = p._iSearchPort;
    return p;
}

QString TTransportSwitch::ApplySearchHosts(const QString& AsText)
{
    // The hosts text is stored as typed even when it does not parse, and ApplySearchSettings then
    // passes it to the transceiver.
    gIniSearch.FSearchHosts = AsText;
    ApplySearchSettings(gIniSearch.FSearchWord, QString::number(gIniSearch.FSearchPort));
    THostList list;
    QString problem;
    // This list serves only to produce the message and is discarded afterwards.
    list.Parse(AsText, problem);
    return problem;
}

void TTransportSwitch::ApplySearchSettings(const QString& AsWord, const QString& AsPortText)
{
    TrUdpTrxParam p = SearchParam(AsWord, AsPortText);
    // The hosts always come from gIniSearch, so a caller that changes them must store them there
    // first, as ApplySearchHosts does.
    p._sHosts = gIniSearch.FSearchHosts;
    gIniSearch.FSearchWord = p._sSearchWord;
    gIniSearch.FSearchPort = p._iSearchPort;
    // Without a transceiver only gIniSearch is updated; the next UseUdp passes the values on.
    if (ISend* send = FHub.Send())
        send->SetTrxParam(p);
}

TrOpenCom TTransportSwitch::OpenComFromTexts(const TrSerialTexts& ATexts)
{
    const TrSerialTexts t = TSoftCfg::Valid(ATexts);
    TrOpenCom p;
    p.sComName = t.sComName.toLocal8Bit();
    bool ok = false;
    const uint baud = t.sBaud.trimmed().toUInt(&ok, 10);
    // "9600" gives 9600, while an empty text, "0" or "-1" gives 115200.
    p.BaudRate = ok && baud > 0 ? baud : 115200;
    p.Parity = TParity(TCommCtrl::TextToParity(t.sParity));
    p.ByteSize = TByteSize(TCommCtrl::TextToByteSize(t.sByteSize));
    p.StopBits = TStopBits(TCommCtrl::TextToStopBits(t.sStopBits));
    p.FcType = TCommCtrl::TextToFcType(t.sFc);
    p.iReadIntervalTimeout = 50;
    return p;
}

void TTransportSwitch::ApplySerialSettings(const TrSerialTexts& ATexts)
{
    FSerialTexts = ATexts;
    if (ISend* send = FHub.Send())
        send->SetTrxParam(OpenComFromTexts(ATexts));
}

// qobject_cast yields null while the hub holds the network transceiver or none at all, which turns
// the serial-only methods below into no-ops.
TUartTrx* TTransportSwitch::UartTrx() const { return qobject_cast<TUartTrx*>(FHub.Trx()); }

bool TTransportSwitch::OpenPort()
{
    TUartTrx* uart = UartTrx();
    if (!uart)
        return false;
    // The settings are pushed first so the port opens with the latest texts, including a port name
    // changed while it was closed.
    ApplySerialSettings(FSerialTexts);
    return uart->SetIsActive(true);
}

void TTransportSwitch::ClosePort()
{
    if (TUartTrx* uart = UartTrx())
        uart->SetIsActive(false);
}

bool TTransportSwitch::bPortOpen() const
{
    TUartTrx* uart = UartTrx();
    return uart && uart->GetIsActive();
}

QString TTransportSwitch::PortButtonCaption(bool AbOpen)
{
    return LoadResText(AbOpen ? resCptActionUartClose : resCptActionUartOpen);
}

void TTransportSwitch::EnterCfgMode()
{
    TUartTrx* uart = UartTrx();
    if (!uart || FbEnCfgBusy)
        return;
    setEnCfgBusy(true);
    // If this object is deleted while EnterCfgMode runs, the busy flag is left alone; otherwise it
    // is cleared once the call returns.
    const QPointer<TTransportSwitch> self(this);
    uart->EnterCfgMode(FMainLog);
    if (self)
        setEnCfgBusy(false);
}

void TTransportSwitch::LeaveCfgMode()
{
    ISend* send = FHub.Send();
    // Without a sender or a current device nothing is sent.
    if (TDevice* dev = send ? send->GetCurrentDev() : nullptr)
        send->SendStrToDev(dev, QStringLiteral("AT+ENTM\r\n"));
}

QString TTransportSwitch::FreeTextToSend(const QString& AsText)
{
    // "at+ver" becomes "at+ver\r\n", while "AT\r" and "hello" stay unchanged.
    if (AsText.startsWith(QLatin1String("AT"), Qt::CaseInsensitive) && !AsText.endsWith(QLatin1Char('\r'))
        && !AsText.endsWith(QLatin1String("\r\n")))
        return AsText + QStringLiteral("\r\n");
    return AsText;
}

void TTransportSwitch::SendFreeText(const QString& AsText)
{
    ISend* send = FHub.Send();
    // Empty text, no sender, or a send still under way all return at once, which also keeps a
    // nested call from sending twice.
    if (!send || FbSending || AsText.isEmpty())
        return;
    setSending(true);
    const QPointer<TTransportSwitch> self(this);
    send->SendStrToDevs(FreeTextToSend(AsText));
    if (self)
        setSending(false);
}

void TTransportSwitch::setModeActionsEnabled(bool AbEnabled)
{
    // Emitting only on a real change lets the window bind the signal directly to an action's
    // enabled state.
    if (FbModeActionsEnabled == AbEnabled)
        return;
    FbModeActionsEnabled = AbEnabled;
    emit ModeActionsEnabledChanged(AbEnabled);
}

void TTransportSwitch::setEnCfgBusy(bool AbBusy)
{
    if (FbEnCfgBusy == AbBusy)
        return;
    FbEnCfgBusy = AbBusy;
    emit EnCfgBusyChanged(AbBusy);
}

void TTransportSwitch::setSending(bool AbSending)
{
    if (FbSending == AbSending)
        return;
    FbSending = AbSending;
    emit SendingChanged(AbSending);
}
