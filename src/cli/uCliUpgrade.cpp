// zykcfg-cli upgrade: one module's firmware upgrade without a window. Sends the upgrade-mode trigger, answers
// the module's BOOTP request and serves the image by TFTP, printing the three steps as they happen. Unlike the
// window it verifies the MAC of a BOOTP request by default, names every MAC that asked and every MAC answered,
// and succeeds only when no other module than the one named was given its address (and with it the image).
// After a good transfer it waits for the module to answer a search again with another version (or the one
// expected); only that counts as success. With --sheet it upgrades many modules instead (uCliRollout.cpp).
#include "uCliContext.h"
#include "uCliHosts.h"
#include "uCliRollout.h"
#include "uCliUpgradeKit.h"
#include "uFwUpConfirm.h"
#include "uFwUpLogic.h"
#include "uFwUpSvr.h"
#include "uIniFwUp.h"
#include "uProFun.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

namespace {

// Prints each step as it changes; of a count-down only its first second.
class TCliFwUpView : public IFwUpView {
public:
    explicit TCliFwUpView(TCliContext& ACtx) : FCtx(ACtx) {}

    void ShowStep(int AiStep, const QString& AsCaption, bool AbError) override
    {
        static const QRegularExpression countDown(QStringLiteral("\\(\\d+s,"));
        const bool counting = countDown.match(AsCaption).hasMatch();
        QString& last = FLast[AiStep - 1];
        const bool wasCounting = countDown.match(last).hasMatch();
        const bool isTitleOnly = !AsCaption.contains(QLatin1Char('('));
        const bool repeated = AsCaption == last;  // a module asking again, say: said once is enough
        last = AsCaption;
        if (isTitleOnly || repeated || (counting && wasCounting))
            return;
        if (AbError)
            FbFailed = true;
        if (AiStep == 3 && !AbError && !counting && FbTransferring)
            FbSucceeded = true;
        if (AiStep == 3)
            FbTransferring = true;
        if (FCtx.bJson()) {
            FCtx.Json().Record(QStringLiteral("progress"), {{QStringLiteral("step"), AiStep},
                                                            {CliField::sStatus, AbError ? QStringLiteral("failed") : QStringLiteral("ok")},
                                                            {CliField::sMessage, AsCaption}});
        } else {
            FCtx.Out() << AsCaption << (AbError ? QStringLiteral("  [error]") : QString()) << '\n';
            FCtx.Out().flush();
        }
    }
    void EnableChanged(bool AbEnable) override
    {
        if (AbEnable)
            FbStarted = true;
        else if (FbStarted)
            FbEnded = true;
    }
    void ShowParams(const QString&, const QString&, const QString&, const QString&, bool) override {}

    bool FbStarted = false;
    bool FbEnded = false;
    bool FbFailed = false;
    bool FbSucceeded = false;

private:
    TCliContext& FCtx;
    QString FLast[3];
    bool FbTransferring = false;
};

// The MACs of the modules that asked for an address and of those answered. The server calls in on its own
// thread; the record and its lines are kept on the command's thread.
class TBootpWatch : public QObject {
public:
    TBootpWatch(TCliContext& ACtx, const QString& AsMac, bool AbVerify) : FCtx(ACtx), FsMac(AsMac), FbVerify(AbVerify) {}

    // A request from a module; each MAC is named once.
    void Asked(const QString& AsMac)
    {
        QMetaObject::invokeMethod(this, [this, AsMac] {
            if (FAsked.contains(AsMac))
                return;
            FAsked << AsMac;
            if (AsMac == FsMac)
                return;  // the module named: the steps tell its story
            Say({{CliField::sMac, AsMac}, {CliField::sStatus, QStringLiteral("request")}},
                QStringLiteral("BOOTP request from %1, not the module named (%2)%3")
                    .arg(AsMac, FsMac, FbVerify ? QStringLiteral(": not answered") : QString()));
        }, Qt::QueuedConnection);
    }
    // A reply that gives the module with AsMac the address AsIp.
    void Answered(const QString& AsMac, const QString& AsIp)
    {
        QMetaObject::invokeMethod(this, [this, AsMac, AsIp] {
            FAnswered << AsMac;
            Say({{CliField::sMac, AsMac}, {CliField::sIp, AsIp}, {CliField::sStatus, QStringLiteral("reply")}},
                QStringLiteral("BOOTP reply to %1: address %2").arg(AsMac, AsIp));
        }, Qt::QueuedConnection);
    }
    // The MACs answered other than the one named.
    QStringList Strangers() const
    {
        QStringList others;
        for (const QString& mac : FAnswered)
            if (mac != FsMac && !others.contains(mac))
                others << mac;
        return others;
    }
    bool NamedAnswered() const { return FAnswered.contains(FsMac); }

private:
    // A "bootp" record (with the text as its message) or the text.
    void Say(QJsonObject AJson, const QString& AsText)
    {
        if (FCtx.bJson()) {
            AJson.insert(CliField::sMessage, AsText);
            FCtx.Json().Record(QStringLiteral("bootp"), AJson);
        } else {
            FCtx.Out() << AsText << '\n';
            FCtx.Out().flush();
        }
    }

