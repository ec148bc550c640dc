#include "core/PLinkResolver.h"

#include "base/PPrint.h"
#include "base/PSemaphore.h"
#include "core/detail/PLinkResolverState.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkProxy.h"
#include "core/PLinkRequest.h"
#include "core/PLinkText.h"
#include "core/PObject.h"

#include <cstdarg>
#include <string_view>

namespace Ruviv {

using detail::getLinkResolverState;
using detail::PLinkResolverState;
using detail::PScopedSetLocks;

namespace {

// The id of the database a link text names: the owner's own for "#name", else the registered
// database whose name is the file-name part of the text's database part. 19 when there is none.
PResult findLinkDatabase(const PLinkText& parts, const char* text, PObject* owner, uint32_t& databaseId)
{
    databaseId = 0;
    if (parts.form == PLinkTextForm::OwnDatabase) {
        if (owner->getDatabase() == nullptr) {
            return PE_RESULT_NOT_FOUND;
        }
        databaseId = owner->getDatabase()->getId();
        return PE_RESULT_NO_ERROR;
    }
    // A database the link names that is not loaded yet is loaded here, beside the owner's database.
    return PDatabaseRegistry::findDatabase(databaseId, text, owner->getDatabase(), true);
}

// What resolving a text whose database was found returns when its object name does not resolve
// (missing object, wrong class, reference count error).
constexpr PResult kUnresolvedName = PE_RESULT_INVALID_ARGUMENT;

// A record of a resolved link made with text, kept (tracking on) or forgotten (tracking off,
// which leaves the records incomplete). 13 when tracking is on and no record can be made.
PResult recordLink(PObject* owner, const char* text, const PLinkProxyBase& proxy)
{
    PLinkResolverState& state = getLinkResolverState();
    if (!state.tracking) {
        detail::markRecordIncomplete();
        return PE_RESULT_NO_ERROR;
    }
    PLinkRequestBase* record = proxy.createLinkRequest(owner, text);
    if (record == nullptr) {
        detail::markRecordIncomplete();
        return PE_RESULT_OUT_OF_MEMORY;
    }
    detail::keepResolvedRecord(record);
    return PE_RESULT_NO_ERROR;
}

// One reference less between the owner's database and `other`'s, both ways.
PResult dropReference(PDatabase* ownerDatabase, PDatabase* otherDatabase)
{
    PResult result = otherDatabase->removeDependant(ownerDatabase->getId());
    PResult second = ownerDatabase->removeDependency(otherDatabase->getId());
    return result != PE_RESULT_NO_ERROR ? result : second;
}

PResult addReference(PDatabase* ownerDatabase, PDatabase* otherDatabase)
{
    PResult result = otherDatabase->addDependant(ownerDatabase->getId());
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    return ownerDatabase->addDependency(otherDatabase->getId());
}

// The object `name` names in `database` for a field of class `targetClass` (null name: the default
// object, which may be missing, leaving `object` null). PE_RESULT_INVALID_ARGUMENT for a missing named
// object, PE_RESULT_WRONG_TYPE for one of another class.
PResult findLinkTarget(PDatabase* database, const char* name, const PClassDescriptor* targetClass,
                       PObject*& object)
{
    object = database->findObject(name != nullptr ? name : kDefaultObjectName);
    if (object == nullptr && name != nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // Link text comes from files: an object of another class must never land in a typed field.
    if (object != nullptr && !object->isA(targetClass)) {
        object = nullptr;
        return PE_RESULT_WRONG_TYPE;
    }
    return PE_RESULT_NO_ERROR;
}

// Gathers into `group` the indices from `first` on (first included) of the entries not taken yet
// whose key equals that of `first`, in order, and marks them taken; their number.
template <typename Key>
uint32_t takeGroup(const Key* keys, bool* taken, uint32_t first, uint32_t n, uint32_t* group)
{
    uint32_t count = 0;
    for (uint32_t i = first; i < n; ++i) {
        if (!taken[i] && keys[i] == keys[first]) {
            taken[i] = true;
            group[count++] = i;
        }
    }
    return count;
}

// Resolves the requests of a batch that name the held database (`group`, in order): each field
// takes its target at once, and the references of links newly set into it from another database
// are added afterwards, all those of one owner database together. Adding references one link at a
// time takes the engine's dependency lock twice per link, and loading threads would pass it and
// the databases' reference entries between them on every link. A reference that could not be
// added fails its link, as setLink's error fails a single resolution.
void resolveGroup(PDatabase* held, PLinkRequestBase* const* requests, const char* const* objectNames,
                  const uint32_t* group, uint32_t count, PResult* results)
{
    uint32_t deferred[detail::kLinkBatchSize];
    uint32_t deferredCount = 0;
    for (uint32_t g = 0; g < count; ++g) {
        const uint32_t j = group[g];
        PLinkRequestBase* request = requests[j];
        PObject* target = nullptr;
        PResult result = findLinkTarget(held, objectNames[j], request->getTargetClass(), target);
        if (result == PE_RESULT_NO_ERROR) {
            PDatabase* ownerDatabase = request->getOwner()->getDatabase();
            if (target != nullptr && request->getTarget() == nullptr && ownerDatabase != nullptr &&
                ownerDatabase != held) {
                request->setField(target);
                deferred[deferredCount++] = j;
            } else {
                result = request->resolveTo(target);
            }
        }
        results[j] = result != PE_RESULT_NO_ERROR ? kUnresolvedName : PE_RESULT_NO_ERROR;
    }
    PDatabase* owners[detail::kLinkBatchSize];
    bool counted[detail::kLinkBatchSize];
    for (uint32_t d = 0; d < deferredCount; ++d) {
        owners[d] = requests[deferred[d]]->getOwner()->getDatabase();
        counted[d] = false;
    }
    for (uint32_t d = 0; d < deferredCount; ++d) {
        if (counted[d]) {
            continue;
        }
        uint32_t links[detail::kLinkBatchSize];
        const uint32_t linkCount = takeGroup(owners, counted, d, deferredCount, links);
        uint32_t added = 0;
        (void)PDatabaseRegistry::addReferences(owners[d], held, linkCount, added);
        for (uint32_t l = added; l < linkCount; ++l) {
            results[deferred[links[l]]] = kUnresolvedName;
        }
    }
}

} // namespace

namespace detail {

void resolveRequests(PLinkRequestBase* const* requests, uint32_t n, PResult* results)
{
    RUVIV_ASSERT(n <= kLinkBatchSize, "resolveRequests of %u requests, more than a batch", n);
    n = n < kLinkBatchSize ? n : kLinkBatchSize;
    // Only the first n entries are written and read: a batch of one, as the calling thread's step
    // takes, touches no more of them.
    const char* objectNames[kLinkBatchSize];
    uint32_t databaseIds[kLinkBatchSize];
    bool done[kLinkBatchSize];
    // The database part found last, and its id: a batch mostly names one database, and one search
    // of the registry serves every request that names it.
    std::string_view foundName;
    uint32_t foundId = 0;
    for (uint32_t i = 0; i < n; ++i) {
        PLinkRequestBase* request = requests[i];
        const char* text = request->getText();
        done[i] = request->getOwner() == nullptr || text == nullptr || text[0] == '\0';
        if (done[i]) {
            // Clearing, or a request that fails its own checks: nothing to share.
            results[i] = request->resolve(false);
            continue;
        }
        const PLinkText parts = parseLinkText(text);
        objectNames[i] = parts.objectName;
        const bool ownDatabase = parts.form == PLinkTextForm::OwnDatabase;
        if (!ownDatabase && foundId != 0 && parts.databaseName == foundName) {
            databaseIds[i] = foundId;
            continue;
        }
        results[i] = findLinkDatabase(parts, text, request->getOwner(), databaseIds[i]);
        done[i] = results[i] != PE_RESULT_NO_ERROR;
        if (!done[i] && !ownDatabase) {
            foundName = parts.databaseName;
            foundId = databaseIds[i];
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (done[i]) {
            continue;
        }
        uint32_t group[kLinkBatchSize];
        const uint32_t count = takeGroup(databaseIds, done, i, n, group);
        // One hold of the target database for every request of the batch that names it, in the
        // order they were taken.
        PDatabaseSharedLock hold(databaseIds[i], true);
        if (hold.getDatabase() == nullptr) {
            for (uint32_t g = 0; g < count; ++g) {
                results[group[g]] = PE_RESULT_NOT_FOUND;
            }
            continue;
        }
        resolveGroup(hold.getDatabase(), requests, objectNames, group, count, results);
    }
}

} // namespace detail

PResult PLinkResolver::setLink(PObject* owner, const PLinkProxyBase& proxy, PObject* target)
{
    PObject* old = proxy.get();
    if (old == target) {
        return PE_RESULT_NO_ERROR;
    }
    PDatabase* ownerDatabase = owner != nullptr ? owner->getDatabase() : nullptr;
    // Moving a link between two objects of one database changes no reference.
    bool crossing = ownerDatabase != nullptr &&
                    (old == nullptr || target == nullptr || old->getDatabase() != target->getDatabase());
    PResult result = PE_RESULT_NO_ERROR;
    if (old != nullptr && crossing && old->getDatabase() != ownerDatabase) {
        result = dropReference(ownerDatabase, old->getDatabase());
    }
    proxy.set(target);
    if (target != nullptr && crossing && target->getDatabase() != ownerDatabase) {
        PResult added = addReference(ownerDatabase, target->getDatabase());
        if (result == PE_RESULT_NO_ERROR) {
            result = added;
        }
    }
    return result;
}

PResult PLinkResolver::setTrackedLink(const PLinkProxyBase& proxy, PObject* owner, PObject* target)
{
    if (owner == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PLinkResolverState& state = getLinkResolverState();
    if (state.tracking) {
        PScopedMutexLock guard(state.resolved.getMutex());
        PLinkRequestBase* record = state.resolved.find(proxy.getKey());
        if (target == nullptr && record != nullptr) {
            state.resolved.remove(record);
            delete record;
        } else if (target != nullptr && record == nullptr) {
            record = proxy.createLinkRequest(owner, nullptr);
            if (record == nullptr) {
                detail::markRecordIncomplete();
                return PE_RESULT_OUT_OF_MEMORY;
            }
            (void)state.resolved.insert(record);
        }
    } else if (target != nullptr) {
        detail::markRecordIncomplete();
    }
    return setLink(owner, proxy, target);
}

PResult PLinkResolver::setLinkByName(PDatabase* database, const char* name, PObject* owner,
                                     const PLinkProxyBase& proxy, PObject*& target)
{
    target = nullptr;
    if (database == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PObject* object = nullptr;
    PResult found = findLinkTarget(database, name, proxy.getTargetClass(), object);
    if (found != PE_RESULT_NO_ERROR) {
        return found;
    }
    target = object;
    return setLink(owner, proxy, object);
}

PResult PLinkResolver::resolveLink(PObject* owner, const char* text, const PLinkProxyBase& proxy, bool record)
{
    if (owner == nullptr || text == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PObject* target = nullptr;
    if (text[0] == '\0') {
        PResult cleared = setTrackedLink(proxy, owner, nullptr);
        if (cleared != PE_RESULT_NO_ERROR) {
            return cleared;
        }
    } else {
        PLinkText parts = parseLinkText(text);
        uint32_t databaseId = 0;
        PResult result = findLinkDatabase(parts, text, owner, databaseId);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        {
            // The target's database (and what it depends on) cannot change or go while it is held;
            // the hold waits until the database has finished loading.
            PDatabaseSharedLock hold(databaseId, true);
            if (hold.getDatabase() == nullptr) {
                return PE_RESULT_NOT_FOUND;
            }
            result = setLinkByName(hold.getDatabase(), parts.objectName, owner, proxy, target);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return kUnresolvedName;
        }
    }
    if (target != nullptr && record) {
        return recordLink(owner, text, proxy);
    }
    // A link set without its record, a cleared one included, leaves the records incomplete.
    if (!getLinkResolverState().tracking) {
        detail::markRecordIncomplete();
    }
    return PE_RESULT_NO_ERROR;
}

PResult PLinkResolver::requestLink(PObject* owner, const char* text, const PLinkProxyBase& proxy)
{
    if (owner == nullptr || text == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (text[0] == '\0') {
        return PE_RESULT_NO_ERROR;
    }
    PDatabase* database = owner->getDatabase();
    if (text[0] == kLinkSeparator) {
        PObject* target = nullptr;
        if (setLinkByName(database, text + 1, owner, proxy, target) == PE_RESULT_NO_ERROR) {
            return recordLink(owner, text, proxy);
        }
    }
    PLinkRequestBase* request = proxy.createLinkRequest(owner, text);
    if (request == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PLinkResolverState& state = getLinkResolverState();
    // The count rises before the request becomes visible: a loading thread may resolve it, and
    // lower the count, as soon as it is in the pending set.
    (void)database->addPendingLink();
    detail::resetNotifyState(database->getId());
    PResult result = PE_RESULT_NO_ERROR;
    {
        PScopedMutexLock guard(state.pending.getMutex());
        result = state.pending.insert(request);
    }
    if (result != PE_RESULT_NO_ERROR) {
        (void)database->removePendingLink();
        delete request;
        return result;
    }
    detail::addWorkCount();
    return PE_RESULT_NO_ERROR;
}

PResult PLinkResolver::releaseLink(PObject* owner, const PLinkProxyBase& proxy)
{
    if (owner == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PLinkResolverState& state = getLinkResolverState();
    bool wasSet = proxy.get() != nullptr;
    PResult result = setLink(owner, proxy, nullptr);
    if (state.tracking && wasSet) {
        PScopedMutexLock guard(state.resolved.getMutex());
        PLinkRequestBase* record = state.resolved.find(proxy.getKey());
        if (record == nullptr) {
            result = PE_RESULT_NOT_FOUND;
        } else {
            state.resolved.remove(record);
            delete record;
        }
    }
    if (wasSet) {
        return result;
    }
    PLinkRequestBase* request = nullptr;
    {
        PScopedMutexLock guard(state.pending.getMutex());
        request = state.pending.find(proxy.getKey());
        if (request != nullptr) {
            state.pending.remove(request);
            detail::takeWorkCount();
        }
    }
    if (request != nullptr) {
        // Outside the set mutex: the count reaching 0 runs the database's links-complete hooks.
        PResult removed = detail::removePendingLinkOf(request->getOwner());
        delete request;
        if (result == PE_RESULT_NO_ERROR) {
            result = removed;
        }
    }
    return result;
}

PResult PLinkResolver::moveLink(const PLinkProxyBase& from, const PLinkProxyBase& to)
{
    PLinkResolverState& state = getLinkResolverState();
    PResult result = PE_RESULT_NO_ERROR;
    {
        PScopedSetLocks locks(PScopedSetLocks::kPending | PScopedSetLocks::kFailed |
                              PScopedSetLocks::kResolved);
        // A request still waiting for its target follows the field too, so that its resolution
        // writes into the new field and not into the old (possibly freed) one.
        for (detail::PRequestSet* set : {&state.pending, &state.failed, &state.resolved}) {
            PLinkRequestBase* request = set->find(from.getKey());
            if (request == nullptr) {
                if (set == &state.resolved && state.tracking && from.get() != nullptr) {
                    result = PE_RESULT_NOT_FOUND;
                }
                continue;
            }
            set->remove(request);
            if (PLinkRequestBase* displaced = set->find(to.getKey())) {
                set->remove(displaced);
                delete displaced;
            }
            request->key = to.getKey();
            (void)set->insert(request);
        }
    }
    to.set(from.get());
    from.set(nullptr);
    return result;
}

void PLinkResolver::setLinkTracking(bool on)
{
    PLinkResolverState& state = getLinkResolverState();
    if (!on && state.tracking) {
        PScopedMutexLock guard(state.resolved.getMutex());
        if (!state.resolved.isEmpty()) {
            state.resolved.freeAll();
            state.recordComplete = false;
        }
    }
    state.tracking = on;
}

bool PLinkResolver::isLinkTracking()
{
    return getLinkResolverState().tracking;
}

bool PLinkResolver::isRecordComplete()
{
    return getLinkResolverState().recordComplete;
}

PResult PLinkResolver::initialise()
{
    PLinkResolverState& state = getLinkResolverState();
    if (state.initialised) {
        return PE_RESULT_NO_ERROR;
    }
    PResult result = createSemaphore(&state.workSemaphore, 0, kSemaphoreMaximumCount);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    state.tracking = false;
    state.recordComplete = true;
    state.runFlag = true;
    state.startedThreads = 0;
    state.initialised = true;
    return PE_RESULT_NO_ERROR;
}

bool PLinkResolver::isInitialised()
{
    return getLinkResolverState().initialised;
}

void PLinkResolver::terminate()
{
    PLinkResolverState& state = getLinkResolverState();
    if (!state.initialised) {
        return;
    }
    stopLoadingThreads();
    PDatabaseRegistry::terminate();
    {
        PScopedSetLocks locks(PScopedSetLocks::kAll);
        const auto reportUnresolved = [](PLinkRequestBase* request) {
            print("PLinkResolver::terminate: Link to %s not resolved by application\n",
                  request->getText() != nullptr ? request->getText() : "");
            return true;
        };
        // Requests being resolved belong to the thread resolving them (the loading threads have
        // stopped, so only a thread that calls resolvePendingLinks meanwhile has any): reported only.
        for (detail::PRequestSet* set : {&state.pending, &state.failed}) {
            for (PLinkRequestBase* request = set->getFirst(); request != nullptr;
                 request = set->getNext(request)) {
                (void)reportUnresolved(request);
            }
            set->freeAll();
        }
        (void)state.inProgress.visitInKeyOrder(reportUnresolved);
        for (PLinkRequestBase* record = state.resolved.getFirst(); record != nullptr;
             record = state.resolved.getNext(record)) {
            if (record->getOwner() == nullptr) {
                print("PLinkResolver::terminate: Link resolved but not released by application\n");
            } else {
                print("PLinkResolver::terminate: Link resolved but not released\n");
            }
        }
        state.resolved.freeAll();
    }
    detail::freeDatabaseRequestQueue();
    detail::forgetAllNotifyStates();
    (void)destroySemaphore(state.workSemaphore);
    state.workSemaphore = nullptr;
    state.tracking = false;
    state.initialised = false;
}

void PLinkResolver::print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Ruviv::vprintf(format, args);
    va_end(args);
}

} // namespace Ruviv
