/*
 * Collects render instances whose vertex data is being computed, waits for them, then draws them
 * in the order they were added. A round runs clear, add for each instance, waitUntilProcessed with
 * the same render interface, then drawAll. Neither waiting nor drawing empties the batch, so clear
 * has to start the next round.
 */
#include "framework/PDynamicBatch.h"

#include "framework/PShaderStateCache.h"
#include "render/PRenderInstance.h"

#include <cstdint>

namespace Ruviv::Extra {

PResult DynamicBatch::add(PRenderInterface* renderInterface, void* vertexMemory, void* indexMemory,
                          PRenderInstance* renderInstance, PShaderInstance* shaderInstance)
{
    if (count == kCapacity) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    if (!renderInstance->isStreamMapValid()) {
        // An instance whose map cannot be built draws nothing; its own draw step sees that.
        (void)renderInstance->buildStreamMap();
    }
    if (!renderInstance->prepareHook(reinterpret_cast<uintptr_t>(renderInterface),
                                     reinterpret_cast<uintptr_t>(vertexMemory),
                                     reinterpret_cast<uintptr_t>(indexMemory))) {
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    // Recorded only once started, so the wait below does not poll an instance that refused.
    entries[count++] = Entry{renderInstance, shaderInstance};
    return PE_RESULT_NO_ERROR;
}

void DynamicBatch::waitUntilProcessed(PRenderInterface* renderInterface)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Polls without a pause until the hook reports completion.
        while (!entries[i].renderInstance->finishHook(reinterpret_cast<uintptr_t>(renderInterface))) {
        }
    }
}

void DynamicBatch::drawAll(ShaderStateCache& cache)
{
    for (uint32_t i = 0; i < count; ++i) {
        (void)cache.drawAllPasses(entries[i].renderInstance, entries[i].shaderInstance);
    }
}

} // namespace Ruviv::Extra
