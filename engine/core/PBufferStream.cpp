/*
 * Serves reads and skips from a caller's block of memory, giving fewer bytes near the end; offset
 * never passes count, so subtracting it to find what is left cannot wrap.
 */
#include "core/PBufferStream.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

PBufferStream::PBufferStream(const uint8_t* bytes, size_t count)
    : PStream(nullptr, nullptr, kMinimumBufferSize, 16), bytes(bytes), count(count)
{
    setStatus(PE_RESULT_NO_ERROR);
}

size_t PBufferStream::readRaw(void* buffer, size_t n)
{
    const size_t taken = std::min(n, count - offset);
    if (taken != 0) {
        std::memcpy(buffer, bytes + offset, taken);
    }
    offset += taken;
    return taken;
}

bool PBufferStream::skipRaw(size_t n)
{
    const size_t taken = std::min(n, count - offset);
    offset += taken;
    return taken == n;
}

} // namespace Ruviv
