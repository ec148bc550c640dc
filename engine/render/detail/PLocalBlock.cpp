/*
 * Allocates aligned blocks for local render data, fills them from a parser and steps the parser
 * between elements. A read first asks the stream whether it can hold the stated count, and that
 * decides between one full allocation and a block that grows as data arrives. On failure the read
 * frees its buffer and leaves the caller's pointer alone.
 */
#include "render/detail/PLocalBlock.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PParser.h"
#include "core/PStream.h"

#include <algorithm>
#include <cstring>

namespace Ruviv::detail {

namespace {

// Bytes the first block of a growing read holds; it doubles from there.
constexpr uint64_t kFirstReadBytes = 65536;

// Whether the stream the parser reads knows the bytes it has left and they hold count elements.
bool isBackedByStream(const PParser& parser, uint64_t count, uint64_t elementSize)
{
    uint64_t remaining = 0;
    const PStream* stream = parser.getStream();
    // Dividing the remaining bytes avoids the overflow that count * elementSize could cause. The
    // element size must not be 0, which readLocalBlock checks beforehand.
    return stream != nullptr && stream->getRemainingSize(remaining) && count <= remaining / elementSize;
}

} // namespace

void* allocateLocalBlock(size_t bytes)
{
    // Without this check the sum could wrap round and yield a block far smaller than asked for.
    if (bytes > SIZE_MAX - kLocalBlockSpare) {
        return nullptr;
    }
    return PMemory::allocateAligned(bytes + kLocalBlockSpare, kLocalBlockAlignment);
}

PResult readLocalBlock(PParser& parser, const PDataType* dataType, uint64_t count, uint8_t*& block)
{
    const uint64_t elementSize = dataType->getSize();
    if (elementSize == 0) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    uint8_t* buffer = nullptr;
    uint64_t capacity = 0;
    uint64_t filled = 0;
    // A count the stream's remaining bytes can hold is taken at once, without growing: the file then
    // backs every byte that is allocated.
    const uint64_t firstCount =
        isBackedByStream(parser, count, elementSize) ? count : std::max<uint64_t>(1, kFirstReadBytes / elementSize);
    // The body runs once even for a count of 0, so an empty read still succeeds with a block of
    // its own, holding only the spare bytes.
    do {
        if (filled == capacity) {
            // Doubles up to the count. For 100000 elements of 4 bytes and an unknown stream size,
            // the capacities are 16384, 32768, 65536 and 100000.
            const uint64_t grown = std::min(count, std::max(firstCount, capacity * 2));
            auto* larger = static_cast<uint8_t*>(allocateLocalBlock(static_cast<size_t>(grown * elementSize)));
            if (larger == nullptr) {
                PMemory::freeAligned(buffer);
                return PE_RESULT_OUT_OF_MEMORY;
            }
            if (filled != 0) {
                std::memcpy(larger, buffer, static_cast<size_t>(filled * elementSize));
            }
            PMemory::freeAligned(buffer);
            buffer = larger;
            capacity = grown;
        }
        // The chunk is passed as a 32-bit count, so larger reads are split over several rounds.
        const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(capacity - filled, UINT32_MAX));
        if (chunk != 0) {
            PResult result = parser.readData(dataType, buffer + filled * elementSize, chunk);
            if (result != PE_RESULT_NO_ERROR) {
                PMemory::freeAligned(buffer);
                return result;
            }
        }
        filled += chunk;
    } while (filled < count);
    block = buffer;
    return PE_RESULT_NO_ERROR;
}

PResult advance(PParser& parser, uint32_t steps, const char* what, const char* name)
{
    for (uint32_t i = 0; i < steps; ++i) {
        if (!parser.nextElement(true)) {
            // A parser error takes precedence; only a clean status means that the elements simply
            // ran out.
            if (parser.getStatus() != PE_RESULT_NO_ERROR) {
                return parser.getStatus();
            }
            printf("%s: %s: the data ends inside the element\n", what, name != nullptr ? name : "?");
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::detail
