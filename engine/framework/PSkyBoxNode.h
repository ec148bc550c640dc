#pragma once

#include "render/PVisibleRenderNode.h"

namespace Ruviv::Extra {

// A render node for sky geometry ("SKYBOXNODE"): it follows its parent's position but never its
// parent's rotation or scale. Whenever a render walk reaches it, the rotation-and-scale part of its
// local matrix is replaced by the inverse of the parent's, so its world matrix is a pure
// translation (the local translation survives); placed under a camera, the sky stays centred on the
// viewer while keeping the world's orientation. A parent with a singular rotation-and-scale part
// leaves the node as it is. Main thread, during walks.
class PSkyBoxNode final : public PVisibleRenderNode
{
public:
    static PClassDescriptor classDescriptor;

    PSkyBoxNode(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Cancels the parent's rotation and scale as described above.
    void alignToParent();

    PTraversalContext* onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal) override;
    PTraversalContext* onForcedVisibleTransform(PTraversalContext* context,
                                                PVisibleTraversal* traversal) override;
};

} // namespace Ruviv::Extra
