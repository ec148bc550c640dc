/*
 * Keeps one process-wide buffer, adopted from the caller or allocated here, and remembers which,
 * so that only its own allocation is freed.
 */
#include "base/PProcessBuffer.h"

#include "base/PMemory.h"

namespace Ruviv {

namespace {

struct ProcessBuffer
{
    void* data = nullptr;
    size_t size = 0;
    bool owned = false;
};

ProcessBuffer processBuffer;

} // namespace

void* getProcessBuffer()
{
    return processBuffer.data;
}

size_t getProcessBufferSize()
{
    return processBuffer.size;
}

PResult setProcessBuffer(size_t size, void* buffer)
{
    if (processBuffer.owned) {
        PMemory::freeAligned(processBuffer.data);
    }
    // Reset before the allocation can fail, so that the early returns leave no pointer to freed
    // memory and no ownership mark.
    processBuffer = ProcessBuffer();
    if (size == 0) {
        return PE_RESULT_NO_ERROR;
    }
    if (buffer == nullptr) {
        buffer = PMemory::allocateAligned(size, 128);
        if (buffer == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        processBuffer.owned = true;
    }
    processBuffer.data = buffer;
    processBuffer.size = size;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
