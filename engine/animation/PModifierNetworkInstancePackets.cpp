/*
 * Plans how a modifier network's packets are sized and writes that plan into the job descriptor
 * for a frame. buildPacketPlan sorts the unique inputs into classes, lets sizePackets total the
 * output, fills the per-input tables and hands the totals to setupStorage; checkLoadedPacketPlan
 * runs the same build over a plan already held in the members. The results stay in the instance's
 * packet members, which fillPacketTail reads, so a plan must exist before it is called.
 * fillPacketTail then lays out the work area, picks a batch size and fills the tail's header and
 * arrays.
 */
#include "animation/PModifierNetworkInstance.h"

#include "animation/PModifier.h"
#include "animation/PModifierJobs.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierWorkPlan.h"
#include "animation/detail/PModifierWorkCursor.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderInterface.h"
#include "render/PRenderStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace Ruviv {

using detail::alignWork;
using detail::fillInputReferences;
using detail::PModifierWorkCursor;

namespace {

// Marks an index that does not exist. Callers hand it on as an array index and test the pointer
// they get back for null, so it must stay outside the range of real indices.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Most inputs one packet modifier has; the culling modifiers have four.
constexpr uint32_t kMaxPacketModifierInputs = 32;

// Gives 0 for an id that has no data type. For an index definition this means an index size of 0,
// and fillPacketTail then does without index memory.
uint32_t dataTypeSize(uint32_t dataTypeId)
{
    const PDataType* type = getRenderDataType(dataTypeId);
    return type != nullptr ? type->getSize() : 0;
}

} // namespace

// Maps a unique input to its packet class, an index into packetInputs; kNone when the input has no
// entry.
uint32_t PModifierNetworkInstance::getPacketSizeId(uint32_t unique) const
{
    const uint32_t* id = packetSizeIds.get(unique);
    return id != nullptr ? *id : kNone;
}

// Takes the running number of a packet-modifier input, counted across the packet modifiers in
// order, not the number within one modifier.
uint32_t PModifierNetworkInstance::getPacketSizeSource(uint32_t i) const
{
    const uint32_t* value = packetSizeSources.get(i);
    return value != nullptr ? *value : kNone;
}

// Uses the same running input number as getPacketSizeSource; 0 stands for a missing entry.
uint32_t PModifierNetworkInstance::getInputElementSize(uint32_t i) const
{
    const uint32_t* value = inputElementSizes.get(i);
    return value != nullptr ? *value : 0;
}

// A missing entry gives -1, the value computeRealignFlags also uses for an input it has not
// decided yet, so it can't be mistaken for 0 or 1.
int32_t PModifierNetworkInstance::getInputRealignFlag(uint32_t i) const
{
    const int32_t* value = inputRealignFlags.get(i);
    return value != nullptr ? *value : -1;
}

// Climbs from one modifier input to the network input behind it, one connection at a time. Say
// input 2 of modifier 5 reads output 1 of modifier 3: with sameIndex the walk goes on at input 1
// of modifier 3, without it at input 0.
uint32_t PModifierNetworkInstance::upstreamNetworkInput(uint32_t modifier, uint32_t input,
                                                        bool sameIndex) const
{
    while (modifier < network->getModifierCount()) {
        const PModifierNetworkEntry* entry = network->getEntry(modifier);
        // An output index can be higher than the source modifier's input count, and a modifier may
        // have no inputs at all. The walk then has nothing to follow and must stop before
        // connections is read.
        if (input >= entry->modifier->getInputCount()) {
            return kNone;
        }
        // For a connection to the network itself, sourceOutput holds the network input's number,
        // which is the answer.
        const PModifierConnection& connection = entry->connections[input];
        if (connection.sourceModifier == PModifierConnection::kNetworkInput) {
            return connection.sourceOutput;
        }
        // Sources are always earlier, so the walk ends.
        modifier = connection.sourceModifier;
        input = sameIndex ? connection.sourceOutput : 0;
    }
    // Reached when the modifier index lies outside the network, at the start or after a step.
    return kNone;
}

// Goes from network input to unique input to class. Passing kNone is allowed as long as the map
// has no entry for it, and gives kNone back.
uint32_t PModifierNetworkInstance::packetClassOfNetworkInput(uint32_t networkInput) const
{
    const uint32_t* unique = uniqueInputOfInput.get(networkInput);
    return unique != nullptr ? getPacketSizeId(*unique) : kNone;
}

