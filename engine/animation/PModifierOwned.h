#pragma once

#include "animation/PModifier.h"
#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

// A modifier defined at run time that owns its name and definitions, in the stream or the packet
// form; every modifier the engine registers itself is static. Main thread.
class PModifierOwned : public PModifier
{
public:
    static constexpr const char* kUnnamed = "unnamedModifier";

    PModifierOwned(PModifierSetupFunction setup, PModifierStreamKernel kernel);
    PModifierOwned(PModifierSetupFunction setup, PModifierPacketKernel kernel, PModifierPacketSizing sizing,
                   uint32_t outputPrimitive);
    // Frees the owned storage, then leaves the registry.
    ~PModifierOwned();

    // A copy of the text; null restores "unnamedModifier". 13 without memory (the old name stays).
    [[nodiscard]] PResult setName(const char* text);
    // Resize the owned arrays (new entries empty, old ones kept); 13 without memory.
    [[nodiscard]] PResult setInputCount(uint32_t n);
    [[nodiscard]] PResult setOutputCount(uint32_t n);
    [[nodiscard]] PResult setParameterCount(uint32_t n);
    // 3 when i is not below the count.
    [[nodiscard]] PResult setInput(uint32_t i, const PModifierStreamDefinition& definition);
    [[nodiscard]] PResult setOutput(uint32_t i, const PModifierStreamDefinition& definition);
    [[nodiscard]] PResult setParameter(uint32_t i, const PModifierParameterDefinition& definition);
    // 20 on a stream modifier; points the index output at the descriptor's own definition or clears it.
    [[nodiscard]] PResult enableIndexOutput(bool enabled);
    // 3 when no index output is enabled.
    [[nodiscard]] PResult setIndexOutput(const PModifierStreamDefinition& definition);

private:
    char* ownedName = nullptr;
    PModifierStreamDefinition* ownedInputs = nullptr;
    PModifierStreamDefinition* ownedOutputs = nullptr;
    // Data type id 37, one past "NULL", until it is set.
    PModifierStreamDefinition ownedIndexOutput{nullptr, 37, 0};
    PModifierParameterDefinition* ownedParameters = nullptr;
};

} // namespace Ruviv
