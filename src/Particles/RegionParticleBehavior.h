#pragma once

#include "Particles/ParticleBehavior.h"
#include "Particles/RegionParticle.h"
#include "Particles/RegionParticleParameters.h"

#include <cstdint>
#include <vector>

// The ambient motes of a particle area of a level: each shows up at a random point of the area after
// a random wait, drifts vertically under the area's gravity with an air friction that grows with its
// size, fades in and out over its life, dies at once when it hits a wall (floors and ceilings bounce
// it) and then starts again elsewhere after a new wait. Deeper motes are drawn smaller and, with
// parallax, follow the camera horizontally by a share that grows with their depth. It never finishes
// and pauses while off screen. Main thread only.
class RegionParticleBehavior : public ParticleBehavior
{
public:
    RegionParticleBehavior(const RegionParticleParameters& parameters, bool parallax);

    bool suspendsWhenOffScreen() override { return true; }
    // The whole area, so an area that reaches into view updates before any mote has been placed, even
    // when its top left corner is out of view.
    Rectanglef getInitialBounds() override;
    void updateParticle(uint32_t index, float frameTime, Vectormath::Aos::Vector4* position,
                        Vectormath::Aos::Vector4* colour) override;
    // Draws one mote per emitter particle.
    void onAttach(ParticleEmitter* emitter) override;
    // Fades in from 0 over the first (100 − fadeInPercent) percent of the life, is fully visible until
    // the fade out and then takes the base fade out with the fadePercent given.
    void applyLifeFade(Vectormath::Aos::Vector4* colour, float life, float lifetime,
                       float fadePercent) override;
    // Friction picked by frictionSize between the area's size bounds (the larger, the less), then
    // gravity, up the emitter frame on side 1 of the split and down elsewhere; velocity is updated in
    // place and the moved position returned.
    virtual Vectormath::Aos::Vector3 integrateRegion(Vectormath::Aos::Vector3& velocity, float frameTime,
                                                     int32_t tileKind,
                                                     const Vectormath::Aos::Vector3& position,
                                                     float frictionSize);

    // The share of the camera's motion a mote at that depth follows: 0 up to depth 1, then
    // 1 − 1/q with q = (depth − 1)/3 + 1.
    static float parallaxOf(float depth);

    const std::vector<RegionParticle>& getParticles() const { return particles; }

private:
    RegionParticle newParticle() const;
    // The start x moved by the mote's share of the camera's distance from it.
    float parallaxX(const RegionParticle& particle) const;
    // The air friction a mote of that size takes over a frame of that length.
    float frictionFactor(float frictionSize, float frameTime) const;
    // integrateRegion with the frame's friction factor given.
    Vectormath::Aos::Vector3 stepRegion(Vectormath::Aos::Vector3& velocity, float frameTime, int32_t side,
                                        const Vectormath::Aos::Vector3& position, float friction) const;

    std::vector<RegionParticle> particles;
    RegionParticleParameters parameters;
    int32_t tileKind = 1;
    bool parallax = false;
};
