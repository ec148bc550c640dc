/*
 * Keeps a list of fading pulses and reduces it to one level per motor. Pulses are appended by the
 * add methods, aged and dropped by update, and read through strongest, which takes a maximum, so
 * overlapping pulses do not sum.
 */
#include "Application/PlayerVibrations.h"

#include "Application/NetworkServices.h"

#include <algorithm>

void PlayerVibrations::addVibration(float fadeIn, float full, float fadeOut, float leftAmplitude,
                                    float rightAmplitude)
{
    vibrations.emplace_back(fadeIn, full, fadeOut, leftAmplitude, rightAmplitude);
}

void PlayerVibrations::addPositionalVibration(float fadeIn, float full, float fadeOut, float leftAmplitude,
                                              float rightAmplitude, float sourceX, float sourceY)
{
    vibrations.emplace_back(fadeIn, full, fadeOut, leftAmplitude, rightAmplitude, Vector2(sourceX, sourceY));
}

void PlayerVibrations::update(float dt)
{
    // Walking from the back keeps the indexes still to visit valid when an erase moves the later
    // pulses down.
    for (size_t i = vibrations.size(); i-- > 0;) {
        if (vibrations[i].getPhase() == Vibration::Done) {
            vibrations.erase(vibrations.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            vibrations[i].update(dt, slot);
        }
    }
}

bool PlayerVibrations::isDrivenHere() const
{
    const NetworkServices& role = getNetworkServices();
    // Outside mode 1 no slot is held back; in it a guest drives slot 1 and any other machine slot
    // 0.
    if (role.getMode() != 1) {
        return true;
    }
    return slot == (role.isGuest() ? 1 : 0);
}

// The member pointer lets both motors share one loop. Pulses keep ageing in update even where the
// slot reads 0.
float PlayerVibrations::strongest(float (Vibration::*level)() const) const
{
    float strongest = 0.0f;
    if (isDrivenHere()) {
        for (const Vibration& v : vibrations) {
            strongest = std::max(strongest, (v.*level)());
        }
    }
    return strongest;
}

float PlayerVibrations::getLeftMotorLevel() const
{
    return strongest(&Vibration::getLeftLevel);
}

float PlayerVibrations::getRightMotorLevel() const
{
    return strongest(&Vibration::getRightLevel);
}
