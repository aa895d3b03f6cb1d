/*
 * Connects loaded plug-ins to devices. Start loads the plug-in folder once and adds row-menu
 * entries, while BuildToolBarButtons creates or renames bar buttons; both ask each folder child
 * for its caption with a "GetMessage" call. A click defers OpenForm through a queued invocation
 * that carries the device's MAC rather than its pointer, and OpenForm looks the device up again.
 * While the modal window shows, the bridge is subscribed to the device's "Dll2Dev/" notification
 * id, which Notify handles, and it unsubscribes afterwards. PublishRcvStr forwards each text a
 * device sends to its "/Dev2Dll" name.
 */
#include "uPluginBridge.h"

#include "uDevListLogic.h"
#include "uPublic.h"
#include "uResText.h"
#include "uRichEditCtrl.h"
#include "uSendHub.h"
#include "uTransportSwitch.h"

#include <algorithm>

namespace {
const QString csDll2Dev = QStringLiteral("Dll2Dev/");
const QString csDev2Dll = QStringLiteral("/Dev2Dll");

// The request texts built in AskCaption and OpenForm pass through this UTF-8 round trip.
QString Utf8Text(const QString& AsText) { return QString::fromUtf8(AsText.toUtf8()); }
} // namespace

TPluginBridge::TPluginBridge(TSendHub& AHub, TDevListLogic& ADevList, const TTransportSwitch& ASwitch,
                             TRichEditCtrl* AMainLog, QObject* AOwner)
    : QObject(AOwner), FHub(AHub), FDevList(ADevList), FSwitch(ASwitch), FMainLog(AMainLog)
{
    connect(&FHub, &TSendHub::RcvStr, this, &TPluginBridge::PublishRcvStr);
    // A refused plug-in is reported with its file and reason, both to the main log when there is
    // one and to qWarning.
    connect(&FManager, &TPluginManager::Refused, this, [this](const QString& AsFile, const QString& AsReason) {
        const QString line = LoadResText(resPluginSkipped).arg(AsFile, AsReason);
        if (FMainLog)
            FMainLog->AddWarn(line);
        qWarning("%s", qPrintable(line));
    });
}

// The destructor body runs before the member FManager is destroyed, so every subscription is
// dropped while the manager still exists.
TPluginBridge::~TPluginBridge() { FManager.Hub().UnsubscribeAll(); }

void TPluginBridge::Start(const QString& AsFolder)
{
    if (FbStarted)
        return;
    FbStarted = true;
    FManager.LoadFolder(AsFolder);
    BuildMenuEntries();
}

bool TPluginBridge::bHasUartFwUpService() const { return FManager.Tree().Find(gsSvcUartFwUp) != nullptr; }

bool TPluginBridge::AskCaption(const TServiceNode& AFolder, int AiIndex, TrServiceCaption& ACaption) const
{
    // A child counts only when its service is a form and the running instance found by its id
    // offers the message interface. Otherwise no entry or button is made for it.
    const TServiceNode* child = AFolder.Child(AiIndex);
    if (!child || !qobject_cast<IPluginForm*>(child->Service()))
        return false;
    auto* message = qobject_cast<IPluginMessage*>(FManager.Tree().ServiceById(child->iId()));
    if (!message)
        return false;
    TPluginParams request;
    request.Add(QStringLiteral("@"), Utf8Text(QStringLiteral("GetMessage")));
    TPluginParams reply;
    message->Call(request, &reply);
    // When the reply lacks "Caption" or "Name", the node's own name is used for that field.
    ACaption.sCaption = reply.Has(QStringLiteral("Caption")) ? reply.TextOf(QStringLiteral("Caption")) : child->sName();
    ACaption.sName = reply.Has(QStringLiteral("Name")) ? reply.TextOf(QStringLiteral("Name")) : child->sName();
    return true;
}

void TPluginBridge::BuildMenuEntries()
{
    const TServiceNode* folder = FManager.Tree().Find(gsSvcDevPopupMenu);
    if (!folder || !folder->bFolder())
        return;
    for (int i = 0; i < folder->ChildCount(); ++i) {
        TrServiceCaption caption;
        if (!AskCaption(*folder, i, caption))
            continue;
        // The window opens after the menu's click is handled, never inside it.
        FDevList.AddMenuEntry({caption.sCaption, QString(), [this, i](TDevice* ADev) {
                                   // The entry captures the child's position and, at click time,
                                   // the MAC. If the device is gone when the queued call runs,
                                   // OpenForm does nothing.
                                   QMetaObject::invokeMethod(this, [this, i, mac = ADev->DsMac()] { OpenForm(gsSvcDevPopupMenu, i, mac, true); },
                                                             Qt::QueuedConnection);
                               }});
    }
}

void TPluginBridge::BuildToolBarButtons()
{
    const TServiceNode* folder = FManager.Tree().Find(gsSvcDevParamToolBar);
    if (!folder || !folder->bFolder())
        return;
    for (int i = 0; i < folder->ChildCount(); ++i) {
        TrServiceCaption caption;
        if (!AskCaption(*folder, i, caption))
            continue;
        // Buttons are keyed by object name. A new name gets a button that keeps the child position
        // it had when made. Every seen name then gets its caption refreshed and announced, new or
        // not.
        const bool known = std::any_of(FButtons.cbegin(), FButtons.cend(),
                                       [&](const TrPluginButton& b) { return b.sName == caption.sName; });
        if (!known) {
            FButtons.append({caption.sName, caption.sCaption, i});
            emit ButtonAdded(FButtons.last());
        }
        for (TrPluginButton& b : FButtons)
            if (b.sName == caption.sName)
                b.sCaption = caption.sCaption;
        emit ButtonCaptionChanged(caption.sName, caption.sCaption);
    }
}

