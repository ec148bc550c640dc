/*
 * Queues asynchronous database loads and unloads, hands them one at a time to the resolver's work
 * step and records how each ended. A request function joins a matching queued request or creates a
 * new one; takeQueuedDatabaseRequest unlinks the first and adds a hold, processDatabaseRequest
 * carries it out, and finishDatabaseRequest gives that hold back. The queue mutex guards the list,
 * the queued flags and the reference counts, while result and database id reach the holders
 * through the done flag.
 */
#include "core/PDatabaseRequest.h"

#include "base/PSmallBlockPool.h"
#include "core/detail/PLinkResolverState.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkResolver.h"

#include <cstring>

namespace Ruviv {

using detail::getLinkResolverState;
using detail::PLinkResolverState;

PClassDescriptor PDatabaseRequest::classDescriptor(&PBase::classDescriptor);

// The queue of database requests, ascending by priority; every function runs under the queue
// mutex.
struct PDatabaseRequestQueue
{
    // Inserted after every request of smaller or equal priority: first come, first served among
    // equals.
    static void insert(PDatabaseRequest* request)
    {
        PLinkResolverState& state = getLinkResolverState();
        request->insertByPriority(state.queue, PPriorityTies::OldestFirst);
        request->queued = true;
        ++state.queuedCount;
    }

    // Changes neither flag nor count when the request is not in the list, so queuedCount keeps
    // matching the linked requests. The work count is left to the callers, because join puts the
    // request straight back and its work must stay counted.
    static bool unlink(PDatabaseRequest* request)
    {
        PLinkResolverState& state = getLinkResolverState();
        if (!request->removeFromList(state.queue)) {
            return false;
        }
        request->queued = false;
        --state.queuedCount;
        return true;
    }

    // Sees only requests still queued: a load the work step has already taken is not found, and
    // the same name then gets a new request. The kind is tested before strcmp because unloads have
    // a null name.
    static PDatabaseRequest* findLoad(const char* name)
    {
        for (PDatabaseRequest* request = getLinkResolverState().queue; request != nullptr;
             request = request->getNext()) {
            if (request->kind == PDatabaseRequest::Kind::Load && std::strcmp(request->name, name) == 0) {
                return request;
            }
        }
        return nullptr;
    }

    static PDatabaseRequest* findUnload(uint32_t databaseId)
    {
        for (PDatabaseRequest* request = getLinkResolverState().queue; request != nullptr;
             request = request->getNext()) {
            if (request->kind == PDatabaseRequest::Kind::Unload && request->databaseId == databaseId) {
                return request;
            }
        }
        return nullptr;
    }

    // A holder joins a queued request; a smaller priority moves it forward.
    static void join(PDatabaseRequest* request, uint32_t priority)
    {
        ++request->referenceCount;
        // The list is sorted by priority, so the value may change only while the request is
        // unlinked. With 5, 20 and 40 queued, joining the 40 with priority 10 moves it between 5
        // and 20; joining it with 60 leaves it at 40.
        if (priority < request->priority) {
            unlink(request);
            request->priority = priority;
            insert(request);
        }
    }

