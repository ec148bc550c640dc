#include "Foundation/DatabaseHolds.h"

#include "base/PSmallBlockPool.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkRequest.h"
#include "core/PDatabase.h"
#include "render/PShaderParameter.h"

#include <map>
#include <memory>
#include <vector>

namespace {

// The holds of each database id, the latest last. A hold taken again before the first is released
// (one helper calling another on the same database) nests instead of replacing the first, so the
// outer hold still stands after the inner one is released.
template <typename Hold> using HoldMap = std::map<uint32_t, std::vector<std::unique_ptr<Hold>>>;

HoldMap<Ruviv::PDatabaseSharedLock>& sharedHolds()
{
    static HoldMap<Ruviv::PDatabaseSharedLock> holds;
    return holds;
}

HoldMap<Ruviv::PDatabaseLock>& exclusiveHolds()
{
    static HoldMap<Ruviv::PDatabaseLock> holds;
    return holds;
}

// Keeps the hold when it designates a database; a hold on nothing is dropped at once.
template <typename Hold>
Ruviv::PDatabase* remember(HoldMap<Hold>& holds, uint32_t databaseId, std::unique_ptr<Hold> hold)
{
    Ruviv::PDatabase* database = hold->getDatabase();
    if (database != nullptr) {
        holds[databaseId].push_back(std::move(hold));
    }
    return database;
}

template <typename Hold> void releaseLatest(HoldMap<Hold>& holds, uint32_t databaseId)
{
    auto found = holds.find(databaseId);
    if (found == holds.end()) {
        return;
    }
    found->second.pop_back();
    if (found->second.empty()) {
        holds.erase(found);
    }
}

} // namespace

Ruviv::PDatabase* lockDatabase(uint32_t databaseId, int32_t mode)
{
    if (mode == kDatabaseShared) {
        return remember(sharedHolds(), databaseId, std::make_unique<Ruviv::PDatabaseSharedLock>(databaseId));
    }
    if (mode == kDatabaseExclusive) {
        return remember(exclusiveHolds(), databaseId, std::make_unique<Ruviv::PDatabaseLock>(databaseId));
    }
    return nullptr;
}

void unlockDatabase(uint32_t databaseId)
{
    releaseLatest(exclusiveHolds(), databaseId);
    releaseLatest(sharedHolds(), databaseId);
}

namespace {

// Deletes the database, then each database it depended on that nothing else uses any more, unless
// the application holds it: the content catalogue's own databases, which every scene layer depends
// on through the shaders, textures and models cloned from them, live until the process ends. A
// database still referenced or held stays.
void deleteWithUnheldDependencies(uint32_t databaseId, bool dependency)
{
    std::vector<uint32_t> dependencies;
    {
        const Ruviv::PDatabaseSharedLock hold(databaseId, false);
        const Ruviv::PDatabase* database = hold.getDatabase();
        if (database == nullptr || (dependency && database->isHeldByApplication())) {
            return;
        }
        dependencies.resize(database->getDependencyCount());
        if (!dependencies.empty() &&
            database->getDependencies(dependencies.data(), static_cast<uint32_t>(dependencies.size())) !=
                Ruviv::PE_RESULT_NO_ERROR) {
            dependencies.clear();
        }
    }
    if (databaseId == Ruviv::PDatabase::findInternalDatabase() ||
        Ruviv::PDatabaseRegistry::removeDatabase(databaseId) != Ruviv::PE_RESULT_NO_ERROR) {
        return;
    }
    for (uint32_t dependencyId : dependencies) {
        deleteWithUnheldDependencies(dependencyId, true);
    }
}

} // namespace

void releaseDatabase(uint32_t databaseId)
{
    deleteWithUnheldDependencies(databaseId, false);
    Ruviv::PSmallBlockPool::releaseEmptyRegions();
    Ruviv::releaseShaderParameterValueFreeBlocks();
    Ruviv::trimLinkRequestFreelists();
}
