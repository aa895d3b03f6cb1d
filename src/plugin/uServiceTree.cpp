/*
 * Keeps services as leaves of a tree of owned nodes under a root folder. Register walks the folder
 * path part by part, making any missing folders, and appends the service; each node it makes takes
 * the next number from FiNextId. Find follows the parts by name, ServiceById searches depth first
 * by id, and services are held through QPointer, so a deleted one reads back as null.
 */
#include "uServiceTree.h"

#include <QStringList>

const TServiceNode* TServiceNode::Child(int AiIndex) const
{
    return AiIndex >= 0 && AiIndex < ChildCount() ? FChildren[AiIndex].get() : nullptr;
}

TServiceNode* TServiceNode::ChildNamed(const QString& AsName) const
{
    for (const auto& child : FChildren)
        if (child->FsName == AsName)
            return child.get();
    return nullptr;
}

TServiceTree::TServiceTree() { Clear(); }

void TServiceTree::Clear()
{
    // The root has id 0 and no service; ServiceById looks up only ids above 0.
    FRoot = std::make_unique<TServiceNode>(QString(), 0, nullptr);
    FRoot->FbFolder = true;
}

// Empty parts are skipped, so "/Services//Form/" and "Services/Form" name the same folder, and ""
// or "/" names the root.
QStringList TServiceTree::PathParts(const QString& AsPath) { return AsPath.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

int TServiceTree::Register(const QString& AsFolder, const QString& AsName, QObject* AService)
{
    if (AsName.isEmpty() || AsName.contains(QLatin1Char('/')) || !AService)
        return -1;
    TServiceNode* folder = FRoot.get();
    for (const QString& part : PathParts(AsFolder)) {
        TServiceNode* next = folder->ChildNamed(part);
        if (!next) {
            folder->FChildren.push_back(std::make_unique<TServiceNode>(part, FiNextId++, nullptr));
            next = folder->FChildren.back().get();
            next->FbFolder = true;
        }
        // A part that names a service makes Register fail, though folders made earlier on this
        // path stay.
        if (!next->FbFolder)
            return -1;  // a service stands where a folder is asked for
        folder = next;
    }
    if (folder->ChildNamed(AsName))
        return -1;
    folder->FChildren.push_back(std::make_unique<TServiceNode>(AsName, FiNextId++, AService));
    return folder->FChildren.back()->FiId;
}

const TServiceNode* TServiceTree::Find(const QString& AsPath) const
{
    const TServiceNode* node = FRoot.get();
    for (const QString& part : PathParts(AsPath)) {
        node = node->ChildNamed(part);
        if (!node)
            return nullptr;
    }
    return node;
}

const TServiceNode* TServiceTree::FindById(const TServiceNode& ANode, int AiId) const
{
    if (ANode.FiId == AiId)
        return &ANode;
    for (const auto& child : ANode.FChildren)
        if (const TServiceNode* found = FindById(*child, AiId))
            return found;
    return nullptr;
}

QObject* TServiceTree::ServiceById(int AiId) const
{
    const TServiceNode* node = AiId > 0 ? FindById(*FRoot, AiId) : nullptr;
    return node ? node->Service() : nullptr;
}
