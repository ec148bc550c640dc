#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PRenderInstance;
class PRenderInterface;
class PShaderInstance;

namespace Extra {

class ShaderStateCache;

// Up to kCapacity render instances whose per-frame vertex data is being computed into one half of
// the batch memory, drawn together once all of them are complete. Main thread only.
class DynamicBatch
{
public:
    static constexpr uint32_t kCapacity = 256;

    void clear() { count = 0; }
    // Starts the instance computing its per-frame data into the memory (building its stream map
    // first when needed) and takes it into the batch. PE_RESULT_OUT_OF_MEMORY when the batch is full
    // (nothing started), PE_RESULT_RESOURCE_UNAVAILABLE when the instance refuses to start.
    [[nodiscard]] PResult add(PRenderInterface* renderInterface, void* vertexMemory, void* indexMemory,
                              PRenderInstance* renderInstance, PShaderInstance* shaderInstance);
    // Waits, instance by instance in order, until each one's computation is complete.
    void waitUntilProcessed(PRenderInterface* renderInterface);
    // Draws every instance in order through the cache; failures are passed over.
    void drawAll(ShaderStateCache& cache);

    uint32_t getCount() const { return count; }

private:
    struct Entry
    {
        PRenderInstance* renderInstance;
        PShaderInstance* shaderInstance;
    };

    Entry entries[kCapacity] = {};
    uint32_t count = 0;
};

} // namespace Extra
} // namespace Ruviv
