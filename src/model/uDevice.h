#pragma once
// Devices: the modules the program talks to, and the list a transceiver owns.
#include "uOrder.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

// The endpoint binding a text arrived on, as the model keeps it: plain values, so the model needs no
// sockets. The UDP endpoint fills one from the socket that received the datagram (its local address and
// port, the sender's address and port, and the socket's position in the endpoint's binding list).
struct TrBinding {
    QString _sIP;             // local IPv4 address of the binding, dotted text
    quint16 _wPort = 0;       // local port of the binding
    QString _sPeerIP;         // address the text came from, dotted text
    quint16 _wPeerPort = 0;   // port the text came from
    qint32 _iIndex = 0;       // position of the binding in the endpoint's binding list
};

// One module: what it told about itself, where it answered, whether the user selected it, its orders
// and its send queue.
class TDevice {
public:
    TDevice();
    // Frees the queue first, then the orders.
    ~TDevice();
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    // The user has selected the device.
    bool DbChecked() const { return FDbChecked; }
    void setDbChecked(bool v) { FDbChecked = v; }
    TOrders& Orders() { return *FOrders; }
    const TOrders& Orders() const { return *FOrders; }
    // Orders waiting to be sent; refers to orders in Orders().
    TOrderQueue& Queue() { return *FQueue; }
    const TOrderQueue& Queue() const { return *FQueue; }

    QString DsIp() const { return FDsIp; }
    void setDsIp(const QString& v) { FDsIp = v; }
    QString DsName() const { return FDsName; }
    void setDsName(const QString& v) { FDsName = v; }
    QString DsMac() const { return FDsMac; }
    void setDsMac(const QString& v) { FDsMac = v; }
    QString DsVer() const { return FDsVer; }
    void setDsVer(const QString& v) { FDsVer = v; }
    // Plug-in notification identifiers; -1 for none.
    qint32 NotifyId() const { return FNotifyId; }
    void setNotifyId(qint32 v) { FNotifyId = v; }
    qint32 NotifyLogId() const { return FNotifyLogId; }
    void setNotifyLogId(qint32 v) { FNotifyLogId = v; }

    // The binding the module answered on (see SetDBinding).
    QString BindIP() const { return FBindIP; }
    QString BindPeerIP() const { return FBindPeerIP; }
    quint16 BindPort() const { return FBindPort; }
    quint16 BindPeerPort() const { return FBindPeerPort; }
    qint32 BindIndex() const { return FBindIndex; }
    // The same five values as one record.
    TrBinding Binding() const;

    bool PingReply() const { return FPingReply; }
    void setPingReply(bool v) { FPingReply = v; }

    // Copies the binding's local IP, peer IP, local port, peer port and index.
    void SetDBinding(const TrBinding& ABinding);

    // Name of the device's own row in the parameter grid: always "cxGrid_Dev_Dev", whatever the MAC.
    static QString GetDevRowName(const QString& AsMac);
    // "<resParamsQueryFromDevice>[ <mac> ] : ", the "[ <mac> ]" part only for a non-empty MAC.
    static QString GetDevRowCaption(const QString& AsMac);

private:
    bool FDbChecked = false;
    std::unique_ptr<TOrders> FOrders;
    std::unique_ptr<TOrderQueue> FQueue;
    QString FDsIp;
    QString FDsName;
    QString FDsMac;
    QString FDsVer;
    qint32 FNotifyId = -1;
    qint32 FNotifyLogId = -1;
    QString FBindIP;
    QString FBindPeerIP;
    quint16 FBindPort = 0;
    quint16 FBindPeerPort = 0;
    qint32 FBindIndex = 0;
    bool FPingReply = true;
};

// The devices of one transceiver, in the order they were added; owns them.
class TDevices {
public:
    TDevices() = default;
    TDevices(const TDevices&) = delete;
    TDevices& operator=(const TDevices&) = delete;

    // Appends a device for a discovery answer when `AsIp` is an IPv4 text and `AsMac` a MAC text, or else
    // when `AsIp` is an IPv4 text and `AsName` a MAC text (name and MAC swapped); returns nullptr otherwise.
    // Never looks for an existing device.
    TDevice* AddEx(const QString& AsIp, const QString& AsMac, const QString& AsName, const QString& AsVer,
                   const TrBinding& ABinding);
    // Appends a blank device (the serial transceiver's single device).
    TDevice* Add();
    // The device at a zero-based position, or nullptr outside the list.
    TDevice* GetItem(int AiIndex) const;
    int Count() const { return int(FItems.size()); }
    int IndexOf(const TDevice* ADev) const;
    void Clear() { FItems.clear(); }

    // Devices with DbChecked true.
    int SelectedCount() const;
    // Selected device number `AiIndex` (zero-based, counting only selected devices, in list order), or nullptr.
    TDevice* GetSelectedItem(int AiIndex) const;
    // The first device whose BindPeerIP equals the binding's peer IP (exact text) and whose BindPeerPort
    // equals its peer port, or nullptr.
    TDevice* GetDevByPeer(const TrBinding& ABinding) const;
    // The first device whose MAC equals `AsMac` exactly (case-sensitive), or nullptr.
    TDevice* GetDevByMac(const QString& AsMac) const;

    // Name of the selection summary row of the parameter grid: always "cxGrid_Devs_SelectedCount".
    static QString GetDevsRowName(const TDevices* ADevs);
    // Caption of that row from the selected devices of `ADevs` (none for nullptr).
    static QString GetDevsRowCaption(const TDevices* ADevs);

private:
    std::vector<std::unique_ptr<TDevice>> FItems;
};
