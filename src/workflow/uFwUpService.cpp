/*
 * Opens upgrade windows and follows their transfers. The server and its log are made once on
 * demand and stopped when the service goes. The confirmer is made on the first transfer that ends
 * well, and it reports each module back through ConfirmDone. FollowUpgrade records, per MAC, the
 * image's tag and size and the version before. ConfirmDone takes both out again, so they live only
 * while a module is watched, and turns the verdict into a log line and, when the module took the
 * image, a history entry.
 */
#include "uFwUpService.h"

#include "uDevListLogic.h"
#include "uDevice.h"
#include "uFwUpConfirm.h"
#include "uFwUpHistory.h"
#include "uFwUpLogic.h"
#include "uFwUpSvr.h"
#include "uIniFwUp.h"
#include "uResText.h"
#include "uPublic.h"
#include "uRichEditCtrl.h"

#include <QDir>
#include <QFileInfo>

TFwUpService::TFwUpService(ILineView* ALogView, TIniFwUp* AIni, QObject* AOwner)
    : QObject(AOwner), FLogView(ALogView), FIni(AIni ? AIni : &gIniFwUp), FFirewallCheck([] { return TFirewallCheck().Check(); }),
      FiConfirmWaitMs(TFwUpConfirm::ciDefaultWaitS * 1000), FiConfirmSearchEveryMs(TFwUpConfirm::ciDefaultSearchEveryMs),
      FsHistoryFile(GetCfgDir() + QStringLiteral("FwUpHistory.ini"))
{
}

TFwUpService::~TFwUpService()
{
    // Open windows still hold the server; its ports are given back now, with the program's end.
    if (FServer) {
        FServer->StopServer();
        FServer->CreatLogCtrl(nullptr);  // the log view may go before the last window does
    }
}

std::shared_ptr<ISubject_FwUp> TFwUpService::GetFwUpSvr()
{
    // The log control is bound only when the server is made, so later calls return the same server
    // without touching its log.
    if (!FServer) {
        FServer = TFwUpSvr::Create();
        FLog = FServer->CreatLogCtrl(FLogView);
    }
    return FServer;
}

TrFwUpTarget TFwUpService::TargetOf(const TDevice* ADev) const
{
    TrFwUpTarget target;
    // With no device only the remembered path is filled; the binding index stays -1 and the other
    // fields stay empty.
    target.sFileName = FIni->FFwUpPath;
    if (ADev) {
        target.sMac = ADev->DsMac();
        target.sDevIp = ADev->BindPeerIP();
        target.sLoIp = ADev->BindIP();
        target.iBindingIndex = ADev->BindIndex();
        target.sVer = ADev->DsVer();
    }
    return target;
}

void TFwUpService::OpenForDevice(TDevice* ADev)
{
    if (ADev)
        emit WindowRequested(TargetOf(ADev));
}

void TFwUpService::OpenUnlisted()
{
    // An unset check counts as not blocked, and only fsBlocked stops the window.
    if (FFirewallCheck && FFirewallCheck() == fsBlocked) {
        emit WarningRequested(TDevListLogic::csFirewallWarning);
        return;
    }
    emit WindowRequested(TargetOf(nullptr));
}

void TFwUpService::setiConfirmSearchEveryMs(int AiMs)
{
    FiConfirmSearchEveryMs = AiMs;
    // A confirmer not yet made takes the stored interval when Confirm creates it.
    if (FConfirm)
        FConfirm->setiSearchEveryMs(AiMs);
}

TFwUpConfirm& TFwUpService::Confirm()
{
    if (!FConfirm) {
        // FHub is dereferenced here, so a hub must be set first; FollowUpgrade returns before
        // calling this when it is null. Parented to the service, the confirmer goes with it.
        FConfirm = new TFwUpConfirm(*FHub, this);
        FConfirm->setiSearchEveryMs(FiConfirmSearchEveryMs);
        connect(FConfirm, &TFwUpConfirm::Done, this,
                [this](const QString& AsMac, TeFwUpConfirm AResult, const QString& AsVer) { ConfirmDone(AsMac, AResult, AsVer); });
    }
    return *FConfirm;
}

void TFwUpService::FollowUpgrade(TFwUpLogic& ALogic, const TrFwUpTarget& ATarget)
{
    connect(&ALogic, &TFwUpLogic::Ended, this, [this, logic = &ALogic, ATarget](bool AbTransferred) {
        // The tag a module announced refuses a wrong image for it next time, also from zykcfg-cli.
        if (const auto [announcer, tag] = logic->Announced(); !announcer.isEmpty())
            NoteHistory([announcer = announcer, tag = tag](TFwUpHistory& AHistory) { AHistory.NoteTag(announcer, tag); });
        // A transfer that did not complete leaves nothing to watch, and without a hub no search
        // could go out.
        if (!AbTransferred || !FHub)
            return;
        const QString mac = logic->GetDevMac();
        FImages.insert(mac.toUpper(), {logic->FileTag(), QFileInfo(logic->FileName()).size()});
        // The listed version is the module's only while the window still names the module it was opened for.
        const QString oldVer = mac.compare(ATarget.sMac, Qt::CaseInsensitive) == 0 ? ATarget.sVer : QString();
        FOldVers.insert(mac.toUpper(), oldVer);
        // The expected version is left empty, so Judge confirms any answer whose version differs
        // from oldVer. With an empty oldVer the verdict can only be reappeared or not seen.
        Confirm().Watch(mac, logic->GetLoIp(), oldVer, QString(), FiConfirmWaitMs);
    });
}

void TFwUpService::ConfirmDone(const QString& AsMac, int AResult, const QString& AsVer)
{
    // Taking both entries removes them, so a MAC watched again starts fresh; a MAC without entries
    // yields empty values.
    const QString oldVer = FOldVers.take(AsMac);
    const auto image = FImages.take(AsMac);
    // Only an image a module took is a measure for the next one of its tag.
    if ((AResult == fcConfirmed || AResult == fcReappeared) && !image.first.isEmpty())
        NoteHistory([&](TFwUpHistory& AHistory) { AHistory.NoteSize(image.first, image.second); });
    // The history is written before this test, so it is kept even when no server log exists.
    if (!FLog)
        return;
    switch (AResult) {
    case fcConfirmed:
        FLog->AddOk(LoadResText(resFwUpBackNewVer).arg(AsMac, AsVer, oldVer));
        break;
    case fcReappeared:
        FLog->AddOk(LoadResText(resFwUpBackVer).arg(AsMac, AsVer));
        break;
    // A module back with neither the old nor the expected version gets the same warning text as
    // one still on the old version.
    case fcOldVersion:
    case fcOtherVersion:
        FLog->AddWarn(LoadResText(resFwUpBackOldVer).arg(AsMac, AsVer));
        break;
    default:
        // fcNotSeen lands here; the wait is shown in whole seconds, so 60000 ms reads as 60.
        FLog->AddWarn(LoadResText(resFwUpNotBack).arg(AsMac).arg(FiConfirmWaitMs / 1000));
        break;
    }
}

void TFwUpService::NoteHistory(const std::function<void(TFwUpHistory&)>& ANote)
{
    // The history is built from the file for each note and saved straight after, so nothing is
    // held between notes.
    TFwUpHistory history(FsHistoryFile);
    ANote(history);
    // Saving needs the file's folder; mkpath also succeeds when the folder already exists.
    QDir().mkpath(QFileInfo(FsHistoryFile).absolutePath());
    QString problem;
    if (!history.Save(problem) && FLog)
        FLog->AddWarn(LoadResText(resFwUpHistoryNotSaved).arg(FsHistoryFile, problem));
}
