#include "core/PLinkResolver.h"

#include "base/PError.h"
#include "base/PMutex.h"
#include "base/PPlatform.h"
#include "base/PSemaphore.h"
#include "base/PThread.h"
#include "core/detail/PLinkResolverState.h"
#include "core/PDatabaseRequest.h"
#include "core/PLinkRequest.h"
#include "core/PObject.h"

namespace Ruviv {

using detail::getLinkResolverState;
using detail::PLinkResolverState;
using detail::PScopedSetLocks;

PLinkWork PLinkResolver::resolvePendingLinks(bool wait)
{
    PLinkResolverState& state = getLinkResolverState();
    if (wait) {
        (void)waitSemaphore(state.workSemaphore);
    }
    PLinkRequestBase* request = nullptr;
    {
        PScopedSetLocks locks(PScopedSetLocks::kPending | PScopedSetLocks::kInProgress);
        request = state.pending.getAny();
        if (request != nullptr) {
            state.pending.remove(request);
            if (!wait) {
                detail::takeWorkCount();
            }
            (void)state.inProgress.insert(request);
        }
    }
    if (request == nullptr) {
        PDatabaseRequest* databaseRequest = detail::takeQueuedDatabaseRequest(!wait);
        if (databaseRequest == nullptr) {
            return PLinkWork::Idle;
        }
        PLinkWork work = processDatabaseRequest(databaseRequest);
        detail::finishDatabaseRequest(databaseRequest);
        return work;
    }
    PResult result = request->resolve(false);
    if (result != PE_RESULT_NO_ERROR) {
        // The text is outside data: it goes in as an argument, never as the format.
        PError::report("Link %s: %s", request->getText() != nullptr ? request->getText() : "",
                       PError::getErrorString(result));
        PScopedSetLocks locks(PScopedSetLocks::kInProgress | PScopedSetLocks::kFailed);
        state.inProgress.remove(request);
        (void)state.failed.insert(request);
        return PLinkWork::Failed;
    }
    PObject* owner = request->getOwner();
    {
        PScopedMutexLock guard(state.inProgress.getMutex());
        state.inProgress.remove(request);
    }
    detail::keepResolvedRecord(request);
    return detail::removePendingLinkOf(owner) == PE_RESULT_NO_ERROR ? PLinkWork::Resolved : PLinkWork::Failed;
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
        PLinkWork work = resolvePendingLinks(false);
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
