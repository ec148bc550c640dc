/*
 * Copies scene nodes from one database into another. The cloner classes differ only in which link
 * targets they duplicate; both run through cloneThrough, which clones first and resolves the links
 * afterwards. loadRootNodeClone puts loading around the deep copy: find the file's database, wait
 * for links, lock it shared, copy, then unlock and release.
 */
#include "Foundation/NodeClones.h"

#include "Foundation/DatabaseHolds.h"

#include "base/PPointerList.h"
#include "core/PClassDescriptor.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PLinkResolutionWait.h"
#include "render/PShaderInstance.h"
#include "scene/PNode.h"

#include <cstdint>

namespace {

// A copy of node in target made through handler, whose deferred links then point at the copies.
Ruviv::PNode* cloneThrough(Ruviv::PDatabaseClone& handler, Ruviv::PNode* node, Ruviv::PDatabase* target)
{
    Ruviv::PObject* clone = nullptr;
    if (node->cloneWithHandler(target, handler, clone) != Ruviv::PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    Ruviv::PNode* copy = castToNode(clone);
    // Links are settled only after the whole node is cloned, when the copies they should point at
    // exist. A failure here makes the result null even though cloning succeeded.
    if (handler.resolveLinks() != Ruviv::PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    return copy;
}

} // namespace

PDatabaseDeepClone::PDatabaseDeepClone(Ruviv::PDatabase* sourceDatabase, Ruviv::PDatabase* targetDatabase)
    : PSceneCloner(sourceDatabase, targetDatabase)
{
}

bool PDatabaseDeepClone::shouldCloneTarget(const Ruviv::PClassDescriptor*) const
{
    return true;
}

PDatabaseShaderInstanceClone::PDatabaseShaderInstanceClone(Ruviv::PDatabase* sourceDatabase,
                                                           Ruviv::PDatabase* targetDatabase)
    : PSceneCloner(sourceDatabase, targetDatabase)
{
}

bool PDatabaseShaderInstanceClone::shouldCloneTarget(const Ruviv::PClassDescriptor* descriptor) const
{
    // The base class's choice is kept and widened by shader instances; a null descriptor is left
    // to the base class alone.
    return PSceneCloner::shouldCloneTarget(descriptor) ||
           (descriptor != nullptr && descriptor->isA(&Ruviv::PShaderInstance::classDescriptor));
}

Ruviv::PNode* castToNode(Ruviv::PObject* object)
{
    // The runtime type is checked before the cast, since static_cast itself would accept an object
    // of another class.
    return object != nullptr && object->getType()->isA(&Ruviv::PNode::classDescriptor)
               ? static_cast<Ruviv::PNode*>(object)
               : nullptr;
}

Ruviv::PNode* cloneNodeDeep(Ruviv::PNode* node, Ruviv::PDatabase* target)
{
    if (node == nullptr || target == nullptr) {
        return nullptr;
    }
    PDatabaseDeepClone handler(node->getDatabase(), target);
    return cloneThrough(handler, node, target);
}

Ruviv::PNode* cloneNodeWithShaderInstances(Ruviv::PNode* node, Ruviv::PDatabase* target)
{
    if (node == nullptr || target == nullptr) {
        return nullptr;
    }
    PDatabaseShaderInstanceClone handler(node->getDatabase(), target);
    return cloneThrough(handler, node, target);
}

Ruviv::PNode* loadRootNodeClone(const std::string& path, Ruviv::PDatabase* target)
{
    uint32_t loadedId = 0;
    // An id of 0 counts as a failed load even when the call reports success.
    if (Ruviv::PDatabaseRegistry::findDatabase(loadedId, path.c_str(), target, true) !=
            Ruviv::PE_RESULT_NO_ERROR ||
        loadedId == 0) {
        return nullptr;
    }
    (void)Ruviv::Extra::waitForLinkResolution(nullptr, false, nullptr);
    Ruviv::PDatabase* loaded = lockDatabase(loadedId, kDatabaseShared);
    if (loaded == nullptr) {
        return nullptr;
    }
    Ruviv::PObject* root = loaded->findObject("RootNode");
    // A COLLADA document's root node takes its visual scene's name: the database's first scene.
    if (root == nullptr && !loaded->getScenes().isEmpty()) {
        root = static_cast<Ruviv::PObject*>(Ruviv::PPointerList::Iterator(loaded->getScenes()).get());
    }
    // With no root, castToNode and cloneNodeDeep pass the null along, so control still reaches the
    // unlock and release below.
    Ruviv::PNode* clone = cloneNodeDeep(castToNode(root), target);
    unlockDatabase(loadedId);
    releaseDatabase(loadedId);
    return clone;
}