// Leaves maxElementCount, indexCapacity and inputBytesPerElement alone; buildPacketPlan resets
// those itself.
void PModifierNetworkInstance::clearPacketPlan()
{
    packetCount = 0;
    packetSizeIds.shrink(0);
    packetInputs.shrink(0);
    packetSizeSources.shrink(0);
    inputElementSizes.shrink(0);
    inputRealignFlags.shrink(0);
    maxPacketOutputSize = 0;
    maxPacketIndexOutputSize = 0;
    maxTemporaryBufferSize = 0;
    totalInputPacketSize = 0;
}

// The packet plan: every unique input joins the class of its (source, packet list); the packet
// modifiers' sizing over every packet gives the elements and indices a frame produces at most, the
// largest packet output and the temporary buffer; each packet-modifier input learns the class that
// counts its elements.
PResult PModifierNetworkInstance::buildPacketPlan()
{
    // The old plan has to go first, because the totals and maxima below are built up with sums and
    // std::max and would otherwise carry over values from the last build.
    clearPacketPlan();
    maxElementCount = 0;
    indexCapacity = 0;
    const uint32_t uniqueCount = uniqueInputs.getCount();
    const uint32_t inputCount = network->getPacketInputCount();
    if (packetSizeSources.setCount(inputCount) != PE_RESULT_NO_ERROR ||
        inputElementSizes.setCount(inputCount) != PE_RESULT_NO_ERROR ||
        inputRealignFlags.setCount(inputCount) != PE_RESULT_NO_ERROR ||
        packetSizeIds.setCount(uniqueCount) != PE_RESULT_NO_ERROR ||
        packetInputs.setCount(uniqueCount) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The first source present sets the packet count for the whole plan; the loop below holds the
    // source of each unique input to the same number.
    for (uint32_t s = 0; s < getSourceCount(); ++s) {
        if (const PRenderDataSource* source = getSource(s)) {
            packetCount = source->getPacketCount();
            break;
        }
    }
    uint32_t classCount = 0;
    inputBytesPerElement = 0;
    for (uint32_t u = 0; u < uniqueCount; ++u) {
        const PModifierUniqueInput& unique = *uniqueInputs.get(u);
        const PRenderDataSource* source = getSource(unique.source);
        const uint32_t list =
            source != nullptr ? source->getStreamPacketList(unique.stream) : PRenderDataSource::kNoPacketList;
        // One packet number indexes the lists of all classes in sizePackets, so a source with
        // fewer packets would be read past its end and one with more would lose packets.
        if (source == nullptr || list == PRenderDataSource::kNoPacketList ||
            source->getPacketCount() != packetCount) {
            printf("PModifierNetworkInstance::buildStreamMap : %s: unique input %u has no packet list of the "
                   "mesh's %u packets\n",
                   getName(), u, packetCount);
            clearPacketPlan();
            return PE_RESULT_NOT_INITIALIZED;
        }
        // Looks for a class with the same source and list, and opens a new one if there is none.
        // Unique inputs with (source, list) of (0,2), (0,2) and (1,2) get the classes 0, 0 and 1.
        // Each input opens at most one class, so the uniqueCount entries reserved above are
        // enough.
        uint32_t c = 0;
        while (c < classCount &&
               (packetInputs.get(c)->source != unique.source || packetInputs.get(c)->list != list)) {
            ++c;
        }
        if (c == classCount) {
            *packetInputs.get(classCount++) = {unique.source, list};
        }
        *packetSizeIds.get(u) = c;
        // Counts the input at its largest packet: a list maximum of 64 elements of 12 bytes adds
        // 768 bytes.
        const uint32_t bytes = source->getPacketListMaximum(list) * unique.elementSize;
        totalInputPacketSize += bytes;
        inputBytesPerElement += bytes;
    }
    // Cuts off the reserved entries that no class took, so getCount() is the number of classes
    // from here on.
    packetInputs.shrink(classCount);

    // Summed by sizePackets through the reference and passed to setupStorage at the end.
    uint32_t indexCount = 0;
    PResult result = sizePackets(indexCount);
    if (result != PE_RESULT_NO_ERROR) {
        clearPacketPlan();
        return result;
    }
    const uint32_t first = static_cast<uint32_t>(network->getFirstPacketModifier());
    // Runs on across the modifiers and is not reset for each one. If the first packet modifier has
    // four inputs, input 1 of the second is entry 5.
    uint32_t i = 0;
    for (uint32_t m = first; m < first + network->getPacketModifierCount(); ++m) {
        const PModifier* modifier = network->getEntry(m)->modifier;
        for (uint32_t j = 0; j < modifier->getInputCount(); ++j, ++i) {
            // Climbs through input 0 of the modifiers in between, unlike sizePackets, which keeps
            // the index. An input with no network input behind it is given class 0.
            const uint32_t networkInput = upstreamNetworkInput(m, j, false);
            *packetSizeSources.get(i) = networkInput != kNone ? packetClassOfNetworkInput(networkInput) : 0;
            *inputElementSizes.get(i) = dataTypeSize(modifier->getInput(j)->dataTypeId);
        }
    }
    computeRealignFlags();
    lastIndexCount = maxElementCount;
    return setupStorage(maxElementCount, indexCount);
}

// A stored packet plan is not trusted: the packets are sized again from the sources, and a plan that
// differs from that (sources changed since it was saved, or a damaged file) gives way to the new one.
PResult PModifierNetworkInstance::checkLoadedPacketPlan()
{
    // A copy of the plan by value, so that two plans can be compared with one ==. The eight sizes
    // must match the number of values capture puts in.
    struct Plan
    {
        uint32_t sizes[8] = {};
        std::vector<uint32_t> sizeIds, classes, sizeSources, elementSizes;
        std::vector<int32_t> realignFlags;
        bool operator==(const Plan&) const = default;
    };
    const auto capture = [this]() {
        Plan plan;
        // The index capacity is not compared: a file gives it rounded up, as the per-frame index count.
        const uint32_t sizes[] = {packetCount,
                                  maxElementCount,
                                  maxPacketOutputSize,
                                  maxPacketIndexOutputSize,
                                  maxTemporaryBufferSize,
                                  totalInputPacketSize,
                                  getMemorySizeForProcess(),
                                  static_cast<uint32_t>(getIndexCountForProcess())};
        std::copy(std::begin(sizes), std::end(sizes), plan.sizes);
        // Copies a compact array into a vector. The call to get(0) stands inside decltype and is
        // never run, so an empty array is fine here.
        const auto words = [](const auto& array) {
            return std::vector<typename std::remove_cvref_t<decltype(*array.get(0))>>(
                array.getData(), array.getData() + array.getCount());
        };
        plan.sizeIds = words(packetSizeIds);
        // Each class becomes two neighbouring words, source then list, so class order counts in
        // the comparison too.
        for (uint32_t c = 0; c < packetInputs.getCount(); ++c) {
            plan.classes.insert(plan.classes.end(), {packetInputs.get(c)->source, packetInputs.get(c)->list});
        }
        plan.sizeSources = words(packetSizeSources);
        plan.elementSizes = words(inputElementSizes);
        plan.realignFlags = words(inputRealignFlags);
        return plan;
    };
    // Has to be taken before buildPacketPlan, which clears the same members this reads.
    const Plan stored = capture();
    const PResult result = buildPacketPlan();
    // Without a plan built from the current sources the stream map is dropped as well, and the
    // caller gets the build's error.
    if (result != PE_RESULT_NO_ERROR) {
        clearStreamMap();
        return result;
    }
    Plan built = capture();
    // Element sizes and realign flags a file left out are the computed ones.
    if (stored.elementSizes.empty()) {
        built.elementSizes.clear();
    }
    if (stored.realignFlags.empty()) {
        built.realignFlags.clear();
    }
    // Only the message depends on this. The members already hold the newly built plan, whether or
    // not it matches the stored one.
    if (!(built == stored)) {
        printf("PModifierNetworkInstance : %s: the stored packet plan does not fit the sources; it was made "
               "again\n",
               getName());
    }
    return PE_RESULT_NO_ERROR;
}

// Runs each packet modifier's sizing over every packet, following each of its inputs back to the
// network input (through the upstream input of the same index) whose packet list counts it.
PResult PModifierNetworkInstance::sizePackets(uint32_t& indexCount)
{
    const uint32_t first = static_cast<uint32_t>(network->getFirstPacketModifier());
    for (uint32_t m = first; m < first + network->getPacketModifierCount(); ++m) {
        const PModifier* modifier = network->getEntry(m)->modifier;
        const uint32_t inputCount = modifier->getInputCount();
        PModifierPacketSizing sizing = modifier->getPacketSizing();
        // The input count must be checked before the two fixed arrays below are filled, since both
        // are indexed by input.
        if (inputCount > kMaxPacketModifierInputs || sizing == nullptr) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
        const uint32_t* lists[kMaxPacketModifierInputs] = {};
        for (uint32_t j = 0; j < inputCount; ++j) {
            // An input that leads to no class leaves its list null and is counted as 0 elements in
            // every packet.
            const uint32_t c = packetClassOfNetworkInput(upstreamNetworkInput(m, j, true));
            const PModifierPacketInput* packetInput = packetInputs.get(c);
            const PRenderDataSource* source =
                packetInput != nullptr ? getSource(packetInput->source) : nullptr;
            lists[j] = source != nullptr ? source->getPacketSizes(packetInput->list) : nullptr;
        }
        for (uint32_t p = 0; p < packetCount; ++p) {
            uint32_t counts[kMaxPacketModifierInputs] = {};
            for (uint32_t j = 0; j < inputCount; ++j) {
                counts[j] = lists[j] != nullptr ? lists[j][p] : 0;
            }
            // The sizing fills in elements, indices and temporary buffer size, in that order.
            uint32_t sizes[3] = {};
            const PResult result = sizing(0, counts, sizes);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
            // Only the first packet modifier adds to the frame's totals; adding the later ones
            // would count the same packets once per modifier. Packets of 40, 64 and 10 elements
            // give a maxElementCount of 114 and a maxPacketOutputSize of 64.
            if (m == first) {
                // Added in 64 bits so that an overflow shows: 0xFFFFFFF0 plus 0x20 is 0x100000010
                // and is refused, where 32 bits would wrap to 0x10. The index limit is the largest
                // multiple of 8 that fits a signed 32-bit number.
                const uint64_t elements = uint64_t{maxElementCount} + sizes[0];
                const uint64_t indices = uint64_t{indexCount} + sizes[1];
                if (elements > 0xFFFFFFFFu || indices > 0x7FFFFFF8u) {
                    return PE_RESULT_INVALID_ARGUMENT;
                }
                maxElementCount = static_cast<uint32_t>(elements);
                indexCount = static_cast<uint32_t>(indices);
                maxPacketOutputSize = std::max(maxPacketOutputSize, sizes[0]);
                maxPacketIndexOutputSize = std::max(maxPacketIndexOutputSize, sizes[1]);
            }
            // Taken over all packet modifiers, because they share one temporary buffer in the work
            // area.
            maxTemporaryBufferSize = std::max(maxTemporaryBufferSize, sizes[2]);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// The first packet-modifier input that reads a thing gets 1, every later one that reads the same
// upstream output (or, fed by network inputs, the same source stream) gets 0.
void PModifierNetworkInstance::computeRealignFlags()
{
    // Identifies what an input reads; two inputs with equal pairs read the same thing.
    struct Read
    {
        // Holds kNetworkInput for an input fed by the network, which keeps those apart from reads
        // of modifier outputs.
        uint32_t modifier;
        // The output's number, or the unique input's index for a network input, so that two
        // network inputs sharing one unique input compare as equal.
        uint32_t output;
    };
    const uint32_t count = inputRealignFlags.getCount();
    const uint32_t first = static_cast<uint32_t>(network->getFirstPacketModifier());
    PCompactArray<Read> reads;
    if (reads.setCount(count) != PE_RESULT_NO_ERROR) {
        return;
    }
    uint32_t i = 0;
    for (uint32_t m = first; m < first + network->getPacketModifierCount(); ++m) {
        const PModifierNetworkEntry* entry = network->getEntry(m);
        for (uint32_t j = 0; j < entry->modifier->getInputCount() && i < count; ++j, ++i) {
            const PModifierConnection& connection = entry->connections[j];
            const uint32_t* unique = connection.sourceModifier == PModifierConnection::kNetworkInput
                                         ? uniqueInputOfInput.get(connection.sourceOutput)
                                         : nullptr;
            *reads.get(i) = {connection.sourceModifier,
                             unique != nullptr ? *unique : connection.sourceOutput};
            *inputRealignFlags.get(i) = -1;
        }
    }
    // Anything still at -1 has no earlier reader, so it gets 1 and its later equals get 0. Inputs
    // that read A, B, A, A end up with 1, 1, 0, 0.
    for (uint32_t a = 0; a < count; ++a) {
        if (*inputRealignFlags.get(a) != -1) {
            continue;
        }
        *inputRealignFlags.get(a) = 1;
        for (uint32_t b = a + 1; b < count; ++b) {
            if (reads.get(b)->modifier == reads.get(a)->modifier &&
                reads.get(b)->output == reads.get(a)->output) {
                *inputRealignFlags.get(b) = 0;
            }
        }
    }
}

// The packet tail of a frame. Buffers in the work area are sized for the packets of one batch as
// the budget counts them; the evaluation itself runs one packet at a time, reading unique inputs in
// place and writing external outputs and indices straight into their destinations.
bool PModifierNetworkInstance::fillPacketTail(uint32_t cursorStart, uint32_t jobScratchOffset,
                                              PRenderInterface* renderInterface,
                                              const PModifierProcessOptions* options)
{
    const uint32_t count = network->getModifierCount();
    const uint32_t first = static_cast<uint32_t>(network->getFirstPacketModifier());
    const uint32_t packetModifiers = network->getPacketModifierCount();
    const uint32_t uniqueCount = uniqueInputs.getCount();
    const uint32_t classCount = packetInputs.getCount();
    const PModifierStreamDefinition* indexDefinition = network->getPacketIndexOutput();
    const uint32_t indexSize = outputIndexSource != nullptr && indexDefinition != nullptr
                                   ? dataTypeSize(indexDefinition->dataTypeId)
                                   : 0;
    // Each take hands out the offset of the next block in the work area, so the order of the calls
    // below fixes the layout.
    PModifierWorkCursor cursor(cursorStart);
    // With options, the render interface's extension record travels with the job and has its room
    // in the work area, and the temporary buffer holds what the options ask for.
    const void* extensionData = nullptr;
    uint32_t extensionSize = 0;
    // The record is asked for only when both options and a render interface are given; if it is
    // not delivered, the temporary buffer keeps its planned size.
    const bool extended = options != nullptr && renderInterface != nullptr &&
                          renderInterface->getExtensionRecord(extensionData, extensionSize);
    const uint32_t extensionOffset = extended ? cursor.take(extensionSize) : 0;
    // With a planned maximum of 1000 and options asking for 1000 bytes, the buffer becomes 1128
    // bytes.
    const uint32_t temporaryOffset = cursor.take(
        extended ? std::max(maxTemporaryBufferSize, options->temporaryBytes + 128) : maxTemporaryBufferSize);

    // Elements per packet of each modifier, and the packet's bytes of external and internal outputs.
    PCompactArray<uint32_t> packetElements;
    if (packetElements.setCount(count) != PE_RESULT_NO_ERROR) {
        return false;
    }
    // Indices count as external output. Both sums are 64-bit because they gather the bytes of many
    // outputs.
    uint64_t external = uint64_t{maxPacketIndexOutputSize} * indexSize;
    uint64_t internal = 0;
    uint32_t firstOutput = 0;
    for (uint32_t m = 0; m < count; ++m) {
        // The value for modifiers that neither branch below takes, rounded up to a multiple of 8,
        // so 61 becomes 64.
        uint32_t elements = alignWork(maxPacketOutputSize, 8);
        if (m < first) {
            // A modifier before the packet modifiers runs over the elements of its primary input,
            // so its room follows the largest packet of that input's class; with no class it is 0.
            const uint32_t c = packetClassOfNetworkInput(network->getPrimaryInputMap()[m]);
            const PModifierPacketInput* packetInput = packetInputs.get(c);
            const PRenderDataSource* source =
                packetInput != nullptr ? getSource(packetInput->source) : nullptr;
            elements = alignWork(source != nullptr ? source->getPacketListMaximum(packetInput->list) : 0, 8);
        } else if (m <= first + packetModifiers) {
            elements = maxPacketOutputSize;
        }
        *packetElements.get(m) = elements;
        const PModifier* modifier = network->getEntry(m)->modifier;
        for (uint32_t j = 0; j < modifier->getOutputCount(); ++j) {
            const uint64_t bytes = uint64_t{elements} * network->getOutput(firstOutput + j)->elementSize;
            (isExternalOutput(firstOutput + j) ? external : internal) += bytes;
        }
        firstOutput += modifier->getOutputCount();
    }
    PModifierPacketPlanInput planInput;
    // The cursor's position goes into the budget, so the blocks that don't grow with the batch
    // must be taken before this and the per-batch ones after it.
    planInput.budget = computeModifierBudget(descriptorSize, cursor.get());
    planInput.internalOutputCount = internalOutputCount;
    planInput.uniqueInputCount = uniqueCount;
    planInput.externalOutputCount = externalOutputCount;
    planInput.hasIndexOutput = maxPacketIndexOutputSize != 0;
    planInput.internalBytesPerPacket = internal;
    planInput.inputBytesPerPacket = totalInputPacketSize;
    planInput.externalBytesPerPacket = external;
    PModifierPacketPlan plan;
    if (!planPacketBatches(planInput, plan)) {
        printf("PModifierNetworkInstance::process : %s: not one packet fits a job's work area\n", getName());
        return false;
    }
    const uint32_t batch = plan.packetsPerBatch;
    uint8_t* indexMemory =
        outputIndexSource != nullptr ? static_cast<uint8_t*>(outputIndexSource->getIndices()) : nullptr;
    if (indexSize != 0 && indexMemory == nullptr) {
        printf("PModifierNetworkInstance::process : %s: no index memory for the frame\n", getName());
        return false;
    }

    // The tail follows the descriptor's fixed part, whose size depends on the modifier count.
    auto* tail = reinterpret_cast<PModifierPacketTailHeader*>(static_cast<uint8_t*>(descriptor) +
                                                              modifierJobFixedSize(count));
    // Constructed in place for each fill. The option and extension fields are written only under
    // the conditions below and otherwise keep what construction gives them.
    PModifierPacketTailHeader& header = *new (tail) PModifierPacketTailHeader();
    if (options != nullptr) {
        // The header has its own order: its slots 0 to 3 take the option values 0, 5, 3 and 4.
        header.options[0] = options->values[0];
        header.options[1] = options->values[5];
        header.options[2] = options->values[3];
        header.options[3] = options->values[4];
    }
    if (extended) {
        header.extensionData = extensionData;
        header.extensionSize = extensionSize;
        header.extensionOffset = extensionOffset;
    }
    header.indexMemory = indexMemory;
    header.indexSize = indexSize;
    header.primitive = network->getEntry(first)->modifier->getOutputPrimitive();
    header.packetCount = packetCount;
    header.packetSizeCount = classCount;
    header.uniqueInputCount = uniqueCount;
    header.dynamicStreamCount = writebackStreams.getCount() + outputStreams.getCount();
    header.firstPacketModifier = first;
    header.packetModifierCount = packetModifiers;
    header.packetModifierInputCount = packetSizeSources.getCount();
    header.packetsPerBatch = batch;
    header.packetOutputCount = network->getPacketOutputCount();
    header.temporaryOffset = temporaryOffset;
    header.maxPacketOutputSize = maxPacketOutputSize;
    header.maxPacketIndexOutputSize = maxPacketIndexOutputSize;
    header.workBytesPerBatch = plan.workBytesPerBatch;
    header.totalInputCount = network->getTotalInputCount();
    header.totalOutputCount = network->getOutputCount();
    header.maxElementCount = maxElementCount;
    header.indexCapacity = indexCapacity;
    // getPacketTail is passed only the descriptor, so the header's counts are written before this
    // call; keep that order.
    const PModifierPacketTailView view = getPacketTail(descriptor);

    for (uint32_t c = 0; c < classCount; ++c) {
        const PModifierPacketInput& packetInput = *packetInputs.get(c);
        const PRenderDataSource* source = getSource(packetInput.source);
        view.packetLists[c] = source != nullptr ? source->getPacketSizes(packetInput.list) : nullptr;
    }
    for (uint32_t u = 0; u < uniqueCount; ++u) {
        const PModifierUniqueInput& unique = *uniqueInputs.get(u);
        const PModifierPacketInput& packetInput = *packetInputs.get(*packetSizeIds.get(u));
        const PRenderDataSource* source = getSource(packetInput.source);
        uint8_t* data = getUniqueInputData(u);
        const uint32_t largest = source != nullptr ? source->getPacketListMaximum(packetInput.list) : 0;
        if (data == nullptr) {
            printf("PModifierNetworkInstance::process : %s: unique input %u has no data\n", getName(), u);
            return false;
        }
        // Reserves room for a whole batch at the largest packet: 4 packets of 64 elements of 12
        // bytes take 3072 bytes plus 16.
        view.uniqueInputs[u] = {data, cursor.take(batch * largest * unique.elementSize + 16),
                                unique.elementSize, *packetSizeIds.get(u)};
    }
    // Internal outputs share one block with a cursor of its own. Each takes its bytes plus 16
    // below, so the 32 per output leaves 16 spare.
    PModifierWorkCursor internalCursor(
        cursor.take(static_cast<uint32_t>(internalOutputCount * 32 + internal * batch)));
    firstOutput = 0;
    for (uint32_t m = 0; m < count; ++m) {
        const PModifier* modifier = network->getEntry(m)->modifier;
        for (uint32_t j = 0; j < modifier->getOutputCount(); ++j) {
            const uint32_t o = firstOutput + j;
            // Uses the same element counts as the byte totals given to planPacketBatches; change
            // one and the other must follow.
            const uint32_t bytes = network->getOutput(o)->elementSize * *packetElements.get(m) * batch + 16;
            view.outputReferences[o] =
                isExternalOutput(o) ? cursor.take(bytes, 128) : internalCursor.take(bytes);
        }
        firstOutput += modifier->getOutputCount();
    }
    // Comes after both loops above, because input references are resolved from the output
    // references and the unique inputs' references.
    fillInputReferences(*network, uniqueInputOfInput, view.inputReferences, view.outputReferences,
                        [&view](uint32_t u) { return view.uniqueInputs[u].reference; });
    if (maxPacketIndexOutputSize != 0) {
        // The offset is dropped on purpose: this only makes the index room count towards the work
        // area.
        cursor.take(batch * maxPacketIndexOutputSize * indexSize + 16);
    }
    // The evaluation's own state: current addresses of the unique inputs and dynamic streams, the
    // class of each dynamic stream, per class the packet's count and the running offset, and the
    // element counts of the packet modifiers' inputs.
    header.stateOffset =
        cursor.take((uniqueCount + header.dynamicStreamCount) * static_cast<uint32_t>(sizeof(uint8_t*)) +
                    (header.dynamicStreamCount + 2 * (classCount + 1) + header.packetModifierInputCount) * 4);
    // The last check on the real layout, made once every block has been taken, whatever batch was
    // planned.
    if (cursor.get() > kModifierWorkAreaSize) {
        printf("PModifierNetworkInstance::process : %s: the plan runs past the work area\n", getName());
        return false;
    }

    firstOutput = 0;
    uint32_t packetOutput = 0;
    for (uint32_t m = 0; m < count; ++m) {
        const PModifierNetworkEntry* entry = network->getEntry(m);
        // The view numbers packet modifiers from 0, hence m - first.
        if (m >= first && m < first + packetModifiers) {
            view.packetModifiers[m - first] = {entry->modifier->getInputCount(),
                                               jobScratchOffset + entry->jobScratchOffset};
            for (uint32_t j = 0; j < entry->modifier->getOutputCount(); ++j) {
                // packetOutput counts the outputs of packet modifiers only, while firstOutput
                // counts those of the whole network.
                view.packetOutputSizes[packetOutput++] = network->getOutput(firstOutput + j)->elementSize;
            }
        }
        if (m < first) {
            // A modifier without a network input behind it runs over no elements.
            const uint32_t c = packetClassOfNetworkInput(network->getPrimaryInputMap()[m]);
            // kNone is never below classCount, so it becomes classCount itself. With three classes
            // that is class 3, the extra entry the state block keeps room for with classCount + 1.
            view.primaryClasses[m] = c < classCount ? c : classCount;
        }
        firstOutput += entry->modifier->getOutputCount();
    }
    for (uint32_t input = 0; input < header.packetModifierInputCount; ++input) {
        // Joins the three per-input arrays, which share the running input number from
        // buildPacketPlan.
        view.packetModifierInputs[input] = {*packetSizeSources.get(input), *inputElementSizes.get(input),
                                            *inputRealignFlags.get(input)};
    }
    // Needs the finished output references, so it comes last, and its result decides whether the
    // frame's tail is usable.
    return fillDynamicStreams(view.dynamicStreams, view.outputReferences);
}

} // namespace Ruviv
