#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PModifier;
class PModifierNetwork;

// The records of a modifier job descriptor: one contiguous block per instance and frame that
// carries everything a job needs (addresses and work-area offsets only), laid out as header, one
// modifier record per modifier, then the tail of the mode. Built by the instance on the main
// thread, read by the job; the job writes the counts and the notify word.

// resultCount while the job has not finished.
constexpr uint32_t kModifierJobPending = 0xFFFFFFFFu;
// Descriptor flag: the instance writes data back into source streams.
constexpr uint16_t kModifierJobHasWriteBack = 1;

struct PModifierJobHeader
{
    uint32_t resultCount = kModifierJobPending;
    uint32_t secondCount = 0;
    uint32_t unused[2] = {};
    uint32_t notifyValue = 0;
    uint32_t* notifyAddress = nullptr;
    const PModifierNetwork* network = nullptr;
    uint32_t parameterAreaOffset = 0;
    uint8_t* parameterScratch = nullptr;
    uint32_t parameterAreaSize = 0;
    uint8_t modifierCount = 0;
    uint8_t strategy = 0;
    uint16_t flags = 0;
};

// What a modifier's setup function leaves for the frame: the parameter block and four words, the
// second of which holds the modifier's index before the call and the block's size after it.
struct PModifierRunRecord
{
    const void* parameters = nullptr;
    uint32_t words[4] = {};
};

struct PModifierJobModifier
{
    uint32_t codeLocation = 0;
    uint32_t codeSize = 0;
    uint32_t entryOffset = 0;
    uint32_t extraEntryOffset = 0xFFFFFFFFu;
    const PModifier* modifier = nullptr;
    PModifierRunRecord run;
    uint32_t parameterOffset = 0;
    uint32_t instanceMemoryOffset = 0;
    uint32_t inputCount = 0;
    uint32_t outputCount = 0;
};

// Aligned so that the stream records after it are pointer-aligned.
struct alignas(8) PModifierStreamTailHeader
{
    uint32_t uniqueInputCount = 0;
    uint32_t dynamicStreamCount = 0;
    uint32_t elementCount = 0;
    uint32_t batchSize = 0;
    uint32_t workBytesPerBatch = 0;
    uint32_t totalInputCount = 0;
    uint32_t totalOutputCount = 0;
};

// A stream the job reads (unique input) or writes (dynamic stream): the address of element 0, the
// work-area reference that names it in the modifiers' reference lists (0: none), the element size.
struct PModifierJobStream
{
    uint8_t* address = nullptr;
    uint32_t reference = 0;
    uint32_t elementSize = 0;
};

// The packet tail: the plan of a network with a packet (culling) stage. The mesh runs packet by
// packet: the modifiers before the packet stage over each packet's elements, the packet modifiers
// (which emit a compacted packet and its indices), then the modifiers after them over the elements
// produced. Every unique input belongs to a packet-size class (a source and its packet list); the
// class after the last counts the elements the packet stage produced.
struct alignas(8) PModifierPacketTailHeader
{
    // The caller's extension values 0, 5, 3 and 4 (PModifierProcessOptions), 0 without options.
    uint32_t options[4] = {};
    // The render interface's extension record and where the work area keeps room for it; null and
    // 0 without one.
    const void* extensionData = nullptr;
    uint32_t extensionSize = 0;
    uint32_t extensionOffset = 0;
    // Where the output indices go (the output index source's memory), and their size in bytes.
    uint8_t* indexMemory = nullptr;
    uint32_t indexSize = 0;
    uint32_t primitive = 0;
    uint32_t packetCount = 0;
    uint32_t packetSizeCount = 0;
    uint32_t uniqueInputCount = 0;
    uint32_t dynamicStreamCount = 0;
    uint32_t firstPacketModifier = 0;
    uint32_t packetModifierCount = 0;
    uint32_t packetModifierInputCount = 0;
    uint32_t packetsPerBatch = 0;
    uint32_t packetOutputCount = 0;
    // Work-area offsets of the packet modifiers' temporary buffer and of the evaluation's own
    // state (current addresses and class counters).
    uint32_t temporaryOffset = 0;
    uint32_t stateOffset = 0;
    uint32_t maxPacketOutputSize = 0;
    uint32_t maxPacketIndexOutputSize = 0;
    uint32_t workBytesPerBatch = 0;
    uint32_t totalInputCount = 0;
    uint32_t totalOutputCount = 0;
    uint32_t maxElementCount = 0;
    uint32_t indexCapacity = 0;
};

