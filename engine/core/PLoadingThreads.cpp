#include "core/PLinkResolver.h"

#include "base/PError.h"
#include "base/PMutex.h"
#include "base/PPlatform.h"
#include "base/PSemaphore.h"
#include "base/PThread.h"
#include "core/detail/PLinkResolverState.h"
#include "core/PDatabaseRequest.h"
#include "core/PDatabase.h"
#include "core/PLinkRequest.h"
#include "core/PObject.h"

namespace Ruviv {

using detail::getLinkResolverState;
using detail::PLinkResolverState;
using detail::PScopedSetLocks;

namespace {

using detail::kLinkBatchSize;

// Moves up to `capacity` pending requests into `batch` and lists it in the in-progress set; each
// takes its work count unless the caller already waited for one (`counted`, then for the first).
// The pending mutex is held until the batch is listed, so the requests are always in one of the two
// sets for whoever holds either mutex; the in-progress mutex is taken only to list the batch, so
// threads retiring their batches do not wait while another thread takes requests out of the tree.
uint32_t takePendingRequests(PLinkResolverState& state, detail::PInProgressBatch& batch, uint32_t capacity,
                             bool counted)
{
    batch.count = 0;
    {
        PScopedMutexLock pendingGuard(state.pending.getMutex());
        // From the lowest key up, which keeps the batch in key order: the first node of the tree
        // has no left child, so taking it out needs no search for a successor, and the path to it
        // stays in the cache.
        for (PLinkRequestBase* request = state.pending.getFirst();
             request != nullptr && batch.count < capacity;) {
            PLinkRequestBase* next = state.pending.getNext(request);
            state.pending.remove(request);
            batch.requests[batch.count++] = request;
            request = next;
        }
        if (batch.count != 0) {
            PScopedMutexLock inProgressGuard(state.inProgress.getMutex());
            state.inProgress.add(batch);
        }
    }
    const uint32_t uncounted = counted && batch.count != 0 ? batch.count - 1 : batch.count;
    detail::takeWorkCounts(uncounted);
    return batch.count;
}

// Lowers the pending-link counts of the owners' databases for the resolved requests (those whose
// result is 0), one count update per database; false when one of them failed.
bool countResolved(PLinkRequestBase* const* requests, const PResult* results, uint32_t n)
{
    PDatabase* databases[kLinkBatchSize];
    uint32_t counts[kLinkBatchSize];
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (results[i] != PE_RESULT_NO_ERROR) {
            continue;
        }
        PObject* owner = requests[i]->getOwner();
        PDatabase* database = owner != nullptr ? owner->getDatabase() : nullptr;
        uint32_t d = 0;
        while (d < distinct && databases[d] != database) {
            ++d;
        }
        if (d == distinct) {
            databases[distinct] = database;
            counts[distinct++] = 0;
        }
        ++counts[d];
    }
    bool counted = true;
    for (uint32_t d = 0; d < distinct; ++d) {
        counted = detail::removePendingLinksOf(databases[d], counts[d]) == PE_RESULT_NO_ERROR && counted;
    }
    return counted;
}

// Resolves up to `capacity` pending requests (at most kLinkBatchSize), or carries out one
// queued database request when none is pending. The step of resolvePendingLinks (one request) and
// of the loading threads (a batch).
PLinkWork resolvePendingBatch(bool wait, uint32_t capacity)
{
    PLinkResolverState& state = getLinkResolverState();
    if (wait) {
        (void)waitSemaphore(state.workSemaphore);
    }
    detail::PInProgressBatch batch;
    const uint32_t taken = takePendingRequests(state, batch, capacity, wait);
    if (taken == 0) {
        PDatabaseRequest* databaseRequest = detail::takeQueuedDatabaseRequest(!wait);
        if (databaseRequest == nullptr) {
            return PLinkWork::Idle;
        }
        PLinkWork work = PLinkResolver::processDatabaseRequest(databaseRequest);
        detail::finishDatabaseRequest(databaseRequest);
        return work;
    }
    PLinkRequestBase* const* requests = batch.requests;
    PResult results[kLinkBatchSize];
    detail::resolveRequests(requests, taken, results);
    uint32_t failures = 0;
    for (uint32_t i = 0; i < taken; ++i) {
        if (results[i] != PE_RESULT_NO_ERROR) {
            ++failures;
            // The text is outside data: it goes in as an argument, never as the format.
            PError::report("Link %s: %s", requests[i]->getText() != nullptr ? requests[i]->getText() : "",
                           PError::getErrorString(results[i]));
        }
    }
    // The counts fall before the requests leave the in-progress set, so whoever waits until both
    // sets are empty finds the databases already told.
    const bool counted = countResolved(requests, results, taken);
    PLinkRequestBase* resolved[kLinkBatchSize];
    uint32_t resolvedCount = 0;
    {
        PScopedSetLocks locks(PScopedSetLocks::kInProgress | (failures != 0 ? PScopedSetLocks::kFailed : 0));
        state.inProgress.remove(batch);
        for (uint32_t i = 0; i < taken; ++i) {
            if (results[i] != PE_RESULT_NO_ERROR) {
                (void)state.failed.insert(requests[i]);
            } else {
                resolved[resolvedCount++] = requests[i];
            }
        }
    }
    detail::keepResolvedRecords(resolved, resolvedCount);
    return failures == 0 && counted ? PLinkWork::Resolved : PLinkWork::Failed;
}

} // namespace

