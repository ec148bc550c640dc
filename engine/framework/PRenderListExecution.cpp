/*
 * Draws the queues of a visible traversal, a ready list or a single instance through a shader
 * context. For a queue, the tree is flattened into a linked list plus a record of its per-frame
 * sizes, and renderInstanceList chooses a path from that record, the interface's capabilities and
 * a global switch. Lists without per-frame data are drawn entry by entry. Otherwise memory comes
 * from two halves or two buffer sets in turn, so that workers can compute one batch while the
 * other is drawn. The state cache lives for one list and is finished before the context is
 * destroyed.
 */
#include "framework/PRenderListExecution.h"

#include "base/PPrint.h"
#include "base/PThreadPool.h"
#include "framework/PDynamicBatch.h"
#include "framework/PRenderInterfaceProcessing.h"
#include "framework/PShaderStateCache.h"
#include "render/PDataBlock.h"
#include "render/PRenderInstance.h"
#include "render/PRenderInterface.h"
#include "render/PShader.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PVisibleTraversal.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace Ruviv::Extra {

namespace {

// Looked at once per list, and only when the list has per-frame data, so a change takes effect
// with the next such list.
bool useRenderInterfaceBuffers = false;

// Limits of the render interface's dynamic buffers.
constexpr uint32_t kMaxDynamicVertexBytes = 16777216;
// Both index limits come to 1,048,576 bytes: 524,288 indices of 2 bytes or 262,144 of 4.
constexpr uint32_t kMaxDynamicIndices16 = 524288;
constexpr uint32_t kMaxDynamicIndices32 = 262144;

// What one instance writes per frame.
struct Need
{
    uint32_t vertexBytes = 0;
    uint32_t indices16 = 0;
    uint32_t indices32 = 0;

