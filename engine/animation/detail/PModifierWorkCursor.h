#pragma once

#include "animation/PModifier.h"
#include "animation/PModifierNetwork.h"
#include "base/PCompactArray.h"

#include <cstdint>

namespace Ruviv::detail {

constexpr uint32_t alignWork(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// The allocation cursor of one job's work area: offsets, never addresses, so the plan holds in any
// worker's area.
class PModifierWorkCursor
{
public:
    explicit PModifierWorkCursor(uint32_t start) : offset(start) {}
    uint32_t take(uint32_t bytes, uint32_t alignment = 16)
    {
        offset = alignWork(offset, alignment);
        const uint32_t taken = offset;
        offset += bytes;
        return taken;
    }
    uint32_t get() const { return offset; }

private:
    uint32_t offset;
};

// Fills each modifier input's work-area reference: a network input's comes from its unique input
// (uniqueReference(u)), any other is the reference of the earlier output it reads.
template <typename UniqueReference>
void fillInputReferences(const PModifierNetwork& network, const PCompactArray<uint32_t>& uniqueInputOfInput,
                         uint32_t* inputReferences, const uint32_t* outputReferences,
                         UniqueReference uniqueReference)
{
    uint32_t firstInput = 0;
    for (uint32_t m = 0; m < network.getModifierCount(); ++m) {
        const PModifierNetworkEntry* entry = network.getEntry(m);
        for (uint32_t i = 0; i < entry->modifier->getInputCount(); ++i) {
            const PModifierConnection& connection = entry->connections[i];
            if (connection.sourceModifier == PModifierConnection::kNetworkInput) {
                inputReferences[firstInput + i] =
                    uniqueReference(*uniqueInputOfInput.get(connection.sourceOutput));
            } else {
                uint32_t source = 0;
                for (uint32_t earlier = 0; earlier < connection.sourceModifier; ++earlier) {
                    source += network.getEntry(earlier)->modifier->getOutputCount();
                }
                inputReferences[firstInput + i] = outputReferences[source + connection.sourceOutput];
            }
        }
        firstInput += entry->modifier->getInputCount();
    }
}

} // namespace Ruviv::detail