TDevice* TPluginBridge::ToolBarDevice() const
{
    // On the network the module the last row menu was opened on, whichever module the grid shows.
    return DeviceByMac(FDevList.sMenuTitle());
}

TDevice* TPluginBridge::DeviceByMac(const QString& AsMac) const
{
    ISend* send = FHub.Send();
    if (!send)
        return nullptr;
    // On the serial port there is one module, whatever MAC it reported.
    return FSwitch.bNetwork() ? send->GetDevices()->GetDevByMac(AsMac) : send->GetCurrentDev();
}

void TPluginBridge::ToolBarButtonClicked(int AiIndex)
{
    TDevice* dev = ToolBarDevice();
    if (!dev)
        return;
    QMetaObject::invokeMethod(this, [this, AiIndex, mac = dev->DsMac()] { OpenForm(gsSvcDevParamToolBar, AiIndex, mac, false); },
                              Qt::QueuedConnection);
}

void TPluginBridge::OpenForm(const QString& AsFolder, int AiIndex, const QString& AsMac, bool AbMenu)
{
    TDevice* dev = DeviceByMac(AsMac);
    const TServiceNode* folder = FManager.Tree().Find(AsFolder);
    // The folder and index are checked again, because the form opens after the click has been
    // handled.
    if (!dev || !folder || !folder->bFolder() || AiIndex < 0 || AiIndex >= folder->ChildCount())
        return;
    QObject* service = folder->Child(AiIndex)->Service();
    auto* form = qobject_cast<IPluginForm*>(service);
    if (!form)
        return;
    int notifyId = -1;
    auto* message = qobject_cast<IPluginMessage*>(service);
    // Only a ready form with the message interface gets the request and a subscription. The menu
    // form sends IP, name, MAC, version and bind IP, while the bar form sends only the MAC.
    if (form->bReady() && message) {
        TPluginParams request;
        request.Add(QStringLiteral("@"), Utf8Text(QStringLiteral("SetMessage")));
        if (AbMenu) {
            request.Add(QStringLiteral("IP"), Utf8Text(dev->DsIp()));
            request.Add(QStringLiteral("Name"), Utf8Text(dev->DsName()));
            request.Add(QStringLiteral("MAC"), Utf8Text(dev->DsMac()));
            request.Add(QStringLiteral("Ver"), Utf8Text(dev->DsVer()));
            request.Add(QStringLiteral("BindIP"), Utf8Text(dev->BindIP()));
        } else {
            request.Add(QStringLiteral("MAC"), Utf8Text(dev->DsMac()));
        }
        message->Call(request, nullptr);
        notifyId = FManager.NotifyId(csDll2Dev + dev->DsMac());
        // The bridge subscribes only when the device has no notification id yet (-1).
        if (dev->NotifyId() == -1)
            FManager.Subscribe(notifyId, this);
        dev->setNotifyId(notifyId);
    }
    // Blocks until the plug-in's window is closed; the event loop runs meanwhile, so the device may be gone.
    form->ShowModal(TPluginParams());
    // notifyId is non-negative only when the request was sent. After the window closes, the device
    // is found again by MAC, and if it still exists its id is reset to -1.
    if (notifyId >= 0) {
        FManager.Unsubscribe(notifyId, this);
        if (TDevice* still = DeviceByMac(AsMac))
            still->setNotifyId(-1);
    }
    emit FormClosed(AsFolder, AiIndex);
}

void TPluginBridge::Notify(int AiId, const TPluginParams& AParams)
{
    const QString name = FManager.NotifyName(AiId);
    // Only names starting with "Dll2Dev/" are handled, and the MAC is the text after that prefix.
    if (!name.startsWith(csDll2Dev))
        return;
    TDevice* dev = DeviceByMac(name.mid(csDll2Dev.size()));
    // A notification needs at least two texts: text 0 selects the kind and text 1 is the payload.
    // Any other kind is ignored.
    if (!dev || AParams.Count() < 2)
        return;
    const QString kind = AParams.Text(0);
    if (kind == QLatin1String("Log")) {
        if (FMainLog)
            FMainLog->AddHint(AParams.Text(1));
    } else if (kind == QLatin1String("Str")) {
        if (ISend* send = FHub.Send())
            send->SendStrToDev(dev, AParams.Text(1));
    }
}

void TPluginBridge::PublishRcvStr(TDevice* ADev, const QString& AsStr)
{
    if (!ADev)
        return;
    // A name nobody ever asked an id for has no subscriber.
    const int id = FManager.Hub().FindId(ADev->DsMac() + csDev2Dll);
    if (id < 0)
        return;
    // The received text is published as one unnamed entry, without the UTF-8 round trip.
    TPluginParams params;
    params.Add(QString(), AsStr);
    FManager.Publish(id, params);
}
