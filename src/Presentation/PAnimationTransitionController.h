#pragma once

#include "animation/PAnimationWeightedBlenderController.h"

#include <cstdint>
#include <vector>

namespace Ruviv {
class PAnimation;
class PAnimationController;
class PTimeController;
class PTimeIntervalController;
class PTimeScaleOffsetController;
} // namespace Ruviv

// fmod(a, b) in double precision, rounded to float, moved into [0, b) when negative.
float wrapModulo(float a, float b);
// b unless b < a.
float maxFloat(float a, float b);

// A weighted blender of clip players ("ANIMATIONTRANSITIONCONTROLLER") that cross-fades between them:
// a transition hands a clip to the input weighing least, makes it the target and fades the weights
// linearly on the time controller's clock so that the target weighs 1 and the others 0 once the blend
// time has passed. Each blended input is a Ruviv::PAnimationController whose time controller is a
// window (Ruviv::PTimeIntervalController) over a hand-moved clock (Ruviv::PTimeScaleOffsetController
// of scale 0): advance moves every clock by the frame time times its input's rate, so each clip has
// its own speed, hold time and looping. Node input 0 is the time controller; the blended inputs
// follow. Only the time controller link is stored and cloned; the rest is run-time state. Main
// thread; the engine evaluates the fades when it builds the network's packets.
class PAnimationTransitionController : public Ruviv::PAnimationWeightedBlenderController
{
public:
    static Ruviv::PClassDescriptor classDescriptor;

    // The class joins the engine's classes; called before engine initialise assigns class ids.
    static void registerClass();

    PAnimationTransitionController(Ruviv::PDatabase* database, const char* name);
    ~PAnimationTransitionController() override;

    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    // Null releases the link.
    [[nodiscard]] Ruviv::PResult setTimeController(Ruviv::PTimeController* controller);
    Ruviv::PTimeController* getTimeController() const { return timeController; }

    // Appends the settings of the next blended input; the owner adds one per input after setting the
    // input count.
    void addInputSettings(float rate, float holdTime, bool loops);
    // Hands the clip to the lightest input and fades to it over blendTime seconds. With restart false
    // the new clip starts at the phase the current target has reached. The result of handing over the
    // clip goes to the sink when one is given; the answer is always 0.
    Ruviv::PResult startTransition(Ruviv::PAnimation* clip, float blendTime, bool restart,
                                   Ruviv::PResult* sink = nullptr);
    // The target input's settings.
    void setTargetRate(float rate);
    void setTargetHoldTime(float seconds);
    void clearTargetHoldTime();
    void setTargetLooping(bool loops);
    // Moves every input's clock by dt times its rate (or onto its hold time); a clip that does not
    // loop stops on the last step before its end.
    void advance(float dt);
    // The target's play positions (seconds from the start of its clip) before and after the last
    // advance; both the current one when no advance has run since the last transition.
    void getPlayWindow(float& previous, float& current) const;

    uint32_t getTargetInput() const { return targetInput; }
    bool isFading() const { return fading; }
    float getInputRate(uint32_t index) const { return index < rates.size() ? rates[index] : 0.0f; }
    float getInputHoldTime(uint32_t index) const { return index < holdTimes.size() ? holdTimes[index] : -1.0f; }
    bool isInputLooping(uint32_t index) const { return index < looping.size() && looping[index]; }

    uint32_t getInputCount() const override;
    Ruviv::PObject* getInput(uint32_t index) const override;
    [[nodiscard]] Ruviv::PResult setInput(uint32_t index, Ruviv::PObject* object) override;
    uint32_t getInputType(uint32_t index) const override;
    [[nodiscard]] Ruviv::PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(Ruviv::PAnimationHierarchyVisitContext& context, Ruviv::PAnimationHierarchyNode* parent) override;

    // The fade step, then the packet of the blended inputs' weights.
    void* buildPacket(Ruviv::PAnimationEventHook* instance, uint32_t& size, void* instanceData) override;

    // 6 without "timeController"; the link request's result; the blender's load.
    [[nodiscard]] Ruviv::PResult load(Ruviv::PParser& parser) override;
    [[nodiscard]] Ruviv::PResult save(Ruviv::PParser& parser) override;
    [[nodiscard]] Ruviv::PResult cloneUserData(Ruviv::PObject* clone, Ruviv::PLinkHandler& handler) override;
    void releaseLinks() override;

private:
    // The blended input's player, its window and its clock; null where the input is not laid out so.
    Ruviv::PAnimationController* player(uint32_t input) const;
    Ruviv::PTimeIntervalController* window(uint32_t input) const;
    Ruviv::PTimeScaleOffsetController* clock(uint32_t input) const;
    uint32_t blendedInputCount() const { return PAnimationWeightedBlenderController::getInputCount(); }

    Ruviv::PTimeController* timeController = nullptr;
    float fadeEndTime = 0.0f;
    float lastEvaluationTime = 0.0f;
    uint32_t targetInput = 0;
    bool fading = false;
    float previousTargetPosition = -1.0f;
    std::vector<float> rates;
    std::vector<float> holdTimes;
    std::vector<bool> looping;
};
