#pragma once

#include "NetworkTestSupport.h"

#include <cstdint>
#include <vector>

namespace Ruviv {
class PAnimationNetworkInstanceMorphTarget;
class PAnimationSet;
class PModifierNetwork;
class PModifierNetworkInstance;
class PObject;
} // namespace Ruviv

namespace AnimationTest {

// Morphed meshes and the animation network that drives their weights, made in code.
class MorphFixture : public NetworkFixture
{
protected:
    // A modifier network of the one morph modifier: its instances carry the "weights" parameter.
    Ruviv::PModifierNetwork* makeMorphNetwork(const char* name);
    // A modifier network instance of `network`.
    Ruviv::PModifierNetworkInstance* makeMesh(const char* name, Ruviv::PModifierNetwork* network);
    // The network that plays `animation` of `set` over its own range: an interval clock, a
    // controller and a morph-target blender, bound by a morph-target instance named `name`.
    Ruviv::PAnimationNetworkInstanceMorphTarget* makePlayer(const char* name, Ruviv::PAnimationSet* set,
                                                            const char* animation);
};

// The 16 floats of the object's "weights" parameter; empty when it holds no value or the object is
// not a modifier network instance.
std::vector<float> weightsOf(Ruviv::PObject* object);

} // namespace AnimationTest
