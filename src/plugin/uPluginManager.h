#pragma once
// TPluginManager: the program's side of the plug-in contract. It loads the plug-in libraries ("*.so")
// directly in a folder, lets each register its services, and offers them the service tree and the
// notification hub (IPluginHost). A file that is no plug-in, or a plug-in built for another interface
// version, is refused and said so by Refused, naming the file; nothing of such a file runs.
#include "uNotifyHub.h"
#include "uPluginIntf.h"
#include "uServiceTree.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

class QPluginLoader;

class TPluginManager : public QObject, public IPluginHost {
    Q_OBJECT
public:
    explicit TPluginManager(QObject* AOwner = nullptr);
    // The libraries' root objects (and with them their services) are deleted; the libraries stay mapped,
    // as code of theirs may still be referenced by Qt's tables.
    ~TPluginManager() override;

    // Loads every "*.so" file directly in `AsFolder` (not in its sub-folders), in name order; answers how
    // many were taken.
    int LoadFolder(const QString& AsFolder);
    // Loads one library; false (after Refused) when it is refused.
    bool LoadFile(const QString& AsFile);
    // The files taken so far.
    const QStringList& Loaded() const { return FsLoaded; }

    TServiceTree& Tree() { return FTree; }
    const TServiceTree& Tree() const { return FTree; }
    TNotifyHub& Hub() { return FHub; }

    // IPluginHost
    int RegisterService(const QString& AsFolder, const QString& AsName, QObject* AService) override;
    int NotifyId(const QString& AsName) override { return FHub.NotifyId(AsName); }
    QString NotifyName(int AiId) const override { return FHub.NotifyName(AiId); }
    void Subscribe(int AiId, IPluginNotify* AReceiver) override { FHub.Subscribe(AiId, AReceiver); }
    void Unsubscribe(int AiId, IPluginNotify* AReceiver) override { FHub.Unsubscribe(AiId, AReceiver); }
    void Publish(int AiId, const TPluginParams& AParams) override { FHub.Publish(AiId, AParams); }

signals:
    void Refused(const QString& AsFile, const QString& AsReason);

private:
    TServiceTree FTree;
    TNotifyHub FHub;
    std::vector<std::unique_ptr<QPluginLoader>> FLoaders;
    QStringList FsLoaded;
};