// A unique input of a packet plan: its stream, work-area reference and element size, and its
// packet-size class.
struct PModifierPacketStream
{
    uint8_t* address = nullptr;
    uint32_t reference = 0;
    uint32_t elementSize = 0;
    uint32_t packetSizeId = 0;
};

// A packet modifier's slot: its input count and the work-area offset of its job scratch.
struct PModifierPacketModifierSlot
{
    uint32_t inputCount = 0;
    uint32_t scratchOffset = 0;
};

// One input of a packet modifier: the class that gives its element count, its element size and
// whether it is the first read of its data (1) or repeats an earlier one (0).
struct PModifierPacketModifierInput
{
    uint32_t packetSizeSource = 0;
    uint32_t elementSize = 0;
    int32_t realign = -1;
};

// The counts of a packet tail, and its tables in order after the header: the packet list of each
// class, the unique inputs, the dynamic streams, the packet modifiers, their inputs, the element
// size of each packet-modifier output, the class of each modifier before the packet stage, then
// the input and output references as in the stream tail.
struct PModifierPacketTailCounts
{
    uint32_t packetSizeCount = 0;
    uint32_t uniqueInputCount = 0;
    uint32_t dynamicStreamCount = 0;
    uint32_t packetModifierCount = 0;
    uint32_t packetModifierInputCount = 0;
    uint32_t packetOutputCount = 0;
    uint32_t firstPacketModifier = 0;
    uint32_t totalInputCount = 0;
    uint32_t totalOutputCount = 0;
};

struct PModifierPacketTailView
{
    PModifierPacketTailHeader* header = nullptr;
    const uint32_t** packetLists = nullptr;
    PModifierPacketStream* uniqueInputs = nullptr;
    PModifierJobStream* dynamicStreams = nullptr;
    PModifierPacketModifierSlot* packetModifiers = nullptr;
    PModifierPacketModifierInput* packetModifierInputs = nullptr;
    uint32_t* packetOutputSizes = nullptr;
    uint32_t* primaryClasses = nullptr;
    uint32_t* inputReferences = nullptr;
    uint32_t* outputReferences = nullptr;
    // Bytes from the header to the end of the tables.
    size_t size = 0;
};

// The tables of a packet tail at `tail` (which may be null to measure only).
inline PModifierPacketTailView viewPacketTail(void* tail, const PModifierPacketTailCounts& c)
{
    PModifierPacketTailView view;
    size_t at = sizeof(PModifierPacketTailHeader);
    const auto place = [tail, &at](size_t bytes) -> void* {
        void* where = tail != nullptr ? static_cast<uint8_t*>(tail) + at : nullptr;
        at += (bytes + 7) / 8 * 8;
        return where;
    };
    view.header = static_cast<PModifierPacketTailHeader*>(tail);
    view.packetLists = static_cast<const uint32_t**>(place(sizeof(uint32_t*) * c.packetSizeCount));
    view.uniqueInputs =
        static_cast<PModifierPacketStream*>(place(sizeof(PModifierPacketStream) * c.uniqueInputCount));
    view.dynamicStreams =
        static_cast<PModifierJobStream*>(place(sizeof(PModifierJobStream) * c.dynamicStreamCount));
    view.packetModifiers = static_cast<PModifierPacketModifierSlot*>(
        place(sizeof(PModifierPacketModifierSlot) * c.packetModifierCount));
    view.packetModifierInputs = static_cast<PModifierPacketModifierInput*>(
        place(sizeof(PModifierPacketModifierInput) * c.packetModifierInputCount));
    view.packetOutputSizes = static_cast<uint32_t*>(place(sizeof(uint32_t) * c.packetOutputCount));
    view.primaryClasses = static_cast<uint32_t*>(place(sizeof(uint32_t) * c.firstPacketModifier));
    view.inputReferences =
        static_cast<uint32_t*>(place(sizeof(uint32_t) * (c.totalInputCount + c.totalOutputCount)));
    view.outputReferences =
        view.inputReferences != nullptr ? view.inputReferences + c.totalInputCount : nullptr;
    view.size = at;
    return view;
}

