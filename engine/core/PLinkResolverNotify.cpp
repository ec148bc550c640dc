#include "core/PLinkResolver.h"

#include "base/PArray.h"
#include "base/PMutex.h"
#include "core/detail/PLinkResolverState.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PObject.h"

namespace Ruviv {

using detail::getLinkResolverState;
using detail::PLinkResolverState;
using detail::PNotifyRecord;
using detail::PNotifyState;

// The links-complete notification: each database hears once that its links and those of every
// database it depends on are resolved, after its dependencies heard it.

namespace {

// The ids of a database and of every database it depends on (or that depend on it), directly or
// through others, the database first, each once, as the registry's walk reaches them.
class PDatabaseClosure
{
public:
    PDatabaseClosure(PDatabase* start, bool dependants)
    {
        PDatabaseRegistry::DatabaseFunction collect = [](PDatabase* reached, void* context) {
            auto* closure = static_cast<PDatabaseClosure*>(context);
            uint32_t count = closure->ids.getCount();
            if (closure->ids.setCount(count + 1) != PE_RESULT_NO_ERROR) {
                closure->complete = false;
                return false;
            }
            *closure->ids.get(count) = reached->getId();
            return true;
        };
        PResult result = dependants ? PDatabaseRegistry::forEachDependant(start, collect, this, false)
                                    : PDatabaseRegistry::forEachDependency(start, collect, this, false);
        complete = complete && result == PE_RESULT_NO_ERROR;
    }

    uint32_t getCount() const { return ids.getCount(); }
    uint32_t getId(uint32_t i) const { return *ids.get(i); }
    // False when the walk failed or memory ran out, and the closure may be incomplete.
    bool isComplete() const { return complete; }

private:
    PArray<uint32_t> ids;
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
    return removePendingLinksOf(owner != nullptr ? owner->getDatabase() : nullptr, 1);
}

PResult removePendingLinksOf(PDatabase* database, uint32_t n)
{
    if (database == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PResult result = database->removePendingLinks(n);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    return hasNoPendingLinks(database) ? PLinkResolver::notifyLinksComplete(database) : PE_RESULT_NO_ERROR;
}

} // namespace detail

bool PLinkResolver::isDatabaseLinkComplete(PDatabase* database)
{
    if (database == nullptr) {
        return false;
    }
    bool complete = true;
    // A database still being loaded may get more links: it is not complete before it is loaded,
    // and its load tells it once it is.
    PResult result = PDatabaseRegistry::forEachDependency(
        database,
        [](PDatabase* reached, void* context) {
            if (!reached->isLoaded() || !hasNoPendingLinks(reached)) {
                *static_cast<bool*>(context) = false;
            }
            return *static_cast<bool*>(context);
        },
        &complete, false);
    return result == PE_RESULT_NO_ERROR && complete;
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
    struct Search
    {
        uint32_t databaseId;
        bool found;
    } search{databaseId, false};
    (void)PDatabaseRegistry::forEachDependency(
        database,
        [](PDatabase* reached, void* context) {
            auto* wanted = static_cast<Search*>(context);
            wanted->found = reached->getId() == wanted->databaseId;
            return !wanted->found;
        },
        &search, false);
    return search.found;
}

} // namespace Ruviv
