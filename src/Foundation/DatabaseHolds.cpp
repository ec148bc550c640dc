#include "Foundation/DatabaseHolds.h"

#include "base/PSmallBlockPool.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkRequest.h"
#include "core/PDatabase.h"
#include "render/PShaderParameter.h"

#include <memory>
#include <optional>
#include <vector>

namespace {

// The holds taken and not yet released, of one kind. A hold taken again before the first is released
// (one helper calling another on the same database) nests instead of replacing the first, so the
// outer hold still stands after the inner one is released. Each hold lives in a slot of its own that
// stays when the hold ends, for the next one: once as many holds have stood at once as a frame
// takes, holding and releasing allocates nothing.
template <typename Hold> class HoldList
{
public:
    // Takes the hold and keeps it when it designates a database; a hold on nothing is dropped at once.
    Ruviv::PDatabase* take(uint32_t databaseId)
    {
        Slot& slot = freeSlot();
        slot.hold.emplace(databaseId);
        Ruviv::PDatabase* database = slot.hold->getDatabase();
        if (database == nullptr) {
            slot.hold.reset();
            return nullptr;
        }
        slot.databaseId = databaseId;
        slot.order = ++taken;
        return database;
    }

    // Releases the latest hold of the id still standing; nothing when there is none.
    void releaseLatest(uint32_t databaseId)
    {
        Slot* latest = nullptr;
        for (const std::unique_ptr<Slot>& slot : slots) {
            if (slot->hold.has_value() && slot->databaseId == databaseId &&
                (latest == nullptr || slot->order > latest->order)) {
                latest = slot.get();
            }
        }
        if (latest != nullptr) {
            latest->hold.reset();
        }
    }

private:
    struct Slot
    {
        uint32_t databaseId = 0;
        // When the hold was taken: the latest of an id has the highest.
        uint64_t order = 0;
        std::optional<Hold> hold;
    };

    Slot& freeSlot()
    {
        for (const std::unique_ptr<Slot>& slot : slots) {
            if (!slot->hold.has_value()) {
                return *slot;
            }
        }
        // Slots are allocated one by one, so a slot stays where it is while the list grows.
        slots.push_back(std::make_unique<Slot>());
        return *slots.back();
    }

    std::vector<std::unique_ptr<Slot>> slots;
    uint64_t taken = 0;
};

HoldList<Ruviv::PDatabaseSharedLock>& sharedHolds()
{
    static HoldList<Ruviv::PDatabaseSharedLock> holds;
    return holds;
}

HoldList<Ruviv::PDatabaseLock>& exclusiveHolds()
{
    static HoldList<Ruviv::PDatabaseLock> holds;
    return holds;
}

} // namespace

Ruviv::PDatabase* lockDatabase(uint32_t databaseId, int32_t mode)
{
    if (mode == kDatabaseShared) {
        return sharedHolds().take(databaseId);
    }
    if (mode == kDatabaseExclusive) {
        return exclusiveHolds().take(databaseId);
    }
    return nullptr;
}

void unlockDatabase(uint32_t databaseId)
{
    exclusiveHolds().releaseLatest(databaseId);
    sharedHolds().releaseLatest(databaseId);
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
