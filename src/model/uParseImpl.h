#pragma once
// The reply parser: one object offering both parsing interfaces. Transceivers hold instances through
// std::shared_ptr<IParseSearch> / std::shared_ptr<IParseOrder>.
#include "uParse.h"

#include <QString>

class TMultiOrderParse : public IParseSearch, public IParseOrder {
public:
    explicit TMultiOrderParse(const QString& AsSearchWord) : FsSearchWord(AsSearchWord) {}

    QString sSearchWord() const { return FsSearchWord; }

    // A text of exactly four items (IP, MAC, name, version; MAC and name may be swapped) adds a device
    // through TDevices::AddEx. Items are split as SplitQuotedText does, or, when that gives another count
    // (an unquoted name with a space), at the commas alone.
    TDevice* AddNewDev(TDevices* ADevs, const QString& AsText, const TrBinding& ABinding) override;
    QList<TOrder*> GetArrOrder(TDevice* ADev, const QString& AsText) override;
    TOrderStatus GetQueryOrder(TQueryOrder* AOrder, TOdrParams* AParams, const QString& AsText) override;
    TOrderStatus GetSaveOrder(TOrder* AOrder, const QString& AsText) override;

    // Whether `AsText` (line ends removed, echo deleted) has the form of an answer to `AOrder`: "+CMD:" of
    // its command word for a query, "OK" for a set or a query, an error answer ("ERR...", "+ERR...") for any.
    // Only such a text is matched to an order; judging it is GetQueryOrder's and GetSaveOrder's.
    static bool IsAnswerOf(TOrder* AOrder, const QString& AsText);

    // The two matching modes, also reachable directly.
    static QList<TOrder*> GetArrOrderWaiting(TDevice* ADev, const QString& AsText);
    static QList<TOrder*> GetArrOrderEcho(TDevice* ADev, const QString& AsText);

private:
    QString FsSearchWord;
};
