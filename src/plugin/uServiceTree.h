#pragma once
// TServiceTree: the plug-ins' services in folders addressed by paths like file paths
// ("/Services/Form/DevPopupMenu"). A node is either a folder or one service; folders are made on the way
// when a service is put in. Every node has a name and an id unique in the tree.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class TServiceNode {
public:
    TServiceNode(const QString& AsName, int AiId, QObject* AService) : FsName(AsName), FiId(AiId), FService(AService) {}

    const QString& sName() const { return FsName; }
    int iId() const { return FiId; }
    bool bFolder() const { return FbFolder; }
    // The service's object; null for a folder or once the plug-in deleted it.
    QObject* Service() const { return FService.data(); }
    int ChildCount() const { return int(FChildren.size()); }
    // Null past the end.
    const TServiceNode* Child(int AiIndex) const;

private:
    friend class TServiceTree;
    TServiceNode* ChildNamed(const QString& AsName) const;

    QString FsName;
    int FiId;
    QPointer<QObject> FService;
    bool FbFolder = false;
    std::vector<std::unique_ptr<TServiceNode>> FChildren;
};

class TServiceTree {
public:
    TServiceTree();

    // See IPluginHost::RegisterService.
    int Register(const QString& AsFolder, const QString& AsName, QObject* AService);
    // The node at a path ("/" is the root folder); null when there is none.
    const TServiceNode* Find(const QString& AsPath) const;
    // A service's object by its id; null for a folder, an unknown id or a deleted service.
    QObject* ServiceById(int AiId) const;
    // Empties the tree; ids are not given again.
    void Clear();

private:
    static QStringList PathParts(const QString& AsPath);
    const TServiceNode* FindById(const TServiceNode& ANode, int AiId) const;

    std::unique_ptr<TServiceNode> FRoot;
    int FiNextId = 1;
};
