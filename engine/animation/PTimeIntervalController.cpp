/*
 * Wraps the parent's time into a repeating interval, which makes playback loop. getTime computes
 * the value afresh from the parent on each call and stores nothing, so changes to the base, range
 * or start time take effect at the next read. Linking, visiting, loading and saving go through the
 * PTimeController helpers, which work on this class's own `parent` field.
 */
#include "animation/PTimeIntervalController.h"

#include "core/PLinkHandler.h"
#include "core/PParser.h"

#include <cmath>

namespace Ruviv {

namespace {

// The attribute table points at these ids, and load and save pass their values to the parser. They
// are shared by all instances.
uint32_t parentAttributeId = 0;
uint32_t localBaseAttributeId = 0;
uint32_t localRangeAttributeId = 0;
const PAttributeDescriptor kIntervalAttributes[] = {
    {"parent", &parentAttributeId, PAttributeType::String},
    {"localBase", &localBaseAttributeId, PAttributeType::Float},
    {"localRange", &localRangeAttributeId, PAttributeType::Float},
};

} // namespace

PClassDescriptor PTimeIntervalController::classDescriptor(
    "TIMEINTERVALCONTROLLER", &createInstance<PTimeIntervalController>, &PTimeController::classDescriptor,
    kIntervalAttributes, sizeof(kIntervalAttributes) / sizeof(kIntervalAttributes[0]));

PTimeIntervalController::PTimeIntervalController(PDatabase* database, const char* name)
    : PTimeController(database, name)
{
}

PTimeIntervalController::~PTimeIntervalController()
{
    (void)releaseLink(this, parent);
}

// A zero range has no interval to wrap into: the time stays at the base instead of becoming NaN.
float PTimeIntervalController::getTime() const
{
    // With base 2, range -3, start time 1 and parent time 5, the distance 4 wraps to 1 in a length
    // of 3, and the sign turns it into 2 - 1 = 1. The wrapping is done on the positive length and
    // the direction is put back at the end.
    const float t = getParentTime(parent);
    const float sign = localRange < 0.0f ? -1.0f : 1.0f;
    const float length = localRange * sign;
    // Written as a negated comparison so that a NaN range also returns the base.
    if (!(length > 0.0f)) {
        return localBase;
    }
    // fmod keeps the sign of its first argument, so a time before the start gives a negative
    // remainder. One length is then added: -1 in a length of 3 becomes 2.
    float r = std::fmod(t - startTime, length);
    if (r < 0.0f) {
        r += length;
    }
    return r * sign + localBase;
}

PResult PTimeIntervalController::setParent(PTimeController* controller, PLinkHandler& handler)
{
    return linkParent(controller, handler, parent);
}

PObject* PTimeIntervalController::getInput(uint32_t index) const
{
    return index == 0 ? parent : nullptr;
}

PResult PTimeIntervalController::setInput(uint32_t index, PObject* object)
{
    return setParentInput(index, object, parent);
}

uint32_t PTimeIntervalController::getInputType(uint32_t index) const
{
    return index == 0 ? kAnimationConnectionTime : kAnimationConnectionNone;
}

PResult PTimeIntervalController::getInputName(uint32_t index, char* buffer, uint32_t size) const
{
    return getParentInputName(index, buffer, size);
}

bool PTimeIntervalController::visit(PAnimationHierarchyVisitContext& context,
                                    PAnimationHierarchyNode* parentNode)
{
    return visitParent(context, parentNode, parent);
}

PResult PTimeIntervalController::load(PParser& parser)
{
    // The start time is not read, so a loaded controller keeps the one it already had.
    return loadParentAndFloats(parser, parentAttributeId, localBaseAttributeId, localBase,
                               localRangeAttributeId, localRange, parent);
}

PResult PTimeIntervalController::save(PParser& parser)
{
    return saveParentAndFloats(parser, parentAttributeId, localBaseAttributeId, localBase,
                               localRangeAttributeId, localRange, parent);
}

PResult PTimeIntervalController::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    // `clone` must be a PTimeIntervalController, since the cast is unchecked. The parent is linked
    // through the caller's handler, not copied as a raw pointer. The three values, including the
    // start time that files leave out, are copied even when the base class or the link reports a
    // failure.
    PResult result = PTimeController::cloneUserData(clone, handler);
    auto* copy = static_cast<PTimeIntervalController*>(clone);
    if (result == PE_RESULT_NO_ERROR && parent != nullptr) {
        result = copy->setParent(parent, handler);
    }
    copy->startTime = startTime;
    copy->localBase = localBase;
    copy->localRange = localRange;
    return result;
}

void PTimeIntervalController::releaseLinks()
{
    (void)releaseLink(this, parent);
    PTimeController::releaseLinks();
}

} // namespace Ruviv
