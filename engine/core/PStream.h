#pragma once

#include "base/PError.h"
#include "base/PMemoryBase.h"
#include "core/PBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Ruviv {

class PStreamOpener;

// The engine's buffered byte stream: every file the engine reads or writes goes through one. A kind
// of stream (local file, HTTP, inflate) implements the raw operations; this class buffers them.
// Streams are made by an opener chosen by the URL prefix of a directory (openByPrefix) and may be
// wrapped by filters (openWithFilters); the caller closes and deletes them.
//
// A stream is used for reading or for writing, never both. One thread uses a stream at a time.
class PStream : public PBase, public PMemoryBase
{
public:
    static PClassDescriptor classDescriptor;

    // Smallest buffer a stream gets.
    static constexpr uint32_t kMinimumBufferSize = 2048;
    // A read of at least this many bytes (or of the buffer size, when smaller) from a stream that
    // takes any transfer skips the buffer: one copy instead of two.
    static constexpr uint32_t kDirectReadSize = 16384;
    // Data bytes per chunk of readAll.
    static constexpr size_t kReadAllChunkSize = 2048;

    // Copies the file name and directory URL (either may be null); the buffer holds at least
    // kMinimumBufferSize bytes and is aligned to `alignment`, or to its own size when alignment is 0
    // (alignments are powers of two; others are rounded down to one, and alignment is capped at
    // 4096). The status is PE_RESULT_ACCESS_DENIED (not opened) until open sets it.
    PStream(const char* fileName, const char* directory, uint32_t bufferSize, uint32_t alignment);
    // Frees the names and the buffer; bytes still pending are not written.
    ~PStream() override;
    PStream(const PStream&) = delete;
    PStream& operator=(const PStream&) = delete;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // The raw operations a kind of stream implements.

    // Reads up to n bytes into buffer; the count read, which may be short of n while more data
    // follows. 0 only at the end of the data or on failure.
    virtual size_t readRaw(void* buffer, size_t n) = 0;
    // Skips n bytes; false when fewer than n were left or the stream cannot skip.
    virtual bool skipRaw(size_t n) = 0;
    // Writes all n bytes; false on failure.
    virtual bool writeRaw(const void* buffer, size_t n) = 0;
    // Closes the underlying file; false when the data written could not be kept.
    virtual bool closeRaw() = 0;
    virtual bool isOpen() const = 0;
    // Opens fileName in the directory URL for reading or writing (names are read, not kept); true
    // on success, the status tells why not.
    virtual bool open(const char* fileName, const char* directory, bool read) = 0;
    // The bytes readRaw has still to deliver, for a kind of stream that knows them (a local file, a
    // memory buffer); false when it cannot tell. A size once known may still be short: more data
    // can follow (a file that grows, a kernel file that reports 0).
    virtual bool getRemainingRawSize(uint64_t& count) const
    {
        count = 0;
        return false;
    }

    // Whether raw reads and writes take any address and any length. Then a large read goes
    // straight into the caller's memory whatever its address, and whole buffers are written
    // straight from any source. A kind of stream whose raw transfers need memory at the buffer's
    // alignment and whole buffers (device transfers that bypass a cache) keeps the default: only
    // whole buffers move straight between the device and memory at that alignment.
    virtual bool takesAnyTransfer() const { return false; }

