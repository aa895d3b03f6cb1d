/*
 * Owns the current transceiver and forwards its four callbacks and its signal as TSendHub signals.
 * SetTrx swaps in a new transceiver. Unwire clears the old one's handlers and connections before
 * it is destroyed, and the destructor calls it too.
 */
#include "uSendHub.h"

#include "uTRX.h"

TSendHub::TSendHub(QObject* AOwner) : QObject(AOwner) {}

TSendHub::~TSendHub() { Unwire(); }

ISend* TSendHub::Send() const { return FTrx.get(); }

void TSendHub::Unwire()
{
    // Without a transceiver there is nothing to detach.
    if (!FTrx)
        return;
    FTrx->RegisterOnNewDev(nullptr);
    FTrx->RegisterOnRcvQuery(nullptr);
    FTrx->RegisterOnRcvSave(nullptr);
    FTrx->RegisterOnRcvStr(nullptr);
    disconnect(FTrx.get(), nullptr, this, nullptr);
}

void TSendHub::SetTrx(std::unique_ptr<TTrx> ATrx)
{
    // The steps run in order: handlers are cleared, listeners get nullptr, then the old
    // transceiver is destroyed. Listeners therefore let go of it before it goes, and it can no
    // longer call into the hub.
    if (FTrx) {
        Unwire();
        emit SendChanged(nullptr);
        FTrx.reset();
    }
    FTrx = std::move(ATrx);
    if (FTrx) {
        // Each handler captures `this`; Unwire clears them before the hub or the transceiver is
        // destroyed.
        FTrx->RegisterOnNewDev([this](TDevice* ADev) { emit NewDev(ADev); });
        FTrx->RegisterOnRcvQuery([this](TDevice* ADev, TQueryOrder* AOrder) { emit RcvQuery(ADev, AOrder); });
        FTrx->RegisterOnRcvSave([this](TDevice* ADev, TSaveOrder* AOrder) { emit RcvSave(ADev, AOrder); });
        FTrx->RegisterOnRcvStr([this](TDevice* ADev, const QString& AsStr) { emit RcvStr(ADev, AsStr); });
        connect(FTrx.get(), &TTrx::SearchAnswerNotUnderstood, this, &TSendHub::SearchAnswerNotUnderstood);
        emit SendChanged(FTrx.get());
    }
}
