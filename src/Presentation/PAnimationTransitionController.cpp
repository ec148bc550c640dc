/*
 * Cross-fades clips by combining two separate mechanisms. startTransition picks an input, places
 * its clip window in time and sets the fade's end; advance then moves the clip clocks by hand, and
 * buildPacket moves the weights according to the time controller. The target index links them, and
 * the settings vectors run parallel to the blended inputs. Blended inputs are numbered from 0
 * inside the class but from 1 through the node interface, where 0 is the time controller, so
 * internal code calls the base class's getInput by its qualified name.
 */
#include "Presentation/PAnimationTransitionController.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationPacket.h"
#include "animation/PTimeController.h"
#include "animation/PTimeIntervalController.h"
#include "animation/PTimeScaleOffsetController.h"
#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PLinkRequest.h"
#include "core/PParser.h"

#include <cmath>

using namespace Ruviv;

namespace {

uint32_t timeControllerAttributeId = 0;
const PAttributeDescriptor kTransitionAttributes[] = {
    {"timeController", &timeControllerAttributeId, PAttributeType::String},
};

// Compared exactly, so only -1 means playing. A hold time of 0 is a real hold, at the start of the
// clip.
constexpr float kNotHeld = -1.0f;
constexpr float kNoPosition = -1.0f;

// Seconds from the start of the clip: a window without length shows its start.
float playPosition(float elapsed, float length)
{
    // The test keeps a zero length away from fmod, which would answer NaN.
    return length > 0.0f ? wrapModulo(elapsed, length) : 0.0f;
}

} // namespace

float wrapModulo(float a, float b)
{
    // fmod keeps the sign of its first argument, hence the correction: for a = -0.5 and b = 2 the
    // remainder is -0.5, and adding b gives 1.5.
    const float r = static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
    return r < 0.0f ? r + b : r;
}

float maxFloat(float a, float b)
{
    return b < a ? a : b;
}

PClassDescriptor PAnimationTransitionController::classDescriptor(
    "ANIMATIONTRANSITIONCONTROLLER", &createInstance<PAnimationTransitionController>,
    &PAnimationWeightedBlenderController::classDescriptor, kTransitionAttributes,
    sizeof(kTransitionAttributes) / sizeof(kTransitionAttributes[0]));

void PAnimationTransitionController::registerClass()
{
    classDescriptor.setObjectSize(sizeof(PAnimationTransitionController));
}

PAnimationTransitionController::PAnimationTransitionController(PDatabase* database, const char* name)
    : PAnimationWeightedBlenderController(database, name)
{
}

PAnimationTransitionController::~PAnimationTransitionController()
{
    (void)releaseLink(this, timeController);
}

PResult PAnimationTransitionController::setTimeController(PTimeController* controller)
{
    if (controller == nullptr) {
        (void)releaseLink(this, timeController);
        return PE_RESULT_NO_ERROR;
    }
    return setLink(getDefaultLinkHandler(), this, controller, timeController);
}

// The three vectors must grow together, since advance checks an index against rates alone before
// it reads the other two.
void PAnimationTransitionController::addInputSettings(float rate, float holdTime, bool loops)
{
    rates.push_back(rate);
    holdTimes.push_back(holdTime);
    looping.push_back(loops);
}

PAnimationController* PAnimationTransitionController::player(uint32_t input) const
{
    // The qualified call takes a blended index; this class's own getInput would be one off.
    return linkCast<PAnimationController>(PAnimationWeightedBlenderController::getInput(input));
}

PTimeIntervalController* PAnimationTransitionController::window(uint32_t input) const
{
    const PAnimationController* controller = player(input);
    return controller != nullptr ? linkCast<PTimeIntervalController>(controller->getTimeController()) : nullptr;
}

PTimeScaleOffsetController* PAnimationTransitionController::clock(uint32_t input) const
{
    const PTimeIntervalController* interval = window(input);
    return interval != nullptr ? linkCast<PTimeScaleOffsetController>(interval->getParent()) : nullptr;
}

