/*
 * Drives one module's upgrade through three steps: trigger the module and wait for its BOOTP
 * request, answer it and wait for its TFTP read, then serve the image. StartPressed and StartUp
 * register the object with the server, whose thread then calls the Handle methods. Those read the
 * shared parameters under FLock and pass every stopwatch and view change to the object's own
 * thread through RunOnOwnThread. Tick, called each second on that thread, repeats the trigger and
 * counts both waits down. Ended is emitted at most once per run, guarded by FbEndReported.
 */
#include "uFwUpLogic.h"

#include "uIniFwUp.h"
#include "uProFun.h"
#include "uResText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

qint64 TStopwatch::SteadyMs()
{
    // The clock starts on first use, and every stopwatch on the default clock reads this one
    // shared clock.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void TStopwatch::Reset()
{
    FbRunning = false;
    FiStoppedMs = 0;
}

void TStopwatch::Start()
{
    if (FbRunning)
        return;
    // Starting a running stopwatch changes nothing, so a repeated Start does not lose elapsed
    // time.
    FiStartMs = FClock();
    FbRunning = true;
}

void TStopwatch::Stop()
{
    if (!FbRunning)
        return;
    // Time accumulates across stops: 3000 ms, a stop, then 2000 ms more reads 5000.
    FiStoppedMs += FClock() - FiStartMs;
    FbRunning = false;
}

qint64 TStopwatch::ElapsedMs() const { return FiStoppedMs + (FbRunning ? FClock() - FiStartMs : 0); }

// ---------------------------------------------------------------------------------------------------------------

std::shared_ptr<TFwUpLogic> TFwUpLogic::Create(std::shared_ptr<ISubject_FwUp> AServer, TIniFwUp* AIni, IFwUpView* AView)
{
    // A shared_ptr is required because StartUp registers shared_from_this with the server, which
    // then holds a weak reference.
    return std::shared_ptr<TFwUpLogic>(new TFwUpLogic(std::move(AServer), AIni, AView), [](TFwUpLogic* ALogic) {
        // The server's thread may hold the last reference for a moment; the object goes on its own thread.
        if (QThread::currentThread() == ALogic->thread())
            delete ALogic;
        else
            ALogic->deleteLater();
    });
}

TFwUpLogic::TFwUpLogic(std::shared_ptr<ISubject_FwUp> AServer, TIniFwUp* AIni, IFwUpView* AView)
    : FFwUpSvr(std::move(AServer)), FIni(AIni), FView(AView)
{
}

TFwUpLogic::~TFwUpLogic() = default;

template <class F> void TFwUpLogic::RunOnOwnThread(F&& AFunc)
{
    // On the own thread the function runs at once. From elsewhere it is queued and runs later, so
    // callers cannot rely on its effects on return.
    if (QThread::currentThread() == thread())
        AFunc();
    else
        QMetaObject::invokeMethod(this, std::forward<F>(AFunc), Qt::QueuedConnection);
}

QString TFwUpLogic::GetDevIp() const
{
    QMutexLocker lock(&FLock);
    return FsDevIp;
}

QString TFwUpLogic::GetDevMac() const
{
    QMutexLocker lock(&FLock);
    return FsDevMac;
}

QString TFwUpLogic::GetLoIp() const
{
    QMutexLocker lock(&FLock);
    return FsSvrIp;
}

std::pair<QString, QByteArray> TFwUpLogic::Announced() const
{
    QMutexLocker lock(&FLock);
    return {FsAnnouncedMac, FsAnnouncedTag};
}

QByteArray TFwUpLogic::FileTag() const
{
    QMutexLocker lock(&FLock);
    return FsFileFlag;
}

QString TFwUpLogic::FileName() const
{
    QMutexLocker lock(&FLock);
    return FsFileName;
}

int TFwUpLogic::iBindingIndex() const
{
    QMutexLocker lock(&FLock);
    return FiBindingIndex;
}

void TFwUpLogic::setClock(const TStopwatch::TClock& AClock)
{
    FSwWaitBootp.setClock(AClock);
    FSwWaitTftp.setClock(AClock);
}

QString TFwUpLogic::StepCaption(int AiStep) const
{
    if (AiStep < 1 || AiStep > 3)
        return {};
    return FsStepCaption[AiStep - 1];
}

void TFwUpLogic::setbEnable(bool AbEnable)
{
    FbEnable = AbEnable;
    // FbEnable is atomic and set at once, so the server's thread sees it immediately. The
    // stopwatches and the view are touched only on the own thread.
    RunOnOwnThread([this, AbEnable] {
        if (!AbEnable) {
            FSwWaitBootp.Stop();
            FSwWaitTftp.Stop();
        }
        if (FView)
            FView->EnableChanged(AbEnable);
    });
}

void TFwUpLogic::ShowStep(int AiStep, const QString& AsText, bool AbError)
{
    static const TResText* const titles[] = {&resFwUp1EnterState, &resFwUp2VerifyInfo, &resFwUp3TransferFile};
    if (AiStep < 1 || AiStep > 3)
        return;
    // An empty text gives the bare title. A text such as "OK" is appended as "(OK)".
    const QString bracket = AsText.isEmpty() ? QString() : QStringLiteral("(%1)").arg(AsText);
    const QString caption = LoadResText(*titles[AiStep - 1]) + bracket;
    RunOnOwnThread([this, AiStep, caption, AbError] {
        // Stored for StepCaption, for front ends that have no view.
        FsStepCaption[AiStep - 1] = caption;
        if (FView)
            FView->ShowStep(AiStep, caption, AbError);
    });
    // An error step stops the run and reports it as not transferred. ReportEnd ignores this if the
    // run has already been reported.
    if (AbError) {
        setbEnable(false);
        ReportEnd(false);
    }
}

void TFwUpLogic::ReportEnd(bool AbTransferred)
{
    // exchange lets only the first caller through, even when two threads end the run at once.
    // StartUp clears the flag for the next run.
    if (FbEndReported.exchange(true))
        return;
    RunOnOwnThread([this, AbTransferred] { emit Ended(AbTransferred); });
}

void TFwUpLogic::ResetSteps()
{
    for (int step = 1; step <= 3; ++step)
        ShowStep(step, QString(), false);
}

void TFwUpLogic::ParamInit(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, int AiBindingIndex)
{
    {
        QMutexLocker lock(&FLock);
        FiBindingIndex = AiBindingIndex;
    }
    // Without an ini file the MAC is not verified.
    FbNoChkMac = FIni ? FIni->FFwUpChkMac : true;
    if (FView)
        FView->ShowParams(AsFileName, AsMac, AsDevIp, AsLoIp, FbNoChkMac);
}

bool TFwUpLogic::StartPressed(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp)
{
    // Leaving the server drops any earlier registration of this object. If that was the only one,
    // the server also stops, and the next line starts it again.
    ResetSteps();
    FFwUpSvr->UnregisterObserver(this);
    if (!FFwUpSvr->GetbServerActive() && !FFwUpSvr->StartServer())
        return false;  // the server has logged why
    // The MAC is later compared as text with the one in BOOTP requests, so spaces go and letters
    // are upper-cased here.
    const QString mac = StrRemoveAll(AsMac, QStringLiteral(" ")).toUpper();
    if (StartUp(AsFileName, mac, AsDevIp, AsLoIp, iBindingIndex())) {
        setbEnable(true);
        // StartUp has already sent the first trigger, so the next is due ciTriggerEveryMs into the
        // BOOTP wait.
        FiNextTriggerMs = ciTriggerEveryMs;
        FSwWaitBootp.Reset();
        FSwWaitBootp.Start();
        return true;
    }
    setbEnable(false);
    return false;
}

bool TFwUpLogic::StartUp(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, int AiBindingIndex)
{
    // Each check fails the start with a bare false; the caller learns no reason.
    if (!IsMacText(AsMac) || !IpTextToSunB(AsDevIp) || !IpTextToSunB(AsLoIp) || !QFileInfo(AsFileName).isFile())
        return false;
    // A module IP that any registered live observer already holds refuses the start.
    if (FFwUpSvr->ObserverDevIpExists(AsDevIp))
        return false;
    QFile file(AsFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The first 4 bytes of the image are its tag. They are compared with the tag in the module's
    // BOOTP request and skipped when the file is served.
    const QByteArray flag = file.read(4);
    file.close();
    if (flag.size() < 4)
        return false;
    {
        QMutexLocker lock(&FLock);
        FsFileFlag = flag;
        FsFileName = AsFileName;
        FsDevMac = AsMac;
        FsDevIp = AsDevIp;
        FsSvrIp = AsLoIp;
        FiBindingIndex = AiBindingIndex;
    }
    FFwUpSvr->RegisterObserver(shared_from_this());
    // Running before the trigger goes out: a module may answer it at once, and its first BOOTP request must
    // not be passed over.
    FbEndReported = false;
    FbEnable = true;
    FFwUpSvr->TurnToUpMode(AsMac, AsDevIp, AiBindingIndex);
    if (FIni) {
        FIni->FFwUpDevMac = AsMac;
        FIni->FFwUpDevIp = AsDevIp;
        FIni->FFwUpLoIp = AsLoIp;
        FIni->FFwUpPath = AsFileName;
        // Writes back what the check box holds, so ParamInit restores it next time.
        FIni->FFwUpChkMac = FbNoChkMac;
    }
    return true;
}

void TFwUpLogic::HandleBootpPkt(TBootpPacket& APacket, const TFwUpBinding& ABinding)
{
    if (ABinding.sPeerIP != QLatin1String("0.0.0.0") || ABinding.wPeerPort != 68)
        return;
    QByteArray fileFlag;
    QString devMac, devIp, svrIp;
    {
        QMutexLocker lock(&FLock);
        // Copied once under the lock, so the handler works on one consistent set of values.
        fileFlag = FsFileFlag;
        devMac = FsDevMac;
        devIp = FsDevIp;
        svrIp = FsSvrIp;
    }
    // A request from a module that another running window upgrades is that window's, whether or not this
    // one verifies MACs: answering it would hand that module this window's address and firmware.
    const QString mac = APacket.ChAddrMacText();
    if (mac != devMac && FFwUpSvr->ObserverDevMacRunning(mac, this))
        return;
    // With checking on, a foreign MAC is shown but does not end the run, since the expected module
    // may still ask.
    if (!FbNoChkMac && mac != devMac) {
        ShowStep(2, LoadResText(resMacNotMatch), false);
        return;
    }
    {
        // Recorded before the tag check, so Announced also reports a request that is refused for
        // its tag.
        QMutexLocker lock(&FLock);
        FsAnnouncedMac = mac;
        FsAnnouncedTag = APacket.SNameTag();
    }
    if (APacket.SNameTag() != fileFlag) {
        // A tag mismatch is an error step, so the run ends here.
        ShowStep(2, LoadResText(resFwTagNotMatch), true);
        return;
    }
    RunOnOwnThread([this] { FSwWaitBootp.Stop(); });
    ShowStep(1, LoadResText(resSuccess), false);

    // The reply is a copy of the request with the op set to reply, the module's IP as both client
    // and assigned address, and the local IP as the server address.
    TBootpPacket reply = APacket;
    reply.ucOp = TBootpPacket::cucOpReply;
    // An address text that does not parse becomes a default SunB.
    const SunB dev = IpTextToSunB(devIp).value_or(SunB{});
    reply.ulCIAddr = dev;
    reply.ulYIAddr = dev;
    reply.ulSIAddr = IpTextToSunB(svrIp).value_or(SunB{});
    FFwUpSvr->RespondBootp(reply.ToBytes(), TBootpPacket::ciSize, ABinding.iIndex);

    RunOnOwnThread([this] {
        FSwWaitTftp.Reset();
        FSwWaitTftp.Start();
    });
}

void TFwUpLogic::HandleReadFile(const TPeerInfo& APeer, bool& AbGrantAccess, std::unique_ptr<QIODevice>& AStream)
{
    QString fileName;
    {
        QMutexLocker lock(&FLock);
        // Requests from any other IP are left to the other observers.
        if (APeer.PeerIP != FsDevIp)
            return;
        fileName = FsFileName;
    }
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        return;  // refused; the TFTP wait runs out and says so
    // An image of 4 bytes or fewer holds only a tag: the stream is handed over, but access stays
    // refused.
    const bool longEnough = file->size() > 4;
    AStream = std::move(file);
    if (!longEnough)
        return;
    RunOnOwnThread([this] {
        FSwWaitBootp.Stop();
        FSwWaitTftp.Stop();
    });
    ShowStep(2, LoadResText(resSuccess), false);
    ShowStep(3, LoadResText(resPlsWait), false);
    // Skips the 4-byte tag, so the module receives only what follows it.
    AStream->seek(4);
    AbGrantAccess = true;
}

void TFwUpLogic::HandleTftpTransferComplete(bool AbSuccess, const TPeerInfo& APeer)
{
    // Completions of other modules' transfers are ignored.
    if (APeer.PeerIP != GetDevIp())
        return;
    setbEnable(false);
    // A failure ends the run through ShowStep's error path. A success reports its end on the next
    // line.
    ShowStep(3, LoadResText(AbSuccess ? resSuccess : resFailure), !AbSuccess);
    if (AbSuccess)
        ReportEnd(true);
}

void TFwUpLogic::CountDown(TStopwatch& ASw, int AiStep)
{
    if (!ASw.IsRunning())
        return;
    // Counts whole seconds left: at 29999 ms elapsed 1 remains, at 30999 ms 0 remains, and only at
    // 31000 ms is the result -1 and the wait over.
    const qint64 remaining = ciWaitSeconds - ASw.ElapsedMs() / 1000;
    if (remaining < 0) {
        // Stopped first, so the time-out is shown once and not on every later tick.
        ASw.Stop();
        ShowStep(AiStep, QStringLiteral("%1%2s,%3").arg(LoadResText(resOutTime)).arg(ciWaitSeconds).arg(LoadResText(resFailure)), true);
    } else {
        ShowStep(AiStep, QStringLiteral("%1s,%2").arg(remaining).arg(LoadResText(resPlsWaitMoment)), false);
    }
}

// The trigger is one datagram: lost on the way, or reaching a module still busy with an earlier attempt (which
// ignores triggers until it gives that attempt up), it would cost the whole wait. So it goes out again every few
// seconds until the module's BOOTP request stops the wait.
void TFwUpLogic::RepeatTrigger()
{
    if (!FbEnable || !FSwWaitBootp.IsRunning() || FSwWaitBootp.ElapsedMs() < FiNextTriggerMs)
        return;
    // Scheduled from when this trigger actually went out: one sent at 5200 ms makes the next due
    // at 10200 ms.
    FiNextTriggerMs = FSwWaitBootp.ElapsedMs() + ciTriggerEveryMs;
    QString mac, ip;
    int binding = -1;
    {
        QMutexLocker lock(&FLock);
        mac = FsDevMac;
        ip = FsDevIp;
        binding = FiBindingIndex;
    }
    FFwUpSvr->TurnToUpMode(mac, ip, binding);
}

void TFwUpLogic::Tick()
{
    // Repeating first means a tick that also times out the BOOTP wait can still send one trigger.
    // Later ticks send none, because FbEnable is then false.
    RepeatTrigger();
    CountDown(FSwWaitBootp, 1);
    CountDown(FSwWaitTftp, 2);
}

void TFwUpLogic::Close()
{
    // If this was the last observer, the server stops.
    FFwUpSvr->UnregisterObserver(this);
}

QString TFwUpLogic::FileChanged(const QString& AsFileName)
{
    // Only an existing file is remembered. Otherwise the field's hint asks for a correct file.
    if (QFileInfo(AsFileName).isFile()) {
        if (FIni)
            FIni->FFwUpPath = AsFileName;
        return AsFileName;
    }
    return LoadResText(resSpecifyCorrectFile);
}
