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

} // namespace Ruviv