// Reads the old target's phase, loads the new clip, places its window and last of all switches the
// target. It does not touch the weights; the next buildPacket starts moving them.
PResult PAnimationTransitionController::startTransition(PAnimation* clip, float blendTime, bool restart,
                                                        PResult* sink)
{
    const uint32_t n = blendedInputCount();
    uint32_t next = 0;
    for (uint32_t i = 1; i < n; ++i) {
        // The strict comparison lets the lowest index win a tie: weights 1, 0, 0 pick input 1. A
        // second transition before any packet is built sees the same weights, picks input 1 again
        // and replaces the clip just handed over.
        if (getWeight(i) < getWeight(next)) {
            next = i;
        }
    }

    // How far the current target is through its clip.
    float phase = 0.0f;
    const PAnimationController* current = player(targetInput);
    const PTimeIntervalController* currentWindow = window(targetInput);
    float cs = 0.0f;
    float ce = 0.0f;
    if (current != nullptr && currentWindow != nullptr && current->getAnimation() != nullptr &&
        current->getAnimation()->getTimeRange(cs, ce) == PE_RESULT_NO_ERROR && ce - cs > 0.0f) {
        // Taken before setAnimation, because the lightest input may be the current target itself,
        // whose clip and window are about to change. A time of 0.5 in a 2 second clip gives phase
        // 0.25.
        phase = wrapModulo(currentWindow->getTime(), ce - cs) / (ce - cs);
    }

    PAnimationController* incoming = player(next);
    PTimeIntervalController* incomingWindow = window(next);
    if (incoming != nullptr) {
        // A failure is only reported to the sink; the window and the fade are set up all the same.
        const PResult result = incoming->setAnimation(clip, getDefaultLinkHandler());
        if (sink != nullptr) {
            *sink = result;
        }
    }
    // Both stay 0 for a null clip, which gives a window without length that plays at position 0.
    float ns = 0.0f;
    float ne = 0.0f;
    if (clip != nullptr) {
        (void)clip->getTimeRange(ns, ne);
    }
    const float now = timeController != nullptr ? timeController->getTime() : 0.0f;
    if (incomingWindow != nullptr) {
        incomingWindow->setLocalBase(ns);
        incomingWindow->setLocalRange(ne - ns);
        // A clip's position is its clock's offset minus this start time, so an earlier start puts
        // it further in. At phase 0.25 a 4 second clip starts 1 second earlier than it would on a
        // restart.
        incomingWindow->setStartTime(restart ? now : now - (ne - ns) * phase);
    }
    fadeEndTime = now + blendTime;
    targetInput = next;
    // The stored position belongs to the old target and its clip; keeping it would give
    // getPlayWindow a span across two clips.
    previousTargetPosition = kNoPosition;
    fading = true;
    return PE_RESULT_NO_ERROR;
}

void PAnimationTransitionController::setTargetRate(float rate)
{
    // Without settings for the target the call is ignored, as in the other two setters.
    if (targetInput < rates.size()) {
        rates[targetInput] = rate;
    }
}

void PAnimationTransitionController::setTargetHoldTime(float seconds)
{
    if (targetInput < holdTimes.size()) {
        holdTimes[targetInput] = seconds;
    }
}

void PAnimationTransitionController::clearTargetHoldTime()
{
    // Play goes on from the held position, because advance left the clock there.
    setTargetHoldTime(kNotHeld);
}

void PAnimationTransitionController::setTargetLooping(bool loops)
{
    if (targetInput < looping.size()) {
        looping[targetInput] = loops;
    }
}

