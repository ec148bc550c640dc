#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PCameraNode;
class PModifierNetworkInstance;
class PPointerList;
class PRenderType;

// One stream a modifier reads or writes: its meaning (null = any, for the conversions), the data
// type id of one element, and a write-back id (0 = none) that pairs an output with the input of
// the same id, whose source stream then receives the output's data.
struct PModifierStreamDefinition
{
    const PRenderType* renderType = nullptr;
    uint32_t dataTypeId = 0;
    uint32_t writeBackId = 0;
};

// A shader parameter a modifier needs from its instance: name, parameter type and count.
struct PModifierParameterDefinition
{
    const char* name = nullptr;
    uint32_t type = 0;
    uint32_t count = 0;
};

// The modifier's slot of a job: the address of its instance memory and the index of the batch's
// first element. The registered stream kernels do not use it.
struct PModifierStreamContext
{
    void* instanceMemory = nullptr;
    uint32_t firstElement = 0;
};

// What a packet kernel knows of the packet it works on.
struct PModifierPacketWork
{
    void* instanceMemory = nullptr;
    void* temporaryBuffer = nullptr;
    void* workArea = nullptr;
    // Calls already made for this packet.
    uint32_t callCount = 0;
    // Vertices emitted by earlier packets; added to every output index.
    uint32_t indexBase = 0;
};

// Builds the per-frame parameter block: (frame stamp, instance, camera drawn, size in and out).
// Returns the block, or null with size 0. Main thread.
using PModifierSetupFunction = void* (*)(uint32_t frameStamp, PModifierNetworkInstance* instance,
                                         PCameraNode* camera, uint32_t& size);
// Maps count input elements to count output elements; nothing for a count of 0.
using PModifierStreamKernel = void (*)(const void* parameters, uint32_t count, const void* const* inputs,
                                       void* const* outputs, const PModifierStreamContext& context);
// Consumes a packet: input element counts and streams, outputs followed by the index output. The
// low word holds the vertex count (top bit: call again), the high word the index count.
using PModifierPacketKernel = uint64_t (*)(const void* parameters, const uint32_t* inputCounts,
                                           const void* const* inputs, void* const* outputs,
                                           const PModifierPacketWork& work);
// Writes the largest vertex input count, the index count and the temporary buffer bytes; 0.
using PModifierPacketSizing = PResult (*)(uint32_t unused, const uint32_t* inputCounts, uint32_t* sizes);

// The static descriptor of one vertex-processing modifier: its streams, its shader parameters,
// its setup function and its kernel. Descriptors are built before main and registered by name at
// engine start; the registry is a plain list changed only on the main thread before any network
// is loaded.
class PModifier
{
public:
    // Output primitive of every stream modifier.
    static constexpr uint32_t kNoPrimitive = 10;
    // Most inputs or outputs a modifier may have: the evaluation keeps one address per stream of
    // the modifier it runs in arrays of this length. The registered modifiers have at most five.
    static constexpr uint32_t kMaxStreams = 32;

    // A stream modifier.
    PModifier(const char* name, PModifierSetupFunction setup, PModifierStreamKernel kernel,
              uint32_t inputCount, uint32_t outputCount, const PModifierStreamDefinition* inputs,
              const PModifierStreamDefinition* outputs, uint32_t parameterCount,
              const PModifierParameterDefinition* parameters, uint32_t instanceMemorySize);
    // A packet modifier.
    PModifier(const char* name, PModifierSetupFunction setup, PModifierPacketKernel kernel,
              uint32_t inputCount, uint32_t outputCount, const PModifierStreamDefinition* inputs,
              const PModifierStreamDefinition* outputs, const PModifierStreamDefinition* indexOutput,
              uint32_t parameterCount, const PModifierParameterDefinition* parameters,
              PModifierPacketSizing sizing, uint32_t outputPrimitive, uint32_t jobScratchSize,
              uint32_t instanceMemorySize);
    // Leaves the registry and the conversion lists.
    ~PModifier();
    PModifier(const PModifier&) = delete;
    PModifier& operator=(const PModifier&) = delete;

