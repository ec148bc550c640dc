/*
 * Blends two to four equally typed float streams into one by weight, and works out the weights to
 * use. One kernel template is instantiated for each combination of input count and component
 * count, and a static table holds the descriptor that goes with it. Registration hands the table
 * to PModifier in order, after which the first and next functions walk it backwards.
 * buildMorphWeights fills the four floats that the kernels read, using the input numbers that
 * PModifierNetwork::prepare stores in the connections, so the network has to be prepared first.
 */
#include "animation/PModifierMorph.h"

#include "animation/PModifierNetwork.h"
#include "animation/PModifierSetup.h"
#include "animation/PMorphModifierWeightsUserDataObject.h"
#include "core/PDataType.h"

#include <algorithm>

namespace Ruviv {

namespace {

// Weights 0.25 and 0.75 over the values 4 and 8 give 1 + 6 = 7. The output may share memory with
// input 0 but not with a later input, which the first pass would overwrite before it is read.
template <uint32_t Inputs, uint32_t Components>
void morphKernel(const void* parameters, uint32_t count, const void* const* inputs, void* const* outputs,
                 const PModifierStreamContext&)
{
    const auto* w = static_cast<const float*>(parameters);
    auto* out = static_cast<float*>(outputs[0]);
    const size_t floats = size_t{count} * Components;
    const auto* first = static_cast<const float*>(inputs[0]);
    // Assigns instead of adding, so the output needs no clearing beforehand.
    for (size_t j = 0; j < floats; ++j) {
        out[j] = w[0] * first[j];
    }
    for (uint32_t k = 1; k < Inputs; ++k) {
        const auto* in = static_cast<const float*>(inputs[k]);
        for (size_t j = 0; j < floats; ++j) {
            out[j] += w[k] * in[j];
        }
    }
}

// Four inputs of the same type even where fewer are used, and one output.
template <uint32_t TypeId>
constexpr PModifierStreamDefinition kMorphStreams[4] = {
    {nullptr, TypeId, 0}, {nullptr, TypeId, 0}, {nullptr, TypeId, 0}, {nullptr, TypeId, 0}};

const PModifierParameterDefinition kWeightsParameter[] = {{"weights", 0, 30}};

// The position in the table is the public index, so the order must stay: Morph43 sits at (3 - 2) x
// 3 + (4 - 2) = 5.
PModifier morphModifiers[kMorphModifierCount] = {
    {"Morph22", &setupMorphWeights, &morphKernel<2, 2>, 2, 1, kMorphStreams<kDataTypeFloat2>,
     kMorphStreams<kDataTypeFloat2>, 1, kWeightsParameter, 0},
    {"Morph32", &setupMorphWeights, &morphKernel<3, 2>, 3, 1, kMorphStreams<kDataTypeFloat2>,
     kMorphStreams<kDataTypeFloat2>, 1, kWeightsParameter, 0},
    {"Morph42", &setupMorphWeights, &morphKernel<4, 2>, 4, 1, kMorphStreams<kDataTypeFloat2>,
     kMorphStreams<kDataTypeFloat2>, 1, kWeightsParameter, 0},
    {"Morph23", &setupMorphWeights, &morphKernel<2, 3>, 2, 1, kMorphStreams<kDataTypeFloat3>,
     kMorphStreams<kDataTypeFloat3>, 1, kWeightsParameter, 0},
    {"Morph33", &setupMorphWeights, &morphKernel<3, 3>, 3, 1, kMorphStreams<kDataTypeFloat3>,
     kMorphStreams<kDataTypeFloat3>, 1, kWeightsParameter, 0},
    {"Morph43", &setupMorphWeights, &morphKernel<4, 3>, 4, 1, kMorphStreams<kDataTypeFloat3>,
     kMorphStreams<kDataTypeFloat3>, 1, kWeightsParameter, 0},
    {"Morph24", &setupMorphWeights, &morphKernel<2, 4>, 2, 1, kMorphStreams<kDataTypeFloat4>,
     kMorphStreams<kDataTypeFloat4>, 1, kWeightsParameter, 0},
    {"Morph34", &setupMorphWeights, &morphKernel<3, 4>, 3, 1, kMorphStreams<kDataTypeFloat4>,
     kMorphStreams<kDataTypeFloat4>, 1, kWeightsParameter, 0},
    {"Morph44", &setupMorphWeights, &morphKernel<4, 4>, 4, 1, kMorphStreams<kDataTypeFloat4>,
     kMorphStreams<kDataTypeFloat4>, 1, kWeightsParameter, 0},
};

// Registration order; the list runs newest first.
uint32_t registeredMorphCount = 0;

} // namespace

PModifier* getMorphModifier(uint32_t index)
{
    return index < kMorphModifierCount ? &morphModifiers[index] : nullptr;
}

PModifier* getFirstMorphModifier()
{
    return registeredMorphCount != 0 ? &morphModifiers[registeredMorphCount - 1] : nullptr;
}

// Stops before entry 0, the oldest, which has no successor. An unknown or null pointer also ends
// the walk.
PModifier* getNextMorphModifier(const PModifier* morph)
{
    for (uint32_t i = 1; i < registeredMorphCount; ++i) {
        if (morph == &morphModifiers[i]) {
            return &morphModifiers[i - 1];
        }
    }
    return nullptr;
}

void registerMorphModifiers()
{
    for (PModifier& modifier : morphModifiers) {
        (void)PModifier::registerModifier(&modifier);
    }
    // Set after the loop, so the morph list looks empty until every descriptor has been handed
    // over.
    registeredMorphCount = kMorphModifierCount;
}

void buildMorphWeights(const PModifierNetwork& network, uint32_t modifierIndex,
                       const PMorphModifierWeightsUserDataObject* weights,
                       const uint32_t* sourceOfNetworkInput, uint32_t networkInputCount,
                       const float* weightsParameter, float* block)
{
    const PModifierNetworkEntry* entry = network.getEntry(modifierIndex);
    if (weights == nullptr || entry == nullptr || entry->modifier == nullptr) {
        for (uint32_t k = 0; k < 4; ++k) {
            block[k] = weightsParameter != nullptr ? weightsParameter[k] : 1.0f;
        }
        return;
    }
    // The block has four floats, so inputs beyond the fourth get no weight.
    const uint32_t n = std::min(entry->modifier->getInputCount(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        block[k] = 0.0f;
    }
    // Testing before the decrement lets the unsigned counter run down to 0 and skips the loop when
    // n is 0.
    for (uint32_t k = n; k-- > 0;) {
        block[k] = 1.0f;
        const PModifierConnection& connection = entry->connections[k];
        // For a network input, sourceOutput is its running number in the network. With the sources
        // {5, unknown}, input 0 takes the weight of source 5 and input 1 stays at 1. An input fed
        // by another modifier also stays at 1.
        if (connection.sourceModifier == PModifierConnection::kNetworkInput &&
            connection.sourceOutput < networkInputCount && sourceOfNetworkInput != nullptr &&
            sourceOfNetworkInput[connection.sourceOutput] != PModifierConnection::kNetworkInput) {
            block[k] = weights->getWeight(sourceOfNetworkInput[connection.sourceOutput]);
        }
    }
}

} // namespace Ruviv
