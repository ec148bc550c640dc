#pragma once

#include "math/Vectormath.h"

namespace Ruviv {
class PNode;
} // namespace Ruviv

// What a palette controller colours: a model of the client world, by its root node and its position
// (the client world's Model provides both).
class PaletteTarget
{
public:
    virtual ~PaletteTarget() = default;
    virtual Ruviv::PNode* getRootNode() const = 0;
    virtual Vectormath::Aos::Vector3 getPosition() const = 0;
};

// The slow wobble and spin a bubble gives the model it belongs to; the client world makes it.
class WobbleEffect
{
public:
    virtual ~WobbleEffect() = default;
    virtual void update(float dt) = 0;
};

// The client world's maker of wobble effects. While none is registered a request is logged once and
// gives null (the bubble then wobbles without effect). Main thread only.
using WobbleEffectFactory = WobbleEffect* (*)(PaletteTarget& target);
void registerWobbleEffectFactory(WobbleEffectFactory factory);
WobbleEffect* makeWobbleEffect(PaletteTarget& target);
