#pragma once

#include "base/PNetworkOptimizeBufferAllocator.h"

#include <cstdint>

namespace Ruviv {

// One node of a graph to evaluate: named inputs (outputs of other processes), sized outputs, the
// processes reading it, and the step and buffers the schedule gave it. One thread.
class PNetworkProcess
{
public:
    static constexpr uint32_t kMaxConnections = 32;
    // An output of this size is never released, so its buffer is never reused.
    static constexpr uint32_t kNeverReleased = 0xFFFFFFFFu;

    enum OutputState : uint32_t { kUnallocated = 0, kAllocated = 1, kReleased = 2 };

    struct Input
    {
        PNetworkProcess* source = nullptr;
        uint32_t outputIndex = 0;
    };
    struct Output
    {
        uint32_t size = 0;
        OutputState state = kUnallocated;
        int32_t bufferIndex = -1;
    };

    // Copies at most 255 characters of `name`.
    void setName(const char* name);
    const char* getName() const { return name; }

    // Each false when kMaxConnections entries are present already.
    bool addInput(PNetworkProcess* source, uint32_t outputIndex);
    bool addOutput(uint32_t size);
    bool addConsumer(PNetworkProcess* process);

    bool readsOutput(const PNetworkProcess* source, uint32_t outputIndex) const;
    bool isScheduled() const { return scheduleIndex != -1; }
    // Every input's source is scheduled (true without inputs).
    bool inputsReady() const;
    // Every consumer reading output `index` is scheduled.
    bool canReleaseOutput(uint32_t index) const;
    // Unscheduled, every output unallocated without buffer (sizes kept).
    void reset();
    void setScheduleIndex(int32_t step) { scheduleIndex = step; }
    int32_t getScheduleIndex() const { return scheduleIndex; }

    // A buffer per output, never one still holding a larger input of this process. True.
    bool allocateOutputBuffers(PNetworkOptimizeBufferAllocator& allocator);
    // Frees the buffers of the allocated outputs that every reader has consumed.
    void releaseOutputs(PNetworkOptimizeBufferAllocator& allocator);

    uint32_t getInputCount() const { return inputCount; }
    uint32_t getOutputCount() const { return outputCount; }
    uint32_t getConsumerCount() const { return consumerCount; }
    // -1 out of range.
    int32_t getOutputBuffer(uint32_t index) const;
    // kUnallocated out of range.
    OutputState getOutputState(uint32_t index) const;
    uint32_t getOutputSize(uint32_t index) const { return index < outputCount ? outputs[index].size : 0; }
    // The buffer of the source output input `index` reads; -1 out of range.
    int32_t getInputBuffer(uint32_t index) const;
    // The size of the source output input `index` reads; 0 out of range.
    uint32_t getInputSize(uint32_t index) const;

private:
    char name[256] = {};
    uint32_t inputCount = 0;
    Input inputs[kMaxConnections];
    uint32_t outputCount = 0;
    Output outputs[kMaxConnections];
    uint32_t consumerCount = 0;
    PNetworkProcess* consumers[kMaxConnections] = {};
    int32_t scheduleIndex = -1;
};

// Refuses a buffer that an input of `process` still holds when that input is larger than the
// requested size, so an output never overwrites a larger input of its own process.
class PAvoidOutputOverwritingInput final : public PNetworkOptimizeBufferAllocator::PBufferAcceptance
{
public:
    PAvoidOutputOverwritingInput(const PNetworkProcess& process, uint32_t size) : process(process), size(size)
    {
    }

    bool accept(int32_t bufferIndex, const PNetworkOptimizeBufferAllocator& allocator) const override;

private:
    const PNetworkProcess& process;
    uint32_t size;
};

// The processes of one graph: defined by index, scheduled once so that every process runs after
// its sources, with intermediate buffers reused as soon as nobody needs them. One thread.
class PNetworkProcessList
{
public:
    // A source of defineProcess: process index and output index.
    struct InputReference
    {
        uint32_t process = 0;
        uint32_t output = 0;
    };

    PNetworkProcessList() = default;
    ~PNetworkProcessList();
    PNetworkProcessList(const PNetworkProcessList&) = delete;
    PNetworkProcessList& operator=(const PNetworkProcessList&) = delete;

    // count fresh processes (the old ones go); false without memory.
    bool create(uint32_t count);
    // Defines process `index`: its name, inputs (sources may be defined later) and outputs (all of
    // size 1 when outputSizes is null). False, changing nothing, for an index not below the count,
    // a source index not below it, more than kMaxConnections inputs or outputs, or a source that
    // would get more than kMaxConnections readers: dropping one would let its buffer be reused while
    // a reader still needs it.
    bool defineProcess(uint32_t index, const char* name, uint32_t inputCount, const InputReference* inputs,
                       uint32_t outputCount, const uint32_t* outputSizes);
    // Orders the processes and plans their buffers; releaseFirst lets a process's outputs take the
    // buffers its own inputs give up. True.
    bool schedule(bool releaseFirst);

    // The process run at `step`, -1 for none.
    int32_t getProcessAtStep(int32_t step) const;
    int32_t getOutputBufferAtStep(int32_t step, uint32_t output) const;
    int32_t getInputBufferAtStep(int32_t step, uint32_t input) const;
    uint32_t getInputCountAtStep(int32_t step) const;
    uint32_t getProcessCount() const { return count; }
    // Null out of range.
    const PNetworkProcess* getProcess(uint32_t index) const
    {
        return index < count ? processes + index : nullptr;
    }

private:
    const PNetworkProcess* processAtStep(int32_t step) const;

    PNetworkProcess* processes = nullptr;
    uint32_t count = 0;
};

} // namespace Ruviv
