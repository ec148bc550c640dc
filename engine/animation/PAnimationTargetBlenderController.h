#pragma once

#include "animation/PAnimationDataSource.h"

namespace Ruviv {

class PAnimationNetworkInstance;

// The root of an animation network ("ANIMATIONTARGETBLENDERCONTROLLER"): it takes the final slot
// array of its data source and writes every present slot into the object the slot's target is
// bound to by the network instance: node transforms, camera projections, light colours, shader
// parameters, morph weights and user attributes. It evaluates nothing itself; the instance evaluates the
// nodes below it and hands over the result. Edited on the main thread; applyToTargets runs on the thread that
// evaluates the instance (a worker in job mode).
class PAnimationTargetBlenderController : public PAnimationDataSource
{
public:
    static PClassDescriptor classDescriptor;

    PAnimationTargetBlenderController(PDatabase* database, const char* name);
    ~PAnimationTargetBlenderController() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // 17 without an animation set, 19 for a source on another set; the handler's result. Null
    // clears the link.
    [[nodiscard]] PResult setDataSource(PAnimationDataSource* source, PLinkHandler& handler);
    PAnimationDataSource* getDataSource() const { return dataSource; }

    uint32_t getInputCount() const override { return 1; }
    PObject* getInput(uint32_t index) const override;
    // Input 0 through the default link handler; 3 for another index.
    [[nodiscard]] PResult setInput(uint32_t index, PObject* object) override;
    uint32_t getInputType(uint32_t index) const override;
    // "Anim Data Source": 3 for another index, then 17 for a short buffer, then 1 for null.
    [[nodiscard]] PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    // No outputs.
    uint32_t getOutputCount() const override { return 0; }
    PObject* getOutput(uint32_t) override { return nullptr; }
    uint32_t getOutputType(uint32_t) const override { return kAnimationConnectionNone; }
    [[nodiscard]] PResult getOutputName(uint32_t, char*, uint32_t) const override
    {
        return PE_RESULT_OUT_OF_RANGE;
    }
    bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent) override;

    // Null: the instance calls applyToTargets instead.
    PAnimationEvaluateFunction getEvaluateFunction() const override { return nullptr; }

    // Writes the present slots of `slots` (one per entry of the set's target table) into the
    // objects `instance` binds to their targets. A bound object of another class than the slot's
    // key type drives is skipped, as are unbound targets and absent slots. 1 for a null instance
    // or slot array, else 0.
    [[nodiscard]] virtual PResult applyToTargets(PAnimationNetworkInstance* instance,
                                                 const PAnimationSlot* slots);

    // 6 without "dataSource"; the link request's result; the data source's load.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

private:
    PAnimationDataSource* dataSource = nullptr;
};

} // namespace Ruviv
