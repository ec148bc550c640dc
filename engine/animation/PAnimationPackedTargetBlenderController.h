#pragma once

#include "animation/PAnimationDataSource.h"

namespace Vectormath::Aos {
class Matrix4;
}

namespace Ruviv {

// A target blender for evaluations that write transforms themselves
// ("ANIMATIONPACKEDTARGETBLENDERCONTROLLER"): its packet lists, per target-table entry, the local
// matrix of the node bound to a transform target (null for other entries), and its evaluation
// passes its input's slots through unchanged. It writes nothing into the scene. Edited and packed
// on the main thread; evaluated on any thread.
class PAnimationPackedTargetBlenderController : public PAnimationDataSource
{
public:
    static PClassDescriptor classDescriptor;

    PAnimationPackedTargetBlenderController(PDatabase* database, const char* name);
    ~PAnimationPackedTargetBlenderController() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // 17 without an animation set, 19 for a source on another set; null clears the link.
    [[nodiscard]] PResult setDataSource(PAnimationDataSource* source, PLinkHandler& handler);
    PAnimationDataSource* getDataSource() const { return dataSource; }

    uint32_t getInputCount() const override { return 1; }
    PObject* getInput(uint32_t index) const override;
    [[nodiscard]] PResult setInput(uint32_t index, PObject* object) override;
    uint32_t getInputType(uint32_t index) const override;
    [[nodiscard]] PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent) override;

    // The header and one matrix address per target-table entry plus a terminating null.
    uint32_t getPacketSize() const override;
    // `instance` must be the network instance whose bindings name the matrices; any other hook
    // gives a list of nulls.
    void* buildPacket(PAnimationEventHook* instance, uint32_t& size, void* instanceData) override;
    PAnimationEvaluateFunction getEvaluateFunction() const override;

    // The packet's matrix list (entries + 1 addresses).
    static const Vectormath::Aos::Matrix4* const* getMatrices(const void* packet);

    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

private:
    PAnimationDataSource* dataSource = nullptr;
};

} // namespace Ruviv
