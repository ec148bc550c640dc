#pragma once

#include "base/PError.h"
#include "base/PMutex.h"
#include "base/PRedBlackTree.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PDatabase;
class PDatabaseRequest;
class PLinkRequestBase;
struct PSemaphoreRecord;
struct PThreadRecord;

namespace detail {

// Requests a loading thread takes from the pending set, resolves and retires at a time. Resolving
// one link is well under a microsecond of work, so threads that took one per lock of the sets, or
// held the target database once per link, would spend their time handing locks around; a batch
// pays each lock once.
constexpr uint32_t kLinkBatchSize = 128;

// Room for one cache line, so that data different threads write sits on lines of its own.
constexpr size_t kCacheLineSize = 64;

// One of the resolver's request sets: link requests in a red-black tree ordered by their key
// (the link field's address, unsigned), with the set's own mutex. The caller holds the mutex
// around every call. Each set has cache lines of its own, so threads working on one set do not
// slow those working on another.
class alignas(kCacheLineSize) PRequestSet
{
public:
    PRequestSet();
    PRequestSet(const PRequestSet&) = delete;
    PRequestSet& operator=(const PRequestSet&) = delete;

    PMutex& getMutex() { return mutex; }
    // PE_RESULT_NAME_ALREADY_EXISTS when a request of that key is in the set (nothing changes).
    [[nodiscard]] PResult insert(PLinkRequestBase* request);
    void remove(PLinkRequestBase* request);
    PLinkRequestBase* find(uintptr_t key) const;
    // Any request (the root of the tree); null when empty.
    PLinkRequestBase* getAny() const;
    PLinkRequestBase* getFirst() const;
    PLinkRequestBase* getNext(const PLinkRequestBase* request) const;
    bool isEmpty() const { return tree.isEmpty(); }
    // Removes and deletes every request.
    void freeAll();

private:
    PRedBlackTree tree;
    PMutex mutex;
};

// The requests one thread took out of the pending set together and is resolving, in ascending key
// order. It lives with that thread while listed in the in-progress set.
struct PInProgressBatch
{
    // The first `count` entries are the batch; the rest are never read.
    PLinkRequestBase* requests[kLinkBatchSize];
    uint32_t count = 0;
    PInProgressBatch* previous = nullptr;
    PInProgressBatch* next = nullptr;
    // Where a walk in key order stands in this batch (under the set's mutex).
    uint32_t cursor = 0;
};

// The in-progress set: the batches of the threads resolving requests now, each listed as a whole,
// so that taking and retiring a batch is one link or unlink under the set's mutex, with no tree
// work per request. It holds a few batches at most (one per resolving thread). The caller holds the
// mutex around every call.
class alignas(kCacheLineSize) PInProgressSet
{
public:
    PInProgressSet() = default;
    PInProgressSet(const PInProgressSet&) = delete;
    PInProgressSet& operator=(const PInProgressSet&) = delete;

    PMutex& getMutex() { return mutex; }
    void add(PInProgressBatch& batch);
    void remove(PInProgressBatch& batch);
    bool isEmpty() const { return first == nullptr; }
    PLinkRequestBase* find(uintptr_t key) const;
    // Calls visit(request) on every request in ascending key order (merging the batches) until it
    // returns false; false then. A walk started from within a visit (the mutex is recursive) goes
    // batch by batch instead, leaving the outer walk's place in each batch alone.
    template <typename Visit> bool visitInKeyOrder(Visit visit);

private:
    template <typename Visit> bool visitMerged(Visit& visit);

    PInProgressBatch* first = nullptr;
    // A walk in key order is using the batches' cursors.
    bool walking = false;
    PMutex mutex;
};

// Takes the mutexes of the chosen sets in the resolver's lock order (pending, in progress,
// failed, resolved) and releases them in reverse.
class PScopedSetLocks
{
public:
    static constexpr uint32_t kPending = 1u << 0;
    static constexpr uint32_t kInProgress = 1u << 1;
    static constexpr uint32_t kFailed = 1u << 2;
    static constexpr uint32_t kResolved = 1u << 3;
    static constexpr uint32_t kAll = kPending | kInProgress | kFailed | kResolved;

    explicit PScopedSetLocks(uint32_t sets);
    ~PScopedSetLocks();
    PScopedSetLocks(const PScopedSetLocks&) = delete;
    PScopedSetLocks& operator=(const PScopedSetLocks&) = delete;

private:
    uint32_t sets;
};

// Progress of a database's links-complete notification.
enum class PNotifyState : uint8_t {
    // Not told since its links last became pending.
    Waiting,
    // A thread is calling its hooks.
    Running,
    // Its hooks ran for the current completion.
    Told,
};

// The notification state of one database, in PLinkResolverState::notifyRecords.
struct PNotifyRecord : PRedBlackTreeNode
{
    uint32_t databaseId = 0;
    PNotifyState state = PNotifyState::Waiting;
};

// Everything the resolver keeps between initialise and terminate.
struct PLinkResolverState
{
    PLinkResolverState();
    PLinkResolverState(const PLinkResolverState&) = delete;
    PLinkResolverState& operator=(const PLinkResolverState&) = delete;

