/*
 * Implements a device and the ordered list of devices. Each TDevice owns its orders and its send
 * queue, and the queue holds raw pointers into those orders, so the constructor attaches the queue
 * to the orders and the destructor detaches it before freeing both. TDevices owns its devices,
 * appends them through Add or AddEx, and looks them up by position, by rank among the checked
 * devices, by peer endpoint or by MAC. The static row names and captions build labels for the
 * parameter grid.
 */
#include "uDevice.h"

#include "uProFun.h"
#include "uResText.h"

TDevice::TDevice() : FOrders(std::make_unique<TOrders>()), FQueue(std::make_unique<TOrderQueue>())
{
    // Attaching lets TOrders::Clear empty the queue before it frees the orders the queue points
    // to.
    FOrders->AttachQueue(FQueue.get());
}

TDevice::~TDevice()
{
    // Detaching first matters: the TOrders destructor calls Clear, which would otherwise empty the
    // queue that the next line has already freed.
    FOrders->AttachQueue(nullptr);
    FQueue.reset();
    FOrders.reset();
}

TrBinding TDevice::Binding() const
{
    TrBinding b;
    b._sIP = FBindIP;
    b._wPort = FBindPort;
    b._sPeerIP = FBindPeerIP;
    b._wPeerPort = FBindPeerPort;
    b._iIndex = FBindIndex;
    return b;
}

void TDevice::SetDBinding(const TrBinding& ABinding)
{
    FBindIP = ABinding._sIP;
    FBindPeerIP = ABinding._sPeerIP;
    FBindPort = ABinding._wPort;
    FBindPeerPort = ABinding._wPeerPort;
    FBindIndex = ABinding._iIndex;
}

QString TDevice::GetDevRowName(const QString& AsMac)
{
    Q_UNUSED(AsMac);
    return QStringLiteral("cxGrid_Dev_Dev");
}

QString TDevice::GetDevRowCaption(const QString& AsMac)
{
    const QString mac = AsMac.isEmpty() ? QString() : QStringLiteral("[ ") + AsMac + QStringLiteral(" ]");
    return LoadResText(resParamsQueryFromDevice) + mac + QStringLiteral(" : ");
}

TDevice* TDevices::AddEx(const QString& AsIp, const QString& AsMac, const QString& AsName, const QString& AsVer,
                         const TrBinding& ABinding)
{
    if (!IsIpText(AsIp))
        return nullptr;
    QString mac;
    QString name;
    // When AsMac fails IsMacText but AsName passes it, AsName becomes the MAC and AsMac the name;
    // when neither passes, the answer is dropped.
    if (IsMacText(AsMac)) {
        mac = AsMac;
        name = AsName;
    } else if (IsMacText(AsName)) {
        mac = AsName;
        name = AsMac;
    } else {
        return nullptr;
    }
    TDevice* dev = Add();
    dev->setDsIp(AsIp);
    dev->setDsMac(mac);
    dev->setDsName(name);
    dev->setDsVer(AsVer);
    dev->SetDBinding(ABinding);
    return dev;
}

TDevice* TDevices::Add()
{
    FItems.push_back(std::make_unique<TDevice>());
    return FItems.back().get();
}

TDevice* TDevices::GetItem(int AiIndex) const
{
    if (AiIndex < 0 || AiIndex >= Count())
        return nullptr;
    return FItems[size_t(AiIndex)].get();
}

int TDevices::IndexOf(const TDevice* ADev) const
{
    for (size_t k = 0; k < FItems.size(); ++k)
        if (FItems[k].get() == ADev)
            return int(k);
    return -1;
}

int TDevices::SelectedCount() const
{
    int n = 0;
    for (const auto& dev : FItems)
        if (dev->DbChecked())
            ++n;
    return n;
}

TDevice* TDevices::GetSelectedItem(int AiIndex) const
{
    if (AiIndex < 0)
        return nullptr;
    int k = 0;
    // k counts only checked devices, because && skips the increment for the others. For example,
    // checked flags false, true, true with AiIndex 1 give the third device.
    for (const auto& dev : FItems)
        if (dev->DbChecked() && k++ == AiIndex)
            return dev.get();
    return nullptr;
}

TDevice* TDevices::GetDevByPeer(const TrBinding& ABinding) const
{
    // Local IP, local port and index are not compared.
    for (const auto& dev : FItems)
        if (dev->BindPeerIP() == ABinding._sPeerIP && dev->BindPeerPort() == ABinding._wPeerPort)
            return dev.get();
    return nullptr;
}

TDevice* TDevices::GetDevByMac(const QString& AsMac) const
{
    for (const auto& dev : FItems)
        if (dev->DsMac() == AsMac)
            return dev.get();
    return nullptr;
}

QString TDevices::GetDevsRowName(const TDevices* ADevs)
{
    Q_UNUSED(ADevs);
    return QStringLiteral("cxGrid_Devs_SelectedCount");
}

QString TDevices::GetDevsRowCaption(const TDevices* ADevs)
{
    const int n = ADevs ? ADevs->SelectedCount() : 0;
    QString suffix;
    // GetSelectedItem is only reached when n is 1 or more, so ADevs is non-null there. For
    // example, three selected devices give [ first MAC .. third MAC ].
    if (n == 1)
        suffix = QStringLiteral(" [ ") + ADevs->GetSelectedItem(0)->DsMac() + QStringLiteral(" ]");
    else if (n >= 2)
        suffix = QStringLiteral(" [ ") + ADevs->GetSelectedItem(0)->DsMac() + QStringLiteral(" .. ") +
                 ADevs->GetSelectedItem(n - 1)->DsMac() + QStringLiteral(" ]");
    return LoadResText(resDevsSelectedNum) + QStringLiteral(" : ") + QString::number(n) + QLatin1Char(' ') + suffix +
           QLatin1Char(',') + LoadResText(resSelectedEffect);
}
