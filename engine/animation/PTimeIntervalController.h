#pragma once

#include "animation/PTimeController.h"

namespace Ruviv {

// Loops its parent's time over one interval ("TIMEINTERVALCONTROLLER"): from localBase over
// localRange seconds (backwards for a negative range), starting again every |localRange| seconds
// of parent time after the start time. Main thread only.
class PTimeIntervalController : public PTimeController
{
public:
    static PClassDescriptor classDescriptor;

    PTimeIntervalController(PDatabase* database, const char* name);
    ~PTimeIntervalController() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // localBase + r x sign(localRange), r = (parent time - start time) wrapped into [0, |localRange|);
    // localBase when the range is 0.
    float getTime() const override;

    // Null clears the parent (the global animation time is used); the handler's result.
    [[nodiscard]] PResult setParent(PTimeController* controller, PLinkHandler& handler);
    PTimeController* getParent() const { return parent; }
    void setStartTime(float time) { startTime = time; }
    void setLocalBase(float base) { localBase = base; }
    void setLocalRange(float range) { localRange = range; }
    float getStartTime() const { return startTime; }
    float getLocalBase() const { return localBase; }
    float getLocalRange() const { return localRange; }

    uint32_t getInputCount() const override { return 1; }
    PObject* getInput(uint32_t index) const override;
    [[nodiscard]] PResult setInput(uint32_t index, PObject* object) override;
    uint32_t getInputType(uint32_t index) const override;
    [[nodiscard]] PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parentNode) override;

    // 6 without "parent", "localBase" or "localRange"; the link request's result.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

private:
    PTimeController* parent = nullptr;
    // Not stored in files.
    float startTime = 0.0f;
    float localBase = 0.0f;
    float localRange = 0.0f;
};

} // namespace Ruviv
