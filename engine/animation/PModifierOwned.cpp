/*
 * Implements a modifier whose name, streams and parameters can be changed at run time. The arrays
 * and the name copy belong to this class, while the base class works from pointers and counts
 * handed to it through setDefinitions and setParameters. Each resize or rename therefore passes
 * the new pointers on. The single-entry setters write into the arrays in place and are bounded by
 * the base's counts, so a count has to be set before its entries.
 */
#include "animation/PModifierOwned.h"

#include "animation/detail/PAnimationLoad.h"
#include "base/PMemory.h"

#include <cstring>

namespace Ruviv {

namespace {

// Resizes an owned array of plain records, keeping the first entries; new ones are
// value-initialised. False without memory (the old array stays).
template <typename T> bool resizeOwned(T*& array, uint32_t oldCount, uint32_t newCount)
{
    // The new array is filled before the old one is freed, so a failed allocation changes nothing.
    // Going from 3 entries to 5 copies 0 to 2 and empties 3 and 4; going to 0 leaves a null
    // pointer.
    T* fresh = nullptr;
    if (newCount != 0) {
        fresh = static_cast<T*>(PMemory::allocate(size_t{newCount} * sizeof(T)));
        if (fresh == nullptr) {
            return false;
        }
        for (uint32_t i = 0; i < newCount; ++i) {
            fresh[i] = i < oldCount ? array[i] : T{};
        }
    }
    // The base class may still point at the freed array from here on, so the caller has to hand
    // over the new pointer straight away.
    PMemory::freeAligned(array);
    array = fresh;
    return true;
}

} // namespace

PModifierOwned::PModifierOwned(PModifierSetupFunction setup, PModifierStreamKernel kernel)
    : PModifier(kUnnamed, setup, kernel, 0, 0, nullptr, nullptr, 0, nullptr, 0)
{
}

PModifierOwned::PModifierOwned(PModifierSetupFunction setup, PModifierPacketKernel kernel, PModifierPacketSizing sizing,
                               uint32_t outputPrimitive)
    : PModifier(kUnnamed, setup, kernel, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, sizing, outputPrimitive, 0, 0)
{
}

PModifierOwned::~PModifierOwned()
{
    // The order matters: the modifier leaves the registry, then the base is pointed at static or
    // null data, and the owned storage is freed last.
    unregisterModifier(this);
    setDefinitions(kUnnamed, 0, nullptr, 0, nullptr);
    setParameters(0, nullptr);
    setIndexOutputPointer(nullptr);
    PMemory::freeAligned(ownedName);
    PMemory::freeAligned(ownedInputs);
    PMemory::freeAligned(ownedOutputs);
    PMemory::freeAligned(ownedParameters);
}

PResult PModifierOwned::setName(const char* text)
{
    // The copy is made before the old name is freed, so the text may be the current name itself.
    // ownedName stays null for the default name, which is static and must not be freed.
    char* copy = nullptr;
    if (text != nullptr) {
        copy = detail::copyText(text);
        if (copy == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    PMemory::freeAligned(ownedName);
    ownedName = copy;
    setDefinitions(copy != nullptr ? copy : kUnnamed, getInputCount(), ownedInputs, getOutputCount(), ownedOutputs);
    return PE_RESULT_NO_ERROR;
}

PResult PModifierOwned::setInputCount(uint32_t n)
{
    // getInputCount still returns the old count here, which tells resizeOwned how many entries to
    // keep. Calling setDefinitions earlier would lose that number.
    if (!resizeOwned(ownedInputs, getInputCount(), n)) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    setDefinitions(getName(), n, ownedInputs, getOutputCount(), ownedOutputs);
    return PE_RESULT_NO_ERROR;
}

PResult PModifierOwned::setOutputCount(uint32_t n)
{
    if (!resizeOwned(ownedOutputs, getOutputCount(), n)) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    setDefinitions(getName(), getInputCount(), ownedInputs, n, ownedOutputs);
    return PE_RESULT_NO_ERROR;
}

PResult PModifierOwned::setParameterCount(uint32_t n)
{
    if (!resizeOwned(ownedParameters, getParameterCount(), n)) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    setParameters(n, ownedParameters);
    return PE_RESULT_NO_ERROR;
}

PResult PModifierOwned::setInput(uint32_t i, const PModifierStreamDefinition& definition)
{
    if (i >= getInputCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // The record is copied, but the render type it points to is not, so that object has to outlive
    // its use here.
    ownedInputs[i] = definition;
    return PE_RESULT_NO_ERROR;
}

PResult PModifierOwned::setOutput(uint32_t i, const PModifierStreamDefinition& definition)
{
    if (i >= getOutputCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    ownedOutputs[i] = definition;
    return PE_RESULT_NO_ERROR;
}

PResult PModifierOwned::setParameter(uint32_t i, const PModifierParameterDefinition& definition)
{
    if (i >= getParameterCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    ownedParameters[i] = definition;
    return PE_RESULT_NO_ERROR;
}

PResult PModifierOwned::enableIndexOutput(bool enabled)
{
    // A stream modifier is refused even when enabled is false.
    if (!isPacketModifier()) {
        return PE_RESULT_WRONG_TYPE;
    }
    // Disabling clears only the pointer. The stored definition remains and shows up again when the
    // index output is enabled later.
    setIndexOutputPointer(enabled ? &ownedIndexOutput : nullptr);
    return PE_RESULT_NO_ERROR;
}

PResult PModifierOwned::setIndexOutput(const PModifierStreamDefinition& definition)
{
    if (getIndexOutput() == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    ownedIndexOutput = definition;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
