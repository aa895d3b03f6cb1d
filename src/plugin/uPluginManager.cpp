/*
 * Loads plug-in libraries, checks each one's declared interface id before its root object is
 * created, and keeps the loaders of the libraries it accepts. Those libraries register services in
 * the tree and use the hub through this object's IPluginHost methods. The destructor empties the
 * tree and the hub's subscriptions before unloading, so neither the tree nor the hub refers to a
 * library's objects once unload deletes its root object.
 */
#include "uPluginManager.h"

#include "uResText.h"

#include <QDir>
#include <QJsonObject>
#include <QPluginLoader>

TPluginManager::TPluginManager(QObject* AOwner) : QObject(AOwner) {}

TPluginManager::~TPluginManager()
{
    FTree.Clear();
    FHub.UnsubscribeAll();
    for (auto& loader : FLoaders)
        loader->unload();
}

int TPluginManager::LoadFolder(const QString& AsFolder)
{
    int taken = 0;
    const QDir dir(AsFolder);
    // Only regular files ending in .so are loaded, in name order; a refused file does not stop the
    // rest from loading.
    for (const QString& name : dir.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name))
        taken += LoadFile(dir.filePath(name)) ? 1 : 0;
    return taken;
}

bool TPluginManager::LoadFile(const QString& AsFile)
{
    auto loader = std::make_unique<QPluginLoader>(AsFile);
    // Keeps the code mapped after unload(): Qt may still hold pointers into it (meta-types, styles).
    loader->setLoadHints(QLibrary::PreventUnloadHint);
    // The declared interface id is read from the file without running any of its code.
    const QJsonObject meta = loader->metaData();
    if (meta.isEmpty()) {
        emit Refused(AsFile, LoadResText(resPluginNotAPlugin).arg(loader->errorString()));
        return false;
    }
    const QString iid = meta.value(QStringLiteral("IID")).toString();
    if (iid != QLatin1String(ZYK_PLUGIN_IID)) {
        emit Refused(AsFile, LoadResText(resPluginOtherVersion)
                                 .arg(iid, QLatin1String(ZYK_PLUGIN_IID)));
        return false;
    }
    QObject* root = loader->instance();
    auto* library = qobject_cast<IPluginLibrary*>(root);
    if (!library) {
        emit Refused(AsFile, root ? LoadResText(resPluginNoLibrary)
                                  : LoadResText(resPluginCannotLoad).arg(loader->errorString()));
        // A root object exists but lacks the interface, so unload deletes it; with
        // PreventUnloadHint the library's code stays mapped.
        if (root)
            loader->unload();
        return false;
    }
    library->Register(*this);
    FLoaders.push_back(std::move(loader));
    FsLoaded.append(AsFile);
    return true;
}

int TPluginManager::RegisterService(const QString& AsFolder, const QString& AsName, QObject* AService)
{
    return FTree.Register(AsFolder, AsName, AService);
}
