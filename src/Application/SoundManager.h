#pragma once

#include "Foundation/Vector2.h"

#include "sound/EventSound.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AudioEngine;
class AudioStream;
class FMODEvent;
class SoundBank;

// The game's one entry point to sound: owns the audio engine, loads the sound data on a thread of its
// own (or at once), keeps the catalogue of music tracks and the list of those playing, sets music
// parameters, creates effect events, takes over keyed-off events until their fade has run, and holds
// the music and effect volumes with the mute of the window focus watcher.
// Threads: the loading thread runs only the sound data load; until it ends (isLoading) the main thread
// calls only update, isLoading and the mute, unmute and volume calls. The destructor joins the thread.
class SoundManager
{
public:
    SoundManager();
    virtual ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    void update(float frameTime);
    // True from construction until the sound data has loaded.
    bool isLoading() const;
    // A new effect event owned by the caller, at the effect volume; null when there is none.
    FMODEvent* createSoundEvent(const std::string& name, const Vector2& position);

    void playMusic(const std::string& name);
    void setMusicTracks(const std::vector<std::string>& names);
    void keepOnlyMusic(const std::vector<std::string>& names);
    void preloadMusic(const std::vector<std::string>& names);
    void stopAllMusic();
    void restartMusic();

    // Channel index of the named playing tracks ("" every one) at value: the event hears value x the
    // music volume x the track's scale.
    void setMusicParameter(int index, float value, const std::string& trackName);
    // The value the first playing track's channel was last given (0 when none plays), before the music
    // volume and the scale.
    float getMusicParameterValue(int index) const;
    void setTrackScale(const std::string& trackName, float scale);
    float getLastTrackScale() const;
    std::string getLastPlayingTrackName() const;
    void setDeathModifiers(bool on);

    // Percent 0..100 of the effects (which 0) or the music (which 1).
    void setVolume(float percent, int which);
    void muteAll();
    void unmuteAll();
    float getMusicVolume() const { return musicVolume.load(); }
    float getSfxVolume() const { return sfxVolume.load(); }
    bool isSfxEnabled() const { return sfxEnabled.load(); }
    bool isMusicEnabled() const { return musicEnabled.load(); }

    // Takes over a keyed-off event; it is stopped and released once its key-off parameter reaches its
    // maximum.
    void addFadingEvent(FMOD::Event event);
    void debugSfxCategory();
    void playStream(AudioStream* stream);
    void releaseStream(AudioStream* stream);

    AudioEngine* getAudioEngine() const { return engine.get(); }
    const std::vector<SoundBank*>& getPlayingTracks() const { return playingTracks; }
    SoundBank* findTrack(const std::string& name) const;
    size_t getFadingEventCount() const { return fadingEvents.size(); }

private:
    static void loadingThreadEntry(void* manager);
    void loadSoundData();
    void flushPendingRemovals();
    void updateFadingEvents();
    bool musicAvailable() const;

    std::unique_ptr<AudioEngine> engine;
    std::map<std::string, std::unique_ptr<SoundBank>> catalogue;
    std::vector<SoundBank*> playingTracks;
    // keepOnlyMusic's list of the playing tracks without repeats, kept so that a frame's call takes
    // no allocation.
    std::vector<SoundBank*> uniqueTracks;
    std::vector<SoundBank*> pendingRemovals;
    // Tracks dropped from the catalogue, freed once they have left the playing list.
    std::vector<std::unique_ptr<SoundBank>> droppedTracks;
    std::vector<FMOD::Event> fadingEvents;

    // Volumes, their saved copies and the mute; the loading thread sets the volumes when it ends, so
    // each change takes the lock and a mute made meanwhile holds.
    mutable std::mutex volumeLock;
    std::atomic<float> musicVolume{0.0f};
    std::atomic<float> sfxVolume{0.0f};
    float savedMusicVolume = 1.0f;
    float savedSfxVolume = 1.0f;
    bool muted = false;

    std::atomic<bool> sfxEnabled{true};
    std::atomic<bool> musicEnabled{true};
    std::atomic<bool> loadingData{false};
    int loadingThread = 0;
};

// The one sound manager, set at start-up and deleted at exit; null outside that span. Main thread.
SoundManager* getSoundManager();
void setSoundManager(SoundManager* manager);
void deleteSoundManager();
