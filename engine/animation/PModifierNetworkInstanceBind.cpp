/*
 * Works out which source stream or network output feeds each shader input, which source stream
 * feeds each network input, and how much memory the outputs need. bindShaderStreams resets the
 * pairs, fills them through bindIncremental or bindFull and ends in buildStreamMap. Both binders
 * set shaderMap and the output stream ids before bindNetworkInputs, which reads them.
 * buildStreamMap goes from modifierInputs to unique inputs, then to storage and block layout, and
 * last hands the streams to the base class.
 */
#include "animation/PModifierNetworkInstance.h"

#include "animation/PModifier.h"
#include "animation/PModifierKernels.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkTrace.h"
#include "base/PMemory.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "core/PLinkProxy.h"
#include "core/PLinkResolver.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderProgram.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

// In shaderMap a pair with source kUnbound and a set stream names an output stream by its index,
// while kUnbound in both fields means nothing is bound yet.
constexpr uint32_t kUnbound = PModifierInputPair::kUnbound;
// Use marks at or above this are not considered taken by an input.
constexpr int32_t kUseMarkLimit = 1000;

// 130 with a multiple of 128 gives (130 + 127) / 128 = 2, so 256; 128 stays 128 and 0 stays 0. The
// multiple must not be 0, and value + multiple - 1 has to fit in 32 bits.
constexpr uint32_t roundUp(uint32_t value, uint32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// A source stream a network input may read.
struct Candidate
{
    uint32_t source;
    uint32_t stream;
    const PRenderType* renderType;
    uint32_t dataTypeId;
    // -1 until a network input takes the candidate, then the index of the last input that took it;
    // bindNetworkInputs prefers the lowest mark.
    int32_t useMark;
};

uint32_t dataTypeIdOf(const PRenderStream* stream)
{
    const PDataType* type = stream->getDataType();
    return type != nullptr ? type->getId() : kDataTypeNull;
}

// Null stands for no shader group or no such input. The output searches in bindFull and
// deriveShaderMap test for it, since an output whose trace failed has a null type too and would
// match.
const PRenderType* shaderInputType(const PShaderGroup* group, uint32_t k)
{
    const PShaderStreamInput* input = group != nullptr ? group->getStreamInput(k) : nullptr;
    return input != nullptr ? input->renderType : nullptr;
}

// Whether network output o comes after the packet stage (every output does without one).
bool isAfterPacketStage(const PModifierNetwork& network, uint32_t output)
{
    // With a first packet modifier of 2 and a count of 3 the end is 5: an output of modifier 5
    // qualifies, one of modifier 4 does not. The signed 64-bit sum keeps a negative end from
    // wrapping to a large value.
    const int64_t end =
        static_cast<int64_t>(network.getFirstPacketModifier()) + network.getPacketModifierCount();
    return static_cast<int64_t>(network.getOutput(output)->modifier) >= end;
}

} // namespace

bool PModifierNetworkInstance::sourceHasStream(const PRenderType* renderType, uint32_t dataTypeId) const
{
    for (uint32_t s = 0; s < getSourceCount(); ++s) {
        const PRenderDataSource* source = getSource(s);
        for (uint32_t k = 0; source != nullptr && k < source->getStreamCount(); ++k) {
            const PRenderStream* stream = source->getStream(k);
            if (stream != nullptr && stream->getRenderType() == renderType &&
                dataTypeIdOf(stream) == dataTypeId) {
                return true;
            }
        }
    }
    return false;
}

PResult PModifierNetworkInstance::resetShaderMap()
{
    const uint32_t count = getStreamCount();
    if (shaderMap.setCount(count) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t k = 0; k < count; ++k) {
        *shaderMap.get(k) = {};
    }
    for (uint32_t i = 0; i < modifierInputs.getCount(); ++i) {
        *modifierInputs.get(i) = {};
    }
    return PE_RESULT_NO_ERROR;
}

// The reset comes first because both binders read an unbound pair as still to be filled.
// buildStreamMap returns at once if the stream map counts as valid at that point.
PResult PModifierNetworkInstance::bindShaderStreams(bool full)
{
    PResult result = resetShaderMap();
    if (result == PE_RESULT_NO_ERROR) {
        result = full ? bindFull() : bindIncremental();
    }
    return result == PE_RESULT_NO_ERROR ? buildStreamMap() : result;
}

