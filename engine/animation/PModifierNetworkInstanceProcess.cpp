/*
 * Runs a modifier network instance through a frame, from per-modifier parameters to a job whose
 * result counts set the index range. prepareForRender fills the run records that fillDescriptor
 * later copies, so it comes before kick or process. process packs the network, its work-area
 * layout and the stream addresses into one descriptor, then starts a packet or a stream job on it.
 * Descriptor and job stay in the instance afterwards, until isProcessComplete collects them or the
 * next process call reuses them. External vertex and index memory has to be attached before
 * packing, because the descriptor stores raw addresses.
 */
#include "animation/PModifierNetworkInstance.h"

#include "animation/PModifier.h"
#include "animation/PModifierJobMemoryPool.h"
#include "animation/PModifierJobs.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierWorkPlan.h"
#include "animation/detail/PModifierWorkCursor.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"

#include <cstring>

namespace Ruviv {

using detail::fillInputReferences;
using detail::PModifierWorkCursor;

// Rebuilds the run record of each modifier for this frame. An instance with neither output nor
// write-back streams has nothing to compute and succeeds at once. One failed setup does not end
// the loop: the remaining records are still refreshed, so none keeps values from an earlier frame,
// and the result turns false.
bool PModifierNetworkInstance::prepareForRender(uint32_t frameStamp, PCameraNode* camera)
{
    if (!isStreamMapValid() || network == nullptr) {
        return false;
    }
    if (outputStreams.getCount() == 0 && writebackStreams.getCount() == 0) {
        return true;
    }
    bool complete = true;
    for (uint32_t i = 0; i < modifierRecords.getCount(); ++i) {
        PModifierRunRecord& record = *modifierRecords.get(i);
        std::memset(record.words, 0, sizeof(record.words));
        // words[1] goes into the setup call holding the modifier's index, and fillDescriptor later
        // reads the same word as the amount of work area to reserve for the parameters.
        record.words[1] = i;
        const PModifier* modifier = network->getEntry(i)->modifier;
        PModifierSetupFunction setup = modifier->getSetupFunction();
        record.parameters = setup != nullptr ? setup(frameStamp, this, camera, record.words[1]) : nullptr;
        if (setup != nullptr && record.parameters == nullptr) {
            // A kernel of a modifier with a setup function reads its block; without it the frame
            // cannot run.
            record.words[1] = 0;
            complete = false;
        }
    }
    return complete;
}

// Attaches the caller's memory, then processes with an empty notify, so completion has to be
// picked up through isProcessComplete. A null pointer skips its attachment and leaves the storage
// already in place.
bool PModifierNetworkInstance::kick(PRenderInterface* renderInterface, void* vertexMemory, void* indexMemory)
{
    if (outputStreams.getCount() == 0 && writebackStreams.getCount() == 0) {
        return true;
    }
    // Must precede process: fillDynamicStreams reads the block's data pointer while packing, and a
    // later attachment would not reach the job.
    if (vertexMemory != nullptr && outputStreams.getBlock() != nullptr) {
        PDynamicStreamArray::attachExternalStorage(*outputStreams.getBlock(), vertexMemory,
                                                   getMemorySizeForProcess());
    }
    if (indexMemory != nullptr && outputIndexSource != nullptr) {
        (void)outputIndexSource->setExternalIndices(indexCapacity, outputIndexSource->getIndexType(),
                                                    indexMemory);
    }
    return process(renderInterface, {});
}

// Does the attachments of kick but starts no job and sets handle to zero. Unlike kick, it refuses
// an instance that has write-back streams alone, since output streams are what it checks for.
bool PModifierNetworkInstance::requestRenderInterfaceProcess(PRenderInterface*, void* vertexMemory,
                                                             void* indexMemory, uintptr_t& handle)
{
    handle = 0;
    if (outputStreams.getCount() == 0) {
        return false;
    }
    if (vertexMemory != nullptr && outputStreams.getBlock() != nullptr) {
        PDynamicStreamArray::attachExternalStorage(*outputStreams.getBlock(), vertexMemory,
                                                   getMemorySizeForProcess());
    }
    if (indexMemory != nullptr && outputIndexSource != nullptr) {
        (void)outputIndexSource->setExternalIndices(indexCapacity, outputIndexSource->getIndexType(),
                                                    indexMemory);
    }
    return true;
}

// Returns true once a job has been handed over, not when it has finished. With no streams at all
// there is no job to signal the caller, so the notify value is written here directly.
bool PModifierNetworkInstance::process(PRenderInterface* renderInterface, PModifierNotify notify,
                                       const PModifierProcessOptions* options)
{
    if (outputStreams.getCount() == 0 && writebackStreams.getCount() == 0) {
        if (notify.address != nullptr) {
            *notify.address = notify.value;
        }
        return true;
    }
    if (!isStreamMapValid() || network == nullptr || network->getModifierCount() == 0) {
        return false;
    }
    if (descriptor != nullptr) {
        // Held from an earlier frame: its counts are kept, then the block is filled again.
        if (job != nullptr) {
            // The job works from the descriptor, so it has to be finished before that memory is
            // read for results, released or overwritten.
            finishModifierJob(job);
            job = nullptr;
        }
        const PModifierJobHeader& header = *getJobHeader(descriptor);
        // The counts have to be copied out now, because fillDescriptor clears the whole block. A
        // header still marked pending holds no result, so the previous counts stay.
        if (header.resultCount != kModifierJobPending) {
            lastIndexCount = header.resultCount;
            lastSecondCount = header.secondCount;
        }
        // A block is replaced only when it is too small. Held 256 and needed 512: it is released
        // with its own size, 256, and a new one is allocated. Held 512 and needed 256: it is
        // reused and heldDescriptorSize stays 512, so a later release still passes the allocated
        // size.
        if (heldDescriptorSize < descriptorSize) {
            getModifierJobMemoryPool().release(descriptor, heldDescriptorSize);
            descriptor = nullptr;
        }
    }
    if (descriptor == nullptr) {
        descriptor = getModifierJobMemoryPool().allocate(descriptorSize);
        heldDescriptorSize = descriptor != nullptr ? descriptorSize : 0;
    }
    if (descriptor == nullptr) {
        return false;
    }
    if (!fillDescriptor(renderInterface, notify, options)) {
        // Nothing will run: the descriptor reports the frame complete with no elements, so nobody
        // waits for it.
        PModifierJobHeader& header = *getJobHeader(descriptor);
        header.resultCount = 0;
        header.secondCount = 0;
        if (notify.address != nullptr) {
            *notify.address = notify.value;
        }
        return false;
    }
    // With packet modifiers and no notify address, the index count of the earlier frame is dropped
    // before the new job starts.
    if (packetModifierCount != 0 && notify.address == nullptr) {
        lastIndexCount = 0;
    }
    job = packetModifierCount != 0 ? startPacketJob(descriptor, getModifierStaticWorkArea(), renderInterface)
                                   : startStreamJob(descriptor, getModifierStaticWorkArea(), renderInterface);
    return true;
}

// Writes the part of the descriptor shared by both job kinds, reserving work area as it goes, and
// lets the packet or stream tail continue from where the cursor stops. A false result means no job
// may be started on this block.
bool PModifierNetworkInstance::fillDescriptor(PRenderInterface* renderInterface, PModifierNotify notify,
                                              const PModifierProcessOptions* options)
{
    const uint32_t count = network->getModifierCount();
    // modifierCount is stored in eight bits, so 255 modifiers is the limit; 256 would be stored as
    // 0. The size test guards the writes below, which assume the block matches the current
    // network.
    if (count > 0xFF || descriptorSize < computeDescriptorSize()) {
        printf("PModifierNetworkInstance::process : %s: the descriptor does not fit the instance's build\n",
               getName());
        return false;
    }
    std::memset(descriptor, 0, descriptorSize);
    PModifierJobHeader& header = *new (descriptor) PModifierJobHeader();
    header.notifyAddress = notify.address;
    header.notifyValue = notify.value;
    header.network = network;
    header.modifierCount = static_cast<uint8_t>(count);
    header.strategy = static_cast<uint8_t>(network->getStreamingStrategy());
    header.flags = static_cast<uint16_t>(descriptorFlags |
                                         (writebackStreams.getCount() != 0 ? kModifierJobHasWriteBack : 0));
    header.parameterScratch = parameterScratch;
    header.parameterAreaSize = network->getInstanceMemoryTotal();

    // Reservations follow each other from here: parameters of each modifier in network order, then
    // job scratch, then instance memory. Changing the order moves the offsets stored in the
    // records.
    PModifierWorkCursor cursor(kModifierWorkAreaCursorStart + network->getReservedWorkingSize());
    PModifierJobModifier* records = getJobModifiers(descriptor);
    for (uint32_t m = 0; m < count; ++m) {
        new (&records[m]) PModifierJobModifier();
        records[m].run = *modifierRecords.get(m);
        if (network->getEntry(m)->modifier->getSetupFunction() != nullptr &&
            records[m].run.parameters == nullptr) {
            printf("PModifierNetworkInstance::process : %s: modifier %u has no parameters for this frame\n",
                   getName(), m);
            return false;
        }
        records[m].parameterOffset = cursor.take(records[m].run.words[1]);
    }
    const uint32_t jobScratchOffset = cursor.take(network->getJobScratchTotal());
    header.parameterAreaOffset = cursor.take(network->getInstanceMemoryTotal());
    uint32_t codeOffset = kModifierWorkAreaCursorStart;
    // A second pass is needed because parameterAreaOffset is known only after all parameter blocks
    // have been reserved. With the area at 4096 and an entry offset of 64, the record gets 4160.
    for (uint32_t m = 0; m < count; ++m) {
        const PModifierNetworkEntry* entry = network->getEntry(m);
        PModifierJobModifier& record = records[m];
        record.modifier = entry->modifier;
        record.entryOffset = codeOffset;
        record.instanceMemoryOffset = header.parameterAreaOffset + entry->instanceMemoryOffset;
        record.inputCount = entry->modifier->getInputCount();
        record.outputCount = entry->modifier->getOutputCount();
    }
    return packetModifierCount != 0 ? fillPacketTail(cursor.get(), jobScratchOffset, renderInterface, options)
                                    : fillStreamTail(cursor.get());
}

// Plans how many elements one batch holds, then gives each input and output a place in the work
// area for a batch of that size. cursorStart is the end of what fillDescriptor reserved.
bool PModifierNetworkInstance::fillStreamTail(uint32_t cursorStart)
{
    const uint32_t count = network->getModifierCount();
    const uint32_t uniqueCount = uniqueInputs.getCount();
    const uint32_t dynamicCount = writebackStreams.getCount() + outputStreams.getCount();
    PModifierWorkCursor cursor(cursorStart);

    // Bytes per element of the outputs that land in a stream, and of the others.
    uint32_t externalBytes = 0;
    // Splits the bytes per element by destination. Outputs of 12 and 16 bytes with the first one
    // external give 12 external and 16 internal.
    for (uint32_t o = 0; o < network->getOutputCount(); ++o) {
        externalBytes += isExternalOutput(o) ? network->getOutput(o)->elementSize : 0;
    }
    const uint32_t internalBytes = network->getTotalOutputElementSize() - externalBytes;
    PModifierStreamPlanInput planInput;
    planInput.budget = computeModifierBudget(descriptorSize, cursor.get());
    planInput.internalOutputCount = internalOutputCount;
    planInput.uniqueInputCount = uniqueCount;
    planInput.externalOutputCount = externalOutputCount;
    planInput.internalBytesPerElement = internalBytes;
    planInput.inputBytesPerElement = inputBytesPerElement;
    planInput.externalBytesPerElement = externalBytes;
    PModifierStreamPlan plan;
    // The batch size has to be known before any stream is placed, since each reservation below is
    // a multiple of it.
    if (!planStreamBatches(planInput, plan)) {
        printf("PModifierNetworkInstance::process : %s: the network does not fit a job's work area\n",
               getName());
        return false;
    }

    PModifierStreamTailHeader& tail = *new (getStreamTail(descriptor)) PModifierStreamTailHeader();
    tail.uniqueInputCount = uniqueCount;
    tail.dynamicStreamCount = dynamicCount;
    tail.elementCount = maxElementCount;
    tail.batchSize = plan.batch;
    tail.workBytesPerBatch = plan.workBytesPerBatch;
    tail.totalInputCount = network->getTotalInputCount();
    tail.totalOutputCount = network->getOutputCount();
    PModifierJobStream* streams = getStreamTailStreams(&tail);
    uint32_t* inputReferences = getStreamTailReferences(&tail);
    // Input and output references share one array, inputs first. With 5 inputs, output 0 sits at
    // index 5.
    uint32_t* outputReferences = inputReferences + tail.totalInputCount;

    // Internal outputs share one block cut from the main cursor, with 16 bytes per output on top
    // of the data. Three outputs totalling 20 bytes per element at a batch of 64 take 48 + 1280 =
    // 1328 bytes.
    PModifierWorkCursor internal(cursor.take(internalOutputCount * 16 + internalBytes * plan.batch));
    for (uint32_t u = 0; u < uniqueCount; ++u) {
        const PModifierUniqueInput& unique = *uniqueInputs.get(u);
        uint8_t* data = getUniqueInputData(u);
        // The job is told to run maxElementCount elements, so a shorter stream would be read past
        // its end. For 100 elements, a stream of 80 is refused and one of 120 accepted.
        if (data == nullptr || unique.renderStream->getElementCount() < maxElementCount) {
            printf("PModifierNetworkInstance::process : %s: unique input %u has no data for %u elements\n",
                   getName(), u, maxElementCount);
            return false;
        }
        streams[u] = {data, cursor.take(plan.batch * unique.elementSize), unique.elementSize};
    }
    uint32_t firstOutput = 0;
    for (uint32_t m = 0; m < count; ++m) {
        const PModifierNetworkEntry* entry = network->getEntry(m);
        for (uint32_t j = 0; j < entry->modifier->getOutputCount(); ++j) {
            // Outputs are numbered across the whole network: if the first modifier has 2 outputs,
            // output 0 of the second is number 2.
            const uint32_t o = firstOutput + j;
            const uint32_t bytes = plan.batch * network->getOutput(o)->elementSize;
            outputReferences[o] = isExternalOutput(o) ? cursor.take(bytes, 128) : internal.take(bytes);
        }
        firstOutput += entry->modifier->getOutputCount();
    }
    // Runs after the outputs are placed, because an input may refer to another modifier's output
    // as well as to a unique input stream.
    fillInputReferences(*network, uniqueInputOfInput, inputReferences, outputReferences,
                        [streams](uint32_t u) { return streams[u].reference; });
    if (cursor.get() > kModifierWorkAreaSize) {
        printf("PModifierNetworkInstance::process : %s: the plan runs past the work area\n", getName());
        return false;
    }
    return fillDynamicStreams(streams + uniqueCount, outputReferences);
}

// Pairs each destination address with the work-area reference of the output that feeds it.
// Write-back streams come first and block streams follow, so with 2 write-backs, output stream 1
// lands in slot 3. A missing address fails the whole fill.
bool PModifierNetworkInstance::fillDynamicStreams(PModifierJobStream* dynamic,
                                                  const uint32_t* outputReferences)
{
    for (uint32_t w = 0; w < writebackStreams.getCount(); ++w) {
        const PDynamicStream* stream = writebackStreams.getStream(w);
        const PModifierWriteBackPair* pair = network->getWriteBackPair(w);
        const PDataType* type = stream != nullptr ? stream->getDataType() : nullptr;
        dynamic[w] = {stream != nullptr ? stream->getData() : nullptr, outputReferences[pair->output],
                      type != nullptr ? type->getSize() : 0};
        if (dynamic[w].address == nullptr) {
            return false;
        }
    }
    PDataBlock* block = outputStreams.getBlock();
    for (uint32_t d = 0; d < outputStreams.getCount(); ++d) {
        const PDataBlockStream* definition = block != nullptr ? block->getStream(d) : nullptr;
        uint8_t* data = block != nullptr ? block->getData() : nullptr;
        if (definition == nullptr || data == nullptr) {
            return false;
        }
        // The stream's id serves as the network output number here, so it has to stay a valid
        // index into outputReferences.
        dynamic[writebackStreams.getCount() + d] = {data + definition->offset,
                                                    outputReferences[outputStreams.getStream(d)->getId()],
                                                    definition->dataType->getSize()};
    }
    return true;
}

// Finishes a running job, then gives back the descriptor and publishes the index counts. False
// means the header is still pending; the descriptor is kept, so the call can be repeated. With no
// descriptor held it returns true and leaves the index source untouched.
bool PModifierNetworkInstance::isProcessComplete(PRenderInterface*)
{
    if (job != nullptr) {
        finishModifierJob(job);
        job = nullptr;
    }
    if (descriptor == nullptr) {
        return true;
    }
    const PModifierJobHeader& header = *getJobHeader(descriptor);
    if (header.resultCount == kModifierJobPending) {
        return false;
    }
    releaseDescriptor();
    if (outputIndexSource != nullptr) {
        (void)outputIndexSource->clearIndexRange();
        // A count above indexCapacity would describe more indices than the memory holds, so the
        // source then keeps its current setting.
        if (lastSecondCount <= indexCapacity) {
            (void)outputIndexSource->setExternalIndices(lastSecondCount, outputIndexSource->getIndexType(),
                                                        outputIndexSource->getIndices());
        }
        // The range is inclusive: 300 indices give 0 to 299. Zero has no last index, so the range
        // stays cleared.
        if (lastIndexCount != 0) {
            (void)outputIndexSource->setIndexRange(0, lastIndexCount - 1);
        }
    }
    return true;
}

} // namespace Ruviv
