#include "core/PDatabaseRegistry.h"

#include "core/PDatabase.h"
#include "core/PMutex.h"
#include "core/PPrint.h"

#include <cinttypes>
#include <cstring>

namespace Ruviv {

struct PDatabaseRegistry::State
{
    PMutex mutex;
    PRedBlackTree tree{&PDatabaseRegistry::compareId, &PDatabaseRegistry::getIdKey};
    uint32_t count = 0;
    bool active = false;
};

PDatabaseRegistry::State& PDatabaseRegistry::getState()
{
    // Built on first use, so no static constructor depends on it.
    static State state;
    return state;
}

PDatabase* PDatabaseRegistry::toDatabase(const PRedBlackTreeNode* node)
{
    return PDatabase::fromTreeNode(const_cast<PRedBlackTreeNode*>(node));
}

int PDatabaseRegistry::compareId(const PRedBlackTreeNode* node, const void* key)
{
    uint32_t nodeId = toDatabase(node)->id;
    uint32_t keyId = *static_cast<const uint32_t*>(key);
    return nodeId > keyId ? 1 : nodeId < keyId ? -1 : 0;
}

const void* PDatabaseRegistry::getIdKey(const PRedBlackTreeNode* node)
{
    return &toDatabase(node)->id;
}

PResult PDatabaseRegistry::initialise()
{
    State& state = getState();
    PScopedMutexLock guard(state.mutex);
    state.active = true;
    return PE_RESULT_NO_ERROR;
}

bool PDatabaseRegistry::isInitialised()
{
    State& state = getState();
    PScopedMutexLock guard(state.mutex);
    return state.active;
}

PResult PDatabaseRegistry::addDatabase(PDatabase* database)
{
    if (database == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    State& state = getState();
    PScopedMutexLock guard(state.mutex);
    PResult result = state.tree.insert(database->getTreeNode());
    if (result == PE_RESULT_NO_ERROR) {
        ++state.count;
    }
    return result;
}

void PDatabaseRegistry::detachDatabase(PDatabase* database)
{
    State& state = getState();
    PScopedMutexLock guard(state.mutex);
    if (database->getTreeNode()->isInTree()) {
        state.tree.erase(database->getTreeNode());
        --state.count;
    }
}

PResult PDatabaseRegistry::removeDatabase(uint32_t id)
{
    State& state = getState();
    PDatabase* database = nullptr;
    {
        PScopedMutexLock guard(state.mutex);
        PRedBlackTreeNode* node = state.tree.find(&id);
        if (node == nullptr) {
            return PE_RESULT_NOT_FOUND;
        }
        database = toDatabase(node);
        if (database->getDependantReferenceCount() != 0) {
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
        state.tree.erase(node);
        --state.count;
    }
    // Deleted outside the registry's lock: the objects' destructors may look databases up.
    delete database;
    return PE_RESULT_NO_ERROR;
}

PDatabase* PDatabaseRegistry::getDatabase(uint32_t id)
{
    State& state = getState();
    PScopedMutexLock guard(state.mutex);
    PRedBlackTreeNode* node = state.tree.find(&id);
    return node != nullptr ? toDatabase(node) : nullptr;
}

PDatabase* PDatabaseRegistry::findDatabaseByName(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    State& state = getState();
    PScopedMutexLock guard(state.mutex);
    for (PRedBlackTreeNode* node = state.tree.getFirst(); node != nullptr; node = state.tree.getNext(node)) {
        PDatabase* database = toDatabase(node);
        if (std::strcmp(database->getName(), name) == 0) {
            return database;
        }
    }
    return nullptr;
}

uint32_t PDatabaseRegistry::getNextDatabaseId(uint32_t id)
{
    State& state = getState();
    PScopedMutexLock guard(state.mutex);
    for (PRedBlackTreeNode* node = state.tree.getFirst(); node != nullptr; node = state.tree.getNext(node)) {
        if (toDatabase(node)->id > id) {
            return toDatabase(node)->id;
        }
    }
    return 0;
}

uint32_t PDatabaseRegistry::getCount()
{
    State& state = getState();
    PScopedMutexLock guard(state.mutex);
    return state.count;
}

bool PDatabaseRegistry::removeOneUnreferenced()
{
    State& state = getState();
    PDatabase* database = nullptr;
    {
        PScopedMutexLock guard(state.mutex);
        for (PRedBlackTreeNode* node = state.tree.getFirst(); node != nullptr;
             node = state.tree.getNext(node)) {
            if (toDatabase(node)->getDependantReferenceCount() == 0) {
                database = toDatabase(node);
                state.tree.erase(node);
                --state.count;
                break;
            }
        }
    }
    delete database;
    return database != nullptr;
}

void PDatabaseRegistry::terminate()
{
    State& state = getState();
    while (removeOneUnreferenced()) {
    }
    {
        PScopedMutexLock guard(state.mutex);
        for (PRedBlackTreeNode* node = state.tree.getFirst(); node != nullptr;
             node = state.tree.getNext(node)) {
            toDatabase(node)->releaseAllLinks();
        }
    }
    for (;;) {
        PDatabase* database = nullptr;
        {
            PScopedMutexLock guard(state.mutex);
            PRedBlackTreeNode* node = state.tree.getFirst();
            if (node == nullptr) {
                state.active = false;
                return;
            }
            database = toDatabase(node);
            state.tree.erase(node);
            --state.count;
        }
        Ruviv::printf("PLinkResolver::terminate: Database %s (%u 0x%" PRIxPTR
                      ") not unloaded by application (from database tree)\n",
                      database->getName(), database->getId(), reinterpret_cast<uintptr_t>(database));
        for (const PDatabaseReference* entry = database->dependants; entry != nullptr; entry = entry->next) {
            if (entry->databaseId == 0) {
                Ruviv::printf("\tDependant: Application (%u references)\n", entry->referenceCount);
            } else {
                Ruviv::printf("\tDependant: %u (%u references)\n", entry->databaseId, entry->referenceCount);
            }
        }
        delete database;
    }
}

} // namespace Ruviv
