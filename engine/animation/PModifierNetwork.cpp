/*
 * Holds an ordered chain of modifiers in which each input reads either a stream from outside or an
 * output of an earlier modifier. Entries are sized, then given their modifiers, then connected,
 * and prepare finally derives the input and output lists, memory offsets, write-back pairs and
 * parameter list from them. Loading, cloning, building for a shader and the built-in table all end
 * in that same step. Changing a modifier or connection does not refresh the derived data, so
 * prepare has to run again afterwards. Descriptors are only pointed to, while the connection
 * arrays belong to the network.
 */
#include "animation/PModifierNetwork.h"

#include "animation/PModifier.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PParser.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"

#include <cstring>

namespace Ruviv {

namespace {

// The descriptor tables below hold the addresses of these ids, and load and save pass their values
// to the parser.
uint32_t modifierCountAttributeId = 0;
uint32_t streamingStrategyAttributeId = 0;
uint32_t entryNameAttributeId = 0;
uint32_t connectionModifierAttributeId = 0;
uint32_t connectionStreamAttributeId = 0;

const PAttributeDescriptor kNetworkAttributes[] = {
    {"modifierCount", &modifierCountAttributeId, PAttributeType::Integer},
    {"streamingStrategy", &streamingStrategyAttributeId, PAttributeType::String},
};
const PAttributeDescriptor kEntryAttributes[] = {
    {"name", &entryNameAttributeId, PAttributeType::String},
};
const PAttributeDescriptor kConnectionAttributes[] = {
    {"modifier", &connectionModifierAttributeId, PAttributeType::Integer},
    {"stream", &connectionStreamAttributeId, PAttributeType::Integer},
};

// The numbers are cast to and from PModifierStreamingStrategy in load and save, so they must agree
// with its enumerators.
const PEnumEntry kStrategyNames[] = {
    {"REDUCE_LATENCY", 0},
    {"LARGE_BATCHES", 1},
    {nullptr, 0},
};

// Plain pointers to networks created in the internal database. A slot is null until its network
// has been completely filled.
PModifierNetwork* builtInNetworks[PModifierNetwork::kBuiltInNetworkCount] = {};

// Rounds up to a multiple of 16: 0 stays 0, 16 stays 16 and 17 becomes 32.
uint32_t round16(uint32_t n)
{
    return (n + 15) & ~15u;
}

// A data type that is not found counts as 0 bytes and does not raise an error, so it adds nothing
// to the output total.
uint32_t elementSize(const PModifierStreamDefinition& definition)
{
    const PDataType* type = getRenderDataType(definition.dataTypeId);
    return type != nullptr ? type->getSize() : 0;
}

// One built-in network: its name, its modifiers and its connections (modifier, input, source
// modifier, source output).
struct BuiltInConnection
{
    // All four are positions: modifier and sourceModifier count within the network, input and
    // sourceOutput within their modifier's streams.
    uint32_t modifier, input, sourceModifier, sourceOutput;
};
struct BuiltInNetwork
{
    const char* name;
    const char* modifiers[3];
    uint32_t modifierCount;
    BuiltInConnection connections[3];
    uint32_t connectionCount;
};

// The row number is the index that getBuiltInModifierNetwork takes, so rows must not be reordered.
// In a connection such as {2, 1, 0, 1}, input 1 of modifier 2 reads output 1 of modifier 0. Inputs
// not listed keep the default connection that setModifier gives them.
const BuiltInNetwork kBuiltIns[PModifierNetwork::kBuiltInNetworkCount] = {
    {"transform", {"ScreenTransform"}, 1, {}, 0},
    {"transformLight", {"ScreenTransform", "BasicLight"}, 2, {}, 0},
    {"transformColorLight", {"ScreenTransform", "BasicMaterialLight"}, 2, {}, 0},
    {"skinTransform", {"Skin", "WorldScreenTransform"}, 2, {{1, 0, 0, 0}}, 1},
    {"skinTransformLight",
     {"Skin", "WorldScreenTransform", "BasicWorldLight"},
     3,
     {{1, 0, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 1}},
     3},
    {"skinTransformColorLight",
     {"Skin", "WorldScreenTransform", "BasicWorldMaterialLight"},
     3,
     {{1, 0, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 1}},
     3},
    {"skinTransformLocal", {"SkinLocal"}, 1, {}, 0},
    {"skinVertexTransformLocal", {"SkinVertexLocal"}, 1, {}, 0},
    {"skinTangentTransformLocal", {"SkinLocalTangent"}, 1, {}, 0},
};

// All modifiers are set before the first connection, because connectInput checks both ends and
// setModifier discards the connections of its entry. The modifiers must already be registered,
// since they are looked up by name.
PResult fillBuiltIn(PModifierNetwork* network, const BuiltInNetwork& table)
{
    PResult result = network->setModifierCount(table.modifierCount);
    for (uint32_t i = 0; i < table.modifierCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = network->setModifier(i, PModifier::findModifier(table.modifiers[i]));
    }
    // A name that was not found leaves an empty entry, and a connection to or from it fails here
    // with PE_RESULT_INSUFFICIENT_DATA.
    for (uint32_t i = 0; i < table.connectionCount && result == PE_RESULT_NO_ERROR; ++i) {
        const BuiltInConnection& c = table.connections[i];
        result = network->connectInput(c.modifier, c.input, c.sourceModifier, c.sourceOutput);
    }
    return result == PE_RESULT_NO_ERROR ? network->prepare() : result;
}

} // namespace

PClassDescriptor PModifierNetwork::classDescriptor("MODIFIERNETWORK", &createInstance<PModifierNetwork>,
                                                   &PObject::classDescriptor, kNetworkAttributes,
                                                   sizeof(kNetworkAttributes) /
                                                       sizeof(kNetworkAttributes[0]));
// Entries and connections are plain elements inside a network. They have no create function and no
// parent class, and loadEntry reads them itself.
PClassDescriptor PModifierNetwork::entryClass("MODIFIERNETWORKENTRY", nullptr, nullptr, kEntryAttributes,
                                              sizeof(kEntryAttributes) / sizeof(kEntryAttributes[0]));
PClassDescriptor
    PModifierNetwork::connectionClass("MODIFIERNETWORKCONNECTION", nullptr, nullptr, kConnectionAttributes,
                                      sizeof(kConnectionAttributes) / sizeof(kConnectionAttributes[0]));

PModifierNetwork::PModifierNetwork(PDatabase* database, const char* name) : PObject(database, name) {}

// Frees what the network allocated for itself; the modifiers and their parameter definitions are
// left alone.
PModifierNetwork::~PModifierNetwork()
{
    freeConnections(0);
    PMemory::freeAligned(primaryInputMap);
    PMemory::freeAligned(uniqueParameters);
}

// Must run before the entries are cut off, since each entry holds the pointer to its connection
// array. Clearing the pointer keeps a later call from freeing the array twice.
void PModifierNetwork::freeConnections(uint32_t from)
{
    for (uint32_t i = from; i < entries.getCount(); ++i) {
        PModifierNetworkEntry* entry = entries.get(i);
        PMemory::freeAligned(entry->connections);
        entry->connections = nullptr;
    }
}

// Growing leaves the existing entries in place, and shrinking releases the connections of those
// that go. Later entries always go first, so no remaining connection can lose its source.
PResult PModifierNetwork::setModifierCount(uint32_t count)
{
    if (count < entries.getCount()) {
        freeConnections(count);
        entries.shrink(count);
        return PE_RESULT_NO_ERROR;
    }
    return entries.grow(count);
}

PResult PModifierNetwork::setModifier(uint32_t index, const PModifier* descriptor)
{
    PModifierNetworkEntry* entry = entries.get(index);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // A null descriptor is allowed and empties the entry; only a real one is checked for its
    // stream counts.
    if (descriptor != nullptr &&
        (descriptor->getInputCount() > PModifier::kMaxStreams ||
         descriptor->getOutputCount() > PModifier::kMaxStreams)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // Setting a modifier always drops the entry's connections, even when it is the same modifier
    // again. Connections of later entries that read this one are not touched or checked again.
    PMemory::freeAligned(entry->connections);
    entry->connections = nullptr;
    // Cleared before the allocation so that running out of memory leaves an empty entry. A
    // modifier with inputs thus never stands beside a null connection array, which the other
    // methods rely on.
    entry->modifier = nullptr;
    if (descriptor != nullptr && descriptor->getInputCount() != 0) {
        const uint32_t n = descriptor->getInputCount();
        entry->connections =
            static_cast<PModifierConnection*>(PMemory::allocate(size_t{n} * sizeof(PModifierConnection)));
        if (entry->connections == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        for (uint32_t i = 0; i < n; ++i) {
            entry->connections[i] = PModifierConnection{};
        }
    }
    entry->modifier = descriptor;
    return PE_RESULT_NO_ERROR;
}

// Checks the target first, then the source unless the input is fed from outside. Nothing is
// changed unless every check passes.
PResult PModifierNetwork::connectInput(uint32_t modifier, uint32_t input, uint32_t sourceModifier,
                                       uint32_t sourceOutput)
{
    PModifierNetworkEntry* entry = entries.get(modifier);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (entry->modifier == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    if (input >= entry->modifier->getInputCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // For a network input the given sourceOutput is stored unchecked, because collectNetworkInputs
    // replaces it with the running number.
    if (sourceModifier != PModifierConnection::kNetworkInput) {
        const PModifierNetworkEntry* source = entries.get(sourceModifier);
        if (source == nullptr) {
            return PE_RESULT_OUT_OF_RANGE;
        }
        if (source->modifier == nullptr) {
            return PE_RESULT_INSUFFICIENT_DATA;
        }
        if (sourceOutput >= source->modifier->getOutputCount()) {
            return PE_RESULT_OUT_OF_RANGE;
        }
        // Both ends must have the same data type, and the source must come earlier: modifier 1 may
        // read modifier 0, but not itself or modifier 2. This rules out cycles and lets the
        // modifiers run in list order.
        if (entry->modifier->getInput(input)->dataTypeId !=
                source->modifier->getOutput(sourceOutput)->dataTypeId ||
            sourceModifier >= modifier) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
    }
    entry->connections[input] = {sourceModifier, sourceOutput};
    return PE_RESULT_NO_ERROR;
}

// Finds the input and the output by render type and leaves the data type check to connectInput.
PResult PModifierNetwork::connectInputByRenderType(uint32_t modifier, uint32_t sourceModifier,
                                                   const PRenderType* renderType)
{
    if (sourceModifier >= modifier) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    const PModifierNetworkEntry* entry = entries.get(modifier);
    const PModifierNetworkEntry* source = entries.get(sourceModifier);
    if (entry == nullptr || source == nullptr || entry->modifier == nullptr || source->modifier == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    const PModifier* target = entry->modifier;
    const PModifier* from = source->modifier;
    uint32_t input = target->findInput(renderType, 0);
    uint32_t output = from->findOutput(renderType, 0);
    // The find functions answer an index at or past the stream count when nothing matches.
    const bool hasInput = input < target->getInputCount();
    const bool hasOutput = output < from->getOutputCount();
    // When only one side names the render type, the other may offer a stream without one, such as
    // those of the morph modifiers. If neither side names it, both indices stay out of range and
    // the call fails below.
    if (hasOutput && !hasInput) {
        input = target->findInput(nullptr, 0);
    } else if (hasInput && !hasOutput) {
        output = from->findOutput(nullptr, 0);
    }
    if (input >= target->getInputCount() || output >= from->getOutputCount()) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return connectInput(modifier, input, sourceModifier, output);
}

// For each shader input that the source lacks, takes the first listed modifier that can compute it
// from the source's own streams. The chosen modifiers are not connected to one another, so a
// result that needs two steps is not found.
PResult PModifierNetwork::buildForShader(const PRenderDataSource& source,
                                         const PRenderType* const* shaderInputs, uint32_t shaderInputCount,
                                         uint32_t count)
{
    PResult result = setModifierCount(count);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (shaderInputs == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    uint32_t next = 0;
    for (uint32_t s = 0; s < shaderInputCount; ++s) {
        const PRenderType* wanted = shaderInputs[s];
        // A stream already in the source needs no modifier.
        if (source.findStream(wanted, 0) < source.getStreamCount()) {
            continue;
        }
        const PModifier* chosen = nullptr;
        bool anyCandidate = false;
        for (const PModifier* candidate = PModifier::getFirst(); candidate != nullptr;
             candidate = candidate->getNext()) {
            if (candidate->findOutput(wanted, 0) >= candidate->getOutputCount()) {
                continue;
            }
            // Keeps two cases apart: no modifier at all produces this type, which is an error, or
            // some do but none is usable here, which only leaves the input without a modifier.
            anyCandidate = true;
            // The first match wins. A modifier with parameters is passed over, because nothing
            // here could supply their values.
            if (chosen != nullptr || candidate->getParameterCount() != 0) {
                continue;
            }
            // Starts as true so that a modifier without inputs qualifies at once.
            bool inputsMet = true;
            for (uint32_t i = 0; i < candidate->getInputCount() && inputsMet; ++i) {
                const PModifierStreamDefinition* input = candidate->getInput(i);
                inputsMet = false;
                // The source may hold several streams of one render type in different formats, so
                // the search goes on from k + 1 until all have been compared. One with the right
                // data type is enough.
                for (uint32_t k = source.findStream(input->renderType, 0); k < source.getStreamCount();
                     k = source.findStream(input->renderType, k + 1)) {
                    const PDataType* type = source.getStream(k)->getDataType();
                    inputsMet = inputsMet || (type != nullptr && type->getId() == input->dataTypeId);
                }
            }
            if (inputsMet) {
                chosen = candidate;
            }
        }
        if (!anyCandidate) {
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
        // Once count entries are filled, further matches are dropped without an error.
        if (chosen != nullptr && next < count) {
            result = setModifier(next++, chosen);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    // Cuts off the entries left empty. When a count above 0 ends with entry 0 empty, this answers
    // PE_RESULT_INSUFFICIENT_DATA.
    return prepare();
}

// Recomputes all derived data from the entries, so it may be called again after a change. The
// order of its steps matters: inputs are numbered first, because the primary input map and the
// write-back pairs use those numbers, and the pairs also need the output list.
PResult PModifierNetwork::prepare()
{
    // An empty network counts as success but is not marked as prepared.
    if (entries.getCount() == 0) {
        return PE_RESULT_NO_ERROR;
    }
    uint32_t kept = 0;
    // Only the unbroken run of modifiers at the start survives. With A, B, an empty entry and C,
    // the count becomes 2 and C is dropped along with the gap.
    while (kept < entries.getCount() && entries.get(kept)->modifier != nullptr) {
        ++kept;
    }
    (void)setModifierCount(kept);
    if (kept == 0) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    // Stays false on every early return below, so a half-built network is never marked as
    // prepared.
    prepared = false;
    reservedWorkingSize = 0;
    // -1 stands for no packet modifier, since 0 is a valid position. buildPrimaryInputMap tests
    // for both.
    firstPacketModifier = -1;
    packetModifierCount = 0;
    packetInputCount = 0;
    packetOutputCount = 0;
    packetIndexOutput = nullptr;
    totalInputCount = 0;
    for (uint32_t i = 0; i < kept; ++i) {
        const PModifier* modifier = entries.get(i)->modifier;
        totalInputCount += modifier->getInputCount();
        if (!modifier->isPacketModifier()) {
            continue;
        }
        if (firstPacketModifier < 0) {
            firstPacketModifier = static_cast<int32_t>(i);
        }
        ++packetModifierCount;
        packetInputCount += modifier->getInputCount();
        packetOutputCount += modifier->getOutputCount();
        // The first packet modifier that has an index output supplies it; later ones are ignored.
        if (packetIndexOutput == nullptr) {
            packetIndexOutput = modifier->getIndexOutput();
        }
    }
    PResult result = collectNetworkInputs();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    computeOffsets();
    result = buildPrimaryInputMap();
    if (result == PE_RESULT_NO_ERROR) {
        result = collectOutputs();
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = collectWriteBackPairs();
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = collectUniqueParameters();
    }
    prepared = result == PE_RESULT_NO_ERROR;
    return result;
}

// Numbers the inputs that are fed from outside, in modifier order and then input order. The first
// pass counts so that the list gets its exact size, and the second fills it.
PResult PModifierNetwork::collectNetworkInputs()
{
    uint32_t count = 0;
    for (uint32_t m = 0; m < entries.getCount(); ++m) {
        const PModifierNetworkEntry* entry = entries.get(m);
        for (uint32_t i = 0; i < entry->modifier->getInputCount(); ++i) {
            count += entry->connections[i].sourceModifier == PModifierConnection::kNetworkInput ? 1 : 0;
        }
    }
    PResult result = networkInputs.setCount(count);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    uint32_t next = 0;
    for (uint32_t m = 0; m < entries.getCount(); ++m) {
        const PModifierNetworkEntry* entry = entries.get(m);
        for (uint32_t i = 0; i < entry->modifier->getInputCount(); ++i) {
            if (entry->connections[i].sourceModifier != PModifierConnection::kNetworkInput) {
                continue;
            }
            const PModifierStreamDefinition* input = entry->modifier->getInput(i);
            *networkInputs.get(next) = {input->renderType, m, i, elementSize(*input)};
            // Writes the running number back into the connection, so that it leads straight to the
            // list entry. If modifier 0 has two outside inputs and modifier 1 has one, they get 0,
            // 1 and 2. buildMorphWeights and buildPrimaryInputMap read this number.
            entry->connections[i].sourceOutput = next++;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Lays the memory of all modifiers end to end in two blocks, one per instance and one per job.
// Sizes 20 and 8 give offsets 0 and 32 and a total of 48, so each part starts at a multiple of 16
// from the start of its block.
void PModifierNetwork::computeOffsets()
{
    uint32_t memory = 0;
    uint32_t scratch = 0;
    for (uint32_t m = 0; m < entries.getCount(); ++m) {
        PModifierNetworkEntry* entry = entries.get(m);
        entry->instanceMemoryOffset = memory;
        entry->jobScratchOffset = scratch;
        memory += round16(entry->modifier->getInstanceMemorySize());
        scratch += round16(entry->modifier->getJobScratchSize());
    }
    instanceMemoryTotal = memory;
    jobScratchTotal = scratch;
}

// Covers only the modifiers in front of the first packet modifier. For each it records the network
// input at the far end of its chain of first inputs.
PResult PModifierNetwork::buildPrimaryInputMap()
{
    PMemory::freeAligned(primaryInputMap);
    // Nulled at once, so that neither the early return nor a failed allocation leaves a pointer to
    // freed memory.
    primaryInputMap = nullptr;
    // Covers both having no packet modifier (-1) and having one at position 0, where nothing
    // precedes it.
    if (firstPacketModifier <= 0) {
        return PE_RESULT_NO_ERROR;
    }
    const auto count = static_cast<uint32_t>(firstPacketModifier);
    primaryInputMap = static_cast<uint32_t*>(PMemory::allocate(size_t{count} * sizeof(uint32_t)));
    if (primaryInputMap == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t m = 0; m < count; ++m) {
        // Follow input 0 back to the network input it starts from; a modifier without inputs maps to
        // no network input. Sources are always earlier, so the walk ends.
        uint32_t current = m;
        uint32_t mapped = PModifierConnection::kNetworkInput;
        while (current < entries.getCount()) {
            const PModifierNetworkEntry* entry = entries.get(current);
            if (entry->modifier->getInputCount() == 0) {
                break;
            }
            // Only input 0 is followed. If modifier 2 reads modifier 0 there, and modifier 0 reads
            // network input 3, then modifier 2 maps to 3.
            const PModifierConnection& connection = entry->connections[0];
            if (connection.sourceModifier == PModifierConnection::kNetworkInput) {
                mapped = connection.sourceOutput;
                break;
            }
            current = connection.sourceModifier;
        }
        primaryInputMap[m] = mapped;
    }
    return PE_RESULT_NO_ERROR;
}

// Lists every output of every modifier, including those that a later modifier consumes. Numbers
// run through the whole network: after two outputs of modifier 0, the first output of modifier 1
// is number 2.
PResult PModifierNetwork::collectOutputs()
{
    uint32_t count = 0;
    for (uint32_t m = 0; m < entries.getCount(); ++m) {
        count += entries.get(m)->modifier->getOutputCount();
    }
    PResult result = outputs.setCount(count);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    uint32_t next = 0;
    // Reset here because prepare may run more than once. The sum is the number of bytes that one
    // element takes over all outputs.
    totalOutputElementSize = 0;
    for (uint32_t m = 0; m < entries.getCount(); ++m) {
        const PModifier* modifier = entries.get(m)->modifier;
        for (uint32_t o = 0; o < modifier->getOutputCount(); ++o) {
            const PModifierStreamDefinition* output = modifier->getOutput(o);
            *outputs.get(next++) = {output->renderType, m, o, elementSize(*output)};
            totalOutputElementSize += elementSize(*output);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Pairs a network input with an output of the same modifier when both carry the same nonzero
// writeBackId. Needs the finished input and output lists, since a pair is stored as two positions
// in them.
PResult PModifierNetwork::collectWriteBackPairs()
{
    // Answers the position of the matching output, or kNetworkInput as the sign that there is
    // none. It is used once to count and once to fill, so both passes agree.
    const auto findPair = [this](uint32_t n) {
        const PModifierNetworkStream* input = networkInputs.get(n);
        const PModifier* modifier = entries.get(input->modifier)->modifier;
        const uint32_t id = modifier->getInput(input->index)->writeBackId;
        // An id of 0 marks a stream that takes no part in write-back; without this test, unmarked
        // inputs and outputs would pair up.
        if (id == 0) {
            return PModifierConnection::kNetworkInput;
        }
        for (uint32_t o = 0; o < outputs.getCount(); ++o) {
            const PModifierNetworkStream* output = outputs.get(o);
            const PModifier* owner = entries.get(output->modifier)->modifier;
            if (owner == modifier && owner->getOutput(output->index)->writeBackId == id) {
                return o;
            }
        }
        return PModifierConnection::kNetworkInput;
    };
    uint32_t count = 0;
    for (uint32_t n = 0; n < networkInputs.getCount(); ++n) {
        count += findPair(n) != PModifierConnection::kNetworkInput ? 1 : 0;
    }
    PResult result = writeBackPairs.setCount(count);
    uint32_t next = 0;
    for (uint32_t n = 0; n < networkInputs.getCount() && result == PE_RESULT_NO_ERROR; ++n) {
        const uint32_t output = findPair(n);
        if (output != PModifierConnection::kNetworkInput) {
            *writeBackPairs.get(next++) = {n, output};
        }
    }
    return result;
}

// Gathers the parameters of all modifiers and keeps one definition per name, so that modifiers
// sharing a name share one parameter.
PResult PModifierNetwork::collectUniqueParameters()
{
    uint32_t total = 0;
    for (uint32_t m = 0; m < entries.getCount(); ++m) {
        total += entries.get(m)->modifier->getParameterCount();
    }
    if (total == 0) {
        return PE_RESULT_NO_ERROR;
    }
    // Sized for the case that no name repeats. Two morph modifiers get room for two pointers, but
    // uniqueParameterCount ends at 1, because both use "weights".
    auto* list =
        static_cast<const PModifierParameterDefinition**>(PMemory::allocate(size_t{total} * sizeof(void*)));
    if (list == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The old list is freed only after the new one exists, so a failed allocation leaves the old
    // list and its count intact.
    PMemory::freeAligned(uniqueParameters);
    uniqueParameters = list;
    uniqueParameterCount = 0;
    for (uint32_t m = 0; m < entries.getCount(); ++m) {
        const PModifier* modifier = entries.get(m)->modifier;
        for (uint32_t p = 0; p < modifier->getParameterCount(); ++p) {
            const PModifierParameterDefinition* definition = modifier->getParameter(p);
            bool repeated = false;
            // The first definition of a name wins. One without a name is never treated as a repeat
            // and is always kept.
            for (uint32_t k = 0; k < uniqueParameterCount && definition->name != nullptr && !repeated; ++k) {
                repeated = list[k]->name != nullptr && std::strcmp(list[k]->name, definition->name) == 0;
            }
            if (!repeated) {
                list[uniqueParameterCount++] = definition;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Expects the parser on the entry element and leaves it on the element after the entry's end. The
// entry must already exist in the network, and its sources too, which holds because load adds
// entries in order.
PResult PModifierNetwork::loadEntry(PParser& parser, uint32_t index, bool& complete)
{
    const char* name = nullptr;
    if (!parser.isCurrentElement(&entryClass) || !parser.readStringAttribute(entryNameAttributeId, name)) {
        printf("PModifierNetwork::load : %s: entry %u is not a MODIFIERNETWORKENTRY with a \"name\"\n",
               getName(), index);
        return PE_RESULT_CORRUPT_DATA;
    }
    const PModifier* modifier = PModifier::findModifier(name);
    if (modifier == nullptr) {
        printf("PModifierNetwork::load : %s: no modifier is registered as \"%s\"\n", getName(), name);
        complete = false;
        return PE_RESULT_CORRUPT_DATA;
    }
    // Creates the connection array in its default state, which the connections read below then
    // overwrite.
    PResult result = setModifier(index, modifier);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Moves from the entry to its first connection, or to its end marker when the modifier has no
    // inputs.
    if (!parser.nextElement(true)) {
        return parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : PE_RESULT_CORRUPT_DATA;
    }
    // The modifier decides how many connections are read, so the data must hold exactly one for
    // each input, in input order.
    for (uint32_t i = 0; i < modifier->getInputCount(); ++i) {
        int32_t source = 0;
        int32_t stream = 0;
        if (!parser.isCurrentElement(&connectionClass) ||
            !parser.getAttributeValue(connectionModifierAttributeId, &source) ||
            !parser.getAttributeValue(connectionStreamAttributeId, &stream)) {
            printf("PModifierNetwork::load : %s: input %u of entry %u has no MODIFIERNETWORKCONNECTION with "
                   "\"modifier\" and \"stream\"\n",
                   getName(), i, index);
            return PE_RESULT_CORRUPT_DATA;
        }
        (void)connectInput(index, i, static_cast<uint32_t>(source), static_cast<uint32_t>(stream));
        // The first step reaches the end of the connection element and the second goes past it, to
        // the next connection or the end of the entry. A connection that connectInput turned down
        // does not stop the load; the input keeps its default.
        result = parser.nextElement(true) && parser.nextElement(true) ? PE_RESULT_NO_ERROR
                                                                      : PE_RESULT_CORRUPT_DATA;
        if (result != PE_RESULT_NO_ERROR) {
            return parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : result;
        }
    }
    // Anything other than the end marker here means that the data holds more connections than the
    // registered modifier has inputs.
    if (parser.getCurrentElement() != PParser::getEndMarker() || !parser.nextElement(true)) {
        printf("PModifierNetwork::load : %s: entry %u holds more than its %u connections\n", getName(), index,
               modifier->getInputCount());
        return parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : PE_RESULT_CORRUPT_DATA;
    }
    return PE_RESULT_NO_ERROR;
}

// Replaces whatever the network held before. The attributes are read first, while the parser is
// still on the network's own element.
PResult PModifierNetwork::load(PParser& parser)
{
    int32_t declared = 0;
    if (!parser.getAttributeValue(modifierCountAttributeId, &declared) || declared < 0) {
        printf("PModifierNetwork::load : element without a valid \"modifierCount\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    const char* strategy = nullptr;
    // The default for data without the attribute.
    streamingStrategy = PModifierStreamingStrategy::ReduceLatency;
    if (parser.readStringAttribute(streamingStrategyAttributeId, strategy)) {
        streamingStrategy =
            static_cast<PModifierStreamingStrategy>(enumValueFromName(kStrategyNames, strategy));
    }
    prepared = false;
    const auto count = static_cast<uint32_t>(declared);
    // Frees the old entries and their connections, so loading into a used network starts from
    // nothing.
    PResult result = setModifierCount(0);
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::load(parser);
    }
    bool complete = true;
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        // The entries grow as they arrive, so a damaged count fails at the end of the data instead of
        // in one large allocation.
        result = parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : setModifierCount(i + 1);
        if (result == PE_RESULT_NO_ERROR) {
            result = loadEntry(parser, i, complete);
        }
    }
    // A network saved with no modifiers loads without an error but stays unprepared.
    if (result == PE_RESULT_NO_ERROR && complete && count != 0) {
        result = prepare();
    }
    return result;
}

// Writes the same structure that load expects: attributes, the base class part, then one element
// per entry with one empty element per input. Derived data is not written, since prepare rebuilds
// it after loading.
PResult PModifierNetwork::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(entries.getCount());
    PResult result = parser.setAttributeValue(modifierCountAttributeId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR) {
        const char* strategy = enumNameFromValue(kStrategyNames, static_cast<int32_t>(streamingStrategy));
        result = parser.setAttributeValue(streamingStrategyAttributeId, PAttributeType::String, strategy);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    for (uint32_t m = 0; m < entries.getCount() && result == PE_RESULT_NO_ERROR; ++m) {
        const PModifierNetworkEntry* entry = entries.get(m);
        // An entry is stored by its modifier's name, so an empty one cannot be written. The
        // elements before it have already gone to the parser by then.
        if (entry->modifier == nullptr) {
            printf("PModifierNetwork::save : %s: entry %u has no modifier\n", getName(), m);
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
        result = parser.beginElement(&entryClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(entryNameAttributeId, PAttributeType::String,
                                              entry->modifier->getName());
        }
        for (uint32_t i = 0; i < entry->modifier->getInputCount() && result == PE_RESULT_NO_ERROR; ++i) {
            // The file format has signed integers, so large unsigned values such as kNetworkInput
            // pass through a cast here and return unchanged through the opposite cast in
            // loadEntry.
            const auto source = static_cast<int32_t>(entry->connections[i].sourceModifier);
            const auto stream = static_cast<int32_t>(entry->connections[i].sourceOutput);
            result = parser.beginElement(&connectionClass);
            if (result == PE_RESULT_NO_ERROR) {
                result =
                    parser.setAttributeValue(connectionModifierAttributeId, PAttributeType::Integer, &source);
            }
            if (result == PE_RESULT_NO_ERROR) {
                result =
                    parser.setAttributeValue(connectionStreamAttributeId, PAttributeType::Integer, &stream);
            }
            if (result == PE_RESULT_NO_ERROR) {
                result = parser.endEmptyElement();
            }
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endElement(&entryClass);
        }
    }
    return result;
}

// The clone must itself be a PModifierNetwork, because the cast is not checked. It shares the
// modifier descriptors but gets connection arrays of its own.
PResult PModifierNetwork::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    auto* copy = static_cast<PModifierNetwork*>(clone);
    if (result == PE_RESULT_NO_ERROR) {
        copy->streamingStrategy = streamingStrategy;
        result = copy->setModifierCount(entries.getCount());
    }
    for (uint32_t m = 0; m < entries.getCount() && result == PE_RESULT_NO_ERROR; ++m) {
        const PModifierNetworkEntry* entry = entries.get(m);
        result = copy->setModifier(m, entry->modifier);
        const uint32_t inputs = entry->modifier != nullptr ? entry->modifier->getInputCount() : 0;
        for (uint32_t i = 0; i < inputs && result == PE_RESULT_NO_ERROR; ++i) {
            // Copied directly, without connectInput, since the checks were made when this network
            // was connected. setModifier has just created an array of the same length.
            copy->entries.get(m)->connections[i] = entry->connections[i];
        }
    }
    // The clone computes its own lists and offsets, so none of them point into this network. An
    // empty entry cuts the clone short at that place.
    return result == PE_RESULT_NO_ERROR ? copy->prepare() : result;
}

// Needs the modifiers to be registered first and the internal database to exist. It stops at the
// first failure, leaving the slots filled so far in place and the rest null.
PResult PModifierNetwork::createBuiltInModifierNetworks()
{
    // Holds the database until the function returns, for all the networks created below.
    PDatabaseLock lock(PDatabase::getInternalDatabase());
    PDatabase* database = lock.getDatabase();
    if (database == nullptr) {
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    // Drops the old pointers first, so that after a failure no slot still shows a network from an
    // earlier call.
    clearBuiltInModifierNetworks();
    for (uint32_t slot = 0; slot < kBuiltInNetworkCount; ++slot) {
        PModifierNetwork* network = nullptr;
        PResult result = database->createObject<PModifierNetwork>(kBuiltIns[slot].name, network);
        if (result == PE_RESULT_NO_ERROR) {
            result = fillBuiltIn(network, kBuiltIns[slot]);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // Stored only after filling and preparing succeeded, so getBuiltInModifierNetwork never
        // hands out a half-built network.
        builtInNetworks[slot] = network;
    }
    return PE_RESULT_NO_ERROR;
}

// Only forgets the pointers; the networks are not deleted here.
void PModifierNetwork::clearBuiltInModifierNetworks()
{
    for (PModifierNetwork*& network : builtInNetworks) {
        network = nullptr;
    }
}

// Answers null for an index out of range as well as for a slot that has not been built, so callers
// have to check the result.
PModifierNetwork* getBuiltInModifierNetwork(uint32_t index)
{
    return index < PModifierNetwork::kBuiltInNetworkCount ? builtInNetworks[index] : nullptr;
}

} // namespace Ruviv
