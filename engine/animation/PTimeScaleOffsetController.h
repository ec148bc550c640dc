#pragma once

#include "animation/PTimeController.h"

namespace Ruviv {

// Its parent's time times a scale plus an offset ("TIMESCALEOFFSETCONTROLLER"): speeds a chain
// up, slows it down, shifts it, or freezes it at the offset with a scale of 0. Main thread only.
class PTimeScaleOffsetController : public PTimeController
{
public:
    static PClassDescriptor classDescriptor;

    PTimeScaleOffsetController(PDatabase* database, const char* name);
    ~PTimeScaleOffsetController() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    float getTime() const override;

    // Null clears the parent (the global animation time is used); the handler's result.
    [[nodiscard]] PResult setParent(PTimeController* controller, PLinkHandler& handler);
    PTimeController* getParent() const { return parent; }
    void setScale(float value) { scale = value; }
    void setOffset(float value) { offset = value; }
    float getScale() const { return scale; }
    float getOffset() const { return offset; }

    uint32_t getInputCount() const override { return 1; }
    PObject* getInput(uint32_t index) const override;
    [[nodiscard]] PResult setInput(uint32_t index, PObject* object) override;
    uint32_t getInputType(uint32_t index) const override;
    [[nodiscard]] PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parentNode) override;

    // 6 without "parent", "scale" or "offset"; the link request's result.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

private:
    PTimeController* parent = nullptr;
    float scale = 1.0f;
    float offset = 0.0f;
};

} // namespace Ruviv
