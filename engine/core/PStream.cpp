/*
 * Moves bytes between callers and the raw operations of a derived stream through one buffer. While
 * reading, the unread bytes lie between position and filled, and they are used up before further
 * raw data is taken, so the raw source runs ahead of the caller by filled - position. While
 * writing, pending counts the bytes waiting at the buffer's start; they reach writeRaw when the
 * buffer fills or at close. readAll goes through readAllAtMost, which is itself built on read.
 * Without a buffer, reads answer as if the data had ended and a write of more than 0 bytes fails.
 */
#include "core/PStream.h"

#include "base/PMemory.h"
#include "base/PSmallBlockPool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace Ruviv {

namespace {

constexpr uint32_t kLargestAlignment = 4096;

// The copy comes from the small block pool, so it must go back through PSmallBlockPool::free. Null
// comes back for a null text and also when the pool has no memory.
char* copyName(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(PSmallBlockPool::allocate(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

// Comparing with value / 2 keeps the doubling from overflowing: 3000 gives 2048, since 2048 is
// above 1500. Values 0 and 1 both give 1, so the result can be used as a divisor.
uint32_t floorPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result <= value / 2) {
        result *= 2;
    }
    return result;
}

bool isAligned(const void* address, uint32_t alignment)
{
    return reinterpret_cast<uintptr_t>(address) % alignment == 0;
}

// One piece of readAll: a link, the byte count and the data, which follow the record in the same heap
// block at the stream's alignment (so that whole buffers can be read straight into them). The first
// piece holds kReadAllChunkSize bytes and each next one twice as many as the one before, up to
// kLargestReadAllChunk, so a long stream of unknown size is read in few large pieces.
struct ReadChunk
{
    ReadChunk* next;
    size_t count;
    uint8_t* data;
};

constexpr size_t kLargestReadAllChunk = size_t(1) << 20;

void freeChunks(ReadChunk* chunk)
{
    while (chunk != nullptr) {
        // The link lies inside the block about to be freed, so it has to be read first.
        ReadChunk* next = chunk->next;
        PMemory::freeAligned(chunk);
        chunk = next;
    }
}

} // namespace

PClassDescriptor PStream::classDescriptor(&PBase::classDescriptor);

PStream::PStream(const char* fileName, const char* directory, uint32_t bufferSize, uint32_t alignment)
    : bufferSize(std::max(bufferSize, kMinimumBufferSize)), fileName(copyName(fileName)),
      directory(copyName(directory))
{
    // The members are named through this because the parameters hide them, and the raised buffer
    // size is the one that counts. An alignment of 0 with a 10000 byte buffer gives 8192, which
    // the cap lowers to 4096.
    this->alignment =
        std::min(floorPowerOfTwo(alignment != 0 ? alignment : this->bufferSize), kLargestAlignment);
    buffer = static_cast<uint8_t*>(PMemory::allocateAligned(this->bufferSize, this->alignment));
}

PStream::~PStream()
{
    PMemory::freeAligned(buffer);
    PSmallBlockPool::free(fileName);
    PSmallBlockPool::free(directory);
}

// A raw read of nothing leaves filled and position both 0, which callers see as the end; their
// next call asks the raw stream again.
void PStream::refill()
{
    if (position >= filled) {
        filled = static_cast<uint32_t>(readRaw(buffer, bufferSize));
        position = 0;
    }
}

void PStream::fillAtLeast(size_t n)
{
    refill();
    // filled is 0 here only when the refill found no data, so there is nothing to extend.
    if (filled - position >= n || filled == 0) {
        return;
    }
    // The two ranges may overlap, hence memmove. With 2048 bytes filled, position 2000 and n 100,
    // the last 48 bytes move to the front and the next raw read may add up to 2000 behind them.
    std::memmove(buffer, buffer + position, filled - position);
    filled -= position;
    position = 0;
    while (filled < n) {
        size_t count = readRaw(buffer + filled, bufferSize - filled);
        if (count == 0) {
            return;
        }
        filled += static_cast<uint32_t>(count);
    }
}

size_t PStream::getDirectReadSize(const void* destination, size_t n) const
{
    if (takesAnyTransfer()) {
        // All n bytes go direct, with no rounding to whole buffers. A 65536 byte buffer is
        // bypassed from 16384 bytes on, a 4096 byte one from 4096 on.
        return n >= std::min(bufferSize, kDirectReadSize) ? n : 0;
    }
    // Only whole buffers go direct and the tail passes through the buffer: 10000 bytes with a 4096
    // byte buffer give 8192.
    return n >= bufferSize && isAligned(destination, alignment) ? n - n % bufferSize : 0;
}

// Buffered bytes are delivered first to keep the order of the data, and the direct path is judged
// again on every round. Copying a few buffered bytes can move an aligned destination off its
// alignment, and the rest then goes through the buffer.
size_t PStream::readBeyondBuffer(void* destination, size_t n)
{
    if (buffer == nullptr) {
        return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t count = 0;
    while (n != 0) {
        // With nothing buffered, a large request moves straight into the caller's memory.
        const size_t direct = position >= filled ? getDirectReadSize(out, n) : 0;
        if (direct != 0) {
            const size_t got = readRaw(out, direct);
            if (got == 0) {
                return count;
            }
            out += got;
            n -= got;
            count += got;
            continue;
        }
        // A raw read may deliver less than asked while more data follows (inflate and network
        // streams do); only a raw read of nothing ends the data.
        refill();
        if (position >= filled) {
            return count;
        }
        size_t take = std::min<size_t>(filled - position, n);
        std::memcpy(out, buffer + position, take);
        position += static_cast<uint32_t>(take);
        out += take;
        n -= take;
        count += take;
    }
    return count;
}

bool PStream::skip(size_t n)
{
    if (buffer == nullptr) {
        return n == 0;
    }
    while (n != 0) {
        // Raw skips cover whole buffers and start only once the buffered bytes are used up. With
        // an empty 2048 byte buffer, skipping 5000 skips 4096 raw and takes the other 904 from a
        // refilled buffer.
        if (position >= filled && n >= bufferSize) {
            size_t whole = n - n % bufferSize;
            if (!skipRaw(whole)) {
                return false;
            }
            n -= whole;
            continue;
        }
        refill();
        if (position >= filled) {
            return false;
        }
        size_t take = std::min<size_t>(filled - position, n);
        position += static_cast<uint32_t>(take);
        n -= take;
    }
    return true;
}

PResult PStream::peek(void* destination, size_t n, size_t& count)
{
    count = 0;
    if (destination == nullptr && n != 0) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (buffer == nullptr) {
        return n == 0 ? PE_RESULT_NO_ERROR : PE_RESULT_INSUFFICIENT_DATA;
    }
    // A request above the buffer size is capped here, because fillAtLeast can hold no more; count
    // then stays below n and the result reports insufficient data.
    fillAtLeast(std::min<size_t>(n, bufferSize));
    count = std::min<size_t>(n, filled - position);
    if (count != 0) {
        std::memcpy(destination, buffer + position, count);
    }
    return count < n || filled == position ? PE_RESULT_INSUFFICIENT_DATA : PE_RESULT_NO_ERROR;
}

int PStream::getChar()
{
    if (buffer == nullptr) {
        return -1;
    }
    refill();
    if (position >= filled) {
        return -1;
    }
    // The byte is unsigned, so 0xFF comes back as 255 and cannot be confused with the -1 for the
    // end.
    return buffer[position++];
}

size_t PStream::getBufferedBytes(const uint8_t*& bytes)
{
    bytes = buffer;
    if (buffer == nullptr) {
        return 0;
    }
    refill();
    bytes = buffer + position;
    return filled > position ? filled - position : 0;
}

void* PStream::readAll(size_t* size, bool addTerminator)
{
    void* bytes = nullptr;
    size_t count = 0;
    // The limit stays one below SIZE_MAX so that adding the terminator, or the extra byte asked
    // for past the limit, cannot wrap to 0.
    if (readAllAtMost(SIZE_MAX - 1, addTerminator, bytes, count) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    if (size != nullptr) {
        *size = count;
    }
    return bytes;
}

bool PStream::getRemainingSize(uint64_t& count) const
{
    // Starting from 0, the count still covers the buffered bytes when the raw size is unknown.
    uint64_t raw = 0;
    const bool known = getRemainingRawSize(raw);
    count = raw + (filled - position);
    return known;
}

// Works in three steps: read the expected bytes into head, collect whatever follows in chunks,
// then join both if needed. The outputs are set only on success, and each failing exit frees what
// was gathered.
PResult PStream::readAllAtMost(size_t limit, bool addTerminator, void*& bytes, size_t& size)
{
    bytes = nullptr;
    size = 0;
    const size_t terminator = addTerminator ? 1 : 0;
    uint64_t expected = 0;
    (void)getRemainingSize(expected);
    if (expected > limit) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // A known size is read straight into its block, aligned for direct transfers; chunks take what
    // follows (all of a stream of unknown size).
    uint8_t* head = nullptr;
    size_t headCount = 0;
    // For a stream of unknown size, expected is just what is already buffered, so head takes those
    // bytes and the chunks take the rest.
    if (expected != 0) {
        head = static_cast<uint8_t*>(PMemory::allocateAligned(
            static_cast<size_t>(expected) + terminator, std::max<size_t>(alignment, PMemory::kDefaultAlignment)));
        if (head == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        headCount = read(head, static_cast<size_t>(expected));
    }
    ReadChunk* first = nullptr;
    ReadChunk** link = &first;
    size_t total = headCount;
    size_t chunkSize = kReadAllChunkSize;
    // A head that came up short means the data has ended, so no chunk is tried. A full head is
    // followed by at least one more read, which finds data beyond the expected size.
    while (head == nullptr || headCount == expected) {
        // A piece never asks for more than one byte past the limit.
        const size_t wanted = std::min(chunkSize, limit - total + 1);
        // Rounds the record's size up to a multiple of the alignment, which works because
        // alignment is a power of two.
        const size_t dataAt = (sizeof(ReadChunk) + alignment - 1) & ~size_t(alignment - 1);
        auto* memory = static_cast<uint8_t*>(PMemory::allocateAligned(
            dataAt + wanted, std::max<size_t>(alignment, PMemory::kDefaultAlignment)));
        if (memory == nullptr) {
            freeChunks(first);
            PMemory::freeAligned(head);
            return PE_RESULT_OUT_OF_MEMORY;
        }
        ReadChunk* chunk = new (memory) ReadChunk{nullptr, 0, memory + dataAt};
        chunk->count = read(chunk->data, wanted);
        chunkSize = std::min(chunkSize * 2, kLargestReadAllChunk);
        if (chunk->count == 0) {
            PMemory::freeAligned(chunk);
            break;
        }
        *link = chunk;
        // link refers to the last next field, so pieces are appended in reading order without
        // walking the list.
        link = &chunk->next;
        total += chunk->count;
        // The extra byte asked for tells a full stream from one that is too long: with a limit of
        // 1000 the first piece asks for 1001, and only a 1001st byte is refused.
        if (total > limit) {
            freeChunks(first);
            PMemory::freeAligned(head);
            return PE_RESULT_OUT_OF_RANGE;
        }
    }
    uint8_t* result = head;
    // When head alone holds everything it is returned without a copy, and its block may be larger
    // than the size reported.
    if (first != nullptr || head == nullptr) {
        // An empty result without terminator still gets a block, so null keeps meaning "no memory".
        result = static_cast<uint8_t*>(PMemory::allocate(std::max<size_t>(total + terminator, 1)));
        if (result == nullptr) {
            freeChunks(first);
            PMemory::freeAligned(head);
            return PE_RESULT_OUT_OF_MEMORY;
        }
        if (headCount != 0) {
            std::memcpy(result, head, headCount);
        }
        PMemory::freeAligned(head);
        uint8_t* out = result + headCount;
        for (ReadChunk* chunk = first; chunk != nullptr;) {
            std::memcpy(out, chunk->data, chunk->count);
            out += chunk->count;
            ReadChunk* next = chunk->next;
            PMemory::freeAligned(chunk);
            chunk = next;
        }
    }
    // A stream that found its data damaged (a checksum that did not match) delivered what it read
    // before finding out; that is no content.
    if (status == PE_RESULT_CORRUPT_DATA) {
        PMemory::freeAligned(result);
        return PE_RESULT_CORRUPT_DATA;
    }
    // Both kinds of block were allocated with room for this byte.
    if (addTerminator) {
        result[total] = 0;
    }
    bytes = result;
    size = total + terminator;
    return PE_RESULT_NO_ERROR;
}

// Keeps pending below the buffer size between calls. With a 2048 byte buffer and 100 bytes
// pending, writing 5000 tops the buffer up with 1948, writes one more whole buffer and leaves 1004
// pending.
bool PStream::write(const void* source, size_t n)
{
    if (buffer == nullptr) {
        return n == 0;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    bool ok = true;
    if (pending + n >= bufferSize) {
        if (pending != 0) {
            size_t fill = bufferSize - pending;
            std::memcpy(buffer + pending, in, fill);
            ok = writeRaw(buffer, bufferSize);
            in += fill;
            n -= fill;
            pending = 0;
        }
        while (n >= bufferSize) {
            if (takesAnyTransfer() || isAligned(in, alignment)) {
                size_t whole = n - n % bufferSize;
                if (!writeRaw(in, whole)) {
                    // A failure is remembered but the loop goes on, so a later success cannot hide
                    // it.
                    ok = false;
                }
                in += whole;
                n -= whole;
            } else {
                // The buffer is free as a staging area here, since its pending bytes were written
                // above.
                std::memcpy(buffer, in, bufferSize);
                if (!writeRaw(buffer, bufferSize)) {
                    ok = false;
                }
                in += bufferSize;
                n -= bufferSize;
            }
        }
    }
    if (n != 0) {
        std::memcpy(buffer + pending, in, n);
        pending += static_cast<uint32_t>(n);
    }
    return ok;
}

bool PStream::close()
{
    bool ok = true;
    if (pending != 0) {
        ok = writeRaw(buffer, pending);
    }
    // The close runs even after a failed last write, so the underlying file is not left open.
    if (!closeRaw()) {
        ok = false;
    }
    resetBuffer();
    return ok;
}

} // namespace Ruviv
