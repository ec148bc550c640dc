#pragma once

#include "base/PError.h"
#include "render/PRenderQueue.h"

#include <cstdint>

namespace Ruviv {

class PCameraNode;
class PRenderInstance;
class PRenderInterface;
class PShaderContext;
class PShaderInstance;
class PVisibleTraversal;

namespace Extra {

// The per-frame data sizes of a render list, gathered while its queue is flattened.
using DynamicSizeRecord = PRenderQueueStatistics;

// Draws the render queues a walk filled: the walker's opaque queue, then (when that succeeded) its
// sorted queue, with one shader context for the walker's camera and the render mask. The queues
// are consumed. PE_RESULT_OUT_OF_MEMORY when no shader context can be made, else the first
// failure of renderInstanceList. Main thread only, like everything here.
[[nodiscard]] PResult renderQueues(PVisibleTraversal& walker, PRenderInterface* renderInterface,
                                   uint32_t renderMask);
[[nodiscard]] PResult renderOpaqueQueue(PVisibleTraversal& walker, PRenderInterface* renderInterface,
                                        uint32_t renderMask);
[[nodiscard]] PResult renderSortedQueue(PVisibleTraversal& walker, PRenderInterface* renderInterface,
                                        uint32_t renderMask);

// Draws a render list in order through the context's render interface, changing shader state only
// where shader group, pass or shader instance change. Instances with per-frame data (the record's
// totals) compute it in batches of up to 256 into the two halves of the process buffer, or into the
// render interface's dynamic buffers while getUseRenderInterfaceBuffers is set; one batch is drawn
// while the next one is computed. An instance whose data can never fit a batch is not drawn (and
// reported once). 0 for an empty list; PE_RESULT_RESOURCE_UNAVAILABLE when an instance without
// per-frame data refuses to start or the dynamic buffers cannot be mapped; the failure of the
// render interface's buffer or processing operations.
[[nodiscard]] PResult renderInstanceList(PRenderQueueEntry* list, PShaderContext* context,
                                         const DynamicSizeRecord& record);
// renderInstanceList with a context of its own for (camera, render mask); PE_RESULT_OUT_OF_MEMORY
// when none can be made.
[[nodiscard]] PResult renderInstanceListWithContext(PRenderQueueEntry* list, PCameraNode* camera,
                                                    uint32_t renderMask, PRenderInterface* renderInterface,
                                                    const DynamicSizeRecord& record);
// Draws one instance in every enabled pass of its shader, with a context of its own. A null shader
// instance means the render instance's own. PE_RESULT_INSUFFICIENT_INFORMATION without shader
// instance or group, PE_RESULT_INVALID_ARGUMENT when the interface has no shader for the group,
// PE_RESULT_OUT_OF_MEMORY without context, PE_RESULT_UNKNOWN_ERROR when a draw fails.
[[nodiscard]] PResult renderInstance(PRenderInstance* renderInstance, PRenderInterface* renderInterface,
                                     PCameraNode* camera, uint32_t renderMask,
                                     PShaderInstance* shaderInstance);

// Where per-frame vertex data goes: false (the default) the process buffer, true the render
// interface's dynamic buffers. Set once at start-up, never while a list is drawn.
void setUseRenderInterfaceBuffers(bool flag);
bool getUseRenderInterfaceBuffers();

} // namespace Extra
} // namespace Ruviv
