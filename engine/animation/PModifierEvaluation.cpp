/*
 * Runs the modifiers of a prepared job over its streams and reports the resulting counts in the
 * job header. evaluateStreams walks one element range in batches and passes each batch through the
 * modifiers in order. evaluatePackets goes packet by packet: stream modifiers first, then the
 * packet modifiers, which may ask to be called again, then the stream modifiers that work on what
 * was produced. In both, a reference names a stream or else an offset in the work area, where
 * intermediate results pass from one modifier to the next. writeCompletion comes last, once the
 * outputs are written.
 */
#include "animation/PModifier.h"
#include "animation/PModifierJobDescriptor.h"
#include "animation/PModifierJobs.h"

#include <cstring>

namespace Ruviv {

namespace {

// The first match wins. When several dynamic streams carry the same reference, later ones are
// therefore not found here, and evaluateStreams fills them by copying.
const PModifierJobStream* findStream(const PModifierJobStream* streams, uint32_t count, uint32_t reference)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (streams[i].reference == reference) {
            return &streams[i];
        }
    }
    return nullptr;
}

// The address of element `start` of the stream a reference names: a unique input or a dynamic
// stream (in the order given), else the work area at the reference.
uint8_t* resolve(uint32_t reference, uint32_t start, const PModifierJobStream* first, uint32_t firstCount,
                 const PModifierJobStream* second, uint32_t secondCount, uint8_t* workArea)
{
    if (const PModifierJobStream* stream = findStream(first, firstCount, reference)) {
        return stream->address + static_cast<size_t>(start) * stream->elementSize;
    }
    if (const PModifierJobStream* stream = findStream(second, secondCount, reference)) {
        return stream->address + static_cast<size_t>(start) * stream->elementSize;
    }
    // start is not added here: a work-area buffer holds the current batch alone and is reused by
    // the next one.
    return workArea + reference;
}

// Instance memory offsets are work-area offsets; the memory itself is the instance's scratch.
void* instanceMemory(const PModifierJobHeader& header, const PModifierJobModifier& record)
{
    if (header.parameterScratch == nullptr) {
        return nullptr;
    }
    // With a parameterAreaOffset of 256, an instance offset of 320 lands at parameterScratch + 64.
    return header.parameterScratch + (record.instanceMemoryOffset - header.parameterAreaOffset);
}

// The counts are stored before the notify value, and that order has to stay, as the value
// announces that they are ready. A null notifyAddress means there is nothing to announce.
void writeCompletion(PModifierJobHeader& header, uint32_t resultCount, uint32_t secondCount)
{
    header.secondCount = secondCount;
    header.resultCount = resultCount;
    if (header.notifyAddress != nullptr) {
        *header.notifyAddress = header.notifyValue;
    }
}

} // namespace

