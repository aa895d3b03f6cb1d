// zykcfg-cli upgrade: one module's firmware upgrade without a window. Sends the upgrade-mode trigger, answers
// the module's BOOTP request and serves the image by TFTP, printing the three steps as they happen.
#include "uCliContext.h"
#include "uFwUpLogic.h"
#include "uFwUpSvr.h"
#include "uIniFwUp.h"
#include "uProFun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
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
        last = AsCaption;
        if (isTitleOnly || (counting && wasCounting))
            return;
        if (AbError)
            FbFailed = true;
        if (AiStep == 3 && !AbError && !counting && FbTransferring)
            FbSucceeded = true;
        if (AiStep == 3)
            FbTransferring = true;
        if (FCtx.bJson()) {
            FCtx.PrintJson({{QStringLiteral("step"), AiStep}, {QStringLiteral("text"), AsCaption}, {QStringLiteral("error"), AbError}});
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

QString CfgFile(TCliContext& ACtx)
{
    const QString given = ACtx.Parser().value(QStringLiteral("cfg"));
    if (!given.isEmpty())
        return given;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Cfg.ini"));
    return QFileInfo::exists(beside) ? beside : QString();
}

int RunUpgrade(TCliContext& ACtx)
{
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
    if (!info.isFile())
        return ACtx.Fail(QStringLiteral("firmware file %1 not found").arg(file), ciExitUsage);
    if (info.size() < 4)
        return ACtx.Fail(QStringLiteral("firmware file %1 is shorter than its 4-byte tag").arg(file), ciExitUsage);
    QStringList locals;
    GetLocalIpList(locals);
    if (!locals.contains(localIp))
        return ACtx.Fail(QStringLiteral("%1 is not an address of this machine (%2)").arg(localIp, locals.join(QStringLiteral(", "))), ciExitUsage);

    TIniFwUp ini;
    if (const QString cfg = CfgFile(ACtx); !cfg.isEmpty())
        ini.LoadFromFile(cfg);
    if (p.isSet(QStringLiteral("verify-mac")))
        ini.FFwUpChkMac = false;

    const std::shared_ptr<TFwUpSvr> server = TFwUpSvr::Create();
    server->CreatLogCtrl(&ACtx.Log());
    TCliFwUpView view(ACtx);
    const std::shared_ptr<TFwUpLogic> logic = TFwUpLogic::Create(server, &ini, &view);
    logic->ParamInit(file, mac, ip, localIp, int(locals.indexOf(localIp)));
    if (!logic->StartPressed(file, mac, ip, localIp)) {
        if (!server->GetbServerActive()) {
            ACtx.DumpLog();
            return ACtx.Fail(QStringLiteral("the upgrade server cannot use UDP ports 9, 67 and 69 (root or cap_net_bind_service "
                                            "is needed, and no other program may hold them)"),
                             ciExitSetup);
        }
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
    if (view.FbFailed || !view.FbSucceeded) {
        ACtx.DumpLog();
        return ACtx.Fail(QStringLiteral("the upgrade of %1 failed").arg(mac), ciExitFailed);
    }
    return ciExitOk;
}

} // namespace

ZYK_CLI_COMMAND(Upgrade, {QStringLiteral("upgrade"), QStringLiteral("--mac MAC --ip IP --local-ip ADDR FILE"),
                          QStringLiteral("Upgrade one module's firmware: trigger, BOOTP reply, TFTP (UDP ports 9, 67 and 69)."),
                          [](QCommandLineParser& p) {
                              p.addOptions({
                                  {QStringLiteral("mac"), QStringLiteral("The module's MAC."), QStringLiteral("MAC")},
                                  {QStringLiteral("ip"), QStringLiteral("The module's IP address (assigned to it by the BOOTP reply)."), QStringLiteral("IP")},
                                  {QStringLiteral("local-ip"), QStringLiteral("This machine's address the module fetches the image from."), QStringLiteral("ADDR")},
                                  {QStringLiteral("verify-mac"), QStringLiteral("Answer only BOOTP requests carrying the module's MAC (Cfg.ini [FwUp] ChkMac=0).")},
                              });
                          },
                          RunUpgrade});
