#pragma once
// The interfaces of reply parsing: discovery answers become devices, answers are matched to orders.
#include "uDevice.h"
#include "uOrder.h"

#include <QList>
#include <QString>

// Turns a discovery answer into a device.
class IParseSearch {
public:
    virtual ~IParseSearch() = default;
    // Called for a text from a sender that is not a known device. Returns the device appended to `ADevs`,
    // or nullptr when the text is no discovery answer (or `ADevs` is nullptr).
    virtual TDevice* AddNewDev(TDevices* ADevs, const QString& AsText, const TrBinding& ABinding) = 0;
};

// Matches a device's received text to its orders and judges the answers.
class IParseOrder {
public:
    virtual ~IParseOrder() = default;
    // The orders of `ADev` that `AsText` answers, in the order found; each one's sNewRcv is set to its part
    // of the text. Mode by gbWaitModuleRespond: the queue's waiting head order, or echo matching.
    virtual QList<TOrder*> GetArrOrder(TDevice* ADev, const QString& AsText) = 0;
    // Judges the answer to a query order: sets the order's status and, on success, the queried values of
    // `AParams`. Returns osSuccess or osFailure.
    virtual TOrderStatus GetQueryOrder(TQueryOrder* AOrder, TOdrParams* AParams, const QString& AsText) = 0;
    // Judges the answer to a set order: sets the order's status. Returns osSuccess or osFailure.
    virtual TOrderStatus GetSaveOrder(TOrder* AOrder, const QString& AsText) = 0;
};