    TCliContext& FCtx;
    const QString FsMac;
    const bool FbVerify;
    QStringList FAsked;
    QStringList FAnswered;
};

// Hears every BOOTP request the server forwards; registered before the upgrade's logic, so the MAC that
// asked is printed before what the logic makes of the request.
class TBootpListener : public TBootpOnlyObserver {
public:
    explicit TBootpListener(TBootpWatch& AWatch) : FWatch(AWatch) {}
    void HandleBootpPkt(TBootpPacket& APacket, const TFwUpBinding&) override { FWatch.Asked(APacket.ChAddrMacText()); }

private:
    TBootpWatch& FWatch;
};

// The server as the logic sees it: every call goes through, and each BOOTP reply is noted with the MAC it
// answers before it goes out.
class TWatchedFwUpSvr : public ISubject_FwUp {
public:
    TWatchedFwUpSvr(std::shared_ptr<TFwUpSvr> AServer, TBootpWatch& AWatch) : FServer(std::move(AServer)), FWatch(AWatch) {}

    void RespondBootp(const QByteArray& ABuffer, int AiLength, int AiBindingIndex) override
    {
        if (const auto reply = TBootpPacket::FromBytes(ABuffer.left(TBootpPacket::ciSize)))
            FWatch.Answered(reply->ChAddrMacText(), reply->ulYIAddr.ToText());
        FServer->RespondBootp(ABuffer, AiLength, AiBindingIndex);
    }
    void RegisterObserver(const std::shared_ptr<IObserver_FwUp>& AObserver) override { FServer->RegisterObserver(AObserver); }
    void UnregisterObserver(const IObserver_FwUp* AObserver) override { FServer->UnregisterObserver(AObserver); }
    bool ObserverDevIpExists(const QString& AsIp) override { return FServer->ObserverDevIpExists(AsIp); }
    bool ObserverDevMacRunning(const QString& AsMac, const IObserver_FwUp* AExcept) override
    {
        return FServer->ObserverDevMacRunning(AsMac, AExcept);
    }
    void NotifyBootpPkt(TBootpPacket& APacket, const TFwUpBinding& ABinding) override { FServer->NotifyBootpPkt(APacket, ABinding); }
    void NotifyReadFile(const TPeerInfo& APeer, bool& AbGrantAccess, std::unique_ptr<QIODevice>& AStream) override
    {
        FServer->NotifyReadFile(APeer, AbGrantAccess, AStream);
    }
    void NotifyTftpTransferComplete(bool AbSuccess, const TPeerInfo& APeer) override { FServer->NotifyTftpTransferComplete(AbSuccess, APeer); }
    void TurnToUpMode(const QString& AsMac, const QString& AsDevIp, int AiBindingIndex) override
    {
        FServer->TurnToUpMode(AsMac, AsDevIp, AiBindingIndex);
    }
    bool GetbServerActive() override { return FServer->GetbServerActive(); }
    void StopServer() override { FServer->StopServer(); }
    bool StartServer() override { return FServer->StartServer(); }
    TRichEditCtrl* CreatLogCtrl(ILineView* AView) override { return FServer->CreatLogCtrl(AView); }

private:
    std::shared_ptr<TFwUpSvr> FServer;
    TBootpWatch& FWatch;
};

// Waits for the upgraded module to answer a search again and says what became of it; the exit status.
int ConfirmUpgrade(TCliContext& ACtx, const QString& AsMac, const QString& AsIp, const QString& AsLoIp, const QString& AsOldVer,
                   const TCliUpgradeOptions& AOptions)
{
    TFwUpConfirm confirm(ACtx.Hub());
    bool done = false;
    TeFwUpConfirm result = fcNotSeen;
    QString ver;
    QObject::connect(&confirm, &TFwUpConfirm::Done, [&](const QString&, TeFwUpConfirm AResult, const QString& AsVer) {
        done = true;
        result = AResult;
        ver = AsVer;
    });
    confirm.Watch(AsMac, AsLoIp, AsOldVer, AOptions.sExpectVer, AOptions.iRebootWaitS * 1000);
    TCliContext::WaitFor([&] { return done; }, INT_MAX);
    const QString text = TFwUpConfirm::ResultText(result, ver, AsOldVer, AOptions.sExpectVer, AOptions.iRebootWaitS);
    if (ACtx.bJson()) {
        ACtx.Json().Record(QStringLiteral("result"), {{CliField::sMac, AsMac},
                                                      {CliField::sIp, AsIp},
                                                      {CliField::sLocalIp, AsLoIp},
                                                      {CliField::sVersion, ver},
                                                      {CliField::sStatus, CliConfirmWord(result)},
                                                      {CliField::sMessage, text}});
    } else {
        ACtx.Out() << AsMac << ' ' << text << '\n';
        ACtx.Out().flush();
    }
    if (result == fcConfirmed)
        return ciExitOk;
    return ACtx.Fail(QStringLiteral("the upgrade of %1 (%2) is not confirmed: it %3").arg(AsMac, AsIp, text), ciExitFailed);
}

int RunUpgrade(TCliContext& ACtx)
{
    if (ACtx.Parser().isSet(QStringLiteral("sheet")))
        return RunRollout(ACtx);
    const QCommandLineParser& p = ACtx.Parser();
    const QStringList args = ACtx.Args();
    if (args.size() != 1)
        return ACtx.Fail(QStringLiteral("upgrade needs one FILE, the firmware image"), ciExitUsage);
    const QString file = args[0];
    const QString mac = StrRemoveEach(p.value(QStringLiteral("mac")), {QStringLiteral(":"), QStringLiteral("-"), QStringLiteral(" ")}).toUpper();
    const QString ip = p.value(QStringLiteral("ip"));
    const QString localIp = p.value(QStringLiteral("local-ip"));
    if (!IsMacText(mac))
        return ACtx.Fail(QStringLiteral("--mac needs the module's MAC (12 hex digits, separators allowed)"), ciExitUsage);
    if (!IsIpText(ip))
        return ACtx.Fail(QStringLiteral("--ip needs the module's IPv4 address"), ciExitUsage);
    if (!IsIpText(localIp))
        return ACtx.Fail(QStringLiteral("--local-ip needs a local IPv4 address (the one the module reaches)"), ciExitUsage);
    const QFileInfo info(file);
    if (const QString problem = CliInputFileProblem(file, QStringLiteral("firmware file")); !problem.isEmpty())
        return ACtx.Fail(problem, ciExitUsage);
    if (info.size() < 4)
        return ACtx.Fail(QStringLiteral("firmware file %1 is shorter than its 4-byte tag").arg(file), ciExitUsage);
    QStringList locals;
    GetLocalIpList(locals);
    if (!locals.contains(localIp))
        return ACtx.Fail(QStringLiteral("%1 is not an address of this machine (%2)").arg(localIp, locals.join(QStringLiteral(", "))), ciExitUsage);
    // The trigger reaches a module anywhere, but its BOOTP request is a broadcast that stops at the first router.
    if (!IsOnLocalNetwork(ip))
        ACtx.Warn(QStringLiteral("%1 is on none of this machine's networks: the module asks for its address by a BOOTP broadcast, which "
                                 "does not cross routers, so only a BOOTP relay on its network forwarding to %2 lets the upgrade go on "
                                 "(and the module must reach %2 to fetch the image by TFTP)")
                      .arg(ip, localIp));

    if (p.isSet(QStringLiteral("verify-mac")) && p.isSet(QStringLiteral("no-verify-mac")))
        return ACtx.Fail(QStringLiteral("--verify-mac and --no-verify-mac contradict each other"), ciExitUsage);
    const bool verify = !p.isSet(QStringLiteral("no-verify-mac"));
    int exit = ciExitOk;
    TCliUpgradeOptions options;
    QByteArray tag;
    qint64 size = 0;
    if (!ReadUpgradeOptions(ACtx, options, exit) || !ReadImage(ACtx, file, tag, size, exit))
        return exit;
    if (!CheckHistoryPlace(ACtx, options, exit))
        return exit;
    TFwUpHistory history(options.sHistoryFile);
    if (!CheckAgainstHistory(ACtx, history, tag, size, {mac}, options.bForce, exit))
        return exit;
    QString oldVer;
    if (options.bConfirm) {
        if (!ACtx.Transport())
            return ciExitSetup;
        oldVer = VersionsBefore(ACtx, {{mac, localIp}}).value(mac);
        if (oldVer.isEmpty() && options.sExpectVer.isEmpty())
            return ACtx.Fail(QStringLiteral("%1 did not answer a search on %2, so its version before the upgrade is unknown and the upgrade "
                                            "could not be confirmed: give --expect-version V, or --no-confirm (nothing was sent to it)")
                                 .arg(mac, localIp),
                             ciExitFailed);
    }

    // Nothing of Cfg.ini's [FwUp] section applies here (the window's do-not-verify box least of all): the
    // command line gives every value, and the values the logic remembers are not saved.
    TIniFwUp ini;
    ini.FFwUpChkMac = !verify;

    // Before the server: the server's thread calls into it until the server is gone.
    TBootpWatch watch(ACtx, mac, verify);
    const std::shared_ptr<TFwUpSvr> server = TFwUpSvr::Create();
    server->CreatLogCtrl(&ACtx.Log());
    const auto listener = std::make_shared<TBootpListener>(watch);
    server->RegisterObserver(listener);
    // Whatever the end, the tag the module announced is remembered for the next attempt.
    const auto tagNotes = std::make_shared<TCliTagNotes>();
    server->RegisterObserver(tagNotes);
    qint64 goodSize = -1;
    auto saveHistory = qScopeGuard([&] {
        server->UnregisterObserver(tagNotes.get());
        tagNotes->Save(ACtx, history, tag, goodSize);
    });
    TCliFwUpView view(ACtx);
    const std::shared_ptr<TFwUpLogic> logic = TFwUpLogic::Create(std::make_shared<TWatchedFwUpSvr>(server, watch), &ini, &view);
    logic->ParamInit(file, mac, ip, localIp, int(locals.indexOf(localIp)));
    if (!logic->StartPressed(file, mac, ip, localIp)) {
        if (!server->GetbServerActive()) {
            ACtx.DumpLog();
            return ACtx.Fail(QStringLiteral("the upgrade server cannot use UDP ports 9, 67 and 69 (root or cap_net_bind_service "
                                            "is needed, and no other program may hold them)"),
                             ciExitSetup);
        }
        server->UnregisterObserver(listener.get());
        return ACtx.Fail(QStringLiteral("the upgrade of %1 could not start").arg(mac), ciExitFailed);
    }
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, logic.get(), &TFwUpLogic::Tick);
    tick.start(1000);
    logic->Tick();
    // The count-downs bound the waits; the transfer ends when the module is done or gone.
    // The end comes with a last step (success, failure, time-out or mismatch) shown just after it.
    TCliContext::WaitFor([&] { return view.FbEnded && (view.FbFailed || view.FbSucceeded); }, INT_MAX);
    tick.stop();
    logic->Close();
    server->UnregisterObserver(listener.get());
    if (view.FbFailed || !view.FbSucceeded) {
        ACtx.DumpLog();
        return ACtx.Fail(QStringLiteral("the upgrade of %1 failed").arg(mac), ciExitFailed);
    }
    // The image went to the module's address; which module held that address is known only from the replies.
    if (const QStringList others = watch.Strangers(); !others.isEmpty()) {
        ACtx.DumpLog();
        return ACtx.Fail(QStringLiteral("a BOOTP reply gave %1 to %2, so the image may have gone there: "
                                        "the upgrade of %3 is not confirmed")
                             .arg(ip, others.join(QStringLiteral(", ")), mac),
                         ciExitFailed);
    }
    if (!watch.NamedAnswered()) {
        ACtx.DumpLog();
        return ACtx.Fail(QStringLiteral("%1 fetched the image without a BOOTP reply to %2: the upgrade of %2 is not confirmed").arg(ip, mac),
                         ciExitFailed);
    }
    if (!options.bConfirm) {
        goodSize = size;
        return ciExitOk;
    }
    const int confirmed = ConfirmUpgrade(ACtx, mac, ip, localIp, oldVer, options);
    if (confirmed == ciExitOk)
        goodSize = size;
    return confirmed;
}

} // namespace

