/*
 * Holds the link resolver's shared state in one object built on demand, together with the
 * bookkeeping done on it: trees of link requests ordered by key, a list of in-progress batches, a
 * semaphore counting work, and a notification record per database id. The sets do no locking of
 * their own, so callers take the set mutexes first, through PScopedSetLocks when several are
 * needed. Functions that reset or forget notification state lock notifyMutex themselves, while
 * those returning a record leave that to the caller. Resolved requests end in keepResolvedRecord
 * or keepResolvedRecords, which take ownership of them.
 */
#include "core/detail/PLinkResolverState.h"

#include "base/PMemory.h"
#include "base/PSemaphore.h"
#include "core/PDatabase.h"
#include "core/PLinkRequest.h"
#include "core/PObject.h"

#include <new>

namespace Ruviv::detail {

namespace {

PLinkRequestBase* toRequest(const PRedBlackTreeNode* node)
{
    return static_cast<PLinkRequestBase*>(const_cast<PRedBlackTreeNode*>(node));
}

// Compares instead of subtracting, because a 64-bit difference cut down to int can lose its sign
// or value: keys 0x100000000 and 0 would come out equal.
int compareRequestKey(const PRedBlackTreeNode* node, const void* key)
{
    uintptr_t nodeKey = toRequest(node)->getKey();
    uintptr_t wanted = *static_cast<const uintptr_t*>(key);
    return nodeKey > wanted ? 1 : nodeKey < wanted ? -1 : 0;
}

const void* getRequestKey(const PRedBlackTreeNode* node)
{
    return toRequest(node)->getKeyAddress();
}

PNotifyRecord* toNotifyRecord(const PRedBlackTreeNode* node)
{
    return static_cast<PNotifyRecord*>(const_cast<PRedBlackTreeNode*>(node));
}

// Ids are unsigned, so a subtraction would misorder distant ones: 0xFFFFFFFF minus 1 read as an
// int is -2, which would put the larger id first.
int compareNotifyRecord(const PRedBlackTreeNode* node, const void* key)
{
    uint32_t nodeId = toNotifyRecord(node)->databaseId;
    uint32_t wanted = *static_cast<const uint32_t*>(key);
    return nodeId > wanted ? 1 : nodeId < wanted ? -1 : 0;
}

const void* getNotifyRecordKey(const PRedBlackTreeNode* node)
{
    return &toNotifyRecord(node)->databaseId;
}

} // namespace

PLinkResolverState::PLinkResolverState() : notifyRecords(&compareNotifyRecord, &getNotifyRecordKey) {}

PNotifyRecord* findNotifyRecord(uint32_t databaseId)
{
    // The comparer reads a uint32_t through this pointer, so the key passed must have exactly that
    // type.
    PRedBlackTreeNode* node = getLinkResolverState().notifyRecords.find(&databaseId);
    return node != nullptr ? toNotifyRecord(node) : nullptr;
}

// The returned record stays owned by the tree and is destroyed by the forget functions, so the
// pointer is good only while notifyMutex stays held.
PNotifyRecord* getNotifyRecord(uint32_t databaseId)
{
    if (PNotifyRecord* record = findNotifyRecord(databaseId)) {
        return record;
    }
    void* memory = PMemory::allocate(sizeof(PNotifyRecord));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* record = new (memory) PNotifyRecord();
    // The id must be set before the insert, since the tree orders the record by it. The insert
    // meets no duplicate, as the lookup above just missed under the same mutex.
    record->databaseId = databaseId;
    (void)getLinkResolverState().notifyRecords.insert(record);
    return record;
}

void resetNotifyState(uint32_t databaseId)
{
    PLinkResolverState& state = getLinkResolverState();
    PScopedMutexLock guard(state.notifyMutex);
    // A missing record needs no work: one made later starts out as Waiting anyway.
    if (PNotifyRecord* record = findNotifyRecord(databaseId)) {
        record->state = PNotifyState::Waiting;
    }
}

void forgetNotifyState(uint32_t databaseId)
{
    PLinkResolverState& state = getLinkResolverState();
    PScopedMutexLock guard(state.notifyMutex);
    if (PNotifyRecord* record = findNotifyRecord(databaseId)) {
        // Unlinks first, because the tree's node is part of the record about to be destroyed.
        state.notifyRecords.erase(record);
        record->~PNotifyRecord();
        PMemory::freeAligned(record);
    }
}

void forgetAllNotifyStates()
{
    PLinkResolverState& state = getLinkResolverState();
    PScopedMutexLock guard(state.notifyMutex);
    // Takes the root afresh each round, so no pointer into the tree has to survive an erase.
    while (PRedBlackTreeNode* node = state.notifyRecords.getRoot()) {
        PNotifyRecord* record = toNotifyRecord(node);
        state.notifyRecords.erase(record);
        record->~PNotifyRecord();
        PMemory::freeAligned(record);
    }
}

PRequestSet::PRequestSet() : tree(&compareRequestKey, &getRequestKey) {}

PResult PRequestSet::insert(PLinkRequestBase* request)
{
    return tree.insert(request);
}

void PRequestSet::remove(PLinkRequestBase* request)
{
    tree.erase(request);
}

PLinkRequestBase* PRequestSet::find(uintptr_t key) const
{
    PRedBlackTreeNode* node = tree.find(&key);
    return node != nullptr ? toRequest(node) : nullptr;
}

PLinkRequestBase* PRequestSet::getAny() const
{
    PRedBlackTreeNode* node = tree.getRoot();
    return node != nullptr ? toRequest(node) : nullptr;
}

PLinkRequestBase* PRequestSet::getFirst() const
{
    PRedBlackTreeNode* node = tree.getFirst();
    return node != nullptr ? toRequest(node) : nullptr;
}

PLinkRequestBase* PRequestSet::getNext(const PLinkRequestBase* request) const
{
    PRedBlackTreeNode* node = tree.getNext(request);
    return node != nullptr ? toRequest(node) : nullptr;
}

void PRequestSet::freeAll()
{
    // Each request is erased before its deletion because it is itself the tree node. The set owns
    // its requests here, so no one may still hold a pointer to one.
    while (PLinkRequestBase* request = getAny()) {
        tree.erase(request);
        delete request;
    }
}

// Links the batch in at the head in constant time. The set stores only the pointer, so the batch
// must stay alive and in place until remove.
void PInProgressSet::add(PInProgressBatch& batch)
{
    batch.previous = nullptr;
    batch.next = first;
    if (first != nullptr) {
        first->previous = &batch;
    }
    first = &batch;
}

// A batch without a predecessor is the head, so `first` moves on instead. The batch must be
// listed: removing an unlisted one, whose links are null, would set `first` to null and drop the
// whole list.
void PInProgressSet::remove(PInProgressBatch& batch)
{
    (batch.previous != nullptr ? batch.previous->next : first) = batch.next;
    if (batch.next != nullptr) {
        batch.next->previous = batch.previous;
    }
    batch.previous = nullptr;
    batch.next = nullptr;
}

// Scans linearly, at most 128 keys per batch, so three full batches cost up to 384 comparisons on
// a miss.
PLinkRequestBase* PInProgressSet::find(uintptr_t key) const
{
    for (const PInProgressBatch* batch = first; batch != nullptr; batch = batch->next) {
        for (uint32_t i = 0; i < batch->count; ++i) {
            if (batch->requests[i]->getKey() == key) {
                return batch->requests[i];
            }
        }
    }
    return nullptr;
}

// The fixed order keeps two threads that want overlapping sets from each waiting on the other. For
// example, kPending | kResolved is 9, which locks pending, then resolved, and skips the two
// between.
PScopedSetLocks::PScopedSetLocks(uint32_t sets) : sets(sets)
{
    PLinkResolverState& state = getLinkResolverState();
    if (sets & kPending) {
        state.pending.getMutex().lock();
    }
    if (sets & kInProgress) {
        state.inProgress.getMutex().lock();
    }
    if (sets & kFailed) {
        state.failed.getMutex().lock();
    }
    if (sets & kResolved) {
        state.resolved.getMutex().lock();
    }
}

PScopedSetLocks::~PScopedSetLocks()
{
    PLinkResolverState& state = getLinkResolverState();
    if (sets & kResolved) {
        state.resolved.getMutex().unlock();
    }
    if (sets & kFailed) {
        state.failed.getMutex().unlock();
    }
    if (sets & kInProgress) {
        state.inProgress.getMutex().unlock();
    }
    if (sets & kPending) {
        state.pending.getMutex().unlock();
    }
}

PLinkResolverState& getLinkResolverState()
{
    // Built on first use, so no static constructor depends on it.
    static PLinkResolverState state;
    return state;
}

PRequestSet* getRequestSet(PLinkRequestSetKind kind)
{
    PLinkResolverState& state = getLinkResolverState();
    switch (kind) {
    case PLinkRequestSetKind::Pending:
        return &state.pending;
    case PLinkRequestSetKind::Failed:
        return &state.failed;
    // In-progress requests sit in a list of batches, not a PRequestSet, so callers must handle
    // this null.
    case PLinkRequestSetKind::InProgress:
        return nullptr;
    case PLinkRequestSetKind::Resolved:
        break;
    }
    return &state.resolved;
}

void takeWorkCount()
{
    (void)tryWaitSemaphore(getLinkResolverState().workSemaphore);
}

void takeWorkCounts(uint32_t n)
{
    (void)tryWaitSemaphoreMany(getLinkResolverState().workSemaphore, n);
}

void addWorkCount()
{
    (void)signalSemaphore(getLinkResolverState().workSemaphore, nullptr);
}

void markRecordIncomplete()
{
    std::atomic<bool>& complete = getLinkResolverState().recordComplete;
    // A relaxed read is enough for this check: seeing an outdated true costs just one redundant
    // store.
    if (complete.load(std::memory_order_relaxed)) {
        complete.store(false);
    }
}

// Takes ownership either way: without tracking the request is already deleted on return, so
// callers must not touch it afterwards.
void keepResolvedRecord(PLinkRequestBase* request)
{
    PLinkResolverState& state = getLinkResolverState();
    if (!state.tracking) {
        delete request;
        markRecordIncomplete();
        return;
    }
    PScopedMutexLock guard(state.resolved.getMutex());
    // The older record has to leave first, since insert refuses a key already present and the new
    // request would then be in no set.
    if (PLinkRequestBase* older = state.resolved.find(request->getKey())) {
        state.resolved.remove(older);
        delete older;
    }
    (void)state.resolved.insert(request);
}

void keepResolvedRecords(PLinkRequestBase* const* requests, uint32_t n)
{
    PLinkResolverState& state = getLinkResolverState();
    if (!state.tracking) {
        PLinkRequestBase::deleteMany(requests, n);
        markRecordIncomplete();
        return;
    }
    PScopedMutexLock guard(state.resolved.getMutex());
    // Should two requests in the array share a key, the later one replaces and deletes the
    // earlier, leaving that array entry dangling.
    for (uint32_t i = 0; i < n; ++i) {
        if (PLinkRequestBase* older = state.resolved.find(requests[i]->getKey())) {
            state.resolved.remove(older);
            delete older;
        }
        (void)state.resolved.insert(requests[i]);
    }
}

} // namespace Ruviv::detail