// Modifiers must be stored in dependency order, because each batch runs through them from first to
// last and a later one reads what an earlier one left in the work area.
void evaluateStreams(void* descriptor, void* workArea, PRenderInterface*)
{
    PModifierJobHeader& header = *getJobHeader(descriptor);
    PModifierJobModifier* modifiers = getJobModifiers(descriptor);
    PModifierStreamTailHeader* tail = getStreamTail(descriptor);
    const PModifierJobStream* uniqueInputs = getStreamTailStreams(tail);
    // Dynamic streams follow the unique inputs in one array, just as the output references follow
    // the input references.
    PModifierJobStream* dynamicStreams = getStreamTailStreams(tail) + tail->uniqueInputCount;
    const uint32_t* inputReferences = getStreamTailReferences(tail);
    const uint32_t* outputReferences = inputReferences + tail->totalInputCount;
    auto* area = static_cast<uint8_t*>(workArea);
    const uint32_t uniqueCount = tail->uniqueInputCount;
    const uint32_t dynamicCount = tail->dynamicStreamCount;

    // A network holds no modifier with more streams (PModifierNetwork::setModifier).
    const void* inputs[PModifier::kMaxStreams];
    void* outputs[PModifier::kMaxStreams];
    const uint32_t elementCount = tail->elementCount;
    const uint32_t batch = tail->batchSize;
    // 1000 elements with a batch of 400 run as 400, 400 and 200, with start at 0, 400 and 800. A
    // batch of 0 would never advance start, so the condition rules it out.
    for (uint32_t start = 0; start < elementCount && batch != 0;) {
        const uint32_t n = elementCount - start < batch ? elementCount - start : batch;
        // These cursors restart with each batch and move on by the stream counts of each modifier,
        // as the references lie back to back without any index.
        const uint32_t* inputReference = inputReferences;
        const uint32_t* outputReference = outputReferences;
        for (uint32_t m = 0; m < header.modifierCount; ++m) {
            const PModifierJobModifier& record = modifiers[m];
            for (uint32_t i = 0; i < record.inputCount; ++i) {
                inputs[i] = resolve(inputReference[i], start, uniqueInputs, uniqueCount, dynamicStreams,
                                    dynamicCount, area);
            }
            // Outputs look among the dynamic streams first and inputs among the unique inputs
            // first, so a reference found in both lists is read from the input and written to the
            // dynamic stream.
            for (uint32_t o = 0; o < record.outputCount; ++o) {
                outputs[o] = resolve(outputReference[o], start, dynamicStreams, dynamicCount, uniqueInputs,
                                     uniqueCount, area);
            }
            inputReference += record.inputCount;
            outputReference += record.outputCount;
            // start lets a kernel know the position of the batch within the whole range.
            const PModifierStreamContext context{instanceMemory(header, record), start};
            record.modifier->getStreamKernel()(record.run.parameters, n, inputs, outputs, context);
        }
        start += n;
    }

    // A network output that feeds several dynamic streams was written into the first of them;
    // the later ones get a copy.
    for (uint32_t w = 0; w < dynamicCount; ++w) {
        const PModifierJobStream& target = dynamicStreams[w];
        // Streams with reference 0 take no part in the copying.
        if (target.reference == 0) {
            continue;
        }
        // The search goes upward and stops at the first match, which is the stream resolve chose
        // for writing. The copy uses the target's element size, so streams that share a reference
        // need equal sizes.
        for (uint32_t u = 0; u < w; ++u) {
            if (dynamicStreams[u].reference == target.reference) {
                std::memcpy(target.address, dynamicStreams[u].address,
                            static_cast<size_t>(elementCount) * target.elementSize);
                break;
            }
        }
    }
    writeCompletion(header, elementCount, 0);
}

namespace {

// Calls a packet modifier may ask for in one packet before the packet is given up.
constexpr uint32_t kMaxPacketCalls = 1024;
// Bit 31 of the lower half of a packet kernel's result; the 31 bits below it are the element
// count.
constexpr uint32_t kCallAgain = 0x80000000u;

// The evaluation state of a packet job, laid out in its work area.
struct PacketState
{
    uint8_t** uniqueAddresses;
    uint8_t** dynamicAddresses;
    uint32_t* dynamicClasses;
    uint32_t* classCounts;
    uint32_t* classOffsets;
    uint32_t* packetInputCounts;
};

// Pointer arrays come first, so stateOffset has to be aligned for pointers and the 32-bit arrays
// behind them fit without padding. With 8-byte pointers, 2 unique inputs, 3 dynamic streams and 2
// classes, the arrays start at bytes 0, 16, 40, 52, 64 and 76. The two class arrays have one extra
// slot for the produced elements.
PacketState placePacketState(uint8_t* area, const PModifierPacketTailHeader& tail)
{
    PacketState state;
    state.uniqueAddresses = reinterpret_cast<uint8_t**>(area + tail.stateOffset);
    state.dynamicAddresses = state.uniqueAddresses + tail.uniqueInputCount;
    state.dynamicClasses = reinterpret_cast<uint32_t*>(state.dynamicAddresses + tail.dynamicStreamCount);
    state.classCounts = state.dynamicClasses + tail.dynamicStreamCount;
    state.classOffsets = state.classCounts + tail.packetSizeCount + 1;
    state.packetInputCounts = state.classOffsets + tail.packetSizeCount + 1;
    return state;
}

// The current address a reference names: unique inputs and dynamic streams in the order asked for,
// else the work area at the reference.
uint8_t* resolveCurrent(uint32_t reference, const PModifierPacketTailView& view, const PacketState& state,
                        bool uniqueFirst, uint8_t* area)
{
    const PModifierPacketTailHeader& tail = *view.header;
    for (uint32_t pass = 0; pass < 2; ++pass) {
        // With uniqueFirst the passes go unique then dynamic, without it dynamic then unique. No
        // start offset is needed, because the stored addresses themselves advance.
        if ((pass == 0) == uniqueFirst) {
            for (uint32_t u = 0; u < tail.uniqueInputCount; ++u) {
                if (view.uniqueInputs[u].reference == reference) {
                    return state.uniqueAddresses[u];
                }
            }
        } else {
            for (uint32_t d = 0; d < tail.dynamicStreamCount; ++d) {
                if (view.dynamicStreams[d].reference == reference) {
                    return state.dynamicAddresses[d];
                }
            }
        }
    }
    return area + reference;
}

// The input and output addresses of modifier m for the current packet.
void resolveModifier(const PModifierJobModifier& record, const uint32_t* inputReference,
                     const uint32_t* outputReference, const PModifierPacketTailView& view,
                     const PacketState& state, uint8_t* area, const void** inputs, void** outputs)
{
    for (uint32_t i = 0; i < record.inputCount; ++i) {
        inputs[i] = resolveCurrent(inputReference[i], view, state, true, area);
    }
    for (uint32_t o = 0; o < record.outputCount; ++o) {
        outputs[o] = resolveCurrent(outputReference[o], view, state, false, area);
    }
}

} // namespace

