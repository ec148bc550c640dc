/*
 * Copies objects between databases in two phases, so that links among the copied objects end up
 * pointing at copies. While objects are cloned, one callback records each source with its clone in
 * a tree and another either sets a link or puts it on a deferred list. Resolving then empties that
 * list, looking each target up in the tree, and only afterwards runs the completion hooks. The
 * whole-database copy drives the first phase over objects and scenes; with a handler it leaves the
 * second phase to the caller.
 */
#include "core/PDatabaseClone.h"

#include "base/PPointerList.h"
#include "core/PClassDescriptor.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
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

// Compares the addresses instead of subtracting them, because a pointer difference may not fit an
// int. The sign is that of node against key: a node at 0x2000 and a key of 0x1000 give 1.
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
    // Requests remain here only when resolveLinks was not called or stopped at an error. Unlinking
    // moves the list head on, which is what ends the loop.
    while (PCloneLinkRequestBase* request = deferred) {
        (void)request->removeFromList(deferred);
        delete request;
    }
    // The tree's nodes lie in memory of the freelist, so the tree is emptied before that memory
    // goes.
    records.clear();
    recordFreelist.destroy();
}

PResult PDatabaseClone::setLink(PObject* owner, PObject* target, const PLinkProxyBase& proxy)
{
    // The null test comes first because the other two read the target. A null target is therefore
    // set at once like a link that leaves the source database.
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
    // This check also means the insert below cannot meet a duplicate key, which is why its result
    // is ignored.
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
    // Takes the head afresh each round: cloning a target passes this handler on, so setLink may
    // defer further links during the loop, and these are resolved as well.
    while (PCloneLinkRequestBase* request = deferred) {
        PObject* sourceTarget = request->getSourceTarget();
        PObject* owner = request->getOwner();
        PObject* target = findClone(sourceTarget);
        if (target == nullptr) {
            // Starts from the original target, which stays in place if shouldCloneTarget now
            // declines the class.
            target = sourceTarget;
            if (shouldCloneTarget(sourceTarget->getType())) {
                // A failed clone leaves the link null.
                (void)sourceTarget->cloneWithHandler(owner->getDatabase(), *this, target);
            }
        }
        PResult result = PLinkResolver::setTrackedLink(request->getProxy(), owner, target);
        // The failed request is still on the list at this point, so the destructor frees it.
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        (void)request->removeFromList(deferred);
        delete request;
    }
    trimCloneLinkRequestFreelist();
    // Runs after the last link is set, so a hook finds the deferred links in place. The order is
    // by source address, not by when the clones were made.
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
    // When no class is registered as "NODE" the answer is false, and links keep their original
    // targets.
    const PClassDescriptor* nodeClass = PClassDescriptor::findByElementName("NODE");
    return sceneFlag && descriptor != nullptr && nodeClass != nullptr && descriptor->isA(nodeClass);
}

uint32_t PDatabase::cloneDatabase(PDatabaseClone* handler, const char* newName, const char* newDirectory,
                                  PResult* result)
{
    PResult unused = PE_RESULT_NO_ERROR;
    PResult& outcome = result != nullptr ? *result : unused;
    if (newName == nullptr || newDirectory == nullptr) {
        outcome = PE_RESULT_NULL_POINTER_ARGUMENT;
        return 0;
    }
    uint32_t copyId = 0;
    outcome = createDatabase(newName, newDirectory, copyId);
    // The outcome is tested before the id is used: for a taken name createDatabase gives the id of
    // the existing database, which must not be locked or filled here.
    PDatabase* copy =
        outcome == PE_RESULT_NO_ERROR ? PDatabaseRegistry::lockDatabase(copyId, false) : nullptr;
    if (copy == nullptr) {
        return 0;
    }
    if (handler != nullptr) {
        handler->setTargetDatabase(copy);
    }
    // Every object without owner by its class below PObject; nodes come with their scenes.
    const PClassDescriptor* nodeClass = PClassDescriptor::findByElementName("NODE");
    const PListableClass* classes = PClassDescriptor::getListableClasses();
    for (uint32_t i = 0; i < PClassDescriptor::getListableClassCount() && outcome == PE_RESULT_NO_ERROR;
         ++i) {
        const PClassDescriptor* descriptor = classes[i].descriptor;
        // Starting only at direct children of PObject visits each object once, since the iterator
        // below also covers the subclasses.
        if (descriptor->getParent() != &PObject::classDescriptor || descriptor->getElementName() == nullptr ||
            descriptor == nodeClass) {
            continue;
        }
        for (PDatabaseListableIteratorBase it(this, descriptor);
             it.isValid() && outcome == PE_RESULT_NO_ERROR; it.next()) {
            PObject* object = it.getCurrent();
            PObject* clone = nullptr;
            if (object->getOwner() == nullptr) {
                outcome = handler != nullptr ? object->cloneWithHandler(copy, *handler, clone)
                                             : object->clone(copy, clone);
            }
        }
    }
    for (PPointerList::Iterator it(scenes); it.isValid() && outcome == PE_RESULT_NO_ERROR; it.next()) {
        auto* scene = static_cast<PObject*>(it.get());
        // A scene whose class the handler declines is left out of the copy without counting as a
        // failure.
        if (handler != nullptr && !handler->shouldCloneTarget(scene->getType())) {
            continue;
        }
        PObject* clone = nullptr;
        outcome =
            handler != nullptr ? scene->cloneWithHandler(copy, *handler, clone) : scene->clone(copy, clone);
        if (outcome == PE_RESULT_NO_ERROR) {
            outcome = copy->addScene(clone);
        }
    }
    if (outcome != PE_RESULT_NO_ERROR) {
        // The lock is released first because removing the database ends the life of the lock
        // inside it. The removal's result is dropped so that the outcome keeps the original
        // failure.
        PDatabaseRegistry::unlockDatabase(copy);
        (void)PDatabaseRegistry::removeDatabase(copyId);
        return 0;
    }
    // With a handler the deferred links are not set yet, so the hooks wait for its resolveLinks.
    if (handler == nullptr) {
        (void)copy->callOnCloneComplete();
    }
    // Not setLoaded, which could run the completion hooks here a second time, or too early when a
    // handler still has links to resolve.
    copy->markLoaded();
    PDatabaseRegistry::unlockDatabase(copy);
    return copyId;
}

} // namespace Ruviv
