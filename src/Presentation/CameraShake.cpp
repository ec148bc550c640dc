/*
 * Ages a camera shake: full strength while its duration lasts, exponential decay afterwards.
 */
#include "Presentation/CameraShake.h"

#include <cmath>
#include <utility>

namespace {

// The step over which the deterioration rate applies once.
constexpr float kDeteriorationStep = 0.016f;

} // namespace

CameraShake::CameraShake(std::string name, float strength, float duration, float deteriorationRate)
    : name(std::move(name)), strength(strength), duration(duration), deteriorationRate(deteriorationRate)
{
}

void CameraShake::update(float dt)
{
    duration -= dt;
    if (duration < 0.0f) {
        // The exponent scales the decay to the frame length: a rate of 0.5 over 0.032 s leaves a
        // quarter.
        strength *= std::pow(deteriorationRate, dt / kDeteriorationStep);
    }
}