void PAnimationTransitionController::advance(float dt)
{
    const uint32_t n = blendedInputCount();
    // Inputs without settings do not move, so addInputSettings has to run before any clip can
    // play.
    for (uint32_t i = 0; i < n && i < rates.size(); ++i) {
        const PTimeIntervalController* interval = window(i);
        PTimeScaleOffsetController* inputClock = clock(i);
        if (interval == nullptr || inputClock == nullptr) {
            continue;
        }
        // Not wrapped: for a looping clip it keeps growing past the length, and the wrap happens
        // where the position is read.
        const float p = inputClock->getOffset() - interval->getStartTime();
        if (i == targetInput) {
            // Recorded before the clock moves, and also when it then stays put, so that a clip
            // stopped at its end reports an empty window.
            previousTargetPosition = p;
        }
        if (holdTimes[i] == kNotHeld) {
            const float length = interval->getLocalRange();
            const float q = playPosition(p, length);
            const float step = dt * rates[i];
            // The step that would reach the end is not taken. With length 2, position 1.95 and a
            // step of 0.1, a clip that does not loop stays at 1.95, which keeps it from wrapping
            // round to its start.
            const bool ended = q + step >= length;
            if (looping[i] || !ended) {
                inputClock->setOffset(inputClock->getOffset() + step);
            }
        } else {
            // Sets the position to the hold time itself, whatever dt and the rate are.
            inputClock->setOffset(holdTimes[i] + interval->getStartTime());
        }
    }
}

void PAnimationTransitionController::getPlayWindow(float& previous, float& current) const
{
    previous = 0.0f;
    current = 0.0f;
    const PTimeIntervalController* interval = window(targetInput);
    const PTimeScaleOffsetController* inputClock = clock(targetInput);
    if (interval == nullptr || inputClock == nullptr) {
        return;
    }
    const float length = interval->getLocalRange();
    current = playPosition(inputClock->getOffset() - interval->getStartTime(), length);
    // Each end is wrapped separately, so previous exceeds current when a loop came round: a 2
    // second clip moving 0.1 from 1.95 gives 1.95 and 0.05. Callers looking for moments inside the
    // window must handle that order.
    previous = previousTargetPosition == kNoPosition ? current : playPosition(previousTargetPosition, length);
}

uint32_t PAnimationTransitionController::getInputCount() const
{
    // Three blended inputs make four node inputs, with blended input 0 at index 1.
    return blendedInputCount() + 1;
}

PObject* PAnimationTransitionController::getInput(uint32_t index) const
{
    return index == 0 ? timeController : PAnimationWeightedBlenderController::getInput(index - 1);
}

PResult PAnimationTransitionController::setInput(uint32_t index, PObject* object)
{
    if (index == 0) {
        if (object == nullptr) {
            return setTimeController(nullptr);
        }
        PTimeController* controller = linkCast<PTimeController>(object);
        // An object of the wrong type is refused before the link is touched, so the old time
        // controller stays.
        return controller != nullptr ? setTimeController(controller) : PE_RESULT_OUT_OF_RANGE;
    }
    return PAnimationWeightedBlenderController::setInput(index - 1, object);
}

uint32_t PAnimationTransitionController::getInputType(uint32_t index) const
{
    return index == 0 ? kAnimationConnectionTime : PAnimationWeightedBlenderController::getInputType(index - 1);
}

PResult PAnimationTransitionController::getInputName(uint32_t index, char* buffer, uint32_t size) const
{
    if (index == 0) {
        return copyConnectionName("Time Controller", buffer, size);
    }
    return PAnimationWeightedBlenderController::getInputName(index - 1, buffer, size);
}

// Visits the time controller first and then the blended inputs, the order of the node input
// numbers. A false from any of them ends the walk at once, without the leave call.
bool PAnimationTransitionController::visit(PAnimationHierarchyVisitContext& context,
                                           PAnimationHierarchyNode* parent)
{
    if (!context.enter(this, parent)) {
        return false;
    }
    if (timeController != nullptr && !timeController->visit(context, this)) {
        return false;
    }
    for (uint32_t i = 0; i < blendedInputCount(); ++i) {
        auto* input = linkCast<PAnimationHierarchyNode>(PAnimationWeightedBlenderController::getInput(i));
        if (input != nullptr && !input->visit(context, this)) {
            return false;
        }
    }
    context.leave(this, parent);
    return true;
}

