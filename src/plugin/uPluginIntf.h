#pragma once
// The one header a plug-in library includes. A plug-in is a Qt plug-in (a shared library, "*.so") placed
// directly in the program's folder. Its root object implements IPluginLibrary and declares
// ZYK_PLUGIN_IID in Q_PLUGIN_METADATA; at start the program calls Register, where the library puts its
// services into the program's service tree and takes the notification ids it needs. The program talks to
// a service through the interfaces a service's QObject offers (qobject_cast): IPluginForm to show a window
// and IPluginMessage for requests. Everything here is header-only: a plug-in links Qt and nothing of ours.
//
// Services the program looks for (each a folder whose children are services):
//   "/Services/Form/DevPopupMenu"    each service becomes an entry of the device list's row menu
//   "/Services/Form/DevParamToolBar" each service becomes a button on the quick-action bar
//   "/Services/Forms/Uart/FwUp"      a service here lets the program offer its firmware-upgrade action
// Requests the program sends through IPluginMessage::Call (every value a text):
//   "@" = "GetMessage"                               reply "Caption" and, for bar buttons, "Name" (both optional)
//   "@" = "SetMessage", "IP", "Name", "MAC", "Ver", "BindIP"   the module a row-menu window works on
//   "@" = "SetMessage", "MAC"                        the module a bar-button window works on
// Notifications, while a window the program opened for a module is showing:
//   MAC + "/Dev2Dll"   program -> plug-in: one unnamed text parameter, a text the module sent
//   "Dll2Dev/" + MAC   plug-in -> program: parameter 0 "Log" or "Str", parameter 1 the text to write to the
//                      program's log or to send to the module as it is (carry your own "\r\n")
// A module on the serial port may have an empty MAC: the names are then "/Dev2Dll" and "Dll2Dev/".
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QtPlugin>

// The interface id of a plug-in library. The number after the slash changes with every change of this
// header; the program refuses a library that declares another one.
#define ZYK_PLUGIN_IID "net.zykcfg.PluginLibrary/1"

// An ordered list of named, typed values: the arguments and replies of requests and notifications. Names
// may be empty or repeat; look-ups by name take the first.
class TPluginParams {
public:
    TPluginParams& Add(const QString& AsName, const QVariant& AValue)
    {
        FItems.append({AsName, AValue});
        return *this;
    }
    int Count() const { return int(FItems.size()); }
    void Clear() { FItems.clear(); }
    // Past the end: an empty name and an invalid value.
    QString Name(int AiIndex) const { return InRange(AiIndex) ? FItems[AiIndex].first : QString(); }
    QVariant Value(int AiIndex) const { return InRange(AiIndex) ? FItems[AiIndex].second : QVariant(); }
    QString Text(int AiIndex) const { return Value(AiIndex).toString(); }
    // -1 when no value has that name.
    int IndexOf(const QString& AsName) const
    {
        for (int i = 0; i < FItems.size(); ++i)
            if (FItems[i].first == AsName)
                return i;
        return -1;
    }
    bool Has(const QString& AsName) const { return IndexOf(AsName) >= 0; }
    QVariant ValueOf(const QString& AsName) const { return Value(IndexOf(AsName)); }
    QString TextOf(const QString& AsName) const { return ValueOf(AsName).toString(); }

private:
    bool InRange(int AiIndex) const { return AiIndex >= 0 && AiIndex < FItems.size(); }

    QList<QPair<QString, QVariant>> FItems;
};

// Receives the notifications it subscribed to, synchronously, on the thread that publishes them.
class IPluginNotify {
public:
    virtual ~IPluginNotify() = default;
    virtual void Notify(int AiId, const TPluginParams& AParams) = 0;
};

// What the program offers a plug-in library; valid from Register until the library's root object is
// deleted, on the program's user-interface thread.
class IPluginHost {
public:
    virtual ~IPluginHost() = default;
    // Puts `AService` (not owned; it may be deleted at any time) into the folder `AsFolder`, for example
    // "/Services/Form/DevPopupMenu", under `AsName`; missing folders are made. Answers the service's id,
    // or -1 when the name is empty or holds "/", or the place is taken.
    virtual int RegisterService(const QString& AsFolder, const QString& AsName, QObject* AService) = 0;
    // The id of a notification name; the same name always gives the same id.
    virtual int NotifyId(const QString& AsName) = 0;
    // The name of an id; empty for an id never given.
    virtual QString NotifyName(int AiId) const = 0;
    // A receiver subscribes once per id; a second subscription changes nothing. Unsubscribe before the
    // receiver goes.
    virtual void Subscribe(int AiId, IPluginNotify* AReceiver) = 0;
    virtual void Unsubscribe(int AiId, IPluginNotify* AReceiver) = 0;
    // Delivers to every subscriber of the id before it returns.
    virtual void Publish(int AiId, const TPluginParams& AParams) = 0;
};

// The root object of a plug-in library.
class IPluginLibrary {
public:
    virtual ~IPluginLibrary() = default;
    virtual void Register(IPluginHost& AHost) = 0;
};

// A service that shows a window.
class IPluginForm {
public:
    virtual ~IPluginForm() = default;
    // Whether the service can be told a module (IPluginMessage "SetMessage") before its window opens.
    virtual bool bReady() = 0;
    // Shows the window and returns when it is closed; the program's windows keep working meanwhile.
    virtual void ShowModal(const TPluginParams& AArgs) = 0;
};

// A service that answers requests; `AReply` may be null when the program reads no reply.
class IPluginMessage {
public:
    virtual ~IPluginMessage() = default;
    virtual void Call(const TPluginParams& ARequest, TPluginParams* AReply) = 0;
};

Q_DECLARE_INTERFACE(IPluginLibrary, ZYK_PLUGIN_IID)
Q_DECLARE_INTERFACE(IPluginForm, "{8B1FC131-122E-4961-9A85-833DF892AC1A}")
Q_DECLARE_INTERFACE(IPluginMessage, "{E367142F-B866-4419-9AC1-A29F0D43DA5F}")
