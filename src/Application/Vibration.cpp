/*
 * Computes the two motor levels of one force-feedback pulse, step by step. Each update adds to the
 * elapsed time, moves to the next phase when the current one is over, and then raises, holds or
 * lowers the levels for the phase just reached. A positional pulse scales that by the player's
 * distance, asked for anew on each update.
 */
#include "Application/Vibration.h"

#include "Foundation/Constants.h"

#include "Presentation/ClientServices.h"

#include <algorithm>
#include <cmath>

Vibration::Vibration(float fadeInDuration, float fullDuration, float fadeOutDuration, float leftAmplitude,
                     float rightAmplitude)
    : fadeInDuration(fadeInDuration), fullDuration(fullDuration), fadeOutDuration(fadeOutDuration),
      leftAmplitude(leftAmplitude), rightAmplitude(rightAmplitude),
      phase(fadeInDuration <= 0.0f ? Full : FadeIn)
{
}

Vibration::Vibration(float fadeInDuration, float fullDuration, float fadeOutDuration, float leftAmplitude,
                     float rightAmplitude, const Vector2& source)
    : Vibration(fadeInDuration, fullDuration, fadeOutDuration, leftAmplitude, rightAmplitude)
{
    // The parameter hides the member of the same name, hence this->.
    this->source = source;
    positional = true;
}

void Vibration::update(float dt, int32_t slot)
{
    if (phase == Done) {
        return;
    }
    elapsed += dt;
    // The step of a fading level is amplitude × dt / stepDuration. Every phase whose level fades
    // has a duration above 0 here: a pulse leaving Full straight for Done is set to 0 instead.
    float stepDuration = fadeOutDuration;
    bool fullEndedAtOnce = false;
    switch (phase) {
    case FadeIn:
        stepDuration = fadeInDuration;
        if (elapsed >= fadeInDuration) {
            phase = fullDuration > 0.0f ? Full : fadeOutDuration > 0.0f ? FadeOut : Done;
            // The excess is dropped, not carried over: a 0.5 s fade-in ending at 0.55 s starts the
            // next phase at 0.
            elapsed = 0.0f;
        }
        break;
    case Full:
        if (elapsed >= fullDuration) {
            phase = fadeOutDuration > 0.0f ? FadeOut : Done;
            fullEndedAtOnce = phase == Done;
            elapsed = 0.0f;
        }
        break;
    case FadeOut:
        if (elapsed >= fadeOutDuration) {
            phase = Done;
            elapsed = 0.0f;
        }
        break;
    case Done:
        break;
    }
    float strength = positional ? getDistanceFactor(slot) : 1.0f;
    if (phase == Full) {
        // Set outright, so a fade-in whose steps fell short of the amplitude still reaches it
        // here.
        leftLevel = leftAmplitude * strength;
        rightLevel = rightAmplitude * strength;
    } else if (fullEndedAtOnce) {
        leftLevel = 0.0f;
        rightLevel = 0.0f;
    } else {
        float direction = phase == FadeIn ? 1.0f : -1.0f;
        // With amplitude 0.8, strength 1, a fade-out of 0.5 s and dt 0.1, each update takes off
        // 0.8 × 0.1 / 0.5 = 0.16.
        leftLevel =
            std::clamp(leftLevel + direction * leftAmplitude * strength * dt / stepDuration, 0.0f, 1.0f);
        rightLevel =
            std::clamp(rightLevel + direction * rightAmplitude * strength * dt / stepDuration, 0.0f, 1.0f);
    }
}

float Vibration::getDistanceFactor(int32_t slot) const
{
    Vector2 player;
    if (!getClientServices().getPlayerPosition(slot, player)) {
        return 0.0f;
    }
    float range = VIBRATION_MAX_DISTANCE - VIBRATION_MIN_DISTANCE;
    // Equal limits would divide by zero below.
    if (range == 0.0f) {
        return 0.0f;
    }
    float d = std::fabs(source.length() - player.length());
    // A d halfway between the two limits gives 0.5; the clamp holds values beyond either limit at
    // 0 or 1.
    return std::clamp((VIBRATION_MAX_DISTANCE - d) / range, 0.0f, 1.0f);
}
