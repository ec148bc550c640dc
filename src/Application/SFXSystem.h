#pragma once

#include <optional>
#include <set>
#include <string>

class SoundManager;
class Vector2;

// Plays the game's one-shot sound effects: by name, or by an index into the fixed table of 48 effect
// names that sound messages carry; only near the camera, optionally with a value for the event's
// first parameter, and for kind 1 at most once per name between two clears. Menu and interface
// sounds play without a position. Main thread only.
class SFXSystem
{
public:
    static constexpr int kSoundCount = 48;

    explicit SFXSystem(SoundManager* soundManager);
    virtual ~SFXSystem() = default;

    // A sound message: its sound index (outside 0..47 ignored), position and optional value.
    void playForPacket(int soundIndex, const Vector2& position, std::optional<float> value);
    void playSoundByIndex(float x, float y, int soundIndex, int kind);
    void playSoundByIndexWithValue(float x, float y, int soundIndex, float value, int kind);
    void playSoundByName(float x, float y, const std::string& name, int kind);
    void playSoundByNameWithValue(float x, float y, const std::string& name, float value, int kind);
    void playUISound(const std::string& name);
    // 0 menu move, 1 menu selection, 2 player join; other values play nothing.
    void playMenuSound(int which);
    void clearPlayedThisFrame() { playedThisFrame.clear(); }

    const std::string& getSoundName(int soundIndex) const { return soundNames[soundIndex]; }
    bool wasPlayedThisFrame(const std::string& name) const { return playedThisFrame.count(name) != 0; }

private:
    static bool isSoundIndex(int soundIndex) { return soundIndex >= 0 && soundIndex < kSoundCount; }
    bool isNearCamera(float x) const;
    bool effectsOn() const;
    void playEvent(const std::string& name, float x, float y, std::optional<float> value, bool log);

    SoundManager* soundManager;
    std::string soundNames[kSoundCount];
    std::set<std::string> playedThisFrame;
};
