/*
 * Finds a target's position by name through a tree whose nodes live in the index's own freelist.
 */
#include "animation/detail/PTargetNameIndex.h"

#include <new>

namespace Ruviv::detail {

namespace {

struct Entry : PNameTreeNode
{
    uint32_t index = 0;
};

constexpr uint32_t kEntriesPerBlock = 32;

} // namespace

PTargetNameIndex::PTargetNameIndex() : entries(sizeof(Entry), kEntriesPerBlock, "PHashEntryConst") {}

// The entries are trivially destructible; the freelist gives their blocks back.
PTargetNameIndex::~PTargetNameIndex()
{
    // The tree drops its nodes while the freelist that holds their memory still exists.
    tree.clear();
}

PResult PTargetNameIndex::add(const char* name, uint32_t index)
{
    // Duplicates leave before an entry is allocated: "hip" added at 2 and again at 7 is still
    // found at 2.
    if (name == nullptr || tree.findByName(name) != nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    void* memory = entries.allocate();
    if (memory == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    auto* entry = new (memory) Entry();
    entry->setNameKey(name);
    entry->index = index;
    return tree.insert(entry);
}

int32_t PTargetNameIndex::find(const char* name) const
{
    if (name == nullptr) {
        return -1;
    }
    // The cast to Entry holds because add inserts no other node type. Positions must fit in
    // int32_t to stay distinct from -1.
    const auto* entry = static_cast<const Entry*>(static_cast<const PNameTreeNode*>(tree.findByName(name)));
    return entry != nullptr ? static_cast<int32_t>(entry->index) : -1;
}

} // namespace Ruviv::detail
