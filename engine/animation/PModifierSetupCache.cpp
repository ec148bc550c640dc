/*
 * Builds a parameter block at most once per key and frame, then hands back the same pointer. The
 * lookup has to come before the block is remembered, because only the lookup stores the caller's
 * frame stamp.
 */
#include "animation/PModifierSetupCache.h"

#include "base/PFrameAllocator.h"

namespace Ruviv {

void* PModifierSetupCache::find(uint32_t frameStamp, const void* firstKey, const void* secondKey)
{
    if (!stampSeen || frameStamp != stamp || epoch != getFrameAllocationEpoch()) {
        stamp = frameStamp;
        stampSeen = true;
        remembered = nullptr;
    }
    if (remembered != nullptr && keys[0] == firstKey && keys[1] == secondKey) {
        return remembered;
    }
    return nullptr;
}

void PModifierSetupCache::remember(const void* firstKey, const void* secondKey, void* block)
{
    keys[0] = firstKey;
    keys[1] = secondKey;
    remembered = block;
    // Read after the block was allocated, so it is the epoch of the memory that holds it.
    epoch = getFrameAllocationEpoch();
}

void* getCachedParameterBlock(PModifierSetupCache& cache, uint32_t frameStamp, const void* firstKey,
                              const void* secondKey, uint32_t size,
                              void (*build)(void* block, const void* context), const void* context)
{
    if (void* block = cache.find(frameStamp, firstKey, secondKey)) {
        return block;
    }
    void* block = perFrameAllocate(size);
    // A failed allocation stores nothing, so the next call tries again.
    if (block != nullptr) {
        build(block, context);
        cache.remember(firstKey, secondKey, block);
    }
    return block;
}

} // namespace Ruviv
