#pragma once
// TFwUpService: the upgrade server of the run and what an upgrade window opens with. The server is made on
// first use, with its log on the main log view, and kept until the service goes. A window is asked for with
// the values of a listed module (its MAC, the address it answered from, the local address and binding it
// answered on) or, for a module that is not listed, with none; the window listens to WindowRequested and
// makes one window per request.
#include "uFirewallCheck.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ILineView;
class ISubject_FwUp;
class TDevice;
class TIniFwUp;

// The fields an upgrade window is filled with.
struct TrFwUpTarget {
    QString sFileName;
    QString sMac;
    QString sDevIp;
    QString sLoIp;
    int iBindingIndex = -1;
    friend bool operator==(const TrFwUpTarget&, const TrFwUpTarget&) = default;
};

class TFwUpService : public QObject {
    Q_OBJECT
public:
    // AIni holds the remembered upgrade values (the program's one instance by default).
    explicit TFwUpService(ILineView* ALogView, TIniFwUp* AIni = nullptr, QObject* AOwner = nullptr);
    ~TFwUpService() override;

    // The server, made and given its log on the first call.
    std::shared_ptr<ISubject_FwUp> GetFwUpSvr();
    bool bServerMade() const { return bool(FServer); }
    TIniFwUp* Ini() const { return FIni; }
    // Replaces the firewall check asked before a window for a module that is not listed.
    void SetFirewallCheck(std::function<TeFirewallState()> ACheck) { FFirewallCheck = std::move(ACheck); }

    // The remembered firmware path and the module's values; the binding index -1 for no module.
    TrFwUpTarget TargetOf(const TDevice* ADev) const;

    // A listed module; the device list has checked the firewall already.
    void OpenForDevice(TDevice* ADev);
    // A module that is not listed: the fields start empty, except the remembered firmware path.
    void OpenUnlisted();

signals:
    void WindowRequested(const TrFwUpTarget& ATarget);
    // The firewall would drop the module's requests: the window shows this instead of an upgrade window.
    void WarningRequested(const QString& AsText);

private:
    ILineView* FLogView;
    TIniFwUp* FIni;
    std::function<TeFirewallState()> FFirewallCheck;
    std::shared_ptr<ISubject_FwUp> FServer;
};
