#include "core/PArray.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDatabaseRequest.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"
#include "core/PObject.h"
#include "core/PPlatform.h"
#include "core/PSemaphore.h"
#include "core/PThread.h"
#include "core/detail/PLinkResolverState.h"

namespace Ruviv {

using detail::getLinkResolverState;
using detail::PLinkResolverState;
using detail::PNotifyRecord;
using detail::PNotifyState;
using detail::PScopedSetLocks;

namespace {

// The ids of a database and of every database reachable from it through its dependency lists
// (or its dependant lists), start first, each once. Databases no longer registered are left out.
class PDatabaseClosure
{
public:
    PDatabaseClosure(PDatabase* start, bool dependants) { build(start, dependants); }

    uint32_t getCount() const { return visited.getCount(); }
    uint32_t getId(uint32_t i) const { return *visited.get(i); }
    bool contains(uint32_t databaseId) const
    {
        for (uint32_t i = 0; i < visited.getCount(); ++i) {
            if (*visited.get(i) == databaseId) {
                return true;
            }
        }
        return false;
    }
    // False when memory ran out and the closure may be incomplete.
    bool isComplete() const { return complete; }

private:
    static bool append(PArray<uint32_t>& array, uint32_t value)
    {
        uint32_t count = array.getCount();
        if (array.setCount(count + 1) != PE_RESULT_NO_ERROR) {
            return false;
        }
        *array.get(count) = value;
        return true;
    }

    // The ids of one database's list; false without memory.
    static bool readList(PDatabase* database, bool dependants, PArray<uint32_t>& ids)
    {
        for (;;) {
            uint32_t n = dependants ? database->getDependantCount() : database->getDependencyCount();
            if (ids.setCount(n) != PE_RESULT_NO_ERROR) {
                return false;
            }
            if (n == 0) {
                return true;
            }
            PResult result = dependants ? database->getDependants(ids.getData(), n)
                                        : database->getDependencies(ids.getData(), n);
            // The list grew between the two calls: read it again.
            if (result != PE_RESULT_INSUFFICIENT_DATA) {
                return true;
            }
        }
    }

    bool isKnown(uint32_t databaseId, const PArray<uint32_t>& stack) const
    {
        if (contains(databaseId)) {
            return true;
        }
        for (uint32_t i = 0; i < stack.getCount(); ++i) {
            if (*stack.get(i) == databaseId) {
                return true;
            }
        }
        return false;
    }

    void build(PDatabase* start, bool dependants)
    {
        PArray<uint32_t> stack;
        PArray<uint32_t> list;
        if (start == nullptr || !append(stack, start->getId())) {
            complete = start == nullptr;
            return;
        }
        while (stack.getCount() != 0) {
            uint32_t databaseId = *stack.get(stack.getCount() - 1);
            stack.truncate(stack.getCount() - 1);
            PDatabase* database = PDatabaseRegistry::getDatabase(databaseId);
            if (database == nullptr) {
                continue;
            }
            if (!append(visited, databaseId) || !readList(database, dependants, list)) {
                complete = false;
                return;
            }
            for (uint32_t i = 0; i < list.getCount(); ++i) {
                uint32_t next = *list.get(i);
                // Id 0 stands for the application, which is no database.
                if (next != 0 && !isKnown(next, stack) && !append(stack, next)) {
                    complete = false;
                    return;
                }
            }
        }
    }

