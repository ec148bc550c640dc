/*
 * Follows the connections of a modifier network to find the render type that a network input or
 * output carries. Untyped outputs are paired with untyped inputs by rank, meaning their position
 * among the untyped definitions: untypedRank turns an index into a rank and findUntyped turns a
 * rank back into an index. traceOutputType walks upstream along the stored connections.
 * traceInputType walks downstream, where it has to search the later modifiers for a reader, and it
 * calls getNetworkOutputIndex when none is found.
 */
#include "animation/PModifierNetworkTrace.h"

#include "animation/PModifier.h"
#include "animation/PModifierNetwork.h"

namespace Ruviv {

namespace {

// The rank of definition `index` among the untyped definitions before it, or the index of the
// untyped definition of a given rank.
uint32_t untypedRank(const PModifierStreamDefinition* definitions, uint32_t index)
{
    // Entry `index` itself is not counted. With null types at 1 and 2, index 2 gives rank 1, and
    // passing the full count gives the total number of untyped entries.
    uint32_t rank = 0;
    for (uint32_t i = 0; i < index; ++i) {
        rank += definitions[i].renderType == nullptr ? 1 : 0;
    }
    return rank;
}

bool findUntyped(const PModifier& modifier, bool inputs, uint32_t rank, uint32_t& index)
{
    const uint32_t count = inputs ? modifier.getInputCount() : modifier.getOutputCount();
    for (uint32_t i = 0; i < count; ++i) {
        const PModifierStreamDefinition* definition = inputs ? modifier.getInput(i) : modifier.getOutput(i);
        // The && makes rank drop only on untyped entries. With null types at 1 and 2 and rank 1,
        // entry 1 lowers rank to 0 and entry 2 matches. When nothing matches, index is left
        // unchanged.
        if (definition->renderType == nullptr && rank-- == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

const PModifierStreamDefinition* definitionsOf(const PModifier& modifier, bool inputs)
{
    // untypedRank indexes onward from this first entry, so the definitions of one side have to lie
    // in one contiguous array.
    return inputs ? modifier.getInput(0) : modifier.getOutput(0);
}

} // namespace

uint32_t getNetworkOutputIndex(const PModifierNetwork& network, uint32_t modifier, uint32_t output)
{
    // Network outputs are numbered modifier by modifier. If three modifiers have 2, 1 and 3
    // outputs, output 1 of modifier 2 gets 2 + 1 + 1 = 4.
    uint32_t index = 0;
    for (uint32_t m = 0; m < modifier && m < network.getModifierCount(); ++m) {
        index += network.getEntry(m)->modifier->getOutputCount();
    }
    if (modifier >= network.getModifierCount() ||
        output >= network.getEntry(modifier)->modifier->getOutputCount()) {
        return network.getOutputCount();
    }
    return index + output;
}

PResult traceOutputType(const PModifierNetwork& network, uint32_t output, const PRenderType*& renderType,
                        uint32_t& networkInput)
{
    renderType = nullptr;
    networkInput = 0;
    const PModifierNetworkStream* record = network.getOutput(output);
    if (record == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    uint32_t m = record->modifier;
    uint32_t j = record->index;
    // Each step goes to an earlier modifier, so the walk ends.
    for (;;) {
        const PModifierNetworkEntry* entry = network.getEntry(m);
        const PModifier& modifier = *entry->modifier;
        const PModifierStreamDefinition* definition = modifier.getOutput(j);
        if (definition->renderType != nullptr) {
            renderType = definition->renderType;
            return PE_RESULT_NO_ERROR;
        }
        uint32_t input = 0;
        // Output j is known to be untyped here, so its rank picks the input it passes through. If
        // output 0 is typed and output 1 is not, output 1 has rank 0 and takes the first untyped
        // input.
        if (!findUntyped(modifier, true, untypedRank(definitionsOf(modifier, false), j), input)) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
        // For a kNetworkInput connection sourceOutput holds the index of a network input, not of a
        // modifier output. renderType is still null at that point, which tells the caller to use
        // networkInput.
        const PModifierConnection& connection = entry->connections[input];
        if (connection.sourceModifier == PModifierConnection::kNetworkInput) {
            networkInput = connection.sourceOutput;
            return PE_RESULT_NO_ERROR;
        }
        m = connection.sourceModifier;
        j = connection.sourceOutput;
    }
}

PResult traceInputType(const PModifierNetwork& network, uint32_t input, const PRenderType*& renderType,
                       uint32_t& dataTypeId, uint32_t& networkOutput)
{
    renderType = nullptr;
    dataTypeId = 0;
    networkOutput = 0;
    const PModifierNetworkStream* record = network.getNetworkInput(input);
    if (record == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    uint32_t m = record->modifier;
    uint32_t i = record->index;
    // Taken before the walk because m and i move on, while the caller is promised the data type of
    // the starting input.
    dataTypeId = network.getEntry(m)->modifier->getInput(i)->dataTypeId;
    for (;;) {
        const PModifier& modifier = *network.getEntry(m)->modifier;
        const PModifierStreamDefinition* definition = modifier.getInput(i);
        if (definition->renderType != nullptr) {
            renderType = definition->renderType;
            return PE_RESULT_NO_ERROR;
        }
        // Several untyped inputs may flow into fewer untyped outputs (a morph mixes all of them
        // into one): those past the last output pair with the last.
        uint32_t output = 0;
        // The output count as index makes untypedRank return the number of untyped outputs. With
        // three untyped inputs and one untyped output, ranks 0, 1 and 2 then lead to output 0.
        const uint32_t untypedOutputs =
            untypedRank(definitionsOf(modifier, false), modifier.getOutputCount());
        const uint32_t rank = untypedRank(definitionsOf(modifier, true), i);
        // The zero test has to come first, since untypedOutputs - 1 would wrap around when there
        // is no untyped output.
        if (untypedOutputs == 0 ||
            !findUntyped(modifier, false, rank < untypedOutputs ? rank : untypedOutputs - 1, output)) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
        bool consumed = false;
        // m is overwritten inside the search, but the break and the consumed flag end both loops
        // before the new m is compared. The walk moves to a higher modifier index each time, so it
        // ends.
        for (uint32_t later = m + 1; later < network.getModifierCount() && !consumed; ++later) {
            const PModifierNetworkEntry* entry = network.getEntry(later);
            for (uint32_t k = 0; k < entry->modifier->getInputCount(); ++k) {
                if (entry->connections[k].sourceModifier == m &&
                    entry->connections[k].sourceOutput == output) {
                    m = later;
                    i = k;
                    consumed = true;
                    break;
                }
            }
        }
        if (!consumed) {
            networkOutput = getNetworkOutputIndex(network, m, output);
            return PE_RESULT_NO_ERROR;
        }
    }
}

} // namespace Ruviv
