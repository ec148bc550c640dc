#pragma once

#include "animation/PAnimationDataSource.h"

namespace Ruviv {

class PAnimation;
class PTimeController;

// Plays one keyframe animation ("ANIMATIONCONTROLLER"): each frame its packet fixes the time of
// its time controller and, per channel, a window of keys around the key found last frame; the
// evaluation finds the key pair around the time (a short walk in the window, a binary search
// outside it) and interpolates by the target's key type. Per-instance data: the key found last per
// channel. Edited and packed on the main thread; evaluated on any thread.
class PAnimationController : public PAnimationDataSource
{
public:
    static PClassDescriptor classDescriptor;

    PAnimationController(PDatabase* database, const char* name);
    ~PAnimationController() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // 17 without an animation set, 19 when the animation is not one of the set's; null clears it.
    [[nodiscard]] PResult setAnimation(PAnimation* animation, PLinkHandler& handler);
    PAnimation* getAnimation() const { return animation; }
    // Null clears it (the time is then 0).
    [[nodiscard]] PResult setTimeController(PTimeController* controller, PLinkHandler& handler);
    PTimeController* getTimeController() const { return timeController; }

    uint32_t getInputCount() const override { return 2; }
    PObject* getInput(uint32_t index) const override;
    [[nodiscard]] PResult setInput(uint32_t index, PObject* object) override;
    uint32_t getInputType(uint32_t index) const override;
    [[nodiscard]] PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent) override;

    // One key index per channel of the set's largest animation, so that any animation of the set
    // can be played on an instance laid out once.
    uint32_t getInstanceDataSize() const override;
    uint32_t getPacketSize() const override;
    uint32_t getWorkingSize() const override;
    void* buildPacket(PAnimationEventHook* instance, uint32_t& size, void* instanceData) override;
    PAnimationEvaluateFunction getEvaluateFunction() const override;

    // 6 without "animation" or "timeController"; a link request's result; the data source's load.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

private:
    PAnimation* animation = nullptr;
    PTimeController* timeController = nullptr;
};

} // namespace Ruviv
