#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>

// One force-feedback pulse: a fade-in, a full and a fade-out phase, durations in seconds, with a
// left and a right motor amplitude (0..1). A positional pulse is weaker the farther its source lies
// from the slot's player character. Main thread only.
class Vibration
{
public:
    enum Phase : int32_t {
        FadeIn = 0,
        Full = 1,
        FadeOut = 2,
        Done = 3,
    };

    // Starts in Full when the fade-in is 0 or less, else in FadeIn.
    Vibration(float fadeInDuration, float fullDuration, float fadeOutDuration, float leftAmplitude,
              float rightAmplitude);
    // The same with a source position.
    Vibration(float fadeInDuration, float fullDuration, float fadeOutDuration, float leftAmplitude,
              float rightAmplitude, const Vector2& source);
    virtual ~Vibration() = default;

    // Advances by dt seconds; slot names the player whose character a positional pulse is weighed
    // against. Nothing once Done.
    void update(float dt, int32_t slot);
    // 1 at VIBRATION_MIN_DISTANCE or nearer to the character (measured as the difference of both
    // points' distances from the world origin), 0 at VIBRATION_MAX_DISTANCE or farther, and without
    // a character.
    float getDistanceFactor(int32_t slot) const;

    Phase getPhase() const { return phase; }
    float getElapsed() const { return elapsed; }
    float getLeftLevel() const { return leftLevel; }
    float getRightLevel() const { return rightLevel; }

private:
    float elapsed = 0.0f;
    float fadeInDuration;
    float fullDuration;
    float fadeOutDuration;
    float leftAmplitude;
    float rightAmplitude;
    float leftLevel = 0.0f;
    float rightLevel = 0.0f;
    Vector2 source;
    bool positional = false;
    Phase phase;
};
