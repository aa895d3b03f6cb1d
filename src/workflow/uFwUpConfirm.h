#pragma once
// TFwUpConfirm: whether upgraded modules come back. A finished transfer only proves that the image left this
// machine; the module must restart and answer discovery again with another version. For each module watched
// it searches through the current transceiver every few seconds and reads the discovery answers that carry
// the module's MAC and arrive on the local address it was upgraded through, until one shows the version
// hoped for or the wait runs out.
#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <memory>

class TDevice;
class TSendHub;
struct TrBinding;

enum TeFwUpConfirm {
    fcConfirmed,     // answered with a version other than before (or the one expected)
    fcOldVersion,    // answered, but still with the version it had before
    fcOtherVersion,  // answered with neither the old nor the expected version
    fcReappeared,    // answered; with no version to compare against nothing more can be said
    fcNotSeen,       // did not answer within the wait
};

// One discovery answer: the module's MAC and version and the local address it arrived on.
struct TrFwUpSighting {
    QString sMac;
    QString sVer;
    QString sLoIp;
};

class TFwUpConfirm : public QObject {
    Q_OBJECT
public:
    static constexpr int ciDefaultWaitS = 60;
    static constexpr int ciDefaultSearchEveryMs = 2000;

    explicit TFwUpConfirm(TSendHub& AHub, QObject* AOwner = nullptr);
    ~TFwUpConfirm() override;

    // How often a search goes out while a module is watched.
    void setiSearchEveryMs(int AiMs) { FSearchTimer.setInterval(AiMs); }

    // Watches a module from now for AiWaitMs. AsLoIp: the local address it was upgraded through (empty: any).
    // AsOldVer: its version before the upgrade (empty: unknown). AsExpectVer: the version it must come back
    // with (empty: any other than AsOldVer). Watching a MAC again starts its wait over.
    void Watch(const QString& AsMac, const QString& AsLoIp, const QString& AsOldVer, const QString& AsExpectVer, int AiWaitMs);
    // Stops watching a module without a verdict (no Done for it).
    void Unwatch(const QString& AsMac);
    int iWatching() const { return int(FWatched.size()); }

    // The verdict on a module that answered with AsVer (an empty AsVer: it did not answer).
    static TeFwUpConfirm Judge(const QString& AsVer, const QString& AsOldVer, const QString& AsExpectVer);
    // The verdict in words, such as "came back with the old version V1.0.3".
    static QString ResultText(TeFwUpConfirm AResult, const QString& AsVer, const QString& AsOldVer, const QString& AsExpectVer, int AiWaitS);

signals:
    // Every discovery answer read while watching.
    void Seen(const TrFwUpSighting& ASighting);
    // A module's wait ended: confirmed at its first answer with the version hoped for, otherwise when the
    // wait ran out (with the last version it answered with, or none). A module that has not answered at all
    // is asked once more, a search interval after the wait, before it is reported not seen.
    void Done(const QString& AsMac, TeFwUpConfirm AResult, const QString& AsVer);

private:
    struct TWatch {
        QString sLoIp;
        QString sOldVer;
        QString sExpectVer;
        QString sLastVer;  // the last version it answered with during the wait
        bool bAskedAgain = false;  // the wait ran out unanswered and one more search went out
        std::unique_ptr<QTimer> Deadline;
    };

    void NewDev(TDevice* ADev);
    void RcvStr(TDevice* ADev, const QString& AsText);
    void Sighted(const TrFwUpSighting& ASighting);
    void WaitOver(const QString& AsMac);
    void Finish(const QString& AsMac, TeFwUpConfirm AResult, const QString& AsVer);

    TSendHub& FHub;
    QTimer FSearchTimer;
    std::map<QString, TWatch> FWatched;  // by MAC, upper case
};
