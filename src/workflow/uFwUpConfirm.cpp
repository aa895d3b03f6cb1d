/*
 * Watches modules after their transfer until discovery shows them again. Watch arms a per-MAC
 * deadline and the shared search timer; answers arrive as NewDev or RcvStr and pass through
 * Sighted; each watch ends in Finish, which emits Done. A new or expected version ends the watch
 * at once, while an old or other version becomes the verdict only when the deadline runs out. The
 * periodic search runs only while some module is watched.
 */
#include "uFwUpConfirm.h"

#include "uDevice.h"
#include "uParseImpl.h"
#include "uSendHub.h"

namespace {
QString MacKey(QString AsMac)
{
    AsMac.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    return AsMac.toUpper();
}
} // namespace

TFwUpConfirm::TFwUpConfirm(TSendHub& AHub, QObject* AOwner) : QObject(AOwner), FHub(AHub)
{
    FSearchTimer.setInterval(ciDefaultSearchEveryMs);
    connect(&FSearchTimer, &QTimer::timeout, this, [this] {
        if (ISend* send = FHub.Send())
            send->Search();
    });
    connect(&FHub, &TSendHub::NewDev, this, &TFwUpConfirm::NewDev);
    connect(&FHub, &TSendHub::RcvStr, this, &TFwUpConfirm::RcvStr);
}

TFwUpConfirm::~TFwUpConfirm() = default;

void TFwUpConfirm::Watch(const QString& AsMac, const QString& AsLoIp, const QString& AsOldVer, const QString& AsExpectVer, int AiWaitMs)
{
    const QString mac = MacKey(AsMac);
    // Watching a MAC that is already watched restarts it: the old deadline is dropped and the last
    // seen version is reset.
    TWatch& w = FWatched[mac];
    if (w.Deadline)
        w.Deadline.release()->deleteLater();
    w.sLoIp = AsLoIp;
    w.sOldVer = AsOldVer;
    w.sExpectVer = AsExpectVer;
    w.sLastVer.clear();
    w.bAskedAgain = false;
    w.Deadline = std::make_unique<QTimer>();
    w.Deadline->setSingleShot(true);
    // The lambda keeps the normalised MAC, the key WaitOver looks up.
    connect(w.Deadline.get(), &QTimer::timeout, this, [this, mac] { WaitOver(mac); });
    w.Deadline->start(AiWaitMs);
    // The first search after one interval: right after the transfer the module is still busy with the image.
    if (!FSearchTimer.isActive())
        FSearchTimer.start();
}

void TFwUpConfirm::Unwatch(const QString& AsMac)
{
    if (const auto it = FWatched.find(MacKey(AsMac)); it != FWatched.end()) {
        it->second.Deadline->stop();
        it->second.Deadline.release()->deleteLater();
        FWatched.erase(it);
    }
    if (FWatched.empty())
        FSearchTimer.stop();
}

TeFwUpConfirm TFwUpConfirm::Judge(const QString& AsVer, const QString& AsOldVer, const QString& AsExpectVer)
{
    // With an expected version, only that version confirms: old V1, expected V2, seen V3 gives
    // fcOtherVersion. Without one, any version differing from a known old one confirms, and with
    // no old version any answer gives fcReappeared.
    if (AsVer.isEmpty())
        return fcNotSeen;
    if (!AsExpectVer.isEmpty()) {
        if (AsVer == AsExpectVer)
            return fcConfirmed;
        return AsVer == AsOldVer ? fcOldVersion : fcOtherVersion;
    }
    if (AsOldVer.isEmpty())
        return fcReappeared;
    return AsVer == AsOldVer ? fcOldVersion : fcConfirmed;
}

QString TFwUpConfirm::ResultText(TeFwUpConfirm AResult, const QString& AsVer, const QString& AsOldVer, const QString& AsExpectVer, int AiWaitS)
{
    switch (AResult) {
    case fcConfirmed:
        // The "was" part appears only when the old version is known and differs.
        return AsOldVer.isEmpty() || AsOldVer == AsVer ? QStringLiteral("confirmed: answers with version %1").arg(AsVer)
                                                       : QStringLiteral("confirmed: answers with version %1 (was %2)").arg(AsVer, AsOldVer);
    case fcOldVersion:
        return QStringLiteral("came back with the old version %1").arg(AsVer);
    case fcOtherVersion:
        return QStringLiteral("came back with version %1, not %2").arg(AsVer, AsExpectVer);
    case fcReappeared:
        return QStringLiteral("answers again with version %1").arg(AsVer);
    case fcNotSeen:
        break;
    }
    return QStringLiteral("not seen again within %1 s").arg(AiWaitS);
}

void TFwUpConfirm::NewDev(TDevice* ADev)
{
    if (ADev)
        Sighted({MacKey(ADev->DsMac()), ADev->DsVer(), ADev->BindIP()});
}

void TFwUpConfirm::RcvStr(TDevice* ADev, const QString& AsText)
{
    // A module already listed answers a search as it answers an order: read the text as a discovery answer.
    if (!ADev || FWatched.empty())
        return;
    // The text is parsed into a local list discarded on return, bound to the answering device's
    // address.
    TDevices scratch;
    TrBinding binding;
    binding._sIP = ADev->BindIP();
    if (const TDevice* answer = TMultiOrderParse(QString()).AddNewDev(&scratch, AsText.trimmed(), binding))
        Sighted({MacKey(answer->DsMac()), answer->DsVer(), ADev->BindIP()});
}

void TFwUpConfirm::Sighted(const TrFwUpSighting& ASighting)
{
    // Seen is emitted for every sighting, watched or not.
    emit Seen(ASighting);
    const auto it = FWatched.find(ASighting.sMac);
    // A watch with a local address accepts sightings only through that address; with an empty one,
    // any address counts.
    if (it == FWatched.end() || (!it->second.sLoIp.isEmpty() && it->second.sLoIp != ASighting.sLoIp))
        return;
    it->second.sLastVer = ASighting.sVer;
    const TeFwUpConfirm result = Judge(ASighting.sVer, it->second.sOldVer, it->second.sExpectVer);
    // An old version may still answer before the restart: only the wait's end makes that the verdict.
    if (result == fcConfirmed || result == fcReappeared)
        Finish(ASighting.sMac, result, ASighting.sVer);
}

void TFwUpConfirm::WaitOver(const QString& AsMac)
{
    const auto it = FWatched.find(AsMac);
    if (it == FWatched.end())
        return;
    // At the first deadline with nothing seen, one more search is sent and the wait extended by
    // one search interval. The verdict then comes one interval after the original wait.
    if (it->second.sLastVer.isEmpty() && !it->second.bAskedAgain) {
        it->second.bAskedAgain = true;
        if (ISend* send = FHub.Send())
            send->Search();
        it->second.Deadline->start(FSearchTimer.interval());
        return;
    }
    const QString last = it->second.sLastVer;  // a copy: Finish drops the entry
    // A version seen during the wait is judged now, so an old or other version becomes the
    // verdict. With none, the result is fcNotSeen.
    Finish(AsMac, Judge(last, it->second.sOldVer, it->second.sExpectVer), last);
}

void TFwUpConfirm::Finish(const QString& AsMac, TeFwUpConfirm AResult, const QString& AsVer)
{
    // The timer may be the one calling: it goes once the event loop is back.
    if (const auto it = FWatched.find(AsMac); it != FWatched.end()) {
        it->second.Deadline->stop();
        it->second.Deadline.release()->deleteLater();
        FWatched.erase(it);
    }
    if (FWatched.empty())
        FSearchTimer.stop();
    emit Done(AsMac, AResult, AsVer);
}