inline PModifierPacketTailCounts getPacketTailCounts(const PModifierPacketTailHeader& header)
{
    return {header.packetSizeCount,     header.uniqueInputCount,         header.dynamicStreamCount,
            header.packetModifierCount, header.packetModifierInputCount, header.packetOutputCount,
            header.firstPacketModifier, header.totalInputCount,          header.totalOutputCount};
}

// Bytes of the fixed part of a descriptor for a number of modifiers.
constexpr size_t modifierJobFixedSize(uint32_t modifierCount)
{
    return sizeof(PModifierJobHeader) + sizeof(PModifierJobModifier) * modifierCount;
}

// Bytes of a stream tail, rounded up to 128.
constexpr size_t modifierStreamTailSize(uint32_t uniqueInputs, uint32_t dynamicStreams, uint32_t totalInputs,
                                        uint32_t totalOutputs)
{
    const size_t bytes = sizeof(PModifierStreamTailHeader) +
                         (uniqueInputs + dynamicStreams) * sizeof(PModifierJobStream) +
                         (totalInputs + totalOutputs) * sizeof(uint32_t);
    return (bytes + 127) / 128 * 128;
}

// Bytes of a packet tail, rounded up to 128.
inline size_t modifierPacketTailSize(const PModifierPacketTailCounts& counts)
{
    return (viewPacketTail(nullptr, counts).size + 127) / 128 * 128;
}

// Views of a descriptor block.
inline PModifierJobHeader* getJobHeader(void* descriptor)
{
    return static_cast<PModifierJobHeader*>(descriptor);
}
inline PModifierJobModifier* getJobModifiers(void* descriptor)
{
    return reinterpret_cast<PModifierJobModifier*>(static_cast<uint8_t*>(descriptor) +
                                                   sizeof(PModifierJobHeader));
}
inline PModifierStreamTailHeader* getStreamTail(void* descriptor)
{
    const uint32_t count = getJobHeader(descriptor)->modifierCount;
    return reinterpret_cast<PModifierStreamTailHeader*>(static_cast<uint8_t*>(descriptor) +
                                                        modifierJobFixedSize(count));
}
inline PModifierJobStream* getStreamTailStreams(PModifierStreamTailHeader* tail)
{
    return reinterpret_cast<PModifierJobStream*>(reinterpret_cast<uint8_t*>(tail) + sizeof(*tail));
}
inline uint32_t* getStreamTailReferences(PModifierStreamTailHeader* tail)
{
    return reinterpret_cast<uint32_t*>(getStreamTailStreams(tail) + tail->uniqueInputCount +
                                       tail->dynamicStreamCount);
}

inline PModifierPacketTailView getPacketTail(void* descriptor)
{
    auto* tail = reinterpret_cast<PModifierPacketTailHeader*>(
        static_cast<uint8_t*>(descriptor) + modifierJobFixedSize(getJobHeader(descriptor)->modifierCount));
    return viewPacketTail(tail, getPacketTailCounts(*tail));
}

} // namespace Ruviv
