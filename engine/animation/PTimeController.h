#pragma once

#include "animation/PAnimationHierarchyNode.h"
#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PLinkHandler;

// A reader of the engine-wide animation clock ("TIMECONTROLLER") and the base of the time
// controllers that derive other times from it. Every data source that plays something over time
// asks its time controller for the time while it builds its packet. The clock and getTime belong
// to the main thread.
class PTimeController : public PAnimationHierarchyNode
{
public:
    static PClassDescriptor classDescriptor;

    PTimeController(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Adds dt seconds to the global animation time: 3 for a negative dt (the clock keeps its value).
    [[nodiscard]] static PResult advanceGlobalTime(float dt);
    // The global animation time in seconds, 0 at start.
    static float getGlobalTime();
    // Engine start and end set the clock back to 0.
    static void resetGlobalTime();

    // The time this controller gives: the global animation time.
    virtual float getTime() const;

    uint32_t getInputCount() const override { return 0; }
    PObject* getInput(uint32_t) const override { return nullptr; }
    [[nodiscard]] PResult setInput(uint32_t index, PObject* object) override;
    uint32_t getInputType(uint32_t) const override { return kAnimationConnectionNone; }
    // One output, the time.
    uint32_t getOutputType(uint32_t index) const override;
    [[nodiscard]] PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    // "Time": 3 for an index other than 0, then 17 for a short buffer, then 1 for null.
    [[nodiscard]] PResult getOutputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent) override;

protected:
    // The helpers of the controllers with one parent controller (input 0, "Parent Time Controller";
    // null means the global animation time). A chain that loops reads the global time after 64
    // parents.
    static float getParentTime(const PTimeController* parentController);
    [[nodiscard]] static PResult getParentInputName(uint32_t index, char* buffer, uint32_t size);
    [[nodiscard]] PResult linkParent(PTimeController* controller, PLinkHandler& handler,
                                     PTimeController*& field);
    // setInput of input 0: 3 for another index or an object that is not a time controller.
    [[nodiscard]] PResult setParentInput(uint32_t index, PObject* object, PTimeController*& field);
    bool visitParent(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent,
                     PTimeController* parentController);
    // Reads "parent" and the two floats (6 when one is missing), then requests the parent link.
    [[nodiscard]] PResult loadParentAndFloats(PParser& parser, uint32_t parentId, uint32_t firstId,
                                              float& first, uint32_t secondId, float& second,
                                              PTimeController*& field);
    [[nodiscard]] PResult saveParentAndFloats(PParser& parser, uint32_t parentId, uint32_t firstId,
                                              float first, uint32_t secondId, float second,
                                              PTimeController* const& field);
};

} // namespace Ruviv
