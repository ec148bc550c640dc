#pragma once

#include "sound/EventSound.h"

#include <atomic>
#include <string>

class AudioStream;
class FMODEvent;
class SoundBank;
class Vector2;

// Owns the event sound system: starts it, loads the game's one project and its groups "music" and
// "sfx" with their data, applies the first reverb preset, hands out effect events and music tracks,
// updates the system once per frame and plays the streams that game code feeds. After an output
// failure (or without a project) it is disabled for good and every operation gives nothing.
// Threads: loadGroups runs on the sound manager's loading thread; everything else on the main thread.
// Each group is published (its handle readable by the main thread) only once its data has loaded.
class AudioEngine
{
public:
    static constexpr int kChannelCount = 32;

    AudioEngine();
    virtual ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    void init();
    void loadGroups();
    // A new event of the "sfx" group owned by the caller, panned from position's x; null when disabled,
    // not loaded yet or unknown.
    FMODEvent* createSfxEvent(const std::string& name, const Vector2& position, float volume);
    // A new event of the "music" group, or none.
    FMOD::Event getMusicEvent(const std::string& name);
    // A new track owned by the caller (without an event when the project lacks it); null when disabled.
    SoundBank* createMusicTrack(const std::string& name);
    void update();
    // Asks the "sfx" category how many of its events play, then stops them all.
    void debugSfxCategory();
    bool isDisabled() const { return disabled.load(std::memory_order_acquire); }
    bool isLoading() const { return loading.load(std::memory_order_acquire); }
    void playStream(AudioStream* stream);
    void releaseStream(AudioStream* stream);
    // The low-level system (channels, output), or null before init.
    FMOD::System* getSystem() const { return system; }

    // Releases the event on kinds 3 and 4 (stolen, finished); always 0.
    static FMOD::RESULT onEventCallback(FMOD::Event event, int kind, void* first, void* second, void* userData);

private:
    void checkResult(FMOD::RESULT result);
    FMOD::EventGroup loadGroup(const char* name, bool withData);
    void updateDebugValues();

    FMOD::EventSystem* eventSystem = nullptr;
    FMOD::System* system = nullptr;
    FMOD::EventProject project;
    // Written by the loading thread before the matching flag is raised; read only after it is seen.
    FMOD::EventGroup sfxGroup;
    FMOD::EventGroup musicGroup;
    std::atomic<bool> sfxGroupReady{false};
    std::atomic<bool> musicGroupReady{false};
    FMOD::ReverbProperties reverb;
    std::atomic<bool> disabled{false};
    std::atomic<bool> loading{false};
    bool outputFailureLogged = false;

    // Debug values (registered with the console only, as the group "SFX").
    bool registeredDebugValues = false;
    float dspUsage = 0.0f;
    float streamUsage = 0.0f;
    float geometryUsage = 0.0f;
    float updateUsage = 0.0f;
    float totalUsage = 0.0f;
    int activeChannels = 0;
    std::string channelTexts[kChannelCount];
};