// Modifiers fall into three ranges: before firstPacket, up to afterPacket, and the rest. Addresses
// in the state move forward as packets are consumed and elements produced, so they have to be
// resolved afresh for every kernel call.
void evaluatePackets(void* descriptor, void* workArea, PRenderInterface*)
{
    PModifierJobHeader& header = *getJobHeader(descriptor);
    PModifierJobModifier* modifiers = getJobModifiers(descriptor);
    const PModifierPacketTailView view = getPacketTail(descriptor);
    const PModifierPacketTailHeader& tail = *view.header;
    auto* area = static_cast<uint8_t*>(workArea);
    const PacketState state = placePacketState(area, tail);
    const uint32_t classCount = tail.packetSizeCount;
    // The slot after the real size classes stands for the elements the packet modifiers produce.
    const uint32_t produced = classCount;
    const uint32_t firstPacket = tail.firstPacketModifier;
    const uint32_t afterPacket = firstPacket + tail.packetModifierCount;

    // Where each modifier's references start.
    uint32_t inputStart[256];
    // Both start tables have room for 256 modifiers, which is the most a job may hold here.
    uint32_t outputStart[256];
    for (uint32_t m = 0, i = 0, o = 0; m < header.modifierCount; ++m) {
        inputStart[m] = i;
        outputStart[m] = o;
        i += modifiers[m].inputCount;
        o += modifiers[m].outputCount;
    }
    for (uint32_t u = 0; u < tail.uniqueInputCount; ++u) {
        state.uniqueAddresses[u] = view.uniqueInputs[u].address;
    }
    // A dynamic stream that writes back into a unique input's memory advances with that input's
    // class; every other one with the elements the packet stage produced.
    for (uint32_t d = 0; d < tail.dynamicStreamCount; ++d) {
        state.dynamicAddresses[d] = view.dynamicStreams[d].address;
        state.dynamicClasses[d] = produced;
        // Equal start addresses reveal the write-back. Such a stream then moves once per packet by
        // its input's count, not after each packet call.
        for (uint32_t u = 0; u < tail.uniqueInputCount; ++u) {
            if (view.uniqueInputs[u].address == view.dynamicStreams[d].address) {
                state.dynamicClasses[d] = view.uniqueInputs[u].packetSizeId;
                break;
            }
        }
    }
    for (uint32_t c = 0; c <= classCount; ++c) {
        state.classOffsets[c] = 0;
    }

    // The stream addresses and, after a packet modifier's outputs, its index output.
    const void* inputs[PModifier::kMaxStreams + 1];
    // The extra entry is needed when a modifier already uses kMaxStreams outputs and the index
    // output goes behind them.
    void* outputs[PModifier::kMaxStreams + 1];
    uint32_t totalElements = 0;
    uint32_t totalIndices = 0;
    uint8_t* indexOutput = tail.indexMemory;
    bool overrun = false;
    for (uint32_t p = 0; p < tail.packetCount && !overrun; ++p) {
        // A class without a list counts as 0 elements in each packet.
        for (uint32_t c = 0; c < classCount; ++c) {
            state.classCounts[c] = view.packetLists[c] != nullptr ? view.packetLists[c][p] : 0;
        }
        // Clears what the previous packet produced, so no stage sees a stale count before the
        // packet modifiers have run.
        state.classCounts[produced] = 0;
        for (uint32_t m = 0; m < firstPacket; ++m) {
            const PModifierJobModifier& record = modifiers[m];
            const uint32_t c = view.primaryClasses[m];
            resolveModifier(record, view.inputReferences + inputStart[m],
                            view.outputReferences + outputStart[m], view, state, area, inputs, outputs);
            const PModifierStreamContext context{instanceMemory(header, record), state.classOffsets[c]};
            record.modifier->getStreamKernel()(record.run.parameters, state.classCounts[c], inputs, outputs,
                                               context);
        }
        // Offsets move on after the whole first stage, so modifiers of the same class see the same
        // start. With packets of 30 and 20 elements, the second one starts at 30.
        for (uint32_t c = 0; c < classCount; ++c) {
            state.classOffsets[c] += state.classCounts[c];
        }
        for (uint32_t i = 0; i < tail.packetModifierInputCount; ++i) {
            // An input whose source is not a real size class gets a count of 0.
            const uint32_t c = view.packetModifierInputs[i].packetSizeSource;
            state.packetInputCounts[i] = c < classCount ? state.classCounts[c] : 0;
        }

        uint32_t callCount = 0;
        uint64_t result = 0;
        do {
            // The counts of the packet modifiers' inputs lie back to back, and the pointer moves
            // past each modifier's share. It starts over on a repeated call, which thus sees the
            // same input counts.
            const uint32_t* counts = state.packetInputCounts;
            for (uint32_t m = firstPacket; m < afterPacket; ++m) {
                const PModifierJobModifier& record = modifiers[m];
                resolveModifier(record, view.inputReferences + inputStart[m],
                                view.outputReferences + outputStart[m], view, state, area, inputs, outputs);
                // The index output sits directly behind the regular outputs, where kernels such as
                // cullKernel pick it up.
                outputs[record.outputCount] = indexOutput;
                const PModifierPacketWork work{instanceMemory(header, record), area + tail.temporaryOffset,
                                               area + view.packetModifiers[m - firstPacket].scratchOffset,
                                               callCount, totalElements};
                // Each packet modifier overwrites result, so the last one decides the counts and
                // whether there is another call.
                result =
                    record.modifier->getPacketKernel()(record.run.parameters, counts, inputs, outputs, work);
                counts += record.inputCount;
            }
            // A result of 0x0000000C80000008 means 12 indices, 8 elements and another call.
            const uint32_t elements = static_cast<uint32_t>(result) & ~kCallAgain;
            const uint32_t indices = static_cast<uint32_t>(result >> 32);
            // The plan sized every packet; a kernel that reports more has broken it, and the rest
            // of the frame is dropped rather than written past the outputs.
            if (elements > tail.maxPacketOutputSize || indices > tail.maxPacketIndexOutputSize ||
                uint64_t{totalElements} + elements > tail.maxElementCount ||
                uint64_t{totalIndices} + indices > tail.indexCapacity) {
                overrun = true;
                break;
            }
            state.classCounts[produced] = elements;
            // This stage runs inside the call loop and before the addresses advance, so it handles
            // exactly the elements just produced, at the place where they belong.
            for (uint32_t m = afterPacket; m < header.modifierCount; ++m) {
                const PModifierJobModifier& record = modifiers[m];
                resolveModifier(record, view.inputReferences + inputStart[m],
                                view.outputReferences + outputStart[m], view, state, area, inputs, outputs);
                const PModifierStreamContext context{instanceMemory(header, record), totalElements};
                record.modifier->getStreamKernel()(record.run.parameters, elements, inputs, outputs, context);
            }
            // Moving the produced streams now makes a repeated call append to its predecessor
            // instead of overwriting it.
            for (uint32_t d = 0; d < tail.dynamicStreamCount; ++d) {
                if (state.dynamicClasses[d] == produced) {
                    state.dynamicAddresses[d] += size_t{view.dynamicStreams[d].elementSize} * elements;
                }
            }
            totalElements += elements;
            totalIndices += indices;
            // Without index memory the pointer stays null; otherwise 12 indices of 2 bytes move it
            // by 24.
            if (indexOutput != nullptr) {
                indexOutput += size_t{tail.indexSize} * indices;
            }
            ++callCount;
        } while ((static_cast<uint32_t>(result) & kCallAgain) != 0 && callCount < kMaxPacketCalls);

        // Streams tied to an input class wait until the calls for the packet are over, so repeated
        // calls see unchanged addresses. Unique inputs follow the same rule below.
        for (uint32_t d = 0; d < tail.dynamicStreamCount; ++d) {
            const uint32_t c = state.dynamicClasses[d];
            if (c != produced) {
                state.dynamicAddresses[d] +=
                    size_t{view.dynamicStreams[d].elementSize} * state.classCounts[c];
            }
        }
        for (uint32_t u = 0; u < tail.uniqueInputCount; ++u) {
            state.uniqueAddresses[u] += size_t{view.uniqueInputs[u].elementSize} *
                                        state.classCounts[view.uniqueInputs[u].packetSizeId];
        }
    }
    // After an overrun these totals cover the calls accepted before it, as the rejected one was
    // not added.
    writeCompletion(header, totalElements, totalIndices);
}

} // namespace Ruviv