    // The sign of the index count gives the width: -300 means 300 indices of 16 bits, 120 means
    // 120 of 32 bits, so at most one of the two counts is above 0. Widening to 64 bits first lets
    // even the lowest negative value be negated.
    explicit Need(const PRenderInstance* instance)
        : vertexBytes(instance->getDynamicVertexBytes()),
          indices16(static_cast<uint32_t>(std::max<int64_t>(0, -int64_t{instance->getDynamicIndexCount()}))),
          indices32(static_cast<uint32_t>(std::max<int64_t>(0, instance->getDynamicIndexCount())))
    {
    }
    uint64_t bytes() const
    {
        return uint64_t{vertexBytes} + 2 * uint64_t{indices16} + 4 * uint64_t{indices32};
    }
};

// An instance whose per-frame data is larger than a whole batch is passed over every frame; it is
// reported the first time only (by name: an address may come back for another object), so a frame
// loop does not flood the log.
void reportNeverFits(const PRenderInstance* instance, uint64_t need, uint64_t capacity)
{
    static std::unordered_set<std::string> reported;
    const char* name = instance->getName() != nullptr ? instance->getName() : "";
    // insert tells whether the name is new. Instances with the same name, or with none, share one
    // entry and so one report.
    if (reported.insert(name).second) {
        Ruviv::printf("renderInstanceList: render instance \"%s\" needs %llu bytes of per-frame data, more "
                      "than a batch holds (%llu); it is not drawn\n",
                      name, static_cast<unsigned long long>(need), static_cast<unsigned long long>(capacity));
    }
}

void buildStreamMapWhenNeeded(PRenderInstance* instance)
{
    if (!instance->isStreamMapValid()) {
        // An instance whose map cannot be built draws nothing; its draw step sees that.
        (void)instance->buildStreamMap();
    }
}

// Waits for the batch, lets the workers start the jobs queued since (the batch filled meanwhile),
// then draws the batch and empties it.
void retireBatch(DynamicBatch& batch, ShaderStateCache& cache)
{
    // The jobs waited for were started by the kick of an earlier round. Kicking again before
    // drawAll lets the workers compute the next batch while this thread draws, and clear has to
    // follow the drawing because it empties the batch.
    batch.waitUntilProcessed(cache.getRenderInterface());
    if (PThreadPoolQueued* pool = getThreadPoolQueued()) {
        pool->kick();
    }
    batch.drawAll(cache);
    batch.clear();
}

// Instances without per-frame data: each one started and completed, then drawn.
PResult drawStaticList(ShaderStateCache& cache, PRenderQueueEntry* list)
{
    for (PRenderQueueEntry* entry = list; entry != nullptr; entry = entry->getNext()) {
        PRenderInstance* instance = entry->instance;
        buildStreamMapWhenNeeded(instance);
        // A refusal ends the whole list; the entries behind this one are not drawn.
        if (!instance->prepareHook(0, 0, 0)) {
            return PE_RESULT_RESOURCE_UNAVAILABLE;
        }
        // Asks again until the instance reports completion, since the draw follows at once. The
        // draw's own result is dropped, so one failed instance does not stop the others.
        while (!instance->finishHook(0)) {
        }
        (void)cache.drawAllPasses(instance, instance->getShaderInstance());
    }
    return PE_RESULT_NO_ERROR;
}

// One instance processed by the render interface itself: request a handle, have the instance hand
// its data over, draw it in every pass with the handle, give the handle back. The failure of the
// notify query, which stops the list.
PResult drawProcessedInstance(ShaderStateCache& cache, PRenderInterfaceProcessing& processing,
                              PRenderInstance* instance, void* vertexMemory, void* indexMemory)
{
    PRenderInterface* renderInterface = cache.getRenderInterface();
    const auto interfaceWord = reinterpret_cast<uintptr_t>(renderInterface);
    buildStreamMapWhenNeeded(instance);
    uintptr_t handle = 0;
    uint32_t* notifyAddress = nullptr;
    uint32_t notifyValue = 0;
    // A false answer only skips the notify lookup: notifyHook then gets a null address, and the
    // instance may still be drawn.
    if (instance->queryHook(interfaceWord, reinterpret_cast<uintptr_t>(vertexMemory),
                            reinterpret_cast<uintptr_t>(indexMemory), handle)) {
        const PResult result = processing.getProcessNotify(handle, notifyAddress, notifyValue);
        if (result != PE_RESULT_NO_ERROR) {
            if (handle != 0) {
                (void)processing.releaseProcess(handle);
            }
            return result;
        }
    }
    PShaderInstance* shaderInstance = instance->getShaderInstance();
    // An instance that refuses is not drawn, but the value that marks its processing as done is
    // still written, so that a reader of that address sees an end. This does not count as a
    // failure and the list goes on.
    if (!instance->notifyHook(interfaceWord, reinterpret_cast<uintptr_t>(notifyAddress), notifyValue)) {
        if (notifyAddress != nullptr) {
            *notifyAddress = notifyValue;
        }
    } else if (cache.bindShaderGroup(shaderInstance) == PE_RESULT_NO_ERROR) {
        PShaderContext* context = cache.getContext();
        const uint32_t passes = shaderInstance->getShaderGroup()->getPassCount();
        for (uint32_t pass = 0; pass < passes; ++pass) {
            if (!cache.beginPass(shaderInstance, pass)) {
                continue;
            }
            PShaderInterface* shader = cache.getGroupShader();
            // Each unbind sits inside the test of its own bind, so only what was bound is undone,
            // in reverse order. The pass is not ended here; the last one stays open until the
            // cache is finished.
            if (shader->bindRenderInstance(context, instance)) {
                if (shader->bindStreams(context, instance)) {
                    (void)instance->render(*renderInterface, handle);
                    (void)shader->unbindStreams(context, instance);
                }
                (void)shader->unbindRenderInstance(context, instance);
            }
        }
    }
    // Released only after the last pass, because each render call is given the handle.
    if (handle != 0) {
        (void)processing.releaseProcess(handle);
    }
    return PE_RESULT_NO_ERROR;
}

PResult drawProcessedList(ShaderStateCache& cache, PRenderInterfaceProcessing& processing,
                          PRenderQueueEntry* list)
{
    for (PRenderQueueEntry* entry = list; entry != nullptr; entry = entry->getNext()) {
        // This path is chosen for lists without per-frame data, so there is no memory to pass on.
        const PResult result = drawProcessedInstance(cache, processing, entry->instance, nullptr, nullptr);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Per-frame data in the process buffer: batches fill its two halves in turn.
void drawThroughProcessBuffer(ShaderStateCache& cache, PRenderQueueEntry* list)
{
    auto* base = static_cast<uint8_t*>(getProcessBuffer());
    // Without a process buffer half is 0: instances that need memory are reported and passed over,
    // while those that need none are still batched.
    const uint64_t half = base != nullptr ? getProcessBufferSize() / 2 : 0;
    uint8_t* const halves[2] = {base, base != nullptr ? base + half : nullptr};
    PRenderInterface* renderInterface = cache.getRenderInterface();
    DynamicBatch batches[2];
    uint32_t b = 0;
    PRenderQueueEntry* entry = list;
    // Batch b fills half b, then the other batch, filled a round earlier, is drawn and its half
    // becomes free. Three batches run as: fill 0, retire the empty 1; fill 1, retire 0; fill 0,
    // retire 1; and after the loop retire 0.
    while (entry != nullptr) {
        uint8_t* at = halves[b];
        uint64_t room = half;
        for (; entry != nullptr; entry = entry->getNext()) {
            PRenderInstance* instance = entry->instance;
            const Need need(instance);
            // Compared with a whole half before the room left. An instance too large for an empty
            // half would otherwise break out in every round, and the outer loop would not end.
            if (need.bytes() > half) {
                reportNeverFits(instance, need.bytes(), half);
                continue;
            }
            if (need.bytes() > room) {
                break;
            }
            // Indices lie directly behind the vertices. Out of memory closes the batch without
            // moving entry on, so the same instance is offered to the next batch; after any other
            // result its space counts as used.
            if (batches[b].add(renderInterface, at, at + need.vertexBytes, instance,
                               instance->getShaderInstance()) == PE_RESULT_OUT_OF_MEMORY) {
                break;
            }
            at += need.bytes();
            room -= need.bytes();
        }
        b = 1 - b;
        retireBatch(batches[b], cache);
    }
    retireBatch(batches[1 - b], cache);
}

// The render interface's dynamic buffer set being filled in one round, and what is left of it.
class BufferCursor
{
public:
    BufferCursor(uint32_t vertexBytes, uint32_t indices16, uint32_t indices32)
        : vertexRoom(vertexBytes), room16(indices16), room32(indices32)
    {
    }

    // False when the interface gave no memory for a part the round needs.
    bool map(PRenderInterface* renderInterface, uint32_t set)
    {
        void* mappedVertices = nullptr;
        renderInterface->mapDynamicBuffers(set, &mappedVertices, &indices16, &indices32);
        vertices = static_cast<uint8_t*>(mappedVertices);
        // A null pointer is a failure only for a part with room above 0, so a list without 32-bit
        // indices can do without that buffer.
        return (vertexRoom == 0 || vertices != nullptr) && (room16 == 0 || indices16 != nullptr) &&
               (room32 == 0 || indices32 != nullptr);
    }
    bool fits(const Need& need) const
    {
        return need.vertexBytes <= vertexRoom && need.indices16 <= room16 && need.indices32 <= room32;
    }
    void* indexMemory(const PRenderInstance* instance) const
    {
        // Follows the sign rule of Need. A count of 0 yields the 32-bit pointer, although no room
        // is set aside for it.
        return instance->getDynamicIndexCount() < 0 ? static_cast<void*>(indices16)
                                                    : static_cast<void*>(indices32);
    }
    void advance(const Need& need)
    {
        // Call only after fits said yes, as the rooms are unsigned and would wrap. From rooms of
        // 4096 bytes and 600 short indices, a need of 1000 and 300 leaves 3096 and 300.
        vertices += need.vertexBytes;
        indices16 += need.indices16;
        indices32 += need.indices32;
        vertexRoom -= need.vertexBytes;
        room16 -= need.indices16;
        room32 -= need.indices32;
    }

    uint8_t* vertices = nullptr;

private:
    uint16_t* indices16 = nullptr;
    uint32_t* indices32 = nullptr;
    uint32_t vertexRoom;
    uint32_t room16;
    uint32_t room32;
};

// The sizes stay fixed for all rounds of a list, so an instance either fits an empty set in each
// round or in none.
struct BufferSizes
{
    // With 80,000 bytes in total and 20,000 for the largest instance, the eighth is 10,000 and
    // 20,000 is taken; a total of 800,000 gives 100,000. A largest instance of 20,000,000 is cut
    // to 16,777,216, and holds then turns it away.
    uint32_t vertexBytes;
    uint32_t indices16;
    uint32_t indices32;

    // An eighth of the list's totals, at least its largest instance, at most the interface's limits.
    explicit BufferSizes(const DynamicSizeRecord& record)
        : vertexBytes(std::min(std::max(record.dynamicVertexBytes / 8, record.largestDynamicVertexBytes),
                               kMaxDynamicVertexBytes)),
          indices16(
              std::min(std::max(record.indexCount16 / 8, record.largestIndexCount16), kMaxDynamicIndices16)),
          indices32(
              std::min(std::max(record.indexCount32 / 8, record.largestIndexCount32), kMaxDynamicIndices32))
    {
    }
    BufferCursor cursor() const { return BufferCursor(vertexBytes, indices16, indices32); }
    // True when the instance fits an empty set; reports it once otherwise.
    bool holds(const PRenderInstance* instance, const Need& need) const
    {
        if (cursor().fits(need)) {
            return true;
        }
        reportNeverFits(instance, need.bytes(),
                        uint64_t{vertexBytes} + 2 * uint64_t{indices16} + 4 * uint64_t{indices32});
        return false;
    }
};

// Batches computed by the instances into the interface's two buffer sets in turn; a set is
// submitted once its batch is complete, then drawn.
PResult drawBatchesThroughInterfaceBuffers(ShaderStateCache& cache, PRenderQueueEntry* list,
                                           const BufferSizes& sizes)
{
    PRenderInterface* renderInterface = cache.getRenderInterface();
    DynamicBatch batches[2];
    bool used[2] = {false, false};
    PResult result = PE_RESULT_NO_ERROR;
    auto retire = [&](uint32_t set) {
        // The wait comes before the unmap because the workers write into the mapped memory until
        // their jobs are done. The first unmap failure is remembered for the return value, but the
        // batch is drawn and the loop goes on.
        batches[set].waitUntilProcessed(renderInterface);
        if (PThreadPoolQueued* pool = getThreadPoolQueued()) {
            pool->kick();
        }
        const PResult unmapped = renderInterface->unmapDynamicBuffers(set);
        if (result == PE_RESULT_NO_ERROR) {
            result = unmapped;
        }
        batches[set].drawAll(cache);
        batches[set].clear();
    };
    uint32_t b = 0;
    PRenderQueueEntry* entry = list;
    while (entry != nullptr) {
        BufferCursor cursor = sizes.cursor();
        // When a set cannot be mapped, the entries not yet in a batch are given up, and this error
        // replaces any earlier one.
        if (!cursor.map(renderInterface, b)) {
            (void)renderInterface->unmapDynamicBuffers(b);
            result = PE_RESULT_RESOURCE_UNAVAILABLE;
            // The batch of the other set is still computing: it is waited for and drawn below.
            break;
        }
        for (; entry != nullptr; entry = entry->getNext()) {
            PRenderInstance* instance = entry->instance;
            const Need need(instance);
            // Must come before the check of the room left: an instance too large for an empty set
            // has to be skipped, or each new round would stop at it again.
            if (!sizes.holds(instance, need)) {
                continue;
            }
            if (!cursor.fits(need)) {
                break;
            }
            if (batches[b].add(renderInterface, cursor.vertices, cursor.indexMemory(instance), instance,
                               instance->getShaderInstance()) == PE_RESULT_OUT_OF_MEMORY) {
                break;
            }
            cursor.advance(need);
        }
        used[b] = true;
        b = 1 - b;
        // In the first round the other set has not been filled yet, so there is nothing to retire
        // and the workers are only started.
        if (used[b]) {
            retire(b);
        } else if (PThreadPoolQueued* pool = getThreadPoolQueued()) {
            pool->kick();
        }
    }
    // Turns back to the set filled last, both after a normal end and after a failed map. If the
    // very first map failed, that set is unused and nothing is drawn.
    b = 1 - b;
    if (used[b]) {
        retire(b);
    }
    return result;
}

// Instances processed by the render interface, round by round in the two buffer sets.
PResult drawProcessedThroughInterfaceBuffers(ShaderStateCache& cache, PRenderInterfaceProcessing& processing,
                                             PRenderQueueEntry* list, const BufferSizes& sizes)
{
    PRenderInterface* renderInterface = cache.getRenderInterface();
    uint32_t b = 0;
    PRenderQueueEntry* entry = list;
    while (entry != nullptr) {
        BufferCursor cursor = sizes.cursor();
        const bool mapped = cursor.map(renderInterface, b);
        PResult result = mapped ? PE_RESULT_NO_ERROR : PE_RESULT_RESOURCE_UNAVAILABLE;
        // No batch is collected here: each instance is processed and drawn before the next one, so
        // the round ends without waiting for jobs.
        for (; mapped && entry != nullptr; entry = entry->getNext()) {
            PRenderInstance* instance = entry->instance;
            const Need need(instance);
            if (!sizes.holds(instance, need)) {
                continue;
            }
            if (!cursor.fits(need)) {
                break;
            }
            result = drawProcessedInstance(cache, processing, instance, cursor.vertices,
                                           cursor.indexMemory(instance));
            if (result != PE_RESULT_NO_ERROR) {
                break;
            }
            cursor.advance(need);
        }
        // Runs in each round, even after a failed map or draw, whose error then takes precedence
        // over the one from unmapping.
        const PResult unmapped = renderInterface->unmapDynamicBuffers(b);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (unmapped != PE_RESULT_NO_ERROR) {
            return unmapped;
        }
        b = 1 - b;
    }
    return PE_RESULT_NO_ERROR;
}

// processing is the interface's own processing when it offers it, else null.
PResult drawThroughInterfaceBuffers(ShaderStateCache& cache, PRenderQueueEntry* list,
                                    const DynamicSizeRecord& record, PRenderInterfaceProcessing* processing)
{
    PRenderInterface* renderInterface = cache.getRenderInterface();
    const BufferSizes sizes(record);
    // If creation fails nothing is drawn, but the finish and the zero-size call below still run.
    PResult result =
        renderInterface->createDynamicBuffers(sizes.vertexBytes, sizes.indices16, sizes.indices32);
    if (result == PE_RESULT_NO_ERROR) {
        result = processing != nullptr ? drawProcessedThroughInterfaceBuffers(cache, *processing, list, sizes)
                                       : drawBatchesThroughInterfaceBuffers(cache, list, sizes);
    }
    // The last pass ends before the buffers its draws read from go away.
    cache.finish();
    (void)renderInterface->createDynamicBuffers(0, 0, 0);
    return result;
}

PResult drawQueue(PRenderSortTree& tree, PShaderContext* context)
{
    DynamicSizeRecord record;
    // flatten returns the linked list and fills the record, whose totals decide the path and the
    // buffer sizes.
    PRenderQueueEntry* list = tree.flatten(&record);
    return renderInstanceList(list, context, record);
}

enum class Queues { Opaque, Sorted, Both };

// One context serves both queues. The opaque queue goes first, and a failure there leaves out the
// sorted one; the context is destroyed either way.
PResult drawQueues(PVisibleTraversal& walker, PRenderInterface* renderInterface, uint32_t renderMask,
                   Queues which)
{
    PShaderContext* context = renderInterface->createShaderContext(walker.getCamera(), renderMask);
    if (context == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = PE_RESULT_NO_ERROR;
    if (which != Queues::Sorted) {
        result = drawQueue(walker.getOpaqueQueue(), context);
    }
    if (which != Queues::Opaque && result == PE_RESULT_NO_ERROR) {
        result = drawQueue(walker.getSortedQueue(), context);
    }
    (void)renderInterface->destroyShaderContext(context);
    return result;
}

} // namespace

// Shares one context between the queues, whereas calling the next two functions in turn makes one
// for each.
PResult renderQueues(PVisibleTraversal& walker, PRenderInterface* renderInterface, uint32_t renderMask)
{
    return drawQueues(walker, renderInterface, renderMask, Queues::Both);
}

PResult renderOpaqueQueue(PVisibleTraversal& walker, PRenderInterface* renderInterface, uint32_t renderMask)
{
    return drawQueues(walker, renderInterface, renderMask, Queues::Opaque);
}

PResult renderSortedQueue(PVisibleTraversal& walker, PRenderInterface* renderInterface, uint32_t renderMask)
{
    return drawQueues(walker, renderInterface, renderMask, Queues::Sorted);
}

// The record must hold the totals of this very list: if all three are 0, the list takes a path
// that hands out no memory. The context stays with the caller.
PResult renderInstanceList(PRenderQueueEntry* list, PShaderContext* context, const DynamicSizeRecord& record)
{
    if (list == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    ShaderStateCache cache(context);
    // The interface's own per-instance processing, when it offers that.
    auto* processing = dynamic_cast<PRenderInterfaceProcessing*>(context->getRenderInterface());
    // Deriving from the class is not enough; without the capability bit the interface is treated
    // as if it offered no processing.
    if (processing != nullptr &&
        (processing->getCapabilities() & PRenderInterfaceProcessing::kCapabilityProcessPerInstance) == 0) {
        processing = nullptr;
    }
    PResult result = PE_RESULT_NO_ERROR;
    if (record.dynamicVertexBytes == 0 && record.indexCount16 == 0 && record.indexCount32 == 0) {
        result =
            processing != nullptr ? drawProcessedList(cache, *processing, list) : drawStaticList(cache, list);
    } else if (!useRenderInterfaceBuffers) {
        // This path reports no result, so the caller gets no error even when instances were passed
        // over. The interface's own processing plays no part in it.
        drawThroughProcessBuffer(cache, list);
    } else {
        result = drawThroughInterfaceBuffers(cache, list, record, processing);
    }
    // Has to happen before the return, because the callers above and below destroy the context
    // next.
    cache.finish();
    return result;
}

PResult renderInstanceListWithContext(PRenderQueueEntry* list, PCameraNode* camera, uint32_t renderMask,
                                      PRenderInterface* renderInterface, const DynamicSizeRecord& record)
{
    PShaderContext* context = renderInterface->createShaderContext(camera, renderMask);
    if (context == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    const PResult result = renderInstanceList(list, context, record);
    (void)renderInterface->destroyShaderContext(context);
    return result;
}

// Works without a state cache, so it opens and closes the shader and each pass itself. A given
// shaderInstance replaces the instance's own, both for finding the shader and for the binding.
PResult renderInstance(PRenderInstance* renderInstance, PRenderInterface* renderInterface,
                       PCameraNode* camera, uint32_t renderMask, PShaderInstance* shaderInstance)
{
    if (shaderInstance == nullptr) {
        shaderInstance = renderInstance->getShaderInstance();
    }
    PShaderGroup* group = shaderInstance != nullptr ? shaderInstance->getShaderGroup() : nullptr;
    if (group == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    PShaderInterface* shader = renderInterface->getShaderInterface(group);
    if (shader == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    PShaderContext* context = renderInterface->createShaderContext(camera, renderMask);
    if (context == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = PE_RESULT_NO_ERROR;
    const uint32_t passes = shader->beginShader(context);
    // A failed draw stops the loop through this condition, which is tested only after the closing
    // calls of its pass.
    for (uint32_t pass = 0; pass < passes && result == PE_RESULT_NO_ERROR; ++pass) {
        // beginPass is tried only on an enabled pass, and a pass that was not begun is skipped
        // without being ended.
        if (!shader->isPassEnabled(context, pass) || !shader->beginPass(context, pass)) {
            continue;
        }
        (void)shader->bindShaderInstance(context, shaderInstance);
        result = ShaderStateCache::drawWithShader(renderInstance, context, shader);
        // A failed draw still closes the pass and the shader, so the back-end is left clean.
        (void)shader->unbindShaderInstance(context, shaderInstance);
        (void)shader->endPass(context, pass);
    }
    // With 0 passes endShader is not called, and the result stays without error although nothing
    // was drawn.
    if (passes != 0) {
        (void)shader->endShader(context);
    }
    (void)renderInterface->destroyShaderContext(context);
    return result;
}

void setUseRenderInterfaceBuffers(bool flag)
{
    useRenderInterfaceBuffers = flag;
}

bool getUseRenderInterfaceBuffers()
{
    return useRenderInterfaceBuffers;
}

} // namespace Ruviv::Extra
