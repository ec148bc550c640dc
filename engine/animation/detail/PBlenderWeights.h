#pragma once

#include "base/PCompactArray.h"
#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PAnimationBlenderController;
class PClassDescriptor;
class PParser;

namespace detail {

// The weights of a weighted or additive blender, one per input position, and their file form: one
// "BLENDERWEIGHT" child with a float "weight" per weight.
class PBlenderWeights
{
public:
    static PClassDescriptor weightClass;

    uint32_t getCount() const { return weights.getCount(); }
    // Kept weights stay, new ones are 0; 13 without memory.
    [[nodiscard]] PResult setCount(uint32_t n) { return weights.setCount(n); }
    // 3 for a bad index.
    [[nodiscard]] PResult set(uint32_t index, float weight);
    // 0 past the end.
    float get(uint32_t index) const;
    [[nodiscard]] PResult copyFrom(const PBlenderWeights& other);

    // Reads getCount weight children: 6 for another element or a missing "weight".
    [[nodiscard]] PResult load(PParser& parser, const char* owner);
    [[nodiscard]] PResult save(PParser& parser) const;

    // The packet of the blender: the weights of the connected inputs in input order (the
    // evaluation pairs the i-th input it is given with the i-th of them), then zeros.
    uint32_t getPacketSize() const;
    void* buildPacket(const PAnimationBlenderController& blender, uint32_t& size) const;

private:
    PCompactArray<float> weights;
};

} // namespace detail

} // namespace Ruviv
