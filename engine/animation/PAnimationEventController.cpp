/*
 * Turns the advance of a time controller into event callbacks on the network instance. Each
 * buildPacket call reads the controller's time, lets the event list fire what lies between the
 * previous call's time and this one, and deliverEvent forwards each event to the hook. The window
 * is kept in the per-instance data, so several instances can share one node without disturbing
 * each other. Evaluation itself does nothing.
 */
#include "animation/PAnimationEventController.h"

#include "animation/PAnimationEventList.h"
#include "animation/PTimeController.h"
#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"

namespace Ruviv {

namespace {

uint32_t eventListAttributeId = 0;
uint32_t timeControllerAttributeId = 0;
const PAttributeDescriptor kEventControllerAttributes[] = {
    {"animationEventlist", &eventListAttributeId, PAttributeType::String},
    {"timeController", &timeControllerAttributeId, PAttributeType::String},
};

// Callback for fireEvents; context is the InstanceData that buildPacket passes along. Without a
// hook the event is dropped, yet buildPacket still moves the window on.
void deliverEvent(const PAnimationEvent& event, void* context)
{
    const auto* data = static_cast<const PAnimationEventController::InstanceData*>(context);
    if (data->instance != nullptr) {
        data->instance->onAnimationEvent(event, data->previousTime, data->currentTime);
    }
}

// Writes no slot, so the output stays as the caller cleared it and every slot reads as absent.
PResult evaluateNothing(PAnimationSlot*, const PAnimationSlot* const*, uint32_t, const void*, void*,
                        const PAnimationEvaluationContext&)
{
    return PE_RESULT_NO_ERROR;
}

} // namespace

PClassDescriptor PAnimationEventController::classDescriptor("ANIMATIONEVENTCONTROLLER",
                                                            &createInstance<PAnimationEventController>,
                                                            &PAnimationDataSource::classDescriptor,
                                                            kEventControllerAttributes,
                                                            sizeof(kEventControllerAttributes) /
                                                                sizeof(kEventControllerAttributes[0]));

PAnimationEventController::PAnimationEventController(PDatabase* database, const char* name)
    : PAnimationDataSource(database, name)
{
}

PAnimationEventController::~PAnimationEventController()
{
    (void)releaseLink(this, animationEventlist);
    (void)releaseLink(this, timeController);
}

// The event list is not a graph input: getInput and setInput expose only the time controller, so
// the list is linked here, by load or by cloning.
PResult PAnimationEventController::setEventList(PAnimationEventList* list, PLinkHandler& handler)
{
    if (list == nullptr) {
        (void)releaseLink(this, animationEventlist);
        return PE_RESULT_NO_ERROR;
    }
    return setLink(handler, this, list, animationEventlist);
}

PResult PAnimationEventController::setTimeController(PTimeController* controller, PLinkHandler& handler)
{
    if (controller == nullptr) {
        (void)releaseLink(this, timeController);
        return PE_RESULT_NO_ERROR;
    }
    return setLink(handler, this, controller, timeController);
}

PObject* PAnimationEventController::getInput(uint32_t index) const
{
    return index == 0 ? timeController : nullptr;
}

PResult PAnimationEventController::setInput(uint32_t index, PObject* object)
{
    // A bad index and an object of the wrong type give the same result. Null is accepted for index
    // 0 and clears the link.
    if (index != 0 || (object != nullptr && linkCast<PTimeController>(object) == nullptr)) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return setTimeController(static_cast<PTimeController*>(object), getDefaultLinkHandler());
}

uint32_t PAnimationEventController::getInputType(uint32_t index) const
{
    return index == 0 ? kAnimationConnectionTime : kAnimationConnectionNone;
}

PResult PAnimationEventController::getInputName(uint32_t index, char* buffer, uint32_t size) const
{
    if (index != 0) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // The terminator is counted, so a buffer needs 16 bytes; 15 is already refused.
    if (size < sizeof("Time Controller")) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return copyConnectionName("Time Controller", buffer, size);
}

bool PAnimationEventController::visit(PAnimationHierarchyVisitContext& context,
                                      PAnimationHierarchyNode* parent)
{
    if (!context.enter(this, parent)) {
        return false;
    }
    // Only the time controller is walked, as the event list is no part of the hierarchy. A false
    // from it skips leave.
    if (timeController != nullptr && !timeController->visit(context, this)) {
        return false;
    }
    context.leave(this, parent);
    return true;
}

void* PAnimationEventController::buildPacket(PAnimationEventHook* instance, uint32_t& size,
                                             void* instanceData)
{
    size = 0;
    // Leaving here keeps previousTime unchanged, so once both links exist the next delivery covers
    // the whole time since the last one.
    if (timeController == nullptr || animationEventlist == nullptr || instanceData == nullptr) {
        return nullptr;
    }
    const float t = timeController->getTime();
    auto* data = static_cast<InstanceData*>(instanceData);
    // The hook and the current time must be stored before fireEvents runs, because deliverEvent
    // reads them from this data during the call.
    data->instance = instance;
    data->currentTime = t;
    (void)animationEventlist->fireEvents(data->previousTime, t, &deliverEvent, data);
    // Moved only after firing, since deliverEvent reports previousTime as the start of the window.
    // If the last call saw 1.0 and the controller is now at 1.5, events are fired for 1.0 to 1.5
    // and the next window starts at 1.5. Zero-filled data makes the first window start at 0.
    data->previousTime = t;
    return nullptr;
}

PAnimationEvaluateFunction PAnimationEventController::getEvaluateFunction() const
{
    return &evaluateNothing;
}

PResult PAnimationEventController::load(PParser& parser)
{
    const char* text = nullptr;
    if (!parser.readStringAttribute(eventListAttributeId, text)) {
        printf("PAnimationEventController::load : %s: element without \"animationEventlist\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // A failed request returns before the time controller attribute is read, so text can be reused
    // for it below.
    PResult result = requestLink(this, text, animationEventlist);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (!parser.readStringAttribute(timeControllerAttributeId, text)) {
        printf("PAnimationEventController::load : %s: element without \"timeController\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    result = requestLink(this, text, timeController);
    return result != PE_RESULT_NO_ERROR ? result : PAnimationDataSource::load(parser);
}

PResult PAnimationEventController::save(PParser& parser)
{
    // Written in the order load reads them, own attributes first and then the base's; the first
    // failure stops the rest.
    PResult result = parser.writeLinkAttribute(eventListAttributeId, PAttributeType::Link,
                                               PConstLinkProxy<PAnimationEventList>(&animationEventlist));
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeLinkAttribute(timeControllerAttributeId, PAttributeType::Link,
                                           PConstLinkProxy<PTimeController>(&timeController));
    }
    return result != PE_RESULT_NO_ERROR ? result : PAnimationDataSource::save(parser);
}

PResult PAnimationEventController::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    // The base gives the copy its animation set first. Each link is then copied only if it is set
    // here and everything before it succeeded.
    PResult result = PAnimationDataSource::cloneUserData(clone, handler);
    auto* copy = static_cast<PAnimationEventController*>(clone);
    if (result == PE_RESULT_NO_ERROR && animationEventlist != nullptr) {
        result = copy->setEventList(animationEventlist, handler);
    }
    if (result == PE_RESULT_NO_ERROR && timeController != nullptr) {
        result = copy->setTimeController(timeController, handler);
    }
    return result;
}

// Own links are dropped before the base drops the animation set. A link field added to this class
// has to be released both here and in the destructor.
void PAnimationEventController::releaseLinks()
{
    (void)releaseLink(this, animationEventlist);
    (void)releaseLink(this, timeController);
    PAnimationDataSource::releaseLinks();
}

} // namespace Ruviv
