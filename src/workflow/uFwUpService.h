#pragma once
// TFwUpService: the upgrade server of the run and what an upgrade window opens with. The server is made on
// first use, with its log on the main log view, and kept until the service goes. A window is asked for with
// the values of a listed module (its MAC, the address it answered from, the local address and binding it
// answered on) or, for a module that is not listed, with none; the window listens to WindowRequested and
// makes one window per request. After a window's transfer ends well, the service waits for the module to
// answer a search again and logs the version it came back with, or a warning when it does not. The upgrade
// history (shared with zykcfg-cli) learns the tag each module announced and, once a module came back, the size
// of the image it took.
#include "uFirewallCheck.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ILineView;
class ISubject_FwUp;
class TDevice;
class TFwUpConfirm;
class TFwUpHistory;
class TFwUpLogic;
class TIniFwUp;
class TRichEditCtrl;
class TSendHub;

// The fields an upgrade window is filled with.
struct TrFwUpTarget {
    QString sFileName;
    QString sMac;
    QString sDevIp;
    QString sLoIp;
    int iBindingIndex = -1;
    QString sVer;  // the module's version as listed, to tell the new one by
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

    // The transceiver whose searches tell whether an upgraded module comes back.
    void setHub(TSendHub* AHub) { FHub = AHub; }
    // How long a module may take to answer again after its transfer.
    void setiConfirmWaitMs(int AiMs) { FiConfirmWaitMs = AiMs; }
    void setiConfirmSearchEveryMs(int AiMs);
    // Follows a window's upgrade (opened for ATarget): when its transfer ends well, waits for the module.
    void FollowUpgrade(TFwUpLogic& ALogic, const TrFwUpTarget& ATarget);
    // The upgrade history file (FwUpHistory.ini beside Cfg.ini by default).
    QString sHistoryFile() const { return FsHistoryFile; }
    void setsHistoryFile(const QString& AsFile) { FsHistoryFile = AsFile; }

signals:
    void WindowRequested(const TrFwUpTarget& ATarget);
    // The firewall would drop the module's requests: the window shows this instead of an upgrade window.
    void WarningRequested(const QString& AsText);

private:
    TFwUpConfirm& Confirm();
    void ConfirmDone(const QString& AsMac, int AResult, const QString& AsVer);
    // Notes in the history what ANote writes there; a failure to save is a warning in the log.
    void NoteHistory(const std::function<void(TFwUpHistory&)>& ANote);

    ILineView* FLogView;
    TIniFwUp* FIni;
    std::function<TeFirewallState()> FFirewallCheck;
    std::shared_ptr<ISubject_FwUp> FServer;
    TRichEditCtrl* FLog = nullptr;  // the server's log, on the main log view
    TSendHub* FHub = nullptr;
    TFwUpConfirm* FConfirm = nullptr;  // made on the first upgrade followed
    int FiConfirmWaitMs;
    int FiConfirmSearchEveryMs;
    QHash<QString, QString> FOldVers;  // by MAC: the version before, for the log line
    QHash<QString, std::pair<QByteArray, qint64>> FImages;  // by MAC: the tag and size of the image it took
    QString FsHistoryFile;
};
