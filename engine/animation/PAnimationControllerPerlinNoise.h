#pragma once

#include "animation/PAnimationDataSource.h"

namespace Ruviv {

class PTimeController;

// Procedural shake ("ANIMATIONCONTROLLERPERLINNOISE"): for every target its input has, rotations
// are perturbed around the input's rotation and every other target is replaced by four-octave value
// noise of the time, each component reading the noise 100 seconds further on. Packed on the main
// thread, evaluated on any thread.
class PAnimationControllerPerlinNoise : public PAnimationDataSource
{
public:
    static PClassDescriptor classDescriptor;

    PAnimationControllerPerlinNoise(PDatabase* database, const char* name);
    ~PAnimationControllerPerlinNoise() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // 17 without an animation set, 19 for a source on another set; null clears it.
    [[nodiscard]] PResult setNoiseInput(PAnimationDataSource* source, PLinkHandler& handler);
    // Null clears it (the time is then 0).
    [[nodiscard]] PResult setTimeController(PTimeController* controller, PLinkHandler& handler);
    PAnimationDataSource* getNoiseInput() const { return animDataSource; }
    PTimeController* getTimeController() const { return timeController; }

    uint32_t getInputCount() const override { return 2; }
    PObject* getInput(uint32_t index) const override;
    [[nodiscard]] PResult setInput(uint32_t index, PObject* object) override;
    uint32_t getInputType(uint32_t index) const override;
    [[nodiscard]] PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent) override;

    uint32_t getPacketSize() const override;
    void* buildPacket(PAnimationEventHook* instance, uint32_t& size, void* instanceData) override;
    PAnimationEvaluateFunction getEvaluateFunction() const override;

    // 6 without "animDataSource" or "timeController"; a link request's result.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

    // The integer noise in (-1, 1] and the four-octave noise of a time in [-1.875, 1.875].
    static float noise(int32_t n);
    static float noise4(float x);

private:
    PAnimationDataSource* animDataSource = nullptr;
    PTimeController* timeController = nullptr;
};

} // namespace Ruviv
