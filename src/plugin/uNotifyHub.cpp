/*
 * Gives each notification name a dense id the first time it is asked for, and keeps for each id a
 * list of receivers without duplicates; Publish calls the receivers from a copy of that list.
 */
#include "uNotifyHub.h"

int TNotifyHub::NotifyId(const QString& AsName)
{
    auto it = FIds.constFind(AsName);
    if (it != FIds.constEnd())
        return *it;
    FNames.append(AsName);
    // The id is the name's position in FNames, so NotifyName reads it back; the first name gets 0,
    // the second 1.
    const int id = int(FNames.size()) - 1;
    FIds.insert(AsName, id);
    return id;
}

void TNotifyHub::Subscribe(int AiId, IPluginNotify* AReceiver)
{
    if (AiId < 0 || AiId >= FNames.size() || !AReceiver)
        return;
    QList<IPluginNotify*>& receivers = FSubscribers[AiId];
    if (!receivers.contains(AReceiver))
        receivers.append(AReceiver);
}

void TNotifyHub::Unsubscribe(int AiId, IPluginNotify* AReceiver)
{
    auto it = FSubscribers.find(AiId);
    if (it == FSubscribers.end())
        return;
    it->removeAll(AReceiver);
    if (it->isEmpty())
        FSubscribers.erase(it);
}

void TNotifyHub::Publish(int AiId, const TPluginParams& AParams)
{
    // Receivers may change the subscriptions while they are called: each one still subscribed is called once.
    const QList<IPluginNotify*> receivers = FSubscribers.value(AiId);
    for (IPluginNotify* receiver : receivers)
        if (bSubscribed(AiId, receiver))
            receiver->Notify(AiId, AParams);
}
