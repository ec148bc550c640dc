/*
 * Describes vertex modifiers and keeps the global lists through which they are found. A descriptor
 * checks its write-back pairs when it is built and becomes visible by name once registered. The
 * registry links descriptors through next, the two float conversion lists through nextConversion.
 * The lists only borrow the descriptors: each destructor unlinks its object, so no list is left
 * pointing at a destroyed one. Nothing here locks, so changes to the lists must not overlap with
 * searches.
 */
#include "animation/PModifier.h"

#include "base/PPointerList.h"
#include "base/PPrint.h"

#include <cstring>

namespace Ruviv {

namespace {

// Plain pointers with constant initial values: they are ready before any descriptor is constructed
// and still usable when static descriptors unlink themselves at exit.
PModifier* registry = nullptr;
PModifier* fromFloatConversions = nullptr;
PModifier* toFloatConversions = nullptr;

// Render types are compared by address, so a null definition, though it stands for any stream,
// matches only a search for null. A start at or past the count gives the count; passing the last
// hit plus one finds the next match.
uint32_t findDefinition(const PModifierStreamDefinition* definitions, uint32_t count,
                        const PRenderType* renderType, uint32_t start)
{
    for (uint32_t i = start; i < count; ++i) {
        if (definitions[i].renderType == renderType) {
            return i;
        }
    }
    return count;
}

} // namespace

PModifier::PModifier(const char* name, PModifierSetupFunction setup, PModifierStreamKernel kernel,
                     uint32_t inputCount, uint32_t outputCount, const PModifierStreamDefinition* inputs,
                     const PModifierStreamDefinition* outputs, uint32_t parameterCount,
                     const PModifierParameterDefinition* parameters, uint32_t instanceMemorySize)
    : name(name), inputCount(inputCount), outputCount(outputCount), inputs(inputs), outputs(outputs),
      setup(setup), instanceMemorySize(instanceMemorySize), parameterCount(parameterCount),
      parameters(parameters), streamKernel(kernel)
{
    validateWriteBack();
}

// Sets packetModifier and leaves the stream kernel null, so isPacketModifier tells which of the
// two kernel getters applies.
PModifier::PModifier(const char* name, PModifierSetupFunction setup, PModifierPacketKernel kernel,
                     uint32_t inputCount, uint32_t outputCount, const PModifierStreamDefinition* inputs,
                     const PModifierStreamDefinition* outputs, const PModifierStreamDefinition* indexOutput,
                     uint32_t parameterCount, const PModifierParameterDefinition* parameters,
                     PModifierPacketSizing sizing, uint32_t outputPrimitive, uint32_t jobScratchSize,
                     uint32_t instanceMemorySize)
    : name(name), inputCount(inputCount), outputCount(outputCount), inputs(inputs), outputs(outputs),
      indexOutput(indexOutput), setup(setup), instanceMemorySize(instanceMemorySize), packetModifier(true),
      outputPrimitive(outputPrimitive), packetSizing(sizing), jobScratchSize(jobScratchSize),
      parameterCount(parameterCount), parameters(parameters), packetKernel(kernel)
{
    validateWriteBack();
}

PModifier::~PModifier()
{
    unregisterModifier(this);
}

// Stores the pointers without copying, so the caller's arrays and name must live as long as the
// descriptor uses them. The write-back check is not repeated here, and name and stream counts are
// checked only by registerModifier, so call this before registering.
void PModifier::setDefinitions(const char* newName, uint32_t newInputCount, const PModifierStreamDefinition* newInputs,
                               uint32_t newOutputCount, const PModifierStreamDefinition* newOutputs)
{
    name = newName;
    inputCount = newInputCount;
    inputs = newInputs;
    outputCount = newOutputCount;
    outputs = newOutputs;
}

void PModifier::setParameters(uint32_t count, const PModifierParameterDefinition* definitions)
{
    parameterCount = count;
    parameters = definitions;
}

uint32_t PModifier::findInput(const PRenderType* renderType, uint32_t start) const
{
    return findDefinition(inputs, inputCount, renderType, start);
}

uint32_t PModifier::findOutput(const PRenderType* renderType, uint32_t start) const
{
    return findDefinition(outputs, outputCount, renderType, start);
}

void PModifier::validateWriteBack() const
{
    const char* shown = name != nullptr ? name : "";
    for (uint32_t o = 0; o < outputCount; ++o) {
        const uint32_t id = outputs[o].writeBackId;
        if (id == 0) {
            continue;
        }
        // Looks only at later outputs, so no pair of outputs is reported twice.
        for (uint32_t later = o + 1; later < outputCount; ++later) {
            if (outputs[later].writeBackId == id) {
                printf("Modifier (%s) has duplicate output writeback stream ID %d\n", shown,
                       static_cast<int>(id));
            }
        }
        bool found = false;
        for (uint32_t i = 0; i < inputCount; ++i) {
            if (inputs[i].writeBackId != id) {
                continue;
            }
            if (found) {
                printf("Modifier (%s) has duplicate input writeback stream ID %d\n", shown,
                       static_cast<int>(id));
            }
            // The search goes on after the first match in order to notice a second input with the
            // same id.
            found = true;
        }
        if (!found) {
            printf("Modifier (%s) has no matching input stream for output writeback stream ID %d\n", shown,
                   static_cast<int>(id));
        }
    }
}

PResult PModifier::registerModifier(PModifier* descriptor)
{
    // The name must not be null because findModifier compares the name of every registered entry.
    if (descriptor == nullptr || descriptor->name == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    if (descriptor->inputCount > kMaxStreams || descriptor->outputCount > kMaxStreams) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // This also stops a descriptor from being linked twice, which would make its next pointer lead
    // back into the list and turn the walk endless.
    if (findModifier(descriptor->name) != nullptr) {
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    descriptor->next = registry;
    registry = descriptor;
    return PE_RESULT_NO_ERROR;
}

void PModifier::unregisterModifier(PModifier* descriptor)
{
    // Walks the addresses of the links rather than the entries, so removing the head needs no
    // special case. A descriptor that was never registered is simply not found.
    for (PModifier** link = &registry; *link != nullptr; link = &(*link)->next) {
        if (*link == descriptor) {
            *link = descriptor->next;
            descriptor->next = nullptr;
            break;
        }
    }
    // A conversion also has to leave its conversion list; the break ends only the inner walk, so
    // both lists are searched.
    for (PModifier** list : {&fromFloatConversions, &toFloatConversions}) {
        for (PModifier** link = list; *link != nullptr; link = &(*link)->nextConversion) {
            if (*link == descriptor) {
                *link = descriptor->nextConversion;
                descriptor->nextConversion = nullptr;
                break;
            }
        }
    }
}

PModifier* PModifier::findModifier(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (PModifier* entry = registry; entry != nullptr; entry = entry->next) {
        if (std::strcmp(entry->name, name) == 0) {
            return entry;
        }
    }
    return nullptr;
}

PModifier* PModifier::getFirst()
{
    return registry;
}

PResult PModifier::addFromFloatConversion(PModifier* descriptor)
{
    return addConversion(fromFloatConversions, descriptor);
}

PResult PModifier::addToFloatConversion(PModifier* descriptor)
{
    return addConversion(toFloatConversions, descriptor);
}

// Both conversion lists share the single nextConversion link, so a descriptor may be put in one of
// them only; adding it to the other would overwrite the link and splice the lists together.
PResult PModifier::addConversion(PModifier*& list, PModifier* descriptor)
{
    if (descriptor == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    bool listed = false;
    for (const PModifier* entry = list; entry != nullptr; entry = entry->nextConversion) {
        listed = listed || entry == descriptor;
    }
    // Linking a listed descriptor again could close the list into a loop. A repeated call
    // therefore leaves the list alone and returns the registry's name-already-exists result.
    if (!listed) {
        descriptor->nextConversion = list;
        list = descriptor;
    }
    return registerModifier(descriptor);
}

PModifier* PModifier::getFirstFromFloatConversion()
{
    return fromFloatConversions;
}

PModifier* PModifier::getFirstToFloatConversion()
{
    return toFloatConversions;
}

PResult PModifier::findModifiersWithOutput(const PRenderType* renderType, PPointerList& list)
{
    for (PModifier* entry = registry; entry != nullptr; entry = entry->next) {
        // A modifier is appended once however many of its outputs match. When the list cannot
        // grow, the entries appended so far stay in it.
        if (entry->findOutput(renderType, 0) < entry->outputCount && list.append(entry) == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