    const char* getName() const { return name; }
    uint32_t getInputCount() const { return inputCount; }
    uint32_t getOutputCount() const { return outputCount; }
    // Null out of range.
    const PModifierStreamDefinition* getInput(uint32_t i) const
    {
        return i < inputCount ? &inputs[i] : nullptr;
    }
    const PModifierStreamDefinition* getOutput(uint32_t i) const
    {
        return i < outputCount ? &outputs[i] : nullptr;
    }
    // The first index at or after start whose render type is the given one; the count when none.
    uint32_t findInput(const PRenderType* renderType, uint32_t start) const;
    uint32_t findOutput(const PRenderType* renderType, uint32_t start) const;
    const PModifierStreamDefinition* getIndexOutput() const { return indexOutput; }
    PModifierSetupFunction getSetupFunction() const { return setup; }
    PModifierStreamKernel getStreamKernel() const { return streamKernel; }
    PModifierPacketKernel getPacketKernel() const { return packetKernel; }
    PModifierPacketSizing getPacketSizing() const { return packetSizing; }
    bool isPacketModifier() const { return packetModifier; }
    uint32_t getOutputPrimitive() const { return outputPrimitive; }
    uint32_t getInstanceMemorySize() const { return instanceMemorySize; }
    uint32_t getJobScratchSize() const { return jobScratchSize; }
    uint32_t getParameterCount() const { return parameterCount; }
    const PModifierParameterDefinition* getParameter(uint32_t i) const
    {
        return i < parameterCount ? &parameters[i] : nullptr;
    }
    // The registry link (newest first).
    PModifier* getNext() const { return next; }
    PModifier* getNextConversion() const { return nextConversion; }

    // Prints one line per write-back id that repeats among the outputs, repeats among the inputs or
    // has no input; the constructors run it and keep the descriptor either way.
    void validateWriteBack() const;

    // 17 without name, 5 with more than kMaxStreams inputs or outputs, 18 when that name is
    // registered already (the first one stays), else 0.
    [[nodiscard]] static PResult registerModifier(PModifier* descriptor);
    static void unregisterModifier(PModifier* descriptor);
    // The newest registered descriptor of exactly that name; null for null or none.
    static PModifier* findModifier(const char* name);
    static PModifier* getFirst();
    // Put the descriptor at the head of a conversion list (unless it is in it), then register it.
    [[nodiscard]] static PResult addFromFloatConversion(PModifier* descriptor);
    [[nodiscard]] static PResult addToFloatConversion(PModifier* descriptor);
    static PModifier* getFirstFromFloatConversion();
    static PModifier* getFirstToFloatConversion();
    // Appends every registered descriptor with an output of that render type; 13 when the list
    // cannot grow.
    [[nodiscard]] static PResult findModifiersWithOutput(const PRenderType* renderType, PPointerList& list);

protected:
    // The fields an owned descriptor points at its own storage.
    void setDefinitions(const char* newName, uint32_t newInputCount, const PModifierStreamDefinition* newInputs,
                        uint32_t newOutputCount, const PModifierStreamDefinition* newOutputs);
    void setParameters(uint32_t count, const PModifierParameterDefinition* definitions);
    void setIndexOutputPointer(const PModifierStreamDefinition* definition) { indexOutput = definition; }

private:
    [[nodiscard]] static PResult addConversion(PModifier*& list, PModifier* descriptor);

    const char* name;
    PModifier* next = nullptr;
    uint32_t inputCount;
    uint32_t outputCount;
    const PModifierStreamDefinition* inputs;
    const PModifierStreamDefinition* outputs;
    const PModifierStreamDefinition* indexOutput = nullptr;
    PModifierSetupFunction setup;
    uint32_t instanceMemorySize;
    bool packetModifier = false;
    uint32_t outputPrimitive = kNoPrimitive;
    PModifierPacketSizing packetSizing = nullptr;
    uint32_t jobScratchSize = 0;
    uint32_t parameterCount;
    const PModifierParameterDefinition* parameters;
    PModifierStreamKernel streamKernel = nullptr;
    PModifierPacketKernel packetKernel = nullptr;
    PModifier* nextConversion = nullptr;
};

} // namespace Ruviv
