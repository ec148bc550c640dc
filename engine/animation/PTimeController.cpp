/*
 * Keeps the one global animation clock and the plumbing shared by controllers that have a parent.
 * Time is pulled, not pushed: a derived getTime calls getParentTime, which asks the parent in
 * turn, until a controller without a parent or the depth limit yields the global clock. The clock
 * moves only through advanceGlobalTime, so reads between two advances agree. The parent pointer
 * itself lives in the derived class, which hands it to the link, load and save helpers by
 * reference.
 */
#include "animation/PTimeController.h"

#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"

namespace Ruviv {

namespace {

// Written and read by the main thread only.
float globalAnimationTime = 0.0f;

// Parent chains come from files and may loop; a chain deeper than this reads the global time
// instead of recursing without end. Main thread only, like getTime.
constexpr uint32_t kMaxParentDepth = 64;
// The number of getParentTime calls now nested. Each call undoes its own increment, so the count
// is back at 0 once the outermost getTime returns.
uint32_t parentDepth = 0;

} // namespace

PClassDescriptor PTimeController::classDescriptor("TIMECONTROLLER", &createInstance<PTimeController>,
                                                  &PAnimationHierarchyNode::classDescriptor, nullptr, 0);

PTimeController::PTimeController(PDatabase* database, const char* name)
    : PAnimationHierarchyNode(database, name)
{
}

PResult PTimeController::advanceGlobalTime(float dt)
{
    // A zero dt is accepted and leaves the clock where it is.
    if (dt < 0.0f) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    globalAnimationTime += dt;
    return PE_RESULT_NO_ERROR;
}

float PTimeController::getGlobalTime()
{
    return globalAnimationTime;
}

void PTimeController::resetGlobalTime()
{
    globalAnimationTime = 0.0f;
}

float PTimeController::getTime() const
{
    return globalAnimationTime;
}

PResult PTimeController::setInput(uint32_t, PObject*)
{
    return PE_RESULT_OUT_OF_RANGE;
}

uint32_t PTimeController::getOutputType(uint32_t) const
{
    return kAnimationConnectionTime;
}

PResult PTimeController::getInputName(uint32_t, char*, uint32_t) const
{
    return PE_RESULT_OUT_OF_RANGE;
}

PResult PTimeController::getOutputName(uint32_t index, char* buffer, uint32_t size) const
{
    if (index != 0) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // sizeof counts the terminator, so "Time" needs 5 bytes. A null buffer with a smaller size
    // therefore reports the size, not the null.
    if (size < sizeof("Time")) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return copyConnectionName("Time", buffer, size);
}

bool PTimeController::visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent)
{
    // This class has no parent controller, so the walk ends here after entering and leaving this
    // node.
    return visitParent(context, parent, nullptr);
}

// One step up the parent chain. The depth is shared by the whole chain, so it bounds loops of
// several controllers as well as a controller that is its own parent: the 65th nested call returns
// the global time and the recursion unwinds, with each getTime on the way still applying its own
// change.
float PTimeController::getParentTime(const PTimeController* parentController)
{
    if (parentController == nullptr || parentDepth >= kMaxParentDepth) {
        return globalAnimationTime;
    }
    ++parentDepth;
    const float time = parentController->getTime();
    --parentDepth;
    return time;
}

PResult PTimeController::getParentInputName(uint32_t index, char* buffer, uint32_t size)
{
    if (index != 0) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // The size matters only when there is a buffer to fill: 23 bytes with the terminator. A null
    // buffer goes on to copyConnectionName, whose result is returned.
    if (buffer != nullptr && size < sizeof("Parent Time Controller")) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return copyConnectionName("Parent Time Controller", buffer, size);
}

PResult PTimeController::linkParent(PTimeController* controller, PLinkHandler& handler,
                                    PTimeController*& field)
{
    // Null is a request to clear the link, so it succeeds without involving the handler.
    if (controller == nullptr) {
        (void)releaseLink(this, field);
        return PE_RESULT_NO_ERROR;
    }
    return setLink(handler, this, controller, field);
}

PResult PTimeController::setParentInput(uint32_t index, PObject* object, PTimeController*& field)
{
    // A null object passes this test and clears the parent in linkParent. The type is checked here
    // because the cast below does not check it.
    if (index != 0 || (object != nullptr && linkCast<PTimeController>(object) == nullptr)) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return linkParent(static_cast<PTimeController*>(object), getDefaultLinkHandler(), field);
}

bool PTimeController::visitParent(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent,
                                  PTimeController* parentController)
{
    // The parent is visited between enter and leave, so this node stays entered while the chain
    // above it is walked. A false from enter or from the parent ends the walk at once, and leave
    // is reached only when the whole chain succeeded.
    if (!context.enter(this, parent)) {
        return false;
    }
    if (parentController != nullptr && !parentController->visit(context, this)) {
        return false;
    }
    context.leave(this, parent);
    return true;
}

PResult PTimeController::loadParentAndFloats(PParser& parser, uint32_t parentId, uint32_t firstId,
                                             float& first, uint32_t secondId, float& second,
                                             PTimeController*& field)
{
    const char* text = nullptr;
    // Reading stops at the first missing attribute, so `first` may already hold the file's value
    // when `second` is missing. The link is requested only after all three were found.
    if (!parser.readStringAttribute(parentId, text) || !parser.getAttributeValue(firstId, &first) ||
        !parser.getAttributeValue(secondId, &second)) {
        printf("%s::load : %s: a missing attribute\n", getType()->getElementName(), getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    const PResult result = requestLink(this, text, field);
    return result != PE_RESULT_NO_ERROR ? result : PAnimationHierarchyNode::load(parser);
}

PResult PTimeController::saveParentAndFloats(PParser& parser, uint32_t parentId, uint32_t firstId,
                                             float first, uint32_t secondId, float second,
                                             PTimeController* const& field)
{
    // The address of the field is passed, not the parent, because the link proxy works on the
    // pointer's place. The base class saves last, and only if all three attributes were written.
    PResult result =
        parser.writeLinkAttribute(parentId, PAttributeType::Link, PConstLinkProxy<PTimeController>(&field));
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(firstId, PAttributeType::Float, &first);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(secondId, PAttributeType::Float, &second);
    }
    return result != PE_RESULT_NO_ERROR ? result : PAnimationHierarchyNode::save(parser);
}

} // namespace Ruviv