    // The new request starts with one hold, which belongs to the caller. The name is copied, but
    // relativeDatabase is kept as a bare pointer and must stay valid until the load has been
    // carried out. On failure out is not written, so callers clear it first.
    static PResult queue(PDatabaseRequest*& out, PDatabaseRequest::Kind kind, const char* name,
                         PDatabase* relativeDatabase, uint32_t databaseId, uint32_t priority)
    {
        auto* request = new PDatabaseRequest(kind, priority);
        if (request == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        if (name != nullptr) {
            size_t size = std::strlen(name) + 1;
            request->name = static_cast<char*>(PSmallBlockPool::allocate(size));
            if (request->name == nullptr) {
                delete request;
                return PE_RESULT_OUT_OF_MEMORY;
            }
            std::memcpy(request->name, name, size);
        }
        request->relativeDatabase = relativeDatabase;
        request->databaseId = databaseId;
        insert(request);
        detail::addWorkCount();
        out = request;
        return PE_RESULT_NO_ERROR;
    }

    // One hold less; the request is freed (and unqueued) at the last.
    static void dropReference(PDatabaseRequest* request)
    {
        if (--request->referenceCount != 0) {
            return;
        }
        // Only a request that nobody has taken still needs unlinking and its work count lowered;
        // takeFirst has already cleared the flag on the others.
        if (request->queued) {
            unlink(request);
            detail::takeWorkCount();
        }
        delete request;
    }

    // The first request, taken off the queue and held for the work step, which carries it out
    // while the holders may already release it.
    static PDatabaseRequest* takeFirst(bool takeCount)
    {
        PDatabaseRequest* request = getLinkResolverState().queue;
        if (request == nullptr) {
            return nullptr;
        }
        unlink(request);
        // With takeCount false the request leaves the queue but stays in the work count.
        if (takeCount) {
            detail::takeWorkCount();
        }
        // Added under the same mutex as the unlinking, so a release by the last holder cannot free
        // the request before the work step has its own hold.
        ++request->referenceCount;
        return request;
    }

    // Deletes queued requests whatever their reference counts, so holders must not use them
    // afterwards. Unlinking moves the queue head on, which ends the loop.
    static void freeAll()
    {
        while (PDatabaseRequest* request = getLinkResolverState().queue) {
            unlink(request);
            delete request;
        }
    }
};

PDatabaseRequest::~PDatabaseRequest()
{
    PSmallBlockPool::free(name);
}

uint32_t PDatabaseRequest::getReferenceCount() const
{
    PScopedMutexLock guard(getLinkResolverState().queueMutex);
    return referenceCount;
}

PResult PDatabaseRequest::release()
{
    PLinkResolverState& state = getLinkResolverState();
    PResult outcome = PE_RESULT_NO_ERROR;
    PScopedMutexLock guard(state.queueMutex);
    if (referenceCount == 0) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    if (kind == Kind::Load && isDone()) {
        // The database lock is taken while the queue mutex is held, so code that has a database
        // lock must not wait for the queue mutex.
        PDatabaseLock hold(databaseId, false);
        if (hold.getDatabase() == nullptr) {
            outcome = PE_RESULT_RESOURCE_UNAVAILABLE;
        } else {
            hold.getDatabase()->setHeldByApplication(false);
        }
    }
    // Comes last because it may delete this object; outcome is a local and the guarded mutex
    // belongs to the resolver state, so both outlive it. The hold is dropped even when the
    // database was no longer found.
    PDatabaseRequestQueue::dropReference(this);
    return outcome;
}

PResult PLinkResolver::requestDatabaseLoad(PDatabaseRequest*& request, const char* name,
                                           PDatabase* relativeDatabase, uint32_t priority)
{
    request = nullptr;
    if (name == nullptr || relativeDatabase == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Clamped before any comparison with queued requests: 300 becomes 255, 40 stays 40.
    priority = priority < PDatabaseRequest::kLowestPriority ? priority : PDatabaseRequest::kLowestPriority;
    PScopedMutexLock guard(getLinkResolverState().queueMutex);
    if (PDatabaseRequest* queued = PDatabaseRequestQueue::findLoad(name)) {
        PDatabaseRequestQueue::join(queued, priority);
        request = queued;
        return PE_RESULT_NO_ERROR;
    }
    return PDatabaseRequestQueue::queue(request, PDatabaseRequest::Kind::Load, name, relativeDatabase, 0,
                                        priority);
}

PResult PLinkResolver::requestDatabaseUnload(PDatabaseRequest*& request, uint32_t databaseId,
                                             uint32_t priority)
{
    request = nullptr;
    if (databaseId == 0) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    priority = priority < PDatabaseRequest::kLowestPriority ? priority : PDatabaseRequest::kLowestPriority;
    PScopedMutexLock guard(getLinkResolverState().queueMutex);
    if (PDatabaseRequest* queued = PDatabaseRequestQueue::findUnload(databaseId)) {
        PDatabaseRequestQueue::join(queued, priority);
        request = queued;
        return PE_RESULT_NO_ERROR;
    }
    return PDatabaseRequestQueue::queue(request, PDatabaseRequest::Kind::Unload, nullptr, nullptr, databaseId,
                                        priority);
}

// Gives up the caller's hold on a request still in the queue, so after success the caller must not
// release it as well. With two holders the count goes from 2 to 1 and the request stays queued for
// the other. Once the work step has taken it the answer is PE_RESULT_NOT_FOUND and the caller
// keeps its hold.
PResult PLinkResolver::cancelDatabaseRequest(PDatabaseRequest* request)
{
    PScopedMutexLock guard(getLinkResolverState().queueMutex);
    if (request == nullptr || !request->queued) {
        return PE_RESULT_NOT_FOUND;
    }
    PDatabaseRequestQueue::dropReference(request);
    return PE_RESULT_NO_ERROR;
}

PLinkWork PLinkResolver::processDatabaseRequest(PDatabaseRequest* request)
{
    PResult result = PE_RESULT_NO_ERROR;
    if (request->kind == PDatabaseRequest::Kind::Load) {
        uint32_t databaseId = 0;
        // A database not loaded yet is loaded from its file, looked up beside the relative database.
        result = PDatabaseRegistry::findDatabase(databaseId, request->name, request->relativeDatabase, true);
        request->databaseId = databaseId;
        // The pin is set before done, so a holder that sees done finds the database pinned.
        PDatabaseLock hold(databaseId, false);
        if (hold.getDatabase() != nullptr) {
            hold.getDatabase()->setHeldByApplication(true);
        }
    } else {
        bool unloadable = false;
        {
            PDatabaseSharedLock hold(request->databaseId, false);
            PDatabase* database = hold.getDatabase();
            result = database != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_NOT_FOUND;
            // A database pinned by the application or still counted by dependants is not removed:
            // with two dependants the request finishes with PE_RESULT_INSUFFICIENT_INFORMATION and
            // is not queued again here.
            unloadable = database != nullptr && !database->isHeldByApplication() &&
                         database->getDependantReferenceCount() == 0;
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = unloadable ? PDatabaseRegistry::removeDatabase(request->databaseId)
                                : PE_RESULT_INSUFFICIENT_INFORMATION;
        }
    }
    request->result = result;
    // The release store pairs with the acquire load in isDone, so a holder that sees true also
    // sees the final result and databaseId. Both must be written before it.
    request->done.store(true, std::memory_order_release);
    return result == PE_RESULT_NO_ERROR ? PLinkWork::Idle : PLinkWork::Failed;
}

namespace detail {

PDatabaseRequest* takeQueuedDatabaseRequest(bool takeCount)
{
    PScopedMutexLock guard(getLinkResolverState().queueMutex);
    return PDatabaseRequestQueue::takeFirst(takeCount);
}

// Counterpart of takeQueuedDatabaseRequest. It frees the request if the holders have all released
// it meanwhile, so the caller must not touch it afterwards.
void finishDatabaseRequest(PDatabaseRequest* request)
{
    PScopedMutexLock guard(getLinkResolverState().queueMutex);
    PDatabaseRequestQueue::dropReference(request);
}

void freeDatabaseRequestQueue()
{
    PScopedMutexLock guard(getLinkResolverState().queueMutex);
    PDatabaseRequestQueue::freeAll();
}

} // namespace detail

} // namespace Ruviv
