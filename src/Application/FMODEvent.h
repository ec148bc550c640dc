#pragma once

#include "sound/EventSound.h"

// One sound-effect event instance as the game uses it: its volume, start, stop with a key-off fade,
// its parameters and its stereo position from a horizontal world position. The wrapper releases the
// event when destroyed unless stop handed it on. Main thread only.
class FMODEvent
{
public:
    FMODEvent(FMOD::Event event, FMOD::EventGroup group, float volume);
    virtual ~FMODEvent();
    FMODEvent(const FMODEvent&) = delete;
    FMODEvent& operator=(const FMODEvent&) = delete;

    void setVolume(float volume);
    void start();
    // Sets the event's parameter 0 to value when it has one, then starts.
    void startWithValue(float value);
    // Not immediate and with a key-off parameter: keys it off and hands the event to the sound manager,
    // which releases it once the fade has run; otherwise stops and releases at once.
    void stop(bool immediate);
    // Sets the pan parameter from x against the camera's visible rectangle widened by the play range:
    // 0 far left, 0.25 at the left edge, 0.75 at the right edge, 1 far right.
    void setPanFromPosition(float x);

    // Sets the parameter when its value differs, and logs the change when sound logging is on.
    static void setEventParameter(FMOD::Event& event, FMOD::EventParameter& parameter, float value);
    // The pan value for x against visible edges left and right and the play range.
    static float panFromPosition(float x, float left, float right, float range);

    const FMOD::Event& getEvent() const { return event; }
    bool isOwned() const { return owned; }

private:
    FMOD::Event event;
    FMOD::EventGroup group;
    float volume;
    bool owned = true;
};
