#pragma once

#include <cstdint>

namespace Ruviv {

// The one-entry cache a setup function keeps so that one frame builds each parameter block once
// per key: the transforms key on (node, camera), the light blocks and palettes on the node, the
// material lights on the instance (second key null). Main thread, like the setup functions.
class PModifierSetupCache
{
public:
    // The block remembered for this key in this frame; null otherwise. A frame stamp other than
    // the last one seen forgets the block, and so does a new frame of the per-frame memory the
    // block lives in (or that memory's terminate): the keys are addresses, which a node or camera
    // made later may take again, and the caller's stamps may start over with a new engine.
    void* find(uint32_t frameStamp, const void* firstKey, const void* secondKey);
    // Remembers a block just built for the key in the frame of the last find.
    void remember(const void* firstKey, const void* secondKey, void* block);

private:
    uint32_t stamp = 0;
    bool stampSeen = false;
    const void* keys[2] = {};
    void* remembered = nullptr;
    // The per-frame memory's epoch when the block was remembered.
    uint64_t epoch = 0;
};

// A parameter block of `size` bytes from the per-frame scratch memory, through the cache: the
// remembered block when the key matches, else a new one that `build` fills (with `context`) and the
// cache remembers. Null, and nothing remembered, when the scratch memory is exhausted.
void* getCachedParameterBlock(PModifierSetupCache& cache, uint32_t frameStamp, const void* firstKey,
                              const void* secondKey, uint32_t size,
                              void (*build)(void* block, const void* context), const void* context);

} // namespace Ruviv
