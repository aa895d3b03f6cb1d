#pragma once
// One module's firmware upgrade without its window: the start checks, the answers to the module's BOOTP and
// TFTP requests, and the 30-second count-downs. The window (or a headless front end) shows what it reports
// through IFwUpView and feeds it the user's actions. Lives on the thread that creates it (the UI thread); the
// server's handlers run on the server's thread and carry every view and stopwatch change over to this one.
#include "uObservers.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class TIniFwUp;

// What the upgrade window shows; called on the logic's thread only.
class IFwUpView {
public:
    virtual ~IFwUpView() = default;
    // Step 1, 2 or 3 with its full caption (title and the bracketed text), with or without the error image.
    virtual void ShowStep(int AiStep, const QString& AsCaption, bool AbError) = 0;
    // An upgrade started (true) or ended (false); the start button is enabled exactly when it is false.
    virtual void EnableChanged(bool AbEnable) = 0;
    // ParamInit fills the fields: firmware path, MAC, module IP, local IP and the do-not-verify-MAC box.
    virtual void ShowParams(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, bool AbNoChkMac) = 0;
};

// A stopwatch that keeps its elapsed time when stopped. Its clock (milliseconds, monotonic) can be replaced.
class TStopwatch {
public:
    using TClock = std::function<qint64()>;
    static qint64 SteadyMs();

    void setClock(TClock AClock) { FClock = std::move(AClock); }
    void Reset();
    void Start();
    void Stop();
    bool IsRunning() const { return FbRunning; }
    qint64 ElapsedMs() const;

private:
    TClock FClock = &TStopwatch::SteadyMs;
    qint64 FiStartMs = 0;
    qint64 FiStoppedMs = 0;
    bool FbRunning = false;
};

class TFwUpLogic : public QObject, public IObserver_FwUp, public std::enable_shared_from_this<TFwUpLogic> {
    Q_OBJECT
public:
    static constexpr int ciWaitSeconds = 30;
    // How often the upgrade-mode trigger goes out again while no BOOTP request has come.
    static constexpr qint64 ciTriggerEveryMs = 5000;

    // AIni receives the remembered values; AView may be null (nothing is shown).
    static std::shared_ptr<TFwUpLogic> Create(std::shared_ptr<ISubject_FwUp> AServer, TIniFwUp* AIni, IFwUpView* AView);
    ~TFwUpLogic() override;

    // IObserver_FwUp
    void HandleBootpPkt(TBootpPacket& APacket, const TFwUpBinding& ABinding) override;
    void HandleTftpTransferComplete(bool AbSuccess, const TPeerInfo& APeer) override;
    void HandleReadFile(const TPeerInfo& APeer, bool& AbGrantAccess, std::unique_ptr<QIODevice>& AStream) override;
    void HandleTftpUdpRead() override {}
    void ParamInit(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, int AiBindingIndex) override;
    bool StartUp(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, int AiBindingIndex) override;
    QString GetDevIp() const override;
    QString GetDevMac() const override;
    // The local address announced as the TFTP server (the one the module reaches).
    QString GetLoIp() const;
    // The MAC and firmware tag of the last BOOTP request this window answered or refused for its tag (empty
    // before one came), and the tag of the image started.
    std::pair<QString, QByteArray> Announced() const;
    QByteArray FileTag() const;
    QString FileName() const;
    bool bEnable() const override { return FbEnable; }
    void setbEnable(bool AbEnable) override;

    // The start button: resets the steps, starts the server if need be and starts the upgrade with the fields'
    // values. True when the upgrade is running.
    bool StartPressed(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp);
    // Closing the window: it leaves the server (which stops when no window is left).
    void Close();
    // The window's one-second timer.
    void Tick();
    // The file field changed: remembers an existing file as "Path" and returns the field's hint.
    QString FileChanged(const QString& AsFileName);

    bool bNoChkMac() const { return FbNoChkMac; }
    void setbNoChkMac(bool AbValue) { FbNoChkMac = AbValue; }
    int iBindingIndex() const;
    // Both stopwatches read this clock from now on (tests step it by hand).
    void setClock(const TStopwatch::TClock& AClock);
    const TStopwatch& SwWaitBootp() const { return FSwWaitBootp; }
    const TStopwatch& SwWaitTftp() const { return FSwWaitTftp; }
    // The step captions last shown, for front ends without a window of their own.
    QString StepCaption(int AiStep) const;

signals:
    // The upgrade started last ended, once: with the image transferred (step 3 succeeded) or not (a
    // time-out, a firmware mismatch or a failed transfer). Emitted on the logic's thread after the step shown.
    void Ended(bool AbTransferred);

private:
    TFwUpLogic(std::shared_ptr<ISubject_FwUp> AServer, TIniFwUp* AIni, IFwUpView* AView);
    // Shows a step; with AbError the upgrade ends. Safe on any thread.
    void ShowStep(int AiStep, const QString& AsText, bool AbError);
    void ResetSteps();
    void CountDown(TStopwatch& ASw, int AiStep);
    void RepeatTrigger();
    template <class F> void RunOnOwnThread(F&& AFunc);
    void ReportEnd(bool AbTransferred);

    std::atomic<bool> FbEnable{false};
    std::atomic<bool> FbNoChkMac{true};
    std::atomic<bool> FbEndReported{true};  // no run to report until a start succeeds
    mutable QMutex FLock;  // guards the fields below, set on the logic's thread and read by the handlers
    QByteArray FsFileFlag;
    QString FsAnnouncedMac;
    QByteArray FsAnnouncedTag;
    QString FsFileName;
    QString FsDevMac;
    QString FsDevIp;
    QString FsSvrIp;
    int FiBindingIndex = -1;

    std::shared_ptr<ISubject_FwUp> FFwUpSvr;
    TIniFwUp* FIni;
    IFwUpView* FView;
    TStopwatch FSwWaitBootp;  // touched on the logic's thread only
    TStopwatch FSwWaitTftp;
    qint64 FiNextTriggerMs = ciTriggerEveryMs;  // on FSwWaitBootp's clock; the logic's thread only
    QString FsStepCaption[3];
};
