#include "core/PDatabaseClone.h"

#include "core/PClassDescriptor.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"
#include "core/PObject.h"

#include <new>

namespace Ruviv {

namespace {

PClonedObjectRecord* toRecord(const PRedBlackTreeNode* node)
{
    return static_cast<PClonedObjectRecord*>(const_cast<PRedBlackTreeNode*>(node));
}

int compareSource(const PRedBlackTreeNode* node, const void* key)
{
    auto nodeKey = reinterpret_cast<uintptr_t>(toRecord(node)->source);
    auto wanted = reinterpret_cast<uintptr_t>(key);
    return nodeKey > wanted ? 1 : nodeKey < wanted ? -1 : 0;
}

const void* getSource(const PRedBlackTreeNode* node)
{
    return toRecord(node)->source;
}

} // namespace

PDatabaseClone::PDatabaseClone(PDatabase* sourceDatabase, PDatabase* targetDatabase)
    : recordFreelist(sizeof(PClonedObjectRecord), kRecordsPerBlock, "PClonedObjectRecord"),
      sourceDatabase(sourceDatabase), targetDatabase(targetDatabase), records(&compareSource, &getSource)
{
}

PDatabaseClone::~PDatabaseClone()
{
    while (PCloneLinkRequestBase* request = deferred) {
        (void)request->removeFromList(deferred);
        delete request;
    }
    records.clear();
    recordFreelist.destroy();
}

PResult PDatabaseClone::setLink(PObject* owner, PObject* target, const PLinkProxyBase& proxy)
{
    if (target != nullptr && target->getDatabase() == sourceDatabase &&
        shouldCloneTarget(target->getType())) {
        PCloneLinkRequestBase* request = proxy.createCloneLinkRequest(owner, target);
        if (request == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        request->addToList(deferred);
        return PE_RESULT_NO_ERROR;
    }
    return PLinkResolver::setTrackedLink(proxy, owner, target);
}

PResult PDatabaseClone::objectCloned(PObject* source, PObject* clone)
{
    if (findClone(source) != nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    void* block = recordFreelist.allocate();
    if (block == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    auto* record = new (block) PClonedObjectRecord();
    record->source = source;
    record->clone = clone;
    (void)records.insert(record);
    return PE_RESULT_NO_ERROR;
}

PResult PDatabaseClone::cloneObject(PObject* object, PDatabase* database, PObject*& clone)
{
    clone = findClone(object);
    if (clone != nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    return PLinkHandler::cloneObject(object, database, clone);
}

PObject* PDatabaseClone::findClone(const PObject* source) const
{
    PRedBlackTreeNode* node = records.find(source);
    return node != nullptr ? toRecord(node)->clone : nullptr;
}

PResult PDatabaseClone::resolveLinks()
{
    while (PCloneLinkRequestBase* request = deferred) {
        PObject* sourceTarget = request->getSourceTarget();
        PObject* owner = request->getOwner();
        PObject* target = findClone(sourceTarget);
        if (target == nullptr) {
            target = sourceTarget;
            if (shouldCloneTarget(sourceTarget->getType())) {
                // A failed clone leaves the link null.
                (void)sourceTarget->cloneWithHandler(owner->getDatabase(), *this, target);
            }
        }
        PResult result = PLinkResolver::setTrackedLink(request->getProxy(), owner, target);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        (void)request->removeFromList(deferred);
        delete request;
    }
    trimCloneLinkRequestFreelist();
    for (PRedBlackTreeNode* node = records.getFirst(); node != nullptr; node = records.getNext(node)) {
        PResult result = toRecord(node)->clone->onCloneComplete();
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PSceneCloner::PSceneCloner(PDatabase* sourceDatabase, PDatabase* targetDatabase)
    : PDatabaseClone(sourceDatabase, targetDatabase)
{
}

bool PSceneCloner::shouldCloneTarget(const PClassDescriptor* descriptor) const
{
    const PClassDescriptor* nodeClass = PClassDescriptor::findByElementName("NODE");
    return sceneFlag && descriptor != nullptr && nodeClass != nullptr && descriptor->isA(nodeClass);
}

} // namespace Ruviv
