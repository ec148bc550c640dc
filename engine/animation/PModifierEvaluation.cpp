#include "animation/PModifier.h"
#include "animation/PModifierJobDescriptor.h"
#include "animation/PModifierJobs.h"

#include <cstring>

namespace Ruviv {

namespace {

// Most inputs or outputs one modifier has; the registered modifiers have at most five.
constexpr uint32_t kMaxModifierStreams = 32;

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
    return workArea + reference;
}

// Instance memory offsets are work-area offsets; the memory itself is the instance's scratch.
void* instanceMemory(const PModifierJobHeader& header, const PModifierJobModifier& record)
{
    if (header.parameterScratch == nullptr) {
        return nullptr;
    }
    return header.parameterScratch + (record.instanceMemoryOffset - header.parameterAreaOffset);
}

void writeCompletion(PModifierJobHeader& header, uint32_t resultCount, uint32_t secondCount)
{
    header.secondCount = secondCount;
    header.resultCount = resultCount;
    if (header.notifyAddress != nullptr) {
        *header.notifyAddress = header.notifyValue;
    }
}

} // namespace

void evaluateStreams(void* descriptor, void* workArea, PRenderInterface*)
{
    PModifierJobHeader& header = *getJobHeader(descriptor);
    PModifierJobModifier* modifiers = getJobModifiers(descriptor);
    PModifierStreamTailHeader* tail = getStreamTail(descriptor);
    const PModifierJobStream* uniqueInputs = getStreamTailStreams(tail);
    PModifierJobStream* dynamicStreams = getStreamTailStreams(tail) + tail->uniqueInputCount;
    const uint32_t* inputReferences = getStreamTailReferences(tail);
    const uint32_t* outputReferences = inputReferences + tail->totalInputCount;
    auto* area = static_cast<uint8_t*>(workArea);
    const uint32_t uniqueCount = tail->uniqueInputCount;
    const uint32_t dynamicCount = tail->dynamicStreamCount;

    const void* inputs[kMaxModifierStreams];
    void* outputs[kMaxModifierStreams];
    const uint32_t elementCount = tail->elementCount;
    const uint32_t batch = tail->batchSize;
    for (uint32_t start = 0; start < elementCount && batch != 0;) {
        const uint32_t n = elementCount - start < batch ? elementCount - start : batch;
        const uint32_t* inputReference = inputReferences;
        const uint32_t* outputReference = outputReferences;
        for (uint32_t m = 0; m < header.modifierCount; ++m) {
            const PModifierJobModifier& record = modifiers[m];
            for (uint32_t i = 0; i < record.inputCount; ++i) {
                inputs[i] = resolve(inputReference[i], start, uniqueInputs, uniqueCount, dynamicStreams,
                                    dynamicCount, area);
            }
            for (uint32_t o = 0; o < record.outputCount; ++o) {
                outputs[o] = resolve(outputReference[o], start, dynamicStreams, dynamicCount, uniqueInputs,
                                     uniqueCount, area);
            }
            inputReference += record.inputCount;
            outputReference += record.outputCount;
            const PModifierStreamContext context{instanceMemory(header, record), start};
            record.modifier->getStreamKernel()(record.run.parameters, n, inputs, outputs, context);
        }
        start += n;
    }

    // A network output that feeds several dynamic streams was written into the first of them;
    // the later ones get a copy.
    for (uint32_t w = 0; w < dynamicCount; ++w) {
        const PModifierJobStream& target = dynamicStreams[w];
        if (target.reference == 0) {
            continue;
        }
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

} // namespace Ruviv
