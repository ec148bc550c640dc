#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the level's music tells the music events and asks of them: the sound manager's music calls.
// An empty event name stands for every playing music event (for the volume: the last one). Main thread
// only.
class LevelMusicOutput
{
public:
    virtual ~LevelMusicOutput() = default;

    // The named events are made loaded and ready; others are let go.
    virtual void preloadMusic(const std::vector<std::string>& names) = 0;
    // Afterwards exactly the named events play.
    virtual void setMusicTracks(const std::vector<std::string>& names) = 0;
    virtual void setMusicVolume(const std::string& name, float volume) = 0;
    // Parameter index (a music channel) of the named events, or of every event for "".
    virtual void setMusicParameter(int32_t index, float value, const std::string& name) = 0;
    // The last playing event's name; "" when music is off or none plays.
    virtual std::string getCurrentMusicName() const = 0;
    // The parameter of the first playing event; 0 when none plays.
    virtual float getMusicParameter(int32_t index) const = 0;
};

// The sound manager's music; while there is none, or its data is still loading, nothing plays and nothing
// is told.
LevelMusicOutput& getSoundManagerMusic();
