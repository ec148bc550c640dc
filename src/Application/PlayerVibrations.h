#pragma once

#include "Application/Vibration.h"

#include <cstdint>
#include <vector>

// The vibration pulses of one player slot and the motor levels they add up to: the strongest
// level of each motor. Main thread only.
class PlayerVibrations
{
public:
    explicit PlayerVibrations(int32_t slot) : slot(slot) {}

    void addVibration(float fadeIn, float full, float fadeOut, float leftAmplitude, float rightAmplitude);
    void addPositionalVibration(float fadeIn, float full, float fadeOut, float leftAmplitude,
                                float rightAmplitude, float sourceX, float sourceY);
    // Removes the pulses that were Done before and advances the others by dt seconds; a pulse that
    // gets Done here still counts until the next update.
    void update(float dt);
    // 0 in online play for a slot that is not this machine's player (slot 1 on the guest, 0 on the
    // host); else the largest level of the slot's pulses, at least 0.
    float getLeftMotorLevel() const;
    float getRightMotorLevel() const;

    int32_t getSlot() const { return slot; }
    const std::vector<Vibration>& getVibrations() const { return vibrations; }

private:
    bool isDrivenHere() const;
    // The largest of the pulses' levels read by level, at least 0; 0 when not driven here.
    float strongest(float (Vibration::*level)() const) const;

    int32_t slot;
    std::vector<Vibration> vibrations;
};
