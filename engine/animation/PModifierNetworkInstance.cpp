/*
 * Ties a modifier network to the data sources and shader streams of one render instance, and draws
 * what the modifiers produce. Attaching a network sizes the per-network state: run records, input
 * bindings, parameters, write-back streams and scratch memory; shader streams are bound after
 * that. Each network input holds a source and stream pair, and a second array maps it to an entry
 * in the list of unique inputs. A job's descriptor stays held until it is released, when its
 * result counts are kept for drawing. Networks with packet modifiers take separate paths in
 * drawing and cloning.
 */
#include "animation/PModifierNetworkInstance.h"

#include "animation/PModifier.h"
#include "animation/PModifierJobMemoryPool.h"
#include "animation/PModifierJobs.h"
#include "animation/PModifierNetwork.h"
#include "base/PHashName.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PLinkProxy.h"
#include "core/PLinkResolver.h"
#include "core/PUniqueName.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderInterface.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"

#include <cstring>

namespace Ruviv {

namespace {

// Primitive handed to the output index source when the network reports a negative first packet
// modifier.
constexpr uint32_t kNoPrimitive = 10;

} // namespace

PModifierNetworkInstance::PModifierNetworkInstance(PDatabase* database, const char* name)
    : PRenderStreamInstance(database, name), PShaderParameterGroup(true, this)
{
}

PModifierNetworkInstance::~PModifierNetworkInstance()
{
    // This comes first because it waits for a running job; the links and buffers below must not go
    // while one is still in flight.
    releaseDescriptor();
    PMemory::freeAligned(parameterScratch);
    parameterScratch = nullptr;
    releaseUniqueInputLinks();
    (void)PLinkResolver::releaseLink(this, PLinkProxy<PModifierNetwork>(&network));
    (void)releaseValueLinks(this);
    deleteOutputIndexSource();
    // The definitions were built by placement new in raw memory, and freeing that memory runs no
    // destructors, so each name has to be released by hand beforehand.
    for (uint32_t i = 0; i < parameterDefinitionCount; ++i) {
        parameterDefinitions[i].releaseName();
    }
    PMemory::freeAligned(parameterDefinitions);
}

const PShaderParameterDefinition* PModifierNetworkInstance::getParameterDefinition(uint32_t index) const
{
    // The definitions stay allocated after the network link is released, so the network is tested
    // as well as the index.
    return network != nullptr && index < parameterDefinitionCount ? &parameterDefinitions[index] : nullptr;
}

void PModifierNetworkInstance::releaseDescriptor()
{
    // The job must be finished before its descriptor goes back to the pool, since the header read
    // below lies in that same memory.
    if (job != nullptr) {
        finishModifierJob(job);
        job = nullptr;
    }
    if (descriptor != nullptr) {
        const PModifierJobHeader& header = *getJobHeader(descriptor);
        // A header still marked pending holds no result, so the counts of the previous job are
        // kept. Otherwise they are copied out now, because draw needs lastIndexCount after the
        // descriptor is gone.
        if (header.resultCount != kModifierJobPending) {
            lastIndexCount = header.resultCount;
            lastSecondCount = header.secondCount;
        }
        getModifierJobMemoryPool().release(descriptor, heldDescriptorSize);
        descriptor = nullptr;
        heldDescriptorSize = 0;
    }
}

PResult PModifierNetworkInstance::setModifierInput(uint32_t i, uint32_t source, uint32_t stream)
{
    // Only the source index is checked here; the stream index is stored as given and is looked up
    // when the binding is used.
    if (i >= modifierInputs.getCount() || source >= getSourceCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    *modifierInputs.get(i) = {source, stream};
    return PE_RESULT_NO_ERROR;
}

PModifierInputPair PModifierNetworkInstance::getModifierInput(uint32_t i) const
{
    const PModifierInputPair* pair = modifierInputs.get(i);
    return pair != nullptr ? *pair : PModifierInputPair{};
}

// An index past the end of the map yields kUnbound, so callers need no range check of their own.
uint32_t PModifierNetworkInstance::getUniqueInputOfInput(uint32_t i) const
{
    const uint32_t* unique = uniqueInputOfInput.get(i);
    return unique != nullptr ? *unique : PModifierInputPair::kUnbound;
}

PResult PModifierNetworkInstance::setDynamicStreamId(uint32_t i, uint32_t id)
{
    if (i >= outputStreams.getCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PDynamicStream* stream = outputStreams.getStream(i);
    if (stream == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    stream->setId(id);
    return PE_RESULT_NO_ERROR;
}

PResult PModifierNetworkInstance::setDynamicStreamRenderType(uint32_t i, const PRenderType* renderType)
{
    // Without a data block there are no output streams, so every index counts as out of range.
    if (outputStreams.getBlock() == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return PDynamicStreamArray::setStreamRenderType(*outputStreams.getBlock(), i, renderType);
}

PResult PModifierNetworkInstance::setUniqueModifierInput(uint32_t i, uint32_t unique)
{
    uint32_t* entry = uniqueInputOfInput.get(i);
    // Both arrays must hold index i, as their sizes can differ: attachNetwork only grows
    // modifierInputs but gives uniqueInputOfInput exactly the network's input count. After going
    // from a network with 5 inputs to one with 3, index 4 still exists in the first array and is
    // refused by the second.
    if (i >= modifierInputs.getCount() || entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    *entry = unique;
    return PE_RESULT_NO_ERROR;
}

// Pairs value i of this group with unique parameter i of the network, an order sizeParameters sets
// up, and hands each one to the other group by name. The first refusal ends the copy, leaving the
// matrices before it already set.
PResult PModifierNetworkInstance::copyMatrixParameters(PShaderParameterGroup& other) const
{
    if (network == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    for (uint32_t i = 0; i < getParameterCount(); ++i) {
        const PShaderParameterValue* value = getValue(i);
        const PModifierParameterDefinition* definition = network->getUniqueParameter(i);
        if (value == nullptr || definition == nullptr || definition->name == nullptr) {
            continue;
        }
        // The sixteen floats are taken as four columns in a row, so data[12] to data[15] form the
        // last column, which holds the translation in an affine matrix.
        const Vectormath::Aos::Matrix4 matrix(
            Vectormath::Aos::Vector4(value->data[0], value->data[1], value->data[2], value->data[3]),
            Vectormath::Aos::Vector4(value->data[4], value->data[5], value->data[6], value->data[7]),
            Vectormath::Aos::Vector4(value->data[8], value->data[9], value->data[10], value->data[11]),
            Vectormath::Aos::Vector4(value->data[12], value->data[13], value->data[14], value->data[15]));
        const PResult result = other.setParameterMatrix4ByName(definition->name, matrix, 0);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PModifierNetworkInstance::sizeParameters()
{
    const uint32_t count = network != nullptr ? network->getUniqueParameterCount() : 0;
    if (count == 0) {
        return PE_RESULT_NO_ERROR;
    }
    // The new array is filled before the old one is touched, so running out of memory here leaves
    // the present definitions usable.
    auto* definitions = static_cast<PShaderParameterDefinition*>(
        PMemory::allocate(count * sizeof(PShaderParameterDefinition)));
    if (definitions == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < count; ++i) {
        // Construction goes on for every entry even after an assign has failed, because the whole
        // array is installed below and its names are released entry by entry later.
        new (&definitions[i]) PShaderParameterDefinition();
        const PModifierParameterDefinition* source = network->getUniqueParameter(i);
        if (result == PE_RESULT_NO_ERROR) {
            result = definitions[i].assign(source->name, static_cast<PShaderParameterType>(source->type),
                                           source->count);
        }
    }
    for (uint32_t i = 0; i < parameterDefinitionCount; ++i) {
        parameterDefinitions[i].releaseName();
    }
    PMemory::freeAligned(parameterDefinitions);
    parameterDefinitions = definitions;
    parameterDefinitionCount = count;
    if (result == PE_RESULT_NO_ERROR) {
        result = setParameterCount(count, this);
    }
    return result;
}

PResult PModifierNetworkInstance::allocateParameterScratch()
{
    // The old block is dropped even if the new network needs none, so a null parameterScratch is
    // the normal state for a network without instance memory.
    PMemory::freeAligned(parameterScratch);
    parameterScratch = nullptr;
    const uint32_t size = network != nullptr ? network->getInstanceMemoryTotal() : 0;
    if (size == 0) {
        return PE_RESULT_NO_ERROR;
    }
    parameterScratch = static_cast<uint8_t*>(PMemory::allocate(size));
    if (parameterScratch == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Modifiers of a newly attached network start from zeroed instance memory, never from what an
    // earlier network left.
    std::memset(parameterScratch, 0, size);
    return PE_RESULT_NO_ERROR;
}

// Links the network and sizes everything that depends on it, but leaves the shader streams alone.
// That lets cloneUserData use it before the clone has its streams bound; setNetwork adds the
// binding.
PResult PModifierNetworkInstance::attachNetwork(PModifierNetwork* newNetwork, bool discardInputs)
{
    // Preparing comes before linking, so a network that cannot be prepared leaves the current one
    // attached. The counts read below are only derived by prepare.
    if (newNetwork != nullptr && !newNetwork->isPrepared()) {
        const PResult result = newNetwork->prepare();
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    PResult result = PLinkResolver::setLink(this, PLinkProxy<PModifierNetwork>(&network), newNetwork);
    // A null network ends here as a success: the link is cleared, and the arrays below keep their
    // earlier sizes.
    if (result != PE_RESULT_NO_ERROR || network == nullptr) {
        return result;
    }
    modifierCount = network->getModifierCount();
    if (modifierRecords.setCount(modifierCount) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    std::memset(static_cast<void*>(modifierRecords.getData()), 0, modifierCount * sizeof(PModifierRunRecord));
    packetModifierCount = network->getPacketModifierCount();
    const uint32_t inputCount = network->getNetworkInputCount();
    const uint32_t oldInputCount = modifierInputs.getCount();
    // The array never shrinks here, so it can hold more entries than the network has inputs. When
    // it grows from 2 to 5, entries 2 to 4 are reset, or all five if discardInputs is set.
    if (inputCount > oldInputCount) {
        if (modifierInputs.setCount(inputCount) != PE_RESULT_NO_ERROR) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        for (uint32_t i = discardInputs ? 0 : oldInputCount; i < inputCount; ++i) {
            *modifierInputs.get(i) = {};
        }
    }
    result = sizeParameters();
    if (result == PE_RESULT_NO_ERROR && uniqueInputOfInput.getCount() != inputCount) {
        result = uniqueInputOfInput.setCount(inputCount);
    }
    if (result == PE_RESULT_NO_ERROR) {
        // This needs modifierInputs at its new size, because each write-back target is found
        // through the binding of its network input.
        result = setupWritebackStreams();
    }
    if (result == PE_RESULT_NO_ERROR) {
        // The index source exists only for networks whose packet modifiers output indices; one
        // left from an earlier network is deleted.
        if (network->getPacketIndexOutput() != nullptr) {
            result = refreshOutputIndexSource();
        } else {
            deleteOutputIndexSource();
        }
    }
    return result == PE_RESULT_NO_ERROR ? allocateParameterScratch() : result;
}

PResult PModifierNetworkInstance::setNetwork(PModifierNetwork* newNetwork, bool discardInputs)
{
    PResult result = attachNetwork(newNetwork, discardInputs);
    if (result == PE_RESULT_NO_ERROR && getShaderInstance() != nullptr) {
        // The old map was built for the former network's outputs, so it is cleared before the
        // shader inputs are bound again.
        clearStreamMap();
        result = bindShaderStreams(true);
    }
    return result;
}

// Points each write-back stream at the data block and sub-stream of the source stream bound to its
// network input, so that the output lands in the source's own data.
PResult PModifierNetworkInstance::setupWritebackStreams()
{
    const uint32_t count = network != nullptr ? network->getWriteBackPairCount() : 0;
    if (writebackStreams.getCount() != count) {
        const PResult result = writebackStreams.resize(this, count, false);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    for (uint32_t w = 0; w < count; ++w) {
        const PModifierWriteBackPair* pair = network->getWriteBackPair(w);
        const PModifierInputPair bound = getModifierInput(pair->networkInput);
        PRenderDataSource* source =
            bound.source != PModifierInputPair::kUnbound ? getSource(bound.source) : nullptr;
        // An input that is not bound yet is no error: its pair is passed over, and its target
        // stream is left as it was. A bound source that lacks the stream is reported as corrupt
        // data.
        if (source == nullptr) {
            continue;
        }
        PRenderStream* stream = source->getStream(bound.stream);
        PDynamicStream* target = writebackStreams.getStream(w);
        if (stream == nullptr || target == nullptr) {
            return PE_RESULT_CORRUPT_DATA;
        }
        const PResult result =
            target->setDataBlock(stream->getDataBlock(), stream->getSubStream(), getDefaultLinkHandler());
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Requires a network with a packet index output, since the definition is used without a null test;
// attachNetwork checks this before calling. The object is created once and reused, while the
// settings that depend on the network are applied on each call.
PResult PModifierNetworkInstance::refreshOutputIndexSource()
{
    const PModifierStreamDefinition* definition = network->getPacketIndexOutput();
    if (outputIndexSource == nullptr) {
        // An instance called Crowd asks for Crowd_RIS, made unique within the database; an unnamed
        // one asks for plain _RIS.
        PUniqueName name(getDatabase(), "%s_RIS", getName() != nullptr ? getName() : "");
        if (name.c_str() == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        PResult result = getDatabase()->createObject<PRenderIndexSource>(name.c_str(), outputIndexSource);
        if (result != PE_RESULT_NO_ERROR) {
            outputIndexSource = nullptr;
            return result;
        }
        // The object is derived from the network and can be made again at any attach, so it is
        // kept out of saved data.
        outputIndexSource->setSaveDisabled(true);
        outputIndexSource->setAutomaticBind(false);
        result = outputIndexSource->setOwner(this);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // Restart is switched on only for the one render type that carries restart indices; comparing
    // addresses is enough because render types are shared objects.
    outputIndexSource->setPrimitiveRestart(definition->renderType == &PRenderType::vertexIndexWithRestart,
                                           definition->writeBackId);
    const int32_t first = network->getFirstPacketModifier();
    const uint32_t primitive =
        first >= 0 ? network->getEntry(static_cast<uint32_t>(first))->modifier->getOutputPrimitive()
                   : kNoPrimitive;
    outputIndexSource->setPrimitive(primitive);
    // Only the capacity and the element type are set at this point; no index data exists yet,
    // hence the null address.
    return outputIndexSource->setExternalIndices(indexCapacity, getRenderDataType(definition->dataTypeId),
                                                 nullptr);
}

void PModifierNetworkInstance::deleteOutputIndexSource()
{
    // Deleting null is harmless, so this can be called whether or not an index source was ever
    // made.
    delete outputIndexSource;
    outputIndexSource = nullptr;
}

void PModifierNetworkInstance::updateStreamHash()
{
    uint32_t hash = 0;
    for (uint32_t i = 0; network != nullptr && i < modifierInputs.getCount(); ++i) {
        const PModifierInputPair pair = *modifierInputs.get(i);
        const PRenderDataSource* source =
            pair.source != PModifierInputPair::kUnbound ? getSource(pair.source) : nullptr;
        if (source != nullptr) {
            // The stream index seeds the hash of the source's name, so two streams of one source
            // contribute different values. The contributions are combined with exclusive or, which
            // makes the order of the inputs irrelevant.
            hash ^= continueHashName(pair.stream * kHashNameSeed, source->getName());
        }
    }
    // Keeps bits 4 to 15, a range of 0 to 4095: a hash of 0xABCD1234 is cut to 0x1234 and stored
    // as 0x123.
    setStreamHash((hash & 0xFFFFu) >> 4);
}

namespace {

// Entry i of a packet-plan array: 21 without the array, 3 past its end (or past limit).
template <typename T> PResult setPlanEntry(PCompactArray<T>& array, uint32_t i, uint32_t limit, T value)
{
    if (array.getCount() == 0) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    if (i >= limit) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    T* entry = array.get(i);
    // The limit may be larger than the array. With a limit of 6 and 4 entries, index 5 passes the
    // test above and is turned down here as not initialized.
    if (entry == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    *entry = value;
    return PE_RESULT_NO_ERROR;
}

} // namespace

PResult PModifierNetworkInstance::setPacketSizeId(uint32_t i, uint32_t id)
{
    return setPlanEntry(packetSizeIds, i, packetSizeIds.getCount(), id);
}

PResult PModifierNetworkInstance::setPacketInput(uint32_t i, PModifierPacketInput input)
{
    return setPlanEntry(packetInputs, i, packetInputs.getCount(), input);
}

PResult PModifierNetworkInstance::setPacketSizeSource(uint32_t i, uint32_t id)
{
    // The limit is the number of packet modifier inputs, not the array's own count, and the same
    // holds for the two setters that follow.
    return setPlanEntry(packetSizeSources, i, getPacketModifierInputCount(), id);
}

PResult PModifierNetworkInstance::setInputElementSize(uint32_t i, uint32_t bytes)
{
    return setPlanEntry(inputElementSizes, i, getPacketModifierInputCount(), bytes);
}

PResult PModifierNetworkInstance::setInputRealignFlag(uint32_t i, int32_t flag)
{
    return setPlanEntry(inputRealignFlags, i, getPacketModifierInputCount(), flag);
}

PResult PModifierNetworkInstance::setShaderInstance(PShaderInstance* instance, bool remap)
{
    // The group has to be read before the base call replaces the instance, or the comparison below
    // could not detect a change.
    PShaderGroup* oldGroup = getShaderGroup();
    // The base maps the shader inputs from the sources alone; the binding below does it with the
    // network in view.
    PResult result = PRenderInstance::setShaderInstance(instance, false);
    // Two instances of the same shader group need the same streams, so the existing map is kept
    // for them.
    if (result != PE_RESULT_NO_ERROR || instance == nullptr || getShaderGroup() == oldGroup || !remap) {
        return result;
    }
    clearStreamMap();
    return bindShaderStreams(network != nullptr);
}

void PModifierNetworkInstance::releaseLinks()
{
    PRenderStreamInstance::releaseLinks();
    (void)releaseValueLinks(this);
    (void)PLinkResolver::releaseLink(this, PLinkProxy<PModifierNetwork>(&network));
    releaseUniqueInputLinks();
}

PResult PModifierNetworkInstance::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    // Rebuilds the clone in dependency order: stream slots, output streams, network, input
    // bindings, then parameter values, which need the parameter count set by attaching. The
    // results of stream mapping are copied last, and only if they are valid and the network has no
    // packet modifiers.
    PResult result = PRenderStreamInstance::cloneUserData(clone, handler);
    auto* copy = static_cast<PModifierNetworkInstance*>(clone);
    // The shader link is copied without the streams it sizes; the completion binds them.
    if (result == PE_RESULT_NO_ERROR && copy->getStreamCount() != getStreamCount()) {
        result = copy->setStreamCount(getStreamCount());
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->resizeOutputStreams(outputStreams.getCount());
    }
    for (uint32_t i = 0; i < outputStreams.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = copy->setDynamicStreamId(i, outputStreams.getStream(i)->getId());
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->attachNetwork(network, true);
    }
    for (uint32_t i = 0; i < modifierInputs.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        // Attaching sized the clone for the network's inputs alone, while this instance may hold
        // more from an earlier, larger network.
        if (copy->modifierInputs.getCount() <= i) {
            result = copy->modifierInputs.setCount(modifierInputs.getCount());
        }
        if (result == PE_RESULT_NO_ERROR) {
            *copy->modifierInputs.get(i) = *modifierInputs.get(i);
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->copyValuesFrom(*this, copy, handler);
    }
    // A packet plan is not copied: the clone's completion builds it again from the same sources.
    if (result != PE_RESULT_NO_ERROR || !isStreamMapValid() || packetModifierCount != 0) {
        return result;
    }
    copy->maxElementCount = maxElementCount;
    copy->setMemorySizeForProcess(getMemorySizeForProcess());
    copy->setDynamicIndexCount(getDynamicIndexCount());
    copy->inputBytesPerElement = inputBytesPerElement;
    copy->descriptorSize = descriptorSize;
    // The links live inside the array entries, so they are released before the array is resized
    // and overwritten.
    copy->releaseUniqueInputLinks();
    result = copy->uniqueInputs.setCount(uniqueInputs.getCount());
    for (uint32_t u = 0; u < uniqueInputs.getCount() && result == PE_RESULT_NO_ERROR; ++u) {
        *copy->uniqueInputs.get(u) = *uniqueInputs.get(u);
        // The struct copy brought over a bare pointer that the clone holds no link for. It is
        // cleared so that linkUniqueInputs can set a proper link to the clone's own source.
        copy->uniqueInputs.get(u)->renderStream = nullptr;
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->linkUniqueInputs();
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->uniqueInputOfInput.setCount(uniqueInputOfInput.getCount());
    }
    for (uint32_t i = 0; i < uniqueInputOfInput.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        *copy->uniqueInputOfInput.get(i) = *uniqueInputOfInput.get(i);
    }
    PDataBlock* block = outputStreams.getBlock();
    for (uint32_t i = 0; block != nullptr && i < block->getStreamCount() && result == PE_RESULT_NO_ERROR;
         ++i) {
        result = copy->setDynamicStreamRenderType(i, block->getStream(i)->renderType);
    }
    if (result == PE_RESULT_NO_ERROR) {
        (void)copy->PRenderInstance::buildStreamMap();
    }
    return result;
}

PResult PModifierNetworkInstance::resizeOutputStreams(uint32_t count)
{
    // Stream slots may point at the dynamic streams about to be resized, so those slots are
    // emptied first and have to be bound again afterwards.
    clearDynamicBindings();
    return outputStreams.resize(this, count, true);
}

void PModifierNetworkInstance::clearDynamicBindings()
{
    for (uint32_t k = 0; k < getStreamCount(); ++k) {
        PRenderStream* stream = getArrayEntry(k);
        if (stream != nullptr && stream->isA(&PDynamicStream::classDescriptor)) {
            (void)setStream(k, nullptr, getDefaultLinkHandler());
        }
    }
}

void PModifierNetworkInstance::releaseUniqueInputLinks()
{
    // Only the links are dropped; the entries keep their source and stream indices, from which
    // linkUniqueInputs can restore them.
    for (uint32_t u = 0; u < uniqueInputs.getCount(); ++u) {
        (void)PLinkResolver::releaseLink(this, PLinkProxy<PRenderStream>(&uniqueInputs.get(u)->renderStream));
    }
    for (uint32_t c = 0; c < skinIndexCopies.getCount(); ++c) {
        PMemory::freeAligned(skinIndexCopies.get(c)->data);
    }
    skinIndexCopies.shrink(0);
    skinIndexJointCount = 0;
}

uint8_t* PModifierNetworkInstance::getUniqueInputData(uint32_t u) const
{
    // A private copy of skin indices takes precedence over the stream's data. The result is null
    // if there is neither a copy nor a linked stream.
    for (uint32_t c = 0; c < skinIndexCopies.getCount(); ++c) {
        if (skinIndexCopies.get(c)->unique == u) {
            return skinIndexCopies.get(c)->data;
        }
    }
    const PModifierUniqueInput* unique = uniqueInputs.get(u);
    return unique != nullptr && unique->renderStream != nullptr ? unique->renderStream->getData() : nullptr;
}

PResult PModifierNetworkInstance::linkUniqueInputs()
{
    for (uint32_t u = 0; u < uniqueInputs.getCount(); ++u) {
        PModifierUniqueInput& unique = *uniqueInputs.get(u);
        PRenderDataSource* source = getSource(unique.source);
        PRenderStream* stream = source != nullptr ? source->getStream(unique.stream) : nullptr;
        const PResult result =
            PLinkResolver::setLink(this, PLinkProxy<PRenderStream>(&unique.renderStream), stream);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

bool PModifierNetworkInstance::draw(PRenderInterface& renderInterface)
{
    if (packetModifierCount == 0) {
        return PRenderStreamInstance::draw(renderInterface);
    }
    // A packet network draws what its last job produced: lastIndexCount vertices and the indices in
    // the output index source.
    if (lastIndexCount == 0) {
        // An empty result is a success with nothing to draw, and it is answered before the
        // drawable test so that it cannot be reported as a failure.
        return true;
    }
    if (!isDrawable()) {
        return false;
    }
    if (outputIndexSource != nullptr) {
        return outputIndexSource->draw(renderInterface, lastIndexCount);
    }
    // Without an index source the vertices are drawn in order, using the primitive of the first
    // packet modifier; a missing network or packet modifier makes the draw fail.
    const int32_t first = network != nullptr ? network->getFirstPacketModifier() : -1;
    return first >= 0 && renderInterface.drawArrays(
                             network->getEntry(static_cast<uint32_t>(first))->modifier->getOutputPrimitive(),
                             0, lastIndexCount);
}

bool PModifierNetworkInstance::render(PRenderInterface& renderInterface, uintptr_t value)
{
    // For packet networks the value identifies the processed work to the render interface; other
    // networks ignore it and draw directly.
    if (packetModifierCount != 0) {
        return renderInterface.drawProcessed(value) == PE_RESULT_NO_ERROR;
    }
    return draw(renderInterface);
}

bool PModifierNetworkInstance::preRender(uint32_t traversalId, PCameraNode* camera)
{
    return prepareForRender(traversalId, camera);
}

// This hook and the three after it turn integer arguments back into pointers and pass them to the
// matching job method, so callers must supply real addresses of the expected types.
bool PModifierNetworkInstance::queryHook(uintptr_t renderInterface, uintptr_t vertexMemory,
                                         uintptr_t indexMemory, uintptr_t& handle)
{
    return requestRenderInterfaceProcess(reinterpret_cast<PRenderInterface*>(renderInterface),
                                         reinterpret_cast<void*>(vertexMemory),
                                         reinterpret_cast<void*>(indexMemory), handle);
}

bool PModifierNetworkInstance::notifyHook(uintptr_t renderInterface, uintptr_t notifyAddress,
                                          uintptr_t notifyValue)
{
    return process(reinterpret_cast<PRenderInterface*>(renderInterface),
                   {reinterpret_cast<uint32_t*>(notifyAddress), static_cast<uint32_t>(notifyValue)});
}

bool PModifierNetworkInstance::prepareHook(uintptr_t renderInterface, uintptr_t vertexMemory,
                                           uintptr_t indexMemory)
{
    return kick(reinterpret_cast<PRenderInterface*>(renderInterface), reinterpret_cast<void*>(vertexMemory),
                reinterpret_cast<void*>(indexMemory));
}

bool PModifierNetworkInstance::finishHook(uintptr_t renderInterface)
{
    return isProcessComplete(reinterpret_cast<PRenderInterface*>(renderInterface));
}

} // namespace Ruviv
