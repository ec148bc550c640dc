/*
 * Keeps timed events in one array and calls back for those that a time step passed over.
 * fireEvents scans from the front and stops at the first event beyond the window, so it depends on
 * ascending times: insertEvent keeps such an order intact, while a list filled through
 * setEventCount and setEvent needs sortEvents before it is fired. load and save exchange the array
 * with the parser as a list element with one child element per event, and cloneUserData copies the
 * events into the clone.
 */
#include "animation/PAnimationEventList.h"

#include "animation/detail/PAnimationLoad.h"
#include "base/PPrint.h"
#include "core/PParser.h"

#include <algorithm>

namespace Ruviv {

namespace {

// Nothing in this file assigns the ids; the descriptor tables carry their addresses, and load and
// save pass the values to the parser to name an attribute.
uint32_t eventCountAttributeId = 0;
const PAttributeDescriptor kEventListAttributes[] = {
    {"eventCount", &eventCountAttributeId, PAttributeType::Integer},
};
uint32_t eventTimeAttributeId = 0;
uint32_t eventIdAttributeId = 0;
const PAttributeDescriptor kEventAttributes[] = {
    {"animationEventTime", &eventTimeAttributeId, PAttributeType::Float},
    {"animationEventId", &eventIdAttributeId, PAttributeType::Integer},
};

} // namespace

PClassDescriptor
    PAnimationEventList::classDescriptor("ANIMATIONEVENTLIST", &createInstance<PAnimationEventList>,
                                         &PObject::classDescriptor, kEventListAttributes,
                                         sizeof(kEventListAttributes) / sizeof(kEventListAttributes[0]));
// Describes a child element rather than an object: it has no factory and no base class, since an
// event is a plain struct inside the list's array.
PClassDescriptor PAnimationEventList::eventClass("ANIMATIONEVENT", nullptr, nullptr, kEventAttributes,
                                                 sizeof(kEventAttributes) / sizeof(kEventAttributes[0]));

PAnimationEventList::PAnimationEventList(PDatabase* database, const char* name) : PObject(database, name) {}

PResult PAnimationEventList::setEventCount(uint32_t n)
{
    return events.setCount(n);
}

PResult PAnimationEventList::setEvent(uint32_t index, const PAnimationEvent& event)
{
    PAnimationEvent* entry = events.get(index);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    *entry = event;
    return PE_RESULT_NO_ERROR;
}

PResult PAnimationEventList::insertEvent(const PAnimationEvent& event)
{
    const uint32_t count = events.getCount();
    PResult result = events.setCount(count + 1);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Fetched after setCount, since growing the array may move its storage.
    PAnimationEvent* data = events.getData();
    uint32_t gap = count;
    // Shifts later events up one slot, from the back. Inserting time 3 into 1, 3, 5 moves 5 to
    // slot 3 and stops at the equal 3, so the new event lands in slot 2. For an empty list gap is
    // 0 and the loop does not run.
    while (gap > 0 && data[gap - 1].time > event.time) {
        data[gap] = data[gap - 1];
        --gap;
    }
    data[gap] = event;
    return PE_RESULT_NO_ERROR;
}

PResult PAnimationEventList::sortEvents()
{
    if (events.getCount() == 0) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    std::sort(events.getData(), events.getData() + events.getCount(),
              [](const PAnimationEvent& a, const PAnimationEvent& b) { return a.time < b.time; });
    return PE_RESULT_NO_ERROR;
}

PResult PAnimationEventList::fireEvents(float previousTime, float currentTime,
                                        PAnimationEventCallback callback, void* context) const
{
    if (callback == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Count and data pointer are read once for the whole call, so the callback must not resize or
    // reorder this list.
    const uint32_t count = events.getCount();
    const PAnimationEvent* data = events.getData();
    uint32_t i = 0;
    while (i < count && data[i].time < previousTime) {
        ++i;
    }
    // The time wrapped. With events at 1, 4 and 9, a step from 8 to 2 has skipped to 9 above,
    // fires it here, then restarts at slot 0 and fires 1 below.
    if (previousTime > currentTime) {
        for (; i < count; ++i) {
            callback(data[i], context);
        }
        i = 0;
    }
    for (; i < count && data[i].time <= currentTime; ++i) {
        callback(data[i], context);
    }
    return PE_RESULT_NO_ERROR;
}

PResult PAnimationEventList::load(PParser& parser)
{
    int32_t declared = 0;
    if (!parser.getAttributeValue(eventCountAttributeId, &declared) || declared < 0) {
        printf("PAnimationEventList::load : element without a valid \"eventCount\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    const auto count = static_cast<uint32_t>(declared);
    // Drops earlier events, so that the growth test in the loop starts from a count of 0.
    PResult result = setEventCount(0);
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::load(parser);
    }
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        result = detail::expectChild(parser, &eventClass, "PAnimationEventList", getName());
        // The array grows as elements are really met, not at once to the declared count. The new
        // count must exceed i, because events.get(i) is used below without a null check.
        if (result == PE_RESULT_NO_ERROR && i == events.getCount()) {
            result = setEventCount(detail::grownLoadCount(i, count));
        }
        if (result != PE_RESULT_NO_ERROR) {
            break;
        }
        PAnimationEvent* event = events.get(i);
        if (!parser.getAttributeValue(eventTimeAttributeId, &event->time) ||
            !parser.getAttributeValue(eventIdAttributeId, &event->id)) {
            printf("PAnimationEventList::load : %s: ANIMATIONEVENT without \"animationEventTime\" or "
                   "\"animationEventId\"\n",
                   getName());
            return PE_RESULT_CORRUPT_DATA;
        }
        result = detail::stepPastChild(parser);
    }
    return result;
}

PResult PAnimationEventList::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(events.getCount());
    // Written before PObject::save, matching load, which reads the count before it calls
    // PObject::load.
    PResult result = parser.setAttributeValue(eventCountAttributeId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    for (uint32_t i = 0; i < events.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        const PAnimationEvent* event = events.get(i);
        result = parser.beginElement(&eventClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(eventTimeAttributeId, PAttributeType::Float, &event->time);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(eventIdAttributeId, PAttributeType::Integer, &event->id);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result;
}

PResult PAnimationEventList::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    auto* copy = static_cast<PAnimationEventList*>(clone);
    if (result == PE_RESULT_NO_ERROR && events.getCount() != 0) {
        // Sizing the clone first gives each index below a slot to copy into; a failure here skips
        // the copying.
        result = copy->setEventCount(events.getCount());
        for (uint32_t i = 0; i < events.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
            *copy->events.get(i) = *events.get(i);
        }
    }
    return result;
}

} // namespace Ruviv
