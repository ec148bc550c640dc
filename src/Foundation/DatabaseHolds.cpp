#include "Foundation/DatabaseHolds.h"

#include "base/PSmallBlockPool.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkRequest.h"
#include "framework/PDatabaseConveniences.h"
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

void releaseDatabase(uint32_t databaseId)
{
    // A database still referenced or held stays; the game releases only databases it is done with.
    (void)Ruviv::Extra::deleteDatabaseAndDependencies(databaseId);
    Ruviv::PSmallBlockPool::releaseEmptyRegions();
    Ruviv::releaseShaderParameterValueFreeBlocks();
    Ruviv::trimLinkRequestFreelists();
}
