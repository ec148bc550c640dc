#pragma once

#include "base/PError.h"
#include "base/PFreelistAllocator.h"
#include "base/PRedBlackTree.h"

#include <cstdint>

namespace Ruviv::detail {

// A temporary index of target names to their positions, keyed by the engine's name hash and the
// text, with its entries in a freelist of its own ("PHashEntryConst"). The names are not copied:
// they must outlive the index. One thread.
class PTargetNameIndex
{
public:
    PTargetNameIndex();
    ~PTargetNameIndex();
    PTargetNameIndex(const PTargetNameIndex&) = delete;
    PTargetNameIndex& operator=(const PTargetNameIndex&) = delete;

    // Files `name` (null is ignored) under `index`; 0 also when the name is filed already (the
    // first index stays); 13 without memory.
    [[nodiscard]] PResult add(const char* name, uint32_t index);
    // The index of `name`, -1 for null or a name not filed.
    int32_t find(const char* name) const;

private:
    PFreelistAllocator entries;
    PRedBlackTree tree;
};

} // namespace Ruviv::detail
