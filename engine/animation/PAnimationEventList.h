#pragma once

#include "base/PArray.h"
#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>

namespace Ruviv {

class PLinkHandler;
class PParser;

// One timed event of an animation.
struct PAnimationEvent
{
    // In the animation's time units.
    float time = 0.0f;
    // Chosen by the content author.
    int32_t id = 0;
};

// Receives one event that fell inside a window of fireEvents.
using PAnimationEventCallback = void (*)(const PAnimationEvent& event, void* context);

// The timed events of an animation ("ANIMATIONEVENTLIST"), kept in ascending time order: the event
// controller asks once per update for the events between the previous and the current animation
// time, also across the wrap-around of a looping animation. Used under its database's lock.
class PAnimationEventList : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor eventClass;

    PAnimationEventList(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    uint32_t getEventCount() const { return events.getCount(); }
    // Null past the end.
    const PAnimationEvent* getEvent(uint32_t index) const { return events.get(index); }
    // New events are zero; 13 without memory (nothing changes).
    [[nodiscard]] PResult setEventCount(uint32_t n);
    // 3 for a bad index; the order is not checked (sortEvents restores it).
    [[nodiscard]] PResult setEvent(uint32_t index, const PAnimationEvent& event);
    // Grows by one and places the event after every event of smaller or equal time.
    [[nodiscard]] PResult insertEvent(const PAnimationEvent& event);
    // 7 when empty; otherwise sorts by time (events of equal time in no particular order).
    [[nodiscard]] PResult sortEvents();
    // Calls `callback` for every event with previous <= time <= current, in time order; when the
    // time wrapped (previous > current), first for the events from previous to the end, then for
    // those from the start to current. 1 without callback.
    [[nodiscard]] PResult fireEvents(float previousTime, float currentTime, PAnimationEventCallback callback,
                                     void* context) const;

    // 6 for a missing "eventCount", "ANIMATIONEVENT" or event attribute; 13 without memory.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    PArray<PAnimationEvent> events;
};

} // namespace Ruviv
