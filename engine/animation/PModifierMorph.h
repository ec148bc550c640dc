#pragma once

#include "animation/PModifier.h"

#include <cstdint>

namespace Ruviv {

class PModifierNetwork;
class PMorphModifierWeightsUserDataObject;

// The morph modifiers: out = w0 x in0 + w1 x in1 + ... over two to four streams of two- to
// four-component floats. Any thread for the kernels.

// "Morph22" ... "Morph44": index = (components - 2) x 3 + (inputs - 2).
constexpr uint32_t kMorphModifierCount = 9;
PModifier* getMorphModifier(uint32_t index);
// The morph descriptors, newest registration first; null when there are none or at the end.
PModifier* getFirstMorphModifier();
PModifier* getNextMorphModifier(const PModifier* morph);
void registerMorphModifiers();

// The four weights of the morph modifier at modifierIndex of `network`. With a weights object:
// every used input weighs 1, except an input fed by a network input whose render data source the
// instance knows (sourceOfNetworkInput, 0xFFFFFFFF = unknown, networkInputCount entries), which
// takes that source's weight; unused weights are 0. Without one, the first four floats of the
// instance's "weights" parameter, or 1, 1, 1, 1 without that either.
void buildMorphWeights(const PModifierNetwork& network, uint32_t modifierIndex,
                       const PMorphModifierWeightsUserDataObject* weights,
                       const uint32_t* sourceOfNetworkInput, uint32_t networkInputCount,
                       const float* weightsParameter, float* block);

} // namespace Ruviv