    PRequestSet pending;
    PRequestSet failed;
    PInProgressSet inProgress;
    PRequestSet resolved;

    // Read on every resolution, written rarely: kept off the lines the set mutexes live on.
    alignas(kCacheLineSize) std::atomic<bool> tracking{false};
    std::atomic<bool> recordComplete{true};
    // One count per pending request and per queued database request.
    PSemaphoreRecord* workSemaphore = nullptr;
    std::atomic<bool> initialised{false};

    // The database request queue, by ascending priority.
    PMutex queueMutex;
    PDatabaseRequest* queue = nullptr;
    std::atomic<uint32_t> queuedCount{0};

    // The loading threads: the run flag, one alive flag and thread record per slot.
    std::atomic<bool> runFlag{true};
    std::atomic<bool> alive[PLinkResolver::kMaxLoadingThreads] = {};
    PThreadRecord* threads[PLinkResolver::kMaxLoadingThreads] = {};
    std::atomic<uint32_t> startedThreads{0};

    // Notification state per database id, guarded by notifyMutex.
    PMutex notifyMutex;
    PRedBlackTree notifyRecords;
};

PLinkResolverState& getLinkResolverState();
// The set of a kind that is kept as a tree (every kind but InProgress); null for InProgress.
PRequestSet* getRequestSet(PLinkRequestSetKind kind);

// Takes one count of the work semaphore (an item of work left the pending set or the queue).
void takeWorkCount();
// Takes up to n counts (n items of work left the pending set).
void takeWorkCounts(uint32_t n);
// Adds one count (an item of work was queued).
void addWorkCount();

// Lowers the pending-link count of the owner's database; tells the database's objects when it
// reached 0. PE_RESULT_NO_ERROR, or the count's or a hook's error.
[[nodiscard]] PResult removePendingLinkOf(PObject* owner);
// The same for n resolved links of one database, under one lock of its count.
[[nodiscard]] PResult removePendingLinksOf(PDatabase* database, uint32_t n);
// The notification record of a database, made on first use (null without memory); under
// notifyMutex.
PNotifyRecord* getNotifyRecord(uint32_t databaseId);
PNotifyRecord* findNotifyRecord(uint32_t databaseId);
// Marks the database's links pending again, so that it is told anew once they complete.
void resetNotifyState(uint32_t databaseId);
// Forgets the notification state of a database (it is being removed) or of all (terminate).
void forgetNotifyState(uint32_t databaseId);
void forgetAllNotifyStates();
// Frees every queued database request (terminate).
void freeDatabaseRequestQueue();

// The work step's side of the database request queue: takes the first request off the queue
// (taking its work count when `takeCount`), holding it for the work step; null when the queue is
// empty. finishDatabaseRequest drops that hold.
PDatabaseRequest* takeQueuedDatabaseRequest(bool takeCount);
void finishDatabaseRequest(PDatabaseRequest* request);

// Clears the record-complete flag; a flag already clear is only read, so threads that set links
// without records do not write one shared line per link.
void markRecordIncomplete();

// Resolves n requests (at most kLinkBatchSize) as PLinkRequestBase::resolve(false) would, their
// results in `results`: the requests are grouped by the database their text names, which is
// found once per group and held once across the group.
void resolveRequests(PLinkRequestBase* const* requests, uint32_t n, PResult* results);

// Records a resolved link in the resolved set (tracking on), replacing an older record of the
// same field; frees it and clears the record-complete flag when tracking is off.
void keepResolvedRecord(PLinkRequestBase* request);
// keepResolvedRecord of n requests under one lock of the resolved set; without tracking they are
// freed together.
void keepResolvedRecords(PLinkRequestBase* const* requests, uint32_t n);

template <typename Visit> bool PInProgressSet::visitInKeyOrder(Visit visit)
{
    if (!walking) {
        walking = true;
        const bool completed = visitMerged(visit);
        walking = false;
        return completed;
    }
    for (PInProgressBatch* batch = first; batch != nullptr; batch = batch->next) {
        for (uint32_t i = 0; i < batch->count; ++i) {
            if (!visit(batch->requests[i])) {
                return false;
            }
        }
    }
    return true;
}

template <typename Visit> bool PInProgressSet::visitMerged(Visit& visit)
{
    for (PInProgressBatch* batch = first; batch != nullptr; batch = batch->next) {
        batch->cursor = 0;
    }
    for (;;) {
        PInProgressBatch* lowest = nullptr;
        for (PInProgressBatch* batch = first; batch != nullptr; batch = batch->next) {
            if (batch->cursor < batch->count &&
                (lowest == nullptr ||
                 batch->requests[batch->cursor]->getKey() < lowest->requests[lowest->cursor]->getKey())) {
                lowest = batch;
            }
        }
        if (lowest == nullptr) {
            return true;
        }
        if (!visit(lowest->requests[lowest->cursor++])) {
            return false;
        }
    }
}

} // namespace detail
} // namespace Ruviv
