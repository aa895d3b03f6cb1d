#pragma once
// TNotifyHub: notifications between the program and its plug-ins. A notification is a name mapped to a
// numeric id; receivers subscribe to ids, and a publication reaches every subscriber of its id before
// Publish returns. Used on the user-interface thread only.
#include "uPluginIntf.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TNotifyHub {
public:
    int NotifyId(const QString& AsName);
    // -1 for a name never given an id (a look-up that makes none).
    int FindId(const QString& AsName) const { return FIds.value(AsName, -1); }
    QString NotifyName(int AiId) const { return FNames.value(AiId); }
    void Subscribe(int AiId, IPluginNotify* AReceiver);
    void Unsubscribe(int AiId, IPluginNotify* AReceiver);
    bool bSubscribed(int AiId, IPluginNotify* AReceiver) const { return FSubscribers.value(AiId).contains(AReceiver); }
    // A receiver that unsubscribes (itself or another) during delivery is not called afterwards.
    void Publish(int AiId, const TPluginParams& AParams);
    // Forgets every subscription; names keep their ids.
    void UnsubscribeAll() { FSubscribers.clear(); }

private:
    QHash<QString, int> FIds;
    QStringList FNames;
    QHash<int, QList<IPluginNotify*>> FSubscribers;
};
