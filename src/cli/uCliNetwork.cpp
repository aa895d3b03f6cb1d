// The network transport of zykcfg-cli: TUdpTrx, modules found by discovery.
#include "uCliContext.h"
#include "uProFun.h"
#include "uPublic.h"
#include "uUdpTrx.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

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
        FTrx->SetTrxParam(TrUdpTrxParam{ACtx.sSearchWord(), ACtx.iSearchPort(), ACtx.iSearchPort()});
        ACtx.Hub().SetTrx(std::move(trx));
    }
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

    QList<TDevice*> Discover(int AiWaitMs, QString&) override
    {
        FTrx->Search();
        TCliWait().Exec(AiWaitMs);  // every answer that comes within the wait
        return Devices();
    }

    TDevice* FindTarget(const QString& AsTarget, int AiWaitMs, QString& AsError) override
    {
        const QString mac = TCliContext::NormalizedMac(AsTarget);
        const bool isIp = IsIpv4(AsTarget);
        auto matches = [&](const TDevice* d) {
            return (!mac.isEmpty() && TCliContext::NormalizedMac(d->DsMac()) == mac) || (isIp && d->DsIp() == AsTarget);
        };
        // A second search covers a lost broadcast or answer.
        for (int attempt = 0; attempt < 2; ++attempt) {
            TDevice* found = nullptr;
            for (TDevice* d : Devices())
                if (matches(d))
                    found = d;
            TCliWait wait;
            QObject::connect(&FCtx.Hub(), &TSendHub::NewDev, wait.Context(), [&](TDevice* d) {
                if (!found && matches(d)) {
                    found = d;
                    wait.Done();
                }
            });
            if (!found) {
                FTrx->Search();
                wait.Exec(AiWaitMs);
            }
            if (found) {
                FTrx->SetCurrentDev(found);
                return found;
            }
        }
        AsError = QStringLiteral("no module %1 answered the search (keyword %2, port %3)")
                      .arg(AsTarget, FCtx.sSearchWord())
                      .arg(FCtx.iSearchPort());
        return nullptr;
    }

private:
    QList<TDevice*> Devices()
    {
        QList<TDevice*> list;
        for (int i = 0; i < FTrx->GetDevices()->Count(); ++i)
            list << FTrx->GetDevices()->GetItem(i);
        return list;
    }

    TCliContext& FCtx;
    TUdpTrx* FTrx = nullptr;  // owned by the context's hub
};

}  // namespace

ZYK_CLI_TRANSPORT(Network, {QStringLiteral("network"), nullptr, nullptr,
                            [](TCliContext& ACtx) { return std::unique_ptr<TCliTransport>(new TCliNetwork(ACtx)); }, nullptr,
                            CheckNetworkTarget});