// Prefers the sources and asks the network for what they cannot feed, the reverse of bindFull.
// Outputs are tried from index 0 upwards, and two shader inputs served by one output still get an
// output stream each.
PResult PModifierNetworkInstance::bindIncremental()
{
    const PShaderGroup* group = getShaderGroup();
    // What the sources can feed on their own; entries the mapping could not set keep old values, so
    // each is taken only when its stream is of the input's render type.
    (void)autoMapStreams(false);
    uint32_t unmapped = 0;
    for (uint32_t k = 0; k < shaderMap.getCount(); ++k) {
        const PRenderStreamMapEntry entry = getStreamMapEntry(k);
        const PRenderDataSource* source = getSource(entry.sourceIndex);
        const PRenderStream* stream = source != nullptr ? source->getStream(entry.streamIndex) : nullptr;
        if (stream != nullptr && stream->getRenderType() == shaderInputType(group, k)) {
            *shaderMap.get(k) = {entry.sourceIndex, entry.streamIndex};
        } else {
            ++unmapped;
        }
    }
    if (unmapped == 0) {
        return PE_RESULT_NO_ERROR;
    }
    if (network == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    PResult result = resizeOutputStreams(unmapped);
    uint32_t d = 0;
    for (uint32_t k = 0; k < shaderMap.getCount() && result == PE_RESULT_NO_ERROR; ++k) {
        if (shaderMap.get(k)->source != kUnbound) {
            continue;
        }
        const PRenderType* wanted = shaderInputType(group, k);
        bool found = false;
        for (uint32_t o = 0; o < network->getOutputCount() && !found; ++o) {
            const PRenderType* traced = nullptr;
            uint32_t networkInput = 0;
            if (traceOutputType(*network, o, traced, networkInput) != PE_RESULT_NO_ERROR) {
                continue;
            }
            // A successful trace without a type means the output hands on the render type of
            // network input networkInput. It can serve any wanted type, provided a source has a
            // stream of that type in the data type the modifier input reads.
            if (traced == nullptr) {
                const uint32_t dataTypeId =
                    network->getEntry(network->getNetworkInput(networkInput)->modifier)
                        ->modifier->getInput(network->getNetworkInput(networkInput)->index)
                        ->dataTypeId;
                found = sourceHasStream(wanted, dataTypeId);
            } else {
                found = traced == wanted && isAfterPacketStage(*network, o);
            }
            if (found) {
                // The stream id is the network output index, by which bindNetworkInputs and the
                // layout methods get back from a stream to its output.
                result = setDynamicStreamId(d, o);
                *shaderMap.get(k) = {kUnbound, d++};
            }
        }
        if (!found) {
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
    }
    return result == PE_RESULT_NO_ERROR ? bindNetworkInputs() : result;
}

// Prefers network outputs and falls back to the sources. It traces the outputs, lets pass-through
// outputs claim a type, picks the outputs to produce and fills the remaining inputs from sources.
// The search runs from the highest output down, so a later output wins over an earlier one of the
// same type.
PResult PModifierNetworkInstance::bindFull()
{
    if (network == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    const PShaderGroup* group = getShaderGroup();
    const uint32_t outputCount = network->getOutputCount();
    constexpr uint32_t kMaxOutputs = 256;
    if (outputCount > kMaxOutputs) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // Render type claimed for a pass-through output, indexed by the output where its trace ends.
    const PRenderType* claimedFor[kMaxOutputs] = {};
    const PRenderType* tracedType[kMaxOutputs] = {};
    uint32_t tracedInput[kMaxOutputs] = {};
    for (uint32_t o = 0; o < outputCount; ++o) {
        // A failed trace is stored as no type and no input. A pass-through output has no type
        // either but keeps a real input index, which tells the two apart below.
        if (traceOutputType(*network, o, tracedType[o], tracedInput[o]) != PE_RESULT_NO_ERROR) {
            tracedType[o] = nullptr;
            tracedInput[o] = kUnbound;
        }
    }
    // Claiming: pass-through outputs are given to the shader input whose type a source can feed.
    for (uint32_t k = 0; k < shaderMap.getCount(); ++k) {
        const PRenderType* wanted = shaderInputType(group, k);
        for (uint32_t o = outputCount; wanted != nullptr && o-- > 0;) {
            if (tracedType[o] != nullptr) {
                if (tracedType[o] == wanted && isAfterPacketStage(*network, o)) {
                    break;
                }
                continue;
            }
            const PRenderType* forward = nullptr;
            uint32_t dataTypeId = 0;
            uint32_t end = 0;
            // The trace runs forward from the input, and the claim goes to the output where it
            // ends, which need not be o. forward stays null when nothing on the way fixes a type.
            // An output already claimed is not claimed again.
            if (tracedInput[o] != kUnbound &&
                traceInputType(*network, tracedInput[o], forward, dataTypeId, end) == PE_RESULT_NO_ERROR &&
                forward == nullptr && end < outputCount && claimedFor[end] == nullptr &&
                sourceHasStream(wanted, dataTypeId)) {
                claimedFor[end] = wanted;
                break;
            }
        }
    }
    uint32_t chosen[kMaxOutputs];
    uint32_t chosenCount = 0;
    for (uint32_t k = 0; k < shaderMap.getCount(); ++k) {
        const PRenderType* wanted = shaderInputType(group, k);
        for (uint32_t o = outputCount; wanted != nullptr && o-- > 0;) {
            // Shader inputs of one render type share an output. If inputs want A, B, A and outputs
            // 4 and 2 carry A and B, chosen becomes 4, 2 and the inputs map to output streams 0,
            // 1, 0.
            if (tracedType[o] == wanted || claimedFor[o] == wanted) {
                uint32_t position = 0;
                while (position < chosenCount && chosen[position] != o) {
                    ++position;
                }
                if (position == chosenCount) {
                    chosen[chosenCount++] = o;
                }
                *shaderMap.get(k) = {kUnbound, position};
                break;
            }
        }
    }
    PResult result = resizeOutputStreams(chosenCount);
    for (uint32_t d = 0; d < chosenCount && result == PE_RESULT_NO_ERROR; ++d) {
        result = setDynamicStreamId(d, chosen[d]);
    }
    for (uint32_t k = 0; k < shaderMap.getCount() && result == PE_RESULT_NO_ERROR; ++k) {
        // An input fed by an output stream still has source at kUnbound, so testing source alone
        // would replace it with a source stream.
        if (shaderMap.get(k)->source != kUnbound || shaderMap.get(k)->stream != kUnbound) {
            continue;
        }
        const PRenderType* wanted = shaderInputType(group, k);
        bool found = false;
        for (uint32_t s = 0; s < getSourceCount() && !found; ++s) {
            const PRenderDataSource* source = getSource(s);
            if (source == nullptr || source->hasPackets()) {
                continue;
            }
            const uint32_t stream = source->findStream(wanted, 0);
            if (stream < source->getStreamCount()) {
                *shaderMap.get(k) = {s, stream};
                found = true;
            }
        }
        if (!found) {
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
    }
    return result == PE_RESULT_NO_ERROR ? bindNetworkInputs() : result;
}

// Picks a source stream for each network input by render type and data type. Needs shaderMap and
// the output stream ids in place, since an input whose type the network does not fix takes it from
// the shader input it ends up feeding.
PResult PModifierNetworkInstance::bindNetworkInputs()
{
    if (network == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    constexpr uint32_t kMaxCandidates = 256;
    Candidate candidates[kMaxCandidates];
    uint32_t candidateCount = 0;
    // Ordinary render types first, per-instance ones after them.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t s = 0; s < getSourceCount(); ++s) {
            const PRenderDataSource* source = getSource(s);
            for (uint32_t k = 0; source != nullptr && k < source->getStreamCount(); ++k) {
                const PRenderStream* stream = source->getStream(k);
                if (stream == nullptr || (stream->getRenderType()->isPerInstance() ? 1 : 0) != pass) {
                    continue;
                }
                if (candidateCount == kMaxCandidates) {
                    return PE_RESULT_OUT_OF_RANGE;
                }
                candidates[candidateCount++] = {s, k, stream->getRenderType(), dataTypeIdOf(stream), -1};
            }
        }
    }
    const PShaderGroup* group = getShaderGroup();
    for (uint32_t i = 0; i < network->getNetworkInputCount() && i < modifierInputs.getCount(); ++i) {
        const PRenderType* wanted = nullptr;
        uint32_t dataTypeId = 0;
        uint32_t output = 0;
        PResult result = traceInputType(*network, i, wanted, dataTypeId, output);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // The shader input that reads this output decides the type. The scan looks for the output
        // stream whose id is output; with no match mapped stays 0 and shader input 0 gives the
        // type.
        if (wanted == nullptr && group != nullptr) {
            uint32_t mapped = 0;
            for (uint32_t k = 0; k < shaderMap.getCount(); ++k) {
                const PModifierInputPair pair = *shaderMap.get(k);
                const PDynamicStream* stream =
                    pair.source == kUnbound ? outputStreams.getStream(pair.stream) : nullptr;
                if (stream != nullptr && stream->getId() == output) {
                    mapped = k;
                    break;
                }
            }
            wanted = shaderInputType(group, mapped);
        }
        Candidate* best = nullptr;
        for (uint32_t c = 0; c < candidateCount; ++c) {
            Candidate& candidate = candidates[c];
            const bool firstFlagged = candidate.renderType->isPerInstance();
            // A match must have exactly the wanted render type. Once an ordinary candidate is
            // best, the per-instance ones behind it cannot match, and the scan can stop.
            if (best != nullptr && firstFlagged && !best->renderType->isPerInstance()) {
                break;
            }
            if (candidate.renderType != wanted || candidate.dataTypeId != dataTypeId ||
                candidate.useMark >= kUseMarkLimit) {
                continue;
            }
            // The least recently taken stream wins, and the strict comparison keeps the earlier
            // one on a tie. With two equal streams A and B, input 0 takes A, input 1 takes B
            // because its mark is still -1, and input 2 takes A again because 0 is below 1.
            if (best == nullptr || candidate.useMark < best->useMark) {
                best = &candidate;
            }
        }
        if (best == nullptr) {
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
        best->useMark = static_cast<int32_t>(i);
        *modifierInputs.get(i) = {best->source, best->stream};
    }
    return setupWritebackStreams();
}

// Reduces the pairs of the network inputs to a list without duplicates, plus an index from each
// input into it. Inputs (0,1), (0,2), (0,1) give two unique inputs and the indices 0, 1, 0, so a
// shared stream adds its bytes per element once.
PResult PModifierNetworkInstance::collectUniqueInputs()
{
    releaseUniqueInputLinks();
    inputBytesPerElement = 0;
    const uint32_t inputCount = modifierInputs.getCount();
    if (uniqueInputs.setCount(inputCount) != PE_RESULT_NO_ERROR ||
        uniqueInputOfInput.setCount(inputCount) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    uint32_t uniqueCount = 0;
    for (uint32_t i = 0; i < inputCount; ++i) {
        const PModifierInputPair pair = *modifierInputs.get(i);
        if (pair.source == kUnbound && pair.stream == kUnbound) {
            uniqueInputs.shrink(0);
            uniqueInputOfInput.shrink(0);
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
        uint32_t u = 0;
        while (u < uniqueCount &&
               (uniqueInputs.get(u)->source != pair.source || uniqueInputs.get(u)->stream != pair.stream)) {
            ++u;
        }
        const PRenderDataSource* source = getSource(pair.source);
        if (u == uniqueCount && source != nullptr) {
            const PRenderStream* stream = source->getStream(pair.stream);
            const PDataType* type = stream != nullptr ? stream->getDataType() : nullptr;
            const uint32_t size = type != nullptr ? type->getSize() : 0;
            *uniqueInputs.get(uniqueCount++) = {pair.source, pair.stream, size, nullptr};
            inputBytesPerElement += size;
        }
        *uniqueInputOfInput.get(i) = u;
    }
    uniqueInputs.shrink(uniqueCount);
    return linkUniqueInputs();
}

// Does nothing while the map is valid. Each step needs the one before: the unique inputs give the
// packet plan or the element count, those give the storage size, and that size is the limit for
// laying out the output block.
PResult PModifierNetworkInstance::buildStreamMap()
{
    if (isStreamMapValid()) {
        return PE_RESULT_NO_ERROR;
    }
    if (network == nullptr) {
        return PRenderStreamInstance::buildStreamMap();
    }
    if (modifierCount != network->getModifierCount() ||
        modifierInputs.getCount() != network->getNetworkInputCount()) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    PResult result = PE_RESULT_NO_ERROR;
    if (outputStreams.getCount() == 0 && writebackStreams.getCount() == 0) {
        result = setupStorage(0, 0);
    } else {
        result = collectUniqueInputs();
        if (result == PE_RESULT_NO_ERROR && packetModifierCount != 0) {
            result = buildPacketPlan();
            descriptorSize = computeDescriptorSize();
        } else if (result == PE_RESULT_NO_ERROR) {
            packetCount = 0;
            indexCapacity = 0;
            // Without packets one element count holds for the whole instance, taken from the first
            // unique input with a linked stream.
            for (uint32_t u = 0; u < uniqueInputs.getCount(); ++u) {
                if (uniqueInputs.get(u)->renderStream != nullptr) {
                    maxElementCount = uniqueInputs.get(u)->renderStream->getElementCount();
                    break;
                }
            }
            lastIndexCount = maxElementCount;
            descriptorSize = computeDescriptorSize();
            result = setupStorage(maxElementCount, 0);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = layoutOutputBlock(getMemorySizeForProcess());
        }
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    applyStreamMap();
    updateStreamHash();
    countOutputs();
    (void)PRenderInstance::buildStreamMap();
    return PE_RESULT_NO_ERROR;
}

// Adds the tail for packets or the one for plain streams to the fixed part and rounds up to a
// multiple of 128, so 300 bytes become 384. It counts the unique inputs, packet inputs and streams
// as they stand, so a change to them calls for a new computation.
uint32_t PModifierNetworkInstance::computeDescriptorSize() const
{
    size_t size = modifierJobFixedSize(modifierCount);
    if (network != nullptr && packetModifierCount != 0) {
        PModifierPacketTailCounts counts;
        counts.packetSizeCount = packetInputs.getCount();
        counts.uniqueInputCount = uniqueInputs.getCount();
        counts.dynamicStreamCount = outputStreams.getCount() + writebackStreams.getCount();
        counts.packetModifierCount = network->getPacketModifierCount();
        counts.packetModifierInputCount = network->getPacketInputCount();
        counts.packetOutputCount = network->getPacketOutputCount();
        counts.firstPacketModifier = static_cast<uint32_t>(network->getFirstPacketModifier());
        counts.totalInputCount = network->getTotalInputCount();
        counts.totalOutputCount = network->getOutputCount();
        size += modifierPacketTailSize(counts);
    } else if (network != nullptr) {
        size += modifierStreamTailSize(uniqueInputs.getCount(),
                                       outputStreams.getCount() + writebackStreams.getCount(),
                                       network->getTotalInputCount(), network->getOutputCount());
    }
    return roundUp(static_cast<uint32_t>(size), 128);
}

// Gives the type the network fixes or, for a pass-through output, the type of the source stream
// bound to its network input, so the answer depends on modifierInputs. network must be set for an
// existing output stream.
const PRenderType* PModifierNetworkInstance::getOutputStreamRenderType(uint32_t outputStream) const
{
    const PDynamicStream* stream = outputStreams.getStream(outputStream);
    const PRenderType* traced = nullptr;
    uint32_t networkInput = 0;
    if (stream == nullptr ||
        traceOutputType(*network, stream->getId(), traced, networkInput) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    if (traced != nullptr) {
        return traced;
    }
    const PModifierInputPair pair = getModifierInput(networkInput);
    const PRenderDataSource* source = getSource(pair.source);
    const PRenderStream* sourceStream = source != nullptr ? source->getStream(pair.stream) : nullptr;
    return sourceStream != nullptr ? sourceStream->getRenderType() : nullptr;
}

PResult PModifierNetworkInstance::layoutOutputBlock(uint32_t limit)
{
    PDataBlock* block = outputStreams.getBlock();
    if (block == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    for (uint32_t i = 0; i < outputStreams.getCount(); ++i) {
        const PModifierNetworkStream* output = network->getOutput(outputStreams.getStream(i)->getId());
        if (output == nullptr) {
            return PE_RESULT_CORRUPT_DATA;
        }
        // When no type can be derived, the block keeps the one it has, such as one set by
        // loadCompile.
        if (const PRenderType* renderType = getOutputStreamRenderType(i)) {
            (void)PDynamicStreamArray::setStreamRenderType(*block, i, renderType);
        }
        const PModifierStreamDefinition* definition =
            network->getEntry(output->modifier)->modifier->getOutput(output->index);
        (void)PDynamicStreamArray::setStreamDataType(*block, i, getRenderDataType(definition->dataTypeId));
    }
    return PDynamicStreamArray::allocateStorage(*block, maxElementCount, limit);
}

// Sums the memory of the output streams, each rounded up to 128 bytes by itself: 100 elements of
// 12 bytes take 1280 bytes, not 1200. buildStreamMap later passes this sum to layoutOutputBlock as
// the limit.
PResult PModifierNetworkInstance::setupStorage(uint32_t elementCount, uint32_t indexCount)
{
    if (network == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    maxElementCount = elementCount;
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < outputStreams.getCount(); ++i) {
        const PModifierNetworkStream* output = network->getOutput(outputStreams.getStream(i)->getId());
        if (output == nullptr) {
            return PE_RESULT_CORRUPT_DATA;
        }
        const uint32_t typeId =
            network->getEntry(output->modifier)->modifier->getOutput(output->index)->dataTypeId;
        const PDataType* type = getRenderDataType(typeId);
        if (type != nullptr && typeId != kDataTypeNull) {
            bytes += roundUp(type->getSize() * elementCount, 128);
        }
    }
    setMemorySizeForProcess(bytes);
    if (PDataBlock* block = outputStreams.getBlock()) {
        const PResult result = PDynamicStreamArray::allocateStorage(*block, elementCount, 0);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    indexCapacity = indexCount;
    const PModifierStreamDefinition* indexOutput = network->getPacketIndexOutput();
    if (indexOutput == nullptr) {
        setDynamicIndexCount(0);
        return PE_RESULT_NO_ERROR;
    }
    const PResult result = refreshOutputIndexSource();
    // The sign carries the index width: 10 ushort indices are stored as -16, 10 of another type as
    // 12. indexCapacity keeps the unrounded 10.
    if (indexCount == 0) {
        setDynamicIndexCount(0);
    } else if (indexOutput->dataTypeId == kDataTypeUshort) {
        setDynamicIndexCount(-static_cast<int32_t>(roundUp(indexCount, 8)));
    } else {
        setDynamicIndexCount(static_cast<int32_t>(roundUp(indexCount, 4)));
    }
    return result;
}

// Output streams get no stream map entry, just the stream itself, which is why deriveShaderMap has
// to find them again by render type.
void PModifierNetworkInstance::applyStreamMap()
{
    for (uint32_t k = 0; k < shaderMap.getCount() && k < getStreamCount(); ++k) {
        const PModifierInputPair pair = *shaderMap.get(k);
        PRenderStream* stream = nullptr;
        if (const PRenderDataSource* source = getSource(pair.source)) {
            stream = source->getStream(pair.stream);
            (void)setStreamMapEntry(k, pair.source, pair.stream);
        } else if (pair.source == kUnbound && pair.stream != kUnbound) {
            stream = outputStreams.getStream(pair.stream);
        }
        (void)setStream(k, stream, getDefaultLinkHandler());
    }
}

// Rebuilds shaderMap for a loaded instance, since save does not write it. Needs modifierInputs and
// the output stream ids in place, because a pass-through output gets its type from its bound
// source stream. Output streams are tried before the stored source entry.
void PModifierNetworkInstance::deriveShaderMap()
{
    const PShaderGroup* group = getShaderGroup();
    if (network == nullptr || shaderMap.setCount(getStreamCount()) != PE_RESULT_NO_ERROR) {
        return;
    }
    for (uint32_t k = 0; k < shaderMap.getCount(); ++k) {
        const PRenderType* wanted = shaderInputType(group, k);
        PModifierInputPair pair;
        for (uint32_t d = 0; d < outputStreams.getCount() && pair.stream == kUnbound; ++d) {
            if (wanted != nullptr && getOutputStreamRenderType(d) == wanted) {
                pair = {kUnbound, d};
            }
        }
        if (pair.stream == kUnbound) {
            const PRenderStreamMapEntry entry = getStreamMapEntry(k);
            const PRenderDataSource* source = getSource(entry.sourceIndex);
            const PRenderStream* stream = source != nullptr ? source->getStream(entry.streamIndex) : nullptr;
            if (stream != nullptr && stream->getRenderType() == wanted) {
                pair = {entry.sourceIndex, entry.streamIndex};
            }
        }
        *shaderMap.get(k) = pair;
    }
}

bool PModifierNetworkInstance::isExternalOutput(uint32_t output) const
{
    for (uint32_t i = 0; i < outputStreams.getCount(); ++i) {
        if (outputStreams.getStream(i) != nullptr && outputStreams.getStream(i)->getId() == output) {
            return true;
        }
    }
    for (uint32_t w = 0; w < network->getWriteBackPairCount(); ++w) {
        if (network->getWriteBackPair(w)->output == output) {
            return true;
        }
    }
    return false;
}

void PModifierNetworkInstance::countOutputs()
{
    externalOutputCount = 0;
    internalOutputCount = 0;
    for (uint32_t o = 0; network != nullptr && o < network->getOutputCount(); ++o) {
        if (isExternalOutput(o)) {
            ++externalOutputCount;
        } else {
            ++internalOutputCount;
        }
    }
}

// Drops what a build produced but leaves shaderMap and modifierInputs alone, so buildStreamMap can
// build again from the same bindings.
void PModifierNetworkInstance::clearStreamMap()
{
    if (!isStreamMapValid()) {
        return;
    }
    PRenderInstance::clearStreamMap();
    // Lets the next clampSkinIndices run even for the same joint count, as the unique inputs may
    // point to other data by then.
    skinIndexJointCount = 0;
    releaseUniqueInputLinks();
    uniqueInputs.shrink(0);
    clearPacketPlan();
}

// Gives skin index streams that reach past the joint count a corrected copy and leaves the source
// stream unchanged. The work is done once per joint count; copies made for the previous count are
// freed first.
void PModifierNetworkInstance::clampSkinIndices(uint32_t jointCount)
{
    if (network == nullptr || skinIndexJointCount == jointCount) {
        return;
    }
    skinIndexJointCount = jointCount;
    for (uint32_t c = 0; c < skinIndexCopies.getCount(); ++c) {
        PMemory::freeAligned(skinIndexCopies.get(c)->data);
    }
    skinIndexCopies.shrink(0);
    for (uint32_t i = 0; i < network->getNetworkInputCount() && i < modifierInputs.getCount(); ++i) {
        const uint32_t u = getUniqueInputOfInput(i);
        const PModifierUniqueInput* unique = uniqueInputs.get(u);
        const PRenderStream* stream = unique != nullptr ? unique->renderStream : nullptr;
        const PDataType* type = stream != nullptr ? stream->getDataType() : nullptr;
        // The last comparison leaves out an input that getUniqueInputData already serves from
        // somewhere other than the stream.
        if (network->getNetworkInput(i)->renderType != &PRenderType::skinIndices || stream == nullptr ||
            stream->getData() == nullptr || type == nullptr || type->getSize() != 4 ||
            unique->elementSize != 4 || getUniqueInputData(u) != stream->getData()) {
            continue;
        }
        const uint8_t* indices = stream->getData();
        const size_t bytes = size_t{stream->getElementCount()} * 4;
        // With 60 joints, index 59 passes and index 60 leads to a copy. An empty stream passes as
        // well, so no block of zero bytes is requested.
        if (std::all_of(indices, indices + bytes, [jointCount](uint8_t index) { return index < jointCount; })) {
            continue;
        }
        auto* copy = static_cast<uint8_t*>(PMemory::allocate(bytes));
        const uint32_t at = skinIndexCopies.getCount();
        // The list owns the copy once its slot is there. Until then a failure has to free it here,
        // and the input goes on reading the stream.
        if (copy == nullptr || skinIndexCopies.setCount(at + 1) != PE_RESULT_NO_ERROR) {
            PMemory::freeAligned(copy);
            printf("PModifierNetworkInstance : %s: no memory to copy skin indices at or above the joint count "
                   "%u\n",
                   getName(), jointCount);
            continue;
        }
        std::memcpy(copy, indices, bytes);
        *skinIndexCopies.get(at) = {u, copy};
        // The qualifier is needed: inside this member the plain name would find the member itself
        // and hide the free function.
        const uint32_t changed = Ruviv::clampSkinIndices(copy, stream->getElementCount(), jointCount);
        printf("PModifierNetworkInstance : %s: %u skin indices at or above the joint count %u use joint 0\n",
               getName(), changed, jointCount);
    }
}

} // namespace Ruviv