    // Reads up to n bytes; the count, short of n only at the end of the data. Bytes already
    // buffered are copied here, without a call.
    size_t read(void* destination, size_t n)
    {
        if (n != 0 && n <= filled - position) {
            std::memcpy(destination, buffer + position, n);
            position += static_cast<uint32_t>(n);
            return n;
        }
        return readBeyondBuffer(destination, n);
    }
    // Buffers the bytes and writes whole buffers; true when every raw write so far in this call
    // succeeded (bytes only buffered count as written). Failed bytes are not retried.
    bool write(const void* source, size_t n);
    // Skips n bytes; false when the data ended before.
    bool skip(size_t n);
    // Copies up to n of the next bytes without consuming them; count = the bytes copied. PE_RESULT_NO_ERROR
    // when all n were copied; PE_RESULT_INSUFFICIENT_DATA when fewer are left (or n exceeds the buffer size);
    // PE_RESULT_NULL_POINTER_ARGUMENT for a null destination with n above 0.
    [[nodiscard]] PResult peek(void* destination, size_t n, size_t& count);
    // The next byte 0-255, or -1 at the end.
    int getChar();
    // The bytes buffered and not yet read, after reading the next raw block when none are left; 0 at
    // the end of the data. For readers that scan the buffer in place: skipBuffered (n) then consumes
    // n of them (at most the count answered). The bytes stay valid until the next other call.
    size_t getBufferedBytes(const uint8_t*& bytes);
    void skipBuffered(size_t n) { position += static_cast<uint32_t>(n); }
    // The bytes buffered and not yet read, without reading more (0 when none are), and where they
    // start; valid until the next other call.
    size_t getBufferedCount() const { return filled > position ? filled - position : 0; }
    const uint8_t* getBufferedData() const { return buffer + position; }
    // The rest of the stream in one engine heap block (free with PMemory::freeAligned), followed by
    // a 0 byte when addTerminator is set; size (when given) counts that byte. A stream that is not
    // open reads as empty. Null only when memory runs out.
    void* readAll(size_t* size, bool addTerminator);
    // readAll of at most `limit` bytes (the terminator not counted) into `bytes`, `size` as for
    // readAll. When the stream knows its size (getRemainingSize) the bytes go straight into a block
    // of that size, and a size above the limit is refused before anything is read; other streams are
    // read in chunks, given up as soon as they pass the limit, and copied once. 0 with the block; 3
    // when the rest is longer than `limit`, 13 when memory runs out, 6 when the stream found its
    // data damaged while it was read (its status became 6) (all with a null block).
    [[nodiscard]] PResult readAllAtMost(size_t limit, bool addTerminator, void*& bytes, size_t& size);
    // The bytes left to read, buffered ones included, when the kind of stream knows them.
    bool getRemainingSize(uint64_t& count) const;
    // Writes the pending bytes, closes the underlying file and resets the buffer. False when that
    // last write or the close failed (a written file then does not replace the old one).
    bool close();

    // PE_RESULT_NO_ERROR open; PE_RESULT_NULL_POINTER_ARGUMENT no file name; PE_RESULT_FILE_NOT_FOUND
    // not found or not openable; PE_RESULT_ACCESS_DENIED never opened; PE_RESULT_WRITE_PROTECTED write
    // protected; PE_RESULT_OUT_OF_MEMORY no memory for the buffer.
    PResult getStatus() const { return status; }
    // The names given at construction, or null.
    const char* getFileName() const { return fileName; }
    const char* getDirectory() const { return directory; }
    uint32_t getBufferSize() const { return bufferSize; }
    uint32_t getAlignment() const { return alignment; }

    // The opener and filter registry: one list, newest entry first. Registration runs on the main
    // thread while no stream is being opened (engine and utility initialise and terminate); opening
    // may run on any thread.

    // Adds an entry at the head of the list; an entry already listed stays where it is. PE_RESULT_NO_ERROR,
    // or PE_RESULT_NULL_POINTER_ARGUMENT for null.
    [[nodiscard]] static PResult registerOpener(PStreamOpener* entry);
    // Takes an entry out of the list; PE_RESULT_NO_ERROR (also when it was not listed), or
    // PE_RESULT_NULL_POINTER_ARGUMENT for null.
    [[nodiscard]] static PResult unregisterOpener(PStreamOpener* entry);
    // The stream of the first opener whose prefix followed by ':' begins the directory URL; null
    // when no opener matches or memory runs out. The stream may be closed (see isOpen).
    static PStream* openByPrefix(const char* fileName, const char* directory, bool read);
    // openByPrefix, then for a stream open for reading the filters in passes until a whole pass
    // leaves the stream as it was. A filter that answers null makes the open fail (the stream is
    // deleted); so does a stream still being wrapped after kMaximumFilterPasses passes.
    static PStream* openWithFilters(const char* fileName, const char* directory, bool read);
    static constexpr int kMaximumFilterPasses = 8;

protected:
    void setStatus(PResult result) { status = result; }
    // Forgets buffered bytes (a reopened stream starts empty).
    void resetBuffer() { filled = position = pending = 0; }
    bool hasBuffer() const { return buffer != nullptr; }

private:
    // read for requests the buffered bytes do not cover.
    size_t readBeyondBuffer(void* destination, size_t n);
    // The bytes of a request for n bytes into `destination` that a raw read moves straight there
    // while nothing is buffered; 0 when the request goes through the buffer.
    size_t getDirectReadSize(const void* destination, size_t n) const;
    // When the buffer is used up, reads the next raw block into it.
    void refill();
    // Keeps the unread bytes at the buffer start and reads more behind them until n bytes are
    // buffered or the data ends (n at most the buffer size).
    void fillAtLeast(size_t n);

    PResult status = PE_RESULT_ACCESS_DENIED;
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    uint32_t alignment = 0;
    uint32_t filled = 0;
    uint32_t position = 0;
    uint32_t pending = 0;
    char* fileName = nullptr;
    char* directory = nullptr;
};

} // namespace Ruviv
