// The network transport of zykcfg-cli: TUdpTrx, modules found by discovery.
#include "uCliContext.h"
#include "uCliHosts.h"
#include "uCliTargets.h"
#include "uProFun.h"
#include "uPublic.h"
#include "uUdpTrx.h"
#include "uUnicastSweep.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

namespace {

// The text with CR, LF and other control characters shown as escapes, in quotes.
QString Printable(const QString& AsText)
{
    QString shown;
    for (const QChar c : AsText) {
        if (c == QLatin1Char('\r'))
            shown += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// Four dotted numbers: the short forms QHostAddress also takes ("10.1.0" for 10.1.0.0) are typing mistakes here.
bool IsIpv4(const QString& AsText)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    return dotted.match(AsText).hasMatch() && QHostAddress(AsText).protocol() == QAbstractSocket::IPv4Protocol;
}

bool CheckNetworkTarget(const QString& AsTarget, QString& AsError)
{
    if (!TCliContext::NormalizedMac(AsTarget).isEmpty() || IsIpv4(AsTarget))
        return true;
    AsError = QStringLiteral("%1 is neither a MAC nor an IPv4 address").arg(AsTarget);
    return false;
}

class TCliNetwork : public TCliTransport {
public:
    explicit TCliNetwork(TCliContext& ACtx) : FCtx(ACtx)
    {
        auto trx = std::make_unique<TUdpTrx>();
        FTrx = trx.get();
        FTrx->CreatLogCtrl(&ACtx.Log());
        FTrx->SetQueueParams(quint32(ACtx.iIntervalMs()), ACtx.iReSendNum());
        QString hosts, problem;
        CliHostsText(ACtx.Parser(), hosts, problem);  // checked with the options, before anything was opened
        FTrx->SetTrxParam(TrUdpTrxParam{ACtx.sSearchWord(), ACtx.iSearchPort(), ACtx.iSearchPort(), hosts});
        ACtx.Hub().SetTrx(std::move(trx));
        // An answer the parser cannot read would otherwise vanish, and its module look absent.
        FNotUnderstoodLink = QObject::connect(&ACtx.Hub(), &TSendHub::SearchAnswerNotUnderstood, [this](const QString& AsText, const TrBinding& ABinding) {
            // Said once per sender: a second search brings the same answer again.
            if (FNotUnderstood.contains(ABinding._sPeerIP))
                return;
            FNotUnderstood.insert(ABinding._sPeerIP);
            FCtx.Warn(QStringLiteral("the answer from %1:%2 (received on %3) was not understood as a module's: %4")
                          .arg(ABinding._sPeerIP)
                          .arg(ABinding._wPeerPort)
                          .arg(ABinding._sIP, Printable(AsText)));
        });
    }
    ~TCliNetwork() override { QObject::disconnect(FNotUnderstoodLink); }
    ISend& Send() override { return *FTrx; }

    bool Open(QString& AsError) override
    {
        if (FTrx->SetIsActive(true))
            return true;
        QStringList ips;
        AsError = GetLocalIpList(ips) == 0
                      ? QStringLiteral("this computer has no IPv4 address to search on")
                      : QStringLiteral("the search port %1 could not be bound on every local address").arg(FCtx.iSearchPort());
        return false;
    }

    QList<TDevice*> Discover(int AiWaitMs, int AiCount, QString&) override
    {
        TCliWait wait;
        QObject::connect(&FCtx.Hub(), &TSendHub::NewDev, wait.Context(), [&] {
            if (AiCount > 0 && FTrx->GetDevices()->Count() >= AiCount)
                wait.Done();
        });
        Search(wait);
        wait.Exec(AiWaitMs);  // every answer that comes within the wait, or the first AiCount
        const QList<TDevice*> devs = Devices();
        for (const QString& warning : DuplicateTargetWarnings(devs))
            FCtx.Warn(warning);
        return devs;
    }

    TDevice* FindTarget(const QString& AsTarget, int AiWaitMs, QString& AsError) override
    {
        const QList<TDevice*> found = FindTargets({AsTarget}, AiWaitMs, AsError);
        return found.isEmpty() ? nullptr : found.first();
    }

    QList<TDevice*> FindTargets(const QStringList& ATargets, int AiWaitMs, QString& AsError) override
    {
        auto matches = [](const QString& AsTarget, const TDevice* d) {
            const QString mac = TCliContext::NormalizedMac(AsTarget);
            return (!mac.isEmpty() && TCliContext::NormalizedMac(d->DsMac()) == mac) || (IsIpv4(AsTarget) && d->DsIp() == AsTarget);
        };
        QList<TDevice*> found(ATargets.size(), nullptr);
        auto collect = [&] {
            const QList<TDevice*> devs = Devices();
            for (qsizetype i = 0; i < ATargets.size(); ++i)
                for (TDevice* d : devs)
                    if (!found[i] && matches(ATargets[i], d))
                        found[i] = d;
            return !found.contains(nullptr);
        };
        // One search for all of them, so that no answer to a later search arrives while a module is
        // already being read; a second one covers a lost broadcast or answer.
        for (int attempt = 0; attempt < 2 && !collect(); ++attempt) {
            TCliWait wait;
            QObject::connect(&FCtx.Hub(), &TSendHub::NewDev, wait.Context(), [&] {
                if (collect())
                    wait.Done();
            });
            Search(wait);
            wait.Exec(AiWaitMs);
        }
        if (collect()) {
            FTrx->SetCurrentDev(found.last());
            return found;
        }
        QStringList missing;
        for (qsizetype i = 0; i < ATargets.size(); ++i)
            if (!found[i])
                missing << NotFound(ATargets[i]);
        // Every one named; the last is the error.
        AsError = missing.takeLast();
        for (const QString& m : missing)
            FCtx.Warn(m);
        return {};
    }

private:
    // Why `AsTarget` was not found: the search, and what else is known of the address.
    QString NotFound(const QString& AsTarget) const
    {
        const bool isIp = IsIpv4(AsTarget);
        QString error = QStringLiteral("no module %1 answered the search (keyword %2, port %3)").arg(AsTarget, FCtx.sSearchWord()).arg(FCtx.iSearchPort());
        if (isIp && FNotUnderstood.contains(AsTarget))
            error += QStringLiteral("; %1 did answer, in a form not understood (see above)").arg(AsTarget);
        else if (isIp && !IsOnLocalNetwork(AsTarget) && !FTrx->SearchHosts().Contains(AsTarget))
            error += QStringLiteral("; %1 is on none of this machine's networks, and a broadcast does not cross a router: "
                                    "search it by address with --hosts %1")
                         .arg(AsTarget);
        return error;
    }

    // Sends the search; with --hosts, the wait for answers starts once the last address has had its datagram.
    void Search(TCliWait& AWait)
    {
        FTrx->Search();
        if (!FTrx->IsUnicastRunning())
            return;
        TCliWait sent;
        QObject::connect(FTrx, &TUdpTrx::SearchSent, sent.Context(), [&sent] { sent.Done(); });
        // The caller's wait may be over before the last datagram (the modules it waits for have answered).
        QObject::connect(&FCtx.Hub(), &TSendHub::NewDev, sent.Context(), [&] {
            if (AWait.bDone())
                sent.Done();
        });
        // The paced sweep's own time, with room to spare for a busy machine.
        const int sweepMs = int(FTrx->SearchHosts().Count() / TUnicastSweep::ciPerTick + 1) * TUnicastSweep::ciTickMs * 4 + 1000;
        sent.Exec(sweepMs);
    }

    QList<TDevice*> Devices() const
    {
        QList<TDevice*> list;
        for (int i = 0; i < FTrx->GetDevices()->Count(); ++i)
            list << FTrx->GetDevices()->GetItem(i);
        return list;
    }

    TCliContext& FCtx;
    TUdpTrx* FTrx = nullptr;  // owned by the context's hub
    QSet<QString> FNotUnderstood;  // addresses whose answer was not understood
    QMetaObject::Connection FNotUnderstoodLink;
};

}  // namespace

void AddNetworkOptions(QCommandLineParser& AParser)
{
    AParser.addOption({QStringLiteral("hosts"),
                       QStringLiteral("Also search these addresses by unicast, for modules behind a router: A.B.C.D, A.B.C.D-E, "
                                      "A.B.C.D/N (N from 16), comma-separated, or @FILE with one or more per line."),
                       QStringLiteral("LIST")});
}

bool CheckNetworkOptions(const QCommandLineParser& AParser, QString& AsError)
{
    QString hosts;
    return CliHostsText(AParser, hosts, AsError);
}

ZYK_CLI_TRANSPORT(Network, {QStringLiteral("network"), AddNetworkOptions, nullptr,
                            [](TCliContext& ACtx) { return std::unique_ptr<TCliTransport>(new TCliNetwork(ACtx)); }, CheckNetworkOptions,
                            CheckNetworkTarget});
