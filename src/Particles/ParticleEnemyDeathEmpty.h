#pragma once

#include "Particles/ParticleObjectDeathBehavior.h"

#include "Foundation/Range.h"

// The burst of an empty enemy: gravity reversed, fragments placed inside a disc along their launch
// velocity, and an alpha that runs linearly from the alpha range's maximum at birth to its minimum
// at death. Main thread only.
class ParticleEnemyDeathEmpty : public ParticleObjectDeathBehavior
{
public:
    ParticleEnemyDeathEmpty(const ObjectDeathParameters& parameters, const Range<float>& alpha);

    void onAttach(ParticleEmitter* emitter) override;
    // fadePercent is ignored.
    void applyLifeFade(Vectormath::Aos::Vector4* colour, float life, float lifetime,
                       float fadePercent) override;

private:
    float alphaMin = 0.0f;
    float alphaMax = 0.0f;
};
