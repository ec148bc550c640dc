#pragma once

#include "animation/PAnimationDataSource.h"
#include "base/PCompactArray.h"

namespace Ruviv {

// Base of the blenders ("ANIMATIONBLENDERCONTROLLER", abstract): a resizable list of data-source
// inputs ("Anim Data Source 0", "Anim Data Source 1", ...) combined target by target by the rule
// of the subclass. Edited on the main thread.
class PAnimationBlenderController : public PAnimationDataSource
{
public:
    static PClassDescriptor classDescriptor;
    // The element of one input.
    static PClassDescriptor inputClass;

    // A network instance evaluates at most this many slot-array inputs per node.
    static constexpr uint32_t kMaxInputCount = 32;

    // Combines the present slots of one target: the slots of the inputs passed to the evaluation
    // (null where an input lacks the target), the target's entry and the packet's weights. Writes
    // the value; true when the target is present in the output.
    using Rule = bool (*)(float* value, const PAnimationTargetEntry& entry,
                          const PAnimationSlot* const* slots, uint32_t count, const float* weights);

    PAnimationBlenderController(PDatabase* database, const char* name);
    ~PAnimationBlenderController() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Kept inputs keep their links, new ones are null, dropped ones are released. 24 for more than
    // kMaxInputCount inputs, 13 without memory (nothing changes in either case).
    [[nodiscard]] virtual PResult setInputCount(uint32_t n);
    // 17 without an animation set, 19 for a source on another set, 3 for a bad index; null clears
    // the input.
    [[nodiscard]] PResult setBlenderInput(uint32_t index, PAnimationDataSource* source,
                                          PLinkHandler& handler);

    uint32_t getInputCount() const override { return inputs.getCount(); }
    PObject* getInput(uint32_t index) const override;
    [[nodiscard]] PResult setInput(uint32_t index, PObject* object) override;
    uint32_t getInputType(uint32_t index) const override;
    [[nodiscard]] PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent) override;

    // 6 without "inputCount", for a missing "BLENDERINPUT" element or "input" attribute; the
    // results of setInputCount and the link requests.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

protected:
    // The per-target blend of every weighted class: for every target, the rule over the inputs'
    // slots when at least one input has the target; the weights are the packet's parameters.
    static void blendTargets(PAnimationSlot* output, const PAnimationSlot* const* inputs, uint32_t inputCount,
                             const void* packet, const PAnimationEvaluationContext& context, Rule rule);

private:
    PCompactArray<PAnimationDataSource*> inputs;
};

} // namespace Ruviv