ZYK_CLI_COMMAND(Upgrade, {QStringLiteral("upgrade"), QStringLiteral("--mac MAC --ip IP --local-ip ADDR FILE | --sheet SHEET.csv FILE"),
                          QStringLiteral("Upgrade the firmware of one module or of the modules of a sheet: trigger, BOOTP reply, TFTP "
                                         "(UDP ports 9, 67 and 69), then wait for each to answer with its new version."),
                          [](QCommandLineParser& p) {
                              p.addOptions({
                                  {QStringLiteral("mac"), QStringLiteral("The module's MAC."), QStringLiteral("MAC")},
                                  {QStringLiteral("ip"), QStringLiteral("The module's IP address (assigned to it by the BOOTP reply)."), QStringLiteral("IP")},
                                  {QStringLiteral("local-ip"), QStringLiteral("This machine's address the module fetches the image from."), QStringLiteral("ADDR")},
                                  {QStringLiteral("no-verify-mac"), QStringLiteral("Answer BOOTP requests whatever MAC they carry (any module "
                                                                                   "still asking for an address may take the image).")},
                                  {QStringLiteral("verify-mac"), QStringLiteral("Answer only BOOTP requests carrying the module's MAC (the default).")},
                              });
                              AddRolloutOptions(p);
                              AddUpgradeKitOptions(p);
                          },
                          RunUpgrade});
