/*
 * Walks the link resolver's shared sets of requests (pending, in progress, failed, resolved) to
 * retarget, release, count, look up, resolve or drop links, chosen by target object, proxy or
 * database. Sets are read and changed under their mutexes, and the lookups and counts that span
 * sets hold several at once so that a request moving between them is not missed. A request leaving
 * the pending set takes a work count with it, and one put back adds a count again. Once resolved,
 * a request lowers its owner's pending count and is handed on as a record; retargeting and
 * releasing search the resolved set by target.
 */
#include "core/PLinkResolver.h"

#include "base/PPlatform.h"
#include "base/PString.h"
#include "core/detail/PLinkResolverState.h"
#include "core/PDatabase.h"
#include "core/PLinkProxy.h"
#include "core/PLinkRequest.h"
#include "core/PLinkText.h"
#include "core/PObject.h"

namespace Ruviv {

using detail::getLinkResolverState;
using detail::PLinkResolverState;
using detail::PRequestSet;
using detail::PScopedSetLocks;

namespace {

// Matches by database id. A request with no owner, or whose owner has no database, belongs to no
// database, so the per-database operations pass over it.
bool isOwnedBy(const PLinkRequestBase* request, uint32_t databaseId)
{
    const PObject* owner = request->getOwner();
    return owner != nullptr && owner->getDatabase() != nullptr && owner->getDatabase()->getId() == databaseId;
}

// The object name a request names in `database`, when it names that database at all: "#name"
// of an object of the database, or a database part whose file name is the database's name.
bool matchesDatabase(const PLinkRequestBase* request, const PDatabase* database, const char*& objectName)
{
    PLinkText parts = parseLinkText(request->getText());
    // Written before the form is judged, so it is set even when the answer is false. For a text
    // that names only a database it stays null, and resolveByName receives that null.
    objectName = parts.objectName;
    switch (parts.form) {
    case PLinkTextForm::Empty:
        return false;
    case PLinkTextForm::OwnDatabase:
        // This form carries no database name to compare, so the owner's own database decides, by
        // pointer.
        return request->getOwner() != nullptr && request->getOwner()->getDatabase() == database;
    case PLinkTextForm::DatabaseAndObject:
    case PLinkTextForm::DatabaseOnly:
        break;
    }
    // Directories do not count: "maps/town.db#door" matches a database named "town.db" and yields
    // the object name "door", and so does "old/town.db#door".
    return parts.databaseName == std::string_view(database->getName());
}

// Visits one set in key order, advancing before each visit so that visit may remove the request.
bool traverseSet(PRequestSet& set, PLinkRequestSetKind kind, PLinkRequestTraversal& traversal)
{
    for (PLinkRequestBase* request = set.getFirst(); request != nullptr;) {
        // Only the visited request may be removed by the visit. Taking out its successor would
        // leave this pointer on a node that is no longer in the set.
        PLinkRequestBase* next = set.getNext(request);
        if (!traversal.visit(request, kind)) {
            return false;
        }
        request = next;
    }
    return true;
}

// Visits the requests being resolved in key order, under the in-progress mutex. They belong to the
// threads resolving them: a visit must not remove them.
bool traverseInProgress(PLinkRequestTraversal& traversal)
{
    return getLinkResolverState().inProgress.visitInKeyOrder(
        [&](PLinkRequestBase* request) { return traversal.visit(request, PLinkRequestSetKind::InProgress); });
}

// Finishes requests that were resolved while a set mutex was held: their owners' pending counts
// (which may run links-complete hooks) and their records are dealt with after the mutex is gone.
PResult finishResolved(PRequestSet& resolvedNow)
{
    PResult result = PE_RESULT_NO_ERROR;
    while (PLinkRequestBase* request = resolvedNow.getAny()) {
        resolvedNow.remove(request);
        PResult removed = detail::removePendingLinkOf(request->getOwner());
        // The first failure is the one reported, but the loop carries on: each request here is
        // already resolved and still needs its count lowered and its record kept.
        if (result == PE_RESULT_NO_ERROR) {
            result = removed;
        }
        detail::keepResolvedRecord(request);
    }
    return result;
}

} // namespace

PResult PLinkResolver::retargetLinks(PObject* oldTarget, PObject* newTarget)
{
    // With an incomplete record some links to the old target could go unnoticed, so nothing is
    // changed and the caller is told.
    if (!getLinkResolverState().recordComplete) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    return retargetRecordedLinks(oldTarget, newTarget);
}

// Does the work of retargetLinks without asking whether the record is complete, so it reaches just
// the links that were recorded.
PResult PLinkResolver::retargetRecordedLinks(PObject* oldTarget, PObject* newTarget)
{
    PLinkResolverState& state = getLinkResolverState();
    PScopedMutexLock guard(state.resolved.getMutex());
    for (PLinkRequestBase* record = state.resolved.getFirst(); record != nullptr;
         record = state.resolved.getNext(record)) {
        if (record->getTarget() != oldTarget) {
            continue;
        }
        PResult result = record->resolveTo(newTarget);
        // Stops at the first failure without undoing anything: if the third of five matching
        // records fails, the first two already point at the new target and the last two still at
        // the old one.
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Clears each recorded link to the object and deletes its record, so a second call for the same
// object finds nothing and returns PE_RESULT_NOT_FOUND.
PResult PLinkResolver::releaseLinksToObject(PObject* object)
{
    PLinkResolverState& state = getLinkResolverState();
    PScopedMutexLock guard(state.resolved.getMutex());
    bool matched = false;
    for (PLinkRequestBase* record = state.resolved.getFirst(); record != nullptr;) {
        // Fetched first because the record may be deleted below, after which it can no longer lead
        // to its successor.
        PLinkRequestBase* next = state.resolved.getNext(record);
        if (record->getTarget() == object) {
            (void)record->resolveTo(nullptr);
            state.resolved.remove(record);
            delete record;
            matched = true;
        }
        record = next;
    }
    return matched ? PE_RESULT_NO_ERROR : PE_RESULT_NOT_FOUND;
}

PResult PLinkResolver::countLinksToObject(uint32_t& count, const PObject* object)
{
    // Set before the check, so the caller reads 0 rather than a stale number when the record is
    // incomplete.
    count = 0;
    if (!getLinkResolverState().recordComplete) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    PLinkRequestTraversalCountLinksToObject counter(&count, object);
    traverseLinkRequests(counter, PLinkRequestSetKind::Resolved);
    return PE_RESULT_NO_ERROR;
}

uint32_t PLinkResolver::countPendingLinksOfDatabase(uint32_t databaseId)
{
    PLinkResolverState& state = getLinkResolverState();
    // Both mutexes are held for the whole count. A loading thread moves its batch from pending to
    // in progress under the pending mutex, so a request is counted once: 3 pending and 2 in
    // progress give 5. Failed requests are not counted.
    PScopedSetLocks locks(PScopedSetLocks::kPending | PScopedSetLocks::kInProgress);
    uint32_t count = 0;
    for (PLinkRequestBase* request = state.pending.getFirst(); request != nullptr;
         request = state.pending.getNext(request)) {
        count += isOwnedBy(request, databaseId) ? 1 : 0;
    }
    (void)state.inProgress.visitInKeyOrder([&](PLinkRequestBase* request) {
        count += isOwnedBy(request, databaseId) ? 1 : 0;
        return true;
    });
    return count;
}

PResult PLinkResolver::getLinkText(PString& text, const PLinkProxyBase& proxy)
{
    PLinkResolverState& state = getLinkResolverState();
    PScopedSetLocks locks(PScopedSetLocks::kAll);
    const uintptr_t key = proxy.getKey();
    // The sets are searched by the proxy's key and the first hit in this order decides the result.
    // On either error return the caller's text is left untouched.
    for (PLinkRequestBase* request : {state.pending.find(key), state.failed.find(key),
                                      state.inProgress.find(key), state.resolved.find(key)}) {
        if (request == nullptr) {
            continue;
        }
        if (request->getText() == nullptr) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
        PString copy(request->getText());
        text.assign(copy);
        return PE_RESULT_NO_ERROR;
    }
    return PE_RESULT_NOT_FOUND;
}

void PLinkResolver::traverseLinkRequests(PLinkRequestTraversal& traversal)
{
    PLinkResolverState& state = getLinkResolverState();
    PScopedSetLocks locks(PScopedSetLocks::kAll);
    // A visit that returns false ends the whole traversal, not just the current set, so the later
    // sets are skipped.
    if (traverseSet(state.pending, PLinkRequestSetKind::Pending, traversal) &&
        traverseSet(state.failed, PLinkRequestSetKind::Failed, traversal) && traverseInProgress(traversal)) {
        traverseSet(state.resolved, PLinkRequestSetKind::Resolved, traversal);
    }
}

void PLinkResolver::traverseLinkRequests(PLinkRequestTraversal& traversal, PLinkRequestSetKind kind)
{
    PRequestSet* set = detail::getRequestSet(kind);
    // The in-progress requests are not kept in a PRequestSet, so a null set here selects the
    // separate walk over them.
    if (set == nullptr) {
        PScopedMutexLock guard(getLinkResolverState().inProgress.getMutex());
        (void)traverseInProgress(traversal);
        return;
    }
    PScopedMutexLock guard(set->getMutex());
    traverseSet(*set, kind, traversal);
}

PResult PLinkResolver::resolveLinksToDatabase(PDatabase* database)
{
    if (database == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PLinkResolverState& state = getLinkResolverState();
    PRequestSet resolvedNow;
    PResult result = PE_RESULT_NO_ERROR;
    for (PRequestSet* set : {&state.pending, &state.failed}) {
        bool pending = set == &state.pending;
        // The pending pass also needs the failed mutex, because a request that fails is moved
        // there. The locks are released between the two passes.
        PScopedSetLocks locks(pending ? PScopedSetLocks::kPending | PScopedSetLocks::kFailed
                                      : PScopedSetLocks::kFailed);
        for (PLinkRequestBase* request = set->getFirst();
             request != nullptr && result == PE_RESULT_NO_ERROR;) {
            PLinkRequestBase* next = set->getNext(request);
            const char* objectName = nullptr;
            if (matchesDatabase(request, database, objectName)) {
                PObject* target = nullptr;
                if (request->resolveByName(database, objectName, target) != PE_RESULT_NO_ERROR) {
                    if (pending) {
                        // A pending request that fails changes sets and gives up its work count;
                        // one that was already in the failed set stays where it is.
                        set->remove(request);
                        detail::takeWorkCount();
                        (void)state.failed.insert(request);
                    }
                    // One failure ends both passes, and its own error code is replaced by this
                    // one.
                    result = PE_RESULT_INVALID_ARGUMENT;
                    break;
                }
                set->remove(request);
                if (pending) {
                    detail::takeWorkCount();
                }
                (void)resolvedNow.insert(request);
            }
            request = next;
        }
        if (result != PE_RESULT_NO_ERROR) {
            break;
        }
    }
    // Runs after a failure too, since the requests resolved before it still have to be counted and
    // recorded. The set mutexes are released by now, so links-complete hooks run without them.
    PResult finished = finishResolved(resolvedNow);
    return result != PE_RESULT_NO_ERROR ? result : finished;
}

PLinkWork PLinkResolver::resolvePendingLinksOfDatabase(uint32_t databaseId)
{
    PLinkResolverState& state = getLinkResolverState();
    // Every request of the database is taken out at once and resolved with no set mutex held.
    PRequestSet taken;
    {
        PScopedMutexLock guard(state.pending.getMutex());
        for (PLinkRequestBase* request = state.pending.getFirst(); request != nullptr;) {
            PLinkRequestBase* next = state.pending.getNext(request);
            if (isOwnedBy(request, databaseId)) {
                state.pending.remove(request);
                (void)taken.insert(request);
            }
            request = next;
        }
    }
    PLinkWork result = PLinkWork::Resolved;
    while (PLinkRequestBase* request = taken.getAny()) {
        taken.remove(request);
        if (request->resolve(false) == PE_RESULT_NO_ERROR) {
            // Read before the request is handed over as a record, so the request is not touched
            // afterwards.
            PObject* owner = request->getOwner();
            detail::keepResolvedRecord(request);
            if (detail::removePendingLinkOf(owner) != PE_RESULT_NO_ERROR) {
                result = PLinkWork::Failed;
            }
        } else {
            PScopedMutexLock guard(state.failed.getMutex());
            (void)state.failed.insert(request);
            result = PLinkWork::Failed;
        }
        // Each taken request left the pending set with its work count outstanding, so one is taken
        // here whether it resolved or failed.
        detail::takeWorkCount();
    }
    trimLinkRequestFreelist();
    return result;
}

void PLinkResolver::retryFailedLinks()
{
    PLinkResolverState& state = getLinkResolverState();
    // Holding both mutexes keeps a request from being seen in neither set while it moves. The loop
    // ends because nothing can enter the failed set meanwhile.
    PScopedSetLocks locks(PScopedSetLocks::kPending | PScopedSetLocks::kFailed);
    while (PLinkRequestBase* request = state.failed.getAny()) {
        state.failed.remove(request);
        (void)state.pending.insert(request);
        detail::addWorkCount();
    }
}

void PLinkResolver::releaseRequestsOfDatabase(PDatabase* database)
{
    if (database == nullptr) {
        return;
    }
    PLinkResolverState& state = getLinkResolverState();
    uint32_t databaseId = database->getId();
    {
        PScopedSetLocks locks(PScopedSetLocks::kPending | PScopedSetLocks::kFailed);
        for (PRequestSet* set : {&state.pending, &state.failed}) {
            for (PLinkRequestBase* request = set->getFirst(); request != nullptr;) {
                PLinkRequestBase* next = set->getNext(request);
                if (isOwnedBy(request, databaseId)) {
                    set->remove(request);
                    // Only pending requests carry a work count; a failed one gave its up when it
                    // left the pending set.
                    if (set == &state.pending) {
                        detail::takeWorkCount();
                    }
                    delete request;
                }
                request = next;
            }
        }
    }
    // A loading thread that is resolving a link of the database writes into one of its objects:
    // the database may go only once that is done.
    for (;;) {
        {
            PScopedMutexLock guard(state.inProgress.getMutex());
            // The visit stops with false at the first request owned by the database, so a
            // completed walk means none is being resolved. The mutex is dropped before the sleep
            // because a loading thread needs it to retire its batch.
            const bool resolving = !state.inProgress.visitInKeyOrder(
                [&](PLinkRequestBase* request) { return !isOwnedBy(request, databaseId); });
            if (!resolving) {
                break;
            }
        }
        sleepMilliseconds(1);
    }
    detail::forgetNotifyState(databaseId);
}

} // namespace Ruviv