    PArray<uint32_t> visited;
    bool complete = true;
};

bool hasNoPendingLinks(PDatabase* database)
{
    uint32_t count = 0;
    (void)database->getPendingLinkCount(count);
    return count == 0;
}

// Whether every database `database` depends on (outside a cycle with it) was told already;
// under the notify mutex.
bool dependenciesTold(PDatabase* database)
{
    PDatabaseClosure closure(database, false);
    if (!closure.isComplete()) {
        return false;
    }
    for (uint32_t i = 1; i < closure.getCount(); ++i) {
        uint32_t dependencyId = closure.getId(i);
        PNotifyRecord* record = detail::findNotifyRecord(dependencyId);
        if (record != nullptr && record->state == PNotifyState::Told) {
            continue;
        }
        PDatabase* dependency = PDatabaseRegistry::getDatabase(dependencyId);
        if (dependency != nullptr && !PLinkResolver::dependsOn(dependency, database->getId())) {
            return false;
        }
    }
    return true;
}

PResult tellDatabase(PDatabase* database);

// Tells the complete databases `database` depends on (outside a cycle with it) that were not told
// yet, such as databases that never had a pending link, so that they come first.
PResult tellDependencies(PDatabase* database)
{
    PDatabaseClosure dependencies(database, false);
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 1; i < dependencies.getCount(); ++i) {
        PDatabase* dependency = PDatabaseRegistry::getDatabase(dependencies.getId(i));
        if (dependency != nullptr && !PLinkResolver::dependsOn(dependency, database->getId())) {
            PResult told = tellDatabase(dependency);
            result = told != PE_RESULT_NO_ERROR ? told : result;
        }
    }
    return result;
}

// Tells the databases that depend on `database`, now that it was told.
PResult tellDependants(PDatabase* database)
{
    PDatabaseClosure dependants(database, true);
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 1; i < dependants.getCount(); ++i) {
        if (PDatabase* dependant = PDatabaseRegistry::getDatabase(dependants.getId(i))) {
            PResult told = tellDatabase(dependant);
            result = told != PE_RESULT_NO_ERROR ? told : result;
        }
    }
    return result;
}

// Runs the links-complete hooks of a complete database that was not told since its links last
// became pending, after its dependencies were told, then goes on to its dependants. The notify
// mutex makes the choice of the one thread that tells a database; the hooks run without it.
PResult tellDatabase(PDatabase* database)
{
    PLinkResolverState& state = getLinkResolverState();
    {
        PScopedMutexLock guard(state.notifyMutex);
        PNotifyRecord* record = detail::findNotifyRecord(database->getId());
        if (record != nullptr && record->state != PNotifyState::Waiting) {
            return PE_RESULT_NO_ERROR;
        }
    }
    if (!PLinkResolver::isDatabaseLinkComplete(database)) {
        return PE_RESULT_NO_ERROR;
    }
    PResult dependenciesResult = tellDependencies(database);
    {
        PScopedMutexLock guard(state.notifyMutex);
        PNotifyRecord* record = detail::getNotifyRecord(database->getId());
        if (record == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        // Told already, or being told by another thread, or a dependency is being told by another
        // thread (which tells this database after it).
        if (record->state != PNotifyState::Waiting || !dependenciesTold(database)) {
            return dependenciesResult;
        }
        record->state = PNotifyState::Running;
    }
    PResult result = database->callOnCloneComplete();
    result = result != PE_RESULT_NO_ERROR ? result : dependenciesResult;
    {
        PScopedMutexLock guard(state.notifyMutex);
        PNotifyRecord* record = detail::findNotifyRecord(database->getId());
        // New pending links while the hooks ran make it wait for their completion instead.
        if (record != nullptr && record->state == PNotifyState::Running) {
            record->state = PNotifyState::Told;
        }
    }
    PResult dependantsResult = tellDependants(database);
    return dependantsResult != PE_RESULT_NO_ERROR ? dependantsResult : result;
}

} // namespace

namespace detail {

PResult removePendingLinkOf(PObject* owner)
{
    PDatabase* database = owner != nullptr ? owner->getDatabase() : nullptr;
    if (database == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PResult result = database->removePendingLink();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    return hasNoPendingLinks(database) ? PLinkResolver::notifyLinksComplete(database) : PE_RESULT_NO_ERROR;
}

} // namespace detail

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

bool PLinkResolver::isDatabaseLinkComplete(PDatabase* database)
{
    if (database == nullptr) {
        return false;
    }
    PDatabaseClosure closure(database, false);
    if (!closure.isComplete()) {
        return false;
    }
    for (uint32_t i = 0; i < closure.getCount(); ++i) {
        PDatabase* member = PDatabaseRegistry::getDatabase(closure.getId(i));
        // A database still being loaded may get more links: it is not complete before it is
        // loaded, and its load tells it once it is.
        if (member == nullptr || !member->isLoaded() || !hasNoPendingLinks(member)) {
            return false;
        }
    }
    return true;
}

PResult PLinkResolver::notifyLinksComplete(PDatabase* database)
{
    if (database == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    return tellDatabase(database);
}

bool PLinkResolver::dependsOn(PDatabase* database, uint32_t databaseId)
{
    if (database == nullptr) {
        return false;
    }
    PDatabaseClosure closure(database, false);
    return closure.contains(databaseId);
}

} // namespace Ruviv
