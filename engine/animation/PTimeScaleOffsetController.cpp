/*
 * Applies a linear change to the parent's time: the scale sets the speed and the offset shifts the
 * result. Nothing is accumulated between calls, so changing the scale while playing makes the time
 * jump instead of only changing its rate from then on. The parent link, the graph input and the
 * file attributes are handled by the PTimeController helpers on this class's own `parent` field.
 */
#include "animation/PTimeScaleOffsetController.h"

#include "core/PLinkHandler.h"
#include "core/PParser.h"

namespace Ruviv {

namespace {

// These ids are reached through the table below and are separate from those of the interval
// controller, although both classes have a "parent" attribute.
uint32_t parentAttributeId = 0;
uint32_t scaleAttributeId = 0;
uint32_t offsetAttributeId = 0;
const PAttributeDescriptor kScaleOffsetAttributes[] = {
    {"parent", &parentAttributeId, PAttributeType::String},
    {"scale", &scaleAttributeId, PAttributeType::Float},
    {"offset", &offsetAttributeId, PAttributeType::Float},
};

} // namespace

PClassDescriptor PTimeScaleOffsetController::classDescriptor("TIMESCALEOFFSETCONTROLLER",
                                                             &createInstance<PTimeScaleOffsetController>,
                                                             &PTimeController::classDescriptor,
                                                             kScaleOffsetAttributes,
                                                             sizeof(kScaleOffsetAttributes) /
                                                                 sizeof(kScaleOffsetAttributes[0]));

PTimeScaleOffsetController::PTimeScaleOffsetController(PDatabase* database, const char* name)
    : PTimeController(database, name)
{
}

PTimeScaleOffsetController::~PTimeScaleOffsetController()
{
    (void)releaseLink(this, parent);
}

float PTimeScaleOffsetController::getTime() const
{
    // The offset is added after scaling, so it is in output seconds: parent time 3 with scale 2
    // and offset 0.5 gives 6.5. A scale of 0 holds the time at the offset, and a negative one runs
    // it backwards. Chained controllers apply the one nearest the clock first: at global time 4, a
    // parent with scale 2 and offset 1 gives 9, and a child with scale 3 and offset 0 gives 27.
    return getParentTime(parent) * scale + offset;
}

PResult PTimeScaleOffsetController::setParent(PTimeController* controller, PLinkHandler& handler)
{
    return linkParent(controller, handler, parent);
}

PObject* PTimeScaleOffsetController::getInput(uint32_t index) const
{
    return index == 0 ? parent : nullptr;
}

PResult PTimeScaleOffsetController::setInput(uint32_t index, PObject* object)
{
    // The object is checked to be a time controller by setParentInput, and the default link
    // handler is used. setParent takes the caller's handler instead.
    return setParentInput(index, object, parent);
}

uint32_t PTimeScaleOffsetController::getInputType(uint32_t index) const
{
    return index == 0 ? kAnimationConnectionTime : kAnimationConnectionNone;
}

PResult PTimeScaleOffsetController::getInputName(uint32_t index, char* buffer, uint32_t size) const
{
    return getParentInputName(index, buffer, size);
}

bool PTimeScaleOffsetController::visit(PAnimationHierarchyVisitContext& context,
                                       PAnimationHierarchyNode* parentNode)
{
    return visitParent(context, parentNode, parent);
}

PResult PTimeScaleOffsetController::load(PParser& parser)
{
    // The scale and offset are read straight into the fields, before the parent link is requested,
    // so a failed link request leaves the new values in place.
    return loadParentAndFloats(parser, parentAttributeId, scaleAttributeId, scale, offsetAttributeId, offset,
                               parent);
}

PResult PTimeScaleOffsetController::save(PParser& parser)
{
    return saveParentAndFloats(parser, parentAttributeId, scaleAttributeId, scale, offsetAttributeId, offset,
                               parent);
}

PResult PTimeScaleOffsetController::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PTimeController::cloneUserData(clone, handler);
    auto* copy = static_cast<PTimeScaleOffsetController*>(clone);
    // Without a parent no link is made here, and the base class's result stands. The scale and
    // offset are copied whatever the result, so a failed link still leaves the clone with this
    // controller's values.
    if (result == PE_RESULT_NO_ERROR && parent != nullptr) {
        result = copy->setParent(parent, handler);
    }
    copy->scale = scale;
    copy->offset = offset;
    return result;
}

// Drops the parent link first, then lets the base class release its own. After that getTime works
// from the global clock.
void PTimeScaleOffsetController::releaseLinks()
{
    (void)releaseLink(this, parent);
    PTimeController::releaseLinks();
}

} // namespace Ruviv