void* PAnimationTransitionController::buildPacket(PAnimationEventHook* instance, uint32_t& size,
                                                 void* instanceData)
{
    const float now = timeController != nullptr ? timeController->getTime() : 0.0f;
    if (fading) {
        // The share of the remaining fade time that has passed since the last evaluation, not of
        // the whole blend time. Applied to the remaining distance, it gives a straight line: in a
        // 1 second fade from 0 to 1, f is 0.25 at 0.25 s and the weight 0.25; at 0.5 s f is 0.25 /
        // 0.75, and the weight 0.25 + 0.75 / 3 = 0.5.
        const float f = (now - lastEvaluationTime) / (fadeEndTime - lastEvaluationTime);
        const uint32_t n = blendedInputCount();
        // A zero blend time evaluated at an unchanged clock gives 0 / 0. That NaN fails this
        // comparison, so the weights go straight to the target.
        if (f < 1.0f) {
            // Keeps a negative share, as when the clock runs backwards, from pushing the weights
            // away from the target.
            const float k = maxFloat(0.0f, f);
            for (uint32_t i = 0; i < n; ++i) {
                const float t = i == targetInput ? 1.0f : 0.0f;
                const float w = getWeight(i);
                (void)setWeight(i, (t - w) * k + w);
            }
        } else {
            // The fade time has passed (or the fade had no length left): exactly the target.
            for (uint32_t i = 0; i < n; ++i) {
                (void)setWeight(i, i == targetInput ? 1.0f : 0.0f);
            }
            fading = false;
        }
    }
    // Updated outside fades too, so that the first step of a new fade measures from the latest
    // evaluation and not from the end of the previous fade.
    lastEvaluationTime = now;
    // The weights of the present blended inputs, in input order, as the weighted blend reads them.
    // The base class would walk the node inputs, which here start with the time controller.
    (void)instance;
    (void)instanceData;
    const uint32_t n = blendedInputCount();
    // Sized for every blended input, though absent ones leave slots at the end unwritten.
    void* packet = PAnimationPacket::allocate(0, static_cast<uint32_t>(sizeof(float)) * n, size);
    if (packet == nullptr) {
        return nullptr;
    }
    auto* out = static_cast<float*>(PAnimationPacket::getParameters(packet));
    uint32_t written = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Absent inputs are closed up, not written as 0: with input 1 of three missing, the
        // weights of 0 and 2 land in slots 0 and 1.
        if (PAnimationWeightedBlenderController::getInput(i) != nullptr) {
            out[written++] = getWeight(i);
        }
    }
    return packet;
}

PResult PAnimationTransitionController::load(PParser& parser)
{
    const char* text = nullptr;
    if (!parser.readStringAttribute(timeControllerAttributeId, text)) {
        Ruviv::printf("PAnimationTransitionController::load : %s: element without \"timeController\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // The blender's own data is read only when this request succeeds.
    const PResult result = requestLink(this, text, timeController);
    return result != PE_RESULT_NO_ERROR ? result : PAnimationWeightedBlenderController::load(parser);
}

PResult PAnimationTransitionController::save(PParser& parser)
{
    const PResult result = parser.writeLinkAttribute(timeControllerAttributeId, PAttributeType::Link,
                                                     PConstLinkProxy<PTimeController>(&timeController));
    return result != PE_RESULT_NO_ERROR ? result : PAnimationWeightedBlenderController::save(parser);
}

PResult PAnimationTransitionController::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PAnimationWeightedBlenderController::cloneUserData(clone, handler);
    // The cast relies on the clone being of this same class. The input settings, target and fade
    // are not copied here, so the clone's owner must add settings before advance moves its clocks.
    auto* copy = static_cast<PAnimationTransitionController*>(clone);
    if (result == PE_RESULT_NO_ERROR && timeController != nullptr) {
        result = setLink(handler, copy, timeController, copy->timeController);
    }
    return result;
}

void PAnimationTransitionController::releaseLinks()
{
    (void)releaseLink(this, timeController);
    // The blender releases its own links; this class adds just the one above.
    PAnimationWeightedBlenderController::releaseLinks();
}
