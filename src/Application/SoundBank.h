#pragma once

#include "sound/EventSound.h"

#include <string>
#include <vector>

// One music track: a music event by name with its group, whether it plays (active) and the scale of
// its music parameters. Music parameters are counted from 0 and address the event's parameters from 1
// (parameter 0 is set to 0 at creation and not used otherwise). A track without an event does
// nothing. Main thread, or the sound manager's loading thread before the main thread uses music.
class SoundBank
{
public:
    SoundBank(std::string name, FMOD::Event event, FMOD::EventGroup group);
    virtual ~SoundBank();
    SoundBank(const SoundBank&) = delete;
    SoundBank& operator=(const SoundBank&) = delete;

    // Zeroes the music parameters, starts the event when it is ready and sets the life parameters to
    // 1. An event released by an earlier stop is replaced by a new one from the music group.
    void start();
    // Inactive; the event fades out and is released.
    void stop();
    // The event's parameter (index + 1) becomes value x the scale.
    void setParameterValue(int index, float value);
    // What the event's parameter holds: the scaled value.
    float getParameterValue(int index) const;
    // A music channel's level, as the music asks for it before the music volume and the scale: the
    // event's parameter becomes level x volume x the scale, and the level is kept as given, so that
    // a caller reading it back and sending it again changes nothing heard.
    void setMusicLevel(int index, float level, float volume);
    // The level last given for the channel since the track started; 0 before any.
    float getMusicLevel(int index) const;
    // The event's parameter count minus 1 (0 without an event).
    int getParameterCount() const;
    // On: the life parameters go to 0 (stopping at the first missing one); off: back to 1.
    void setDeathModifiers(bool on);

    bool isActive() const { return active; }
    void setActive(bool value) { active = value; }
    void setScale(float value) { scale = value; }
    float getScale() const { return scale; }
    const std::string& getName() const { return name; }
    const FMOD::Event& getEvent() const { return event; }

private:
    void setLifeParameters(float value, bool stopAtMissing);

    std::string name;
    FMOD::Event event;
    FMOD::EventGroup group;
    bool active = false;
    float scale = 1.0f;
    std::vector<float> musicLevels;
};