PLinkWork PLinkResolver::resolvePendingLinks(bool wait)
{
    return resolvePendingBatch(wait, 1);
}

bool PLinkResolver::hasPendingWork()
{
    PLinkResolverState& state = getLinkResolverState();
    {
        PScopedMutexLock guard(state.pending.getMutex());
        if (!state.pending.isEmpty()) {
            return true;
        }
    }
    return state.queuedCount.load() != 0;
}

PResult PLinkResolver::startLoadingThreads(uint32_t count)
{
    PLinkResolverState& state = getLinkResolverState();
    count = count < kMaxLoadingThreads ? count : kMaxLoadingThreads;
    while (state.startedThreads < count) {
        uint32_t slot = state.startedThreads;
        state.alive[slot] = true;
        PResult result = createThread(&state.threads[slot], 0, &PLinkResolver::loadingThreadMain,
                                      &state.alive[slot], kThreadPriorityBelowNormal, kLoadingThreadName);
        if (result != PE_RESULT_NO_ERROR) {
            state.alive[slot] = false;
            return result;
        }
        ++state.startedThreads;
    }
    return PE_RESULT_NO_ERROR;
}

uint32_t PLinkResolver::getLoadingThreadCount()
{
    return getLinkResolverState().startedThreads;
}

uint32_t PLinkResolver::loadingThreadMain(void* aliveFlag)
{
    PLinkResolverState& state = getLinkResolverState();
    while (state.runFlag) {
        PLinkWork work = resolvePendingBatch(false, kLinkBatchSize);
        // Only a step that found nothing can be followed by an empty queue worth sleeping on.
        if (work == PLinkWork::Idle && !hasPendingWork()) {
            sleepMilliseconds(1);
        }
        if (work == PLinkWork::Failed) {
            print("Sub Thread: Failed to resolve link (Last error: %s)\n",
                  PError::getLastErrorText().c_str());
        }
    }
    static_cast<std::atomic<bool>*>(aliveFlag)->store(false);
    return 0;
}

void PLinkResolver::clearLoadingThreadRunFlag()
{
    getLinkResolverState().runFlag = false;
}

void PLinkResolver::stopLoadingThreads()
{
    PLinkResolverState& state = getLinkResolverState();
    state.runFlag = false;
    for (uint32_t slot = 0; slot < kMaxLoadingThreads; ++slot) {
        while (state.alive[slot]) {
            sleepMilliseconds(1);
        }
        // The threads are joined, not left detached, so none outlives the resolver's state.
        if (state.threads[slot] != nullptr) {
            (void)joinThread(state.threads[slot], nullptr);
            (void)releaseThread(state.threads[slot]);
            state.threads[slot] = nullptr;
        }
    }
    state.startedThreads = 0;
}

} // namespace Ruviv
