/*
 * Puts a graph of processes in running order and gives each output a buffer index, so that outputs
 * not needed at the same time can share a buffer. The list owns the processes in one array and
 * wires them by pointer: a connection is an input on the reader and a consumer entry on the
 * source. Scheduling takes one ready process per step, allocates its outputs and frees those whose
 * readers have all been scheduled. The queries by step read what the last scheduling left, so it
 * has to run before them.
 */
#include "animation/PNetworkProcess.h"

#include "base/PMemory.h"

#include <cstring>
#include <new>

namespace Ruviv {

void PNetworkProcess::setName(const char* text)
{
    // Clearing the whole array keeps the name terminated, since the copy below never writes the
    // last byte.
    std::memset(name, 0, sizeof(name));
    if (text != nullptr) {
        std::strncpy(name, text, sizeof(name) - 1);
    }
}

bool PNetworkProcess::addInput(PNetworkProcess* source, uint32_t outputIndex)
{
    if (inputCount == kMaxConnections) {
        return false;
    }
    inputs[inputCount++] = {source, outputIndex};
    return true;
}

bool PNetworkProcess::addOutput(uint32_t size)
{
    if (outputCount == kMaxConnections) {
        return false;
    }
    outputs[outputCount++] = {size, kUnallocated, -1};
    return true;
}

bool PNetworkProcess::addConsumer(PNetworkProcess* process)
{
    if (consumerCount == kMaxConnections) {
        return false;
    }
    consumers[consumerCount++] = process;
    return true;
}

bool PNetworkProcess::readsOutput(const PNetworkProcess* source, uint32_t outputIndex) const
{
    for (uint32_t i = 0; i < inputCount; ++i) {
        if (inputs[i].source == source && inputs[i].outputIndex == outputIndex) {
            return true;
        }
    }
    return false;
}

bool PNetworkProcess::inputsReady() const
{
    // A process without inputs is ready at once; one with a null source never is.
    for (uint32_t i = 0; i < inputCount; ++i) {
        if (inputs[i].source == nullptr || !inputs[i].source->isScheduled()) {
            return false;
        }
    }
    return true;
}

bool PNetworkProcess::canReleaseOutput(uint32_t index) const
{
    // A consumer that reads a different output of this process does not hold this one back. An
    // output nobody reads can be released as soon as it is allocated.
    for (uint32_t i = 0; i < consumerCount; ++i) {
        if (consumers[i]->readsOutput(this, index) && !consumers[i]->isScheduled()) {
            return false;
        }
    }
    return true;
}

void PNetworkProcess::reset()
{
    // Inputs, outputs and consumers stay connected; only the results of scheduling are cleared, so
    // the same graph can be scheduled again.
    scheduleIndex = -1;
    for (uint32_t i = 0; i < outputCount; ++i) {
        outputs[i].state = kUnallocated;
        outputs[i].bufferIndex = -1;
    }
}

bool PNetworkProcess::allocateOutputBuffers(PNetworkOptimizeBufferAllocator& allocator)
{
    for (uint32_t i = 0; i < outputCount; ++i) {
        const PAvoidOutputOverwritingInput acceptance(*this, outputs[i].size);
        outputs[i].bufferIndex = allocator.allocate(outputs[i].size, acceptance);
        outputs[i].state = kAllocated;
    }
    return true;
}

void PNetworkProcess::releaseOutputs(PNetworkOptimizeBufferAllocator& allocator)
{
    for (uint32_t i = 0; i < outputCount; ++i) {
        Output& output = outputs[i];
        // Scheduling calls this on every process at every step, and the state test is what keeps a
        // buffer from being freed twice. An output of size kNeverReleased keeps its buffer to the
        // end.
        if (output.state == kAllocated && canReleaseOutput(i) && output.bufferIndex >= 0 &&
            output.size != kNeverReleased) {
            allocator.free(output.bufferIndex);
            output.state = kReleased;
        }
    }
}

int32_t PNetworkProcess::getOutputBuffer(uint32_t index) const
{
    return index < outputCount ? outputs[index].bufferIndex : -1;
}

PNetworkProcess::OutputState PNetworkProcess::getOutputState(uint32_t index) const
{
    return index < outputCount ? outputs[index].state : kUnallocated;
}

int32_t PNetworkProcess::getInputBuffer(uint32_t index) const
{
    if (index >= inputCount || inputs[index].source == nullptr) {
        return -1;
    }
    // An input has no buffer of its own; it is looked up through the source, so it is -1 until the
    // source has been allocated.
    return inputs[index].source->getOutputBuffer(inputs[index].outputIndex);
}

uint32_t PNetworkProcess::getInputSize(uint32_t index) const
{
    if (index >= inputCount || inputs[index].source == nullptr) {
        return 0;
    }
    return inputs[index].source->getOutputSize(inputs[index].outputIndex);
}

bool PAvoidOutputOverwritingInput::accept(int32_t bufferIndex, const PNetworkOptimizeBufferAllocator&) const
{
    for (uint32_t i = 0; i < process.getInputCount(); ++i) {
        // A buffer that holds an input is accepted only if that input is no larger than the
        // output: an input of size 1 may be overwritten by an output of size 4, but not the
        // reverse.
        if (process.getInputBuffer(i) == bufferIndex) {
            return process.getInputSize(i) <= size;
        }
    }
    return true;
}

PNetworkProcessList::~PNetworkProcessList()
{
    // No destructors run here or in create, so a process must not own anything that needs one.
    PMemory::freeAligned(processes);
}

bool PNetworkProcessList::create(uint32_t n)
{
    PMemory::freeAligned(processes);
    // Emptied before allocating, so a failure leaves a valid empty list. Pointers to earlier
    // processes are invalid from here on.
    processes = nullptr;
    count = 0;
    if (n == 0) {
        return true;
    }
    void* memory = PMemory::allocate(size_t(n) * sizeof(PNetworkProcess));
    if (memory == nullptr) {
        return false;
    }
    processes = static_cast<PNetworkProcess*>(memory);
    for (uint32_t i = 0; i < n; ++i) {
        new (processes + i) PNetworkProcess();
    }
    count = n;
    return true;
}

bool PNetworkProcessList::defineProcess(uint32_t index, const char* name, uint32_t inputCount,
                                        const InputReference* inputs, uint32_t outputCount,
                                        const uint32_t* outputSizes)
{
    if (index >= count || inputCount > PNetworkProcess::kMaxConnections ||
        outputCount > PNetworkProcess::kMaxConnections || (inputCount > 0 && inputs == nullptr)) {
        return false;
    }
    PNetworkProcess& process = processes[index];
    // Connections are appended, so defining the same process again adds to what it already has.
    if (process.getInputCount() + inputCount > PNetworkProcess::kMaxConnections ||
        process.getOutputCount() + outputCount > PNetworkProcess::kMaxConnections) {
        return false;
    }
    for (uint32_t i = 0; i < inputCount; ++i) {
        if (inputs[i].process >= count) {
            return false;
        }
        // A reader is entered once per input, even when several inputs name the same source. With
        // 3 consumers present and two of these inputs on that source, the total checked is 5.
        uint32_t readers = processes[inputs[i].process].getConsumerCount();
        for (uint32_t k = 0; k < inputCount; ++k) {
            readers += inputs[k].process == inputs[i].process ? 1 : 0;
        }
        if (readers > PNetworkProcess::kMaxConnections) {
            return false;
        }
    }
    // All limits were checked above, so a refused definition changes nothing and the add calls
    // below can ignore their results.
    process.setName(name);
    for (uint32_t i = 0; i < inputCount; ++i) {
        PNetworkProcess& source = processes[inputs[i].process];
        (void)process.addInput(&source, inputs[i].output);
        (void)source.addConsumer(&process);
    }
    for (uint32_t i = 0; i < outputCount; ++i) {
        (void)process.addOutput(outputSizes != nullptr ? outputSizes[i] : 1);
    }
    return true;
}

bool PNetworkProcessList::schedule(bool releaseFirst)
{
    PNetworkOptimizeBufferAllocator allocator;
    for (uint32_t i = 0; i < count; ++i) {
        processes[i].reset();
    }
    auto releaseAll = [&] {
        for (uint32_t i = 0; i < count; ++i) {
            processes[i].releaseOutputs(allocator);
        }
    };
    for (int32_t step = 0;; ++step) {
        PNetworkProcess* next = nullptr;
        // The lowest ready index wins. If process 0 reads 1, and 2 reads 0, the order is 1, 0, 2.
        for (uint32_t i = 0; i < count && next == nullptr; ++i) {
            if (!processes[i].isScheduled() && processes[i].inputsReady()) {
                next = processes + i;
            }
        }
        // Processes on a cycle never become ready; they keep index -1 and the loop still ends.
        if (next == nullptr) {
            return true;
        }
        // Set before any release, so this process already counts as a reader that is done.
        // Releasing first therefore lets its outputs take over its inputs' buffers, subject to the
        // acceptance test; releasing afterwards keeps the inputs held while its outputs are
        // allocated.
        next->setScheduleIndex(step);
        if (releaseFirst) {
            releaseAll();
            (void)next->allocateOutputBuffers(allocator);
        } else {
            (void)next->allocateOutputBuffers(allocator);
            releaseAll();
        }
    }
}

const PNetworkProcess* PNetworkProcessList::processAtStep(int32_t step) const
{
    // The step test matters because unscheduled processes hold -1 and would match a step of -1.
    for (uint32_t i = 0; step >= 0 && i < count; ++i) {
        if (processes[i].getScheduleIndex() == step) {
            return processes + i;
        }
    }
    return nullptr;
}

int32_t PNetworkProcessList::getProcessAtStep(int32_t step) const
{
    const PNetworkProcess* process = processAtStep(step);
    return process != nullptr ? static_cast<int32_t>(process - processes) : -1;
}

int32_t PNetworkProcessList::getOutputBufferAtStep(int32_t step, uint32_t output) const
{
    const PNetworkProcess* process = processAtStep(step);
    // The result is -1 both for a step that no process has and for an output without a buffer.
    return process != nullptr ? process->getOutputBuffer(output) : -1;
}

int32_t PNetworkProcessList::getInputBufferAtStep(int32_t step, uint32_t input) const
{
    const PNetworkProcess* process = processAtStep(step);
    return process != nullptr ? process->getInputBuffer(input) : -1;
}

uint32_t PNetworkProcessList::getInputCountAtStep(int32_t step) const
{
    const PNetworkProcess* process = processAtStep(step);
    // A result of 0 can also mean a scheduled process without inputs.
    return process != nullptr ? process->getInputCount() : 0;
}

} // namespace Ruviv
