#pragma once

#include "core/PStream.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// A read-only stream over bytes in memory that it does not own (they must outlive it): loader
// hooks each read a document from its start, tools read files already in memory.
class PBufferStream final : public PStream
{
public:
    PBufferStream(const uint8_t* bytes, size_t count);

    // A raw read is a copy from the bytes: any address and length will do.
    bool takesAnyTransfer() const override { return true; }
    size_t readRaw(void* buffer, size_t n) override;
    // True only when all n bytes were there to skip; past the end it stops at the end.
    bool skipRaw(size_t n) override;
    bool writeRaw(const void*, size_t) override { return false; }
    bool closeRaw() override { return true; }
    bool isOpen() const override { return true; }
    bool open(const char*, const char*, bool) override { return false; }
    bool getRemainingRawSize(uint64_t& remaining) const override
    {
        remaining = count - offset;
        return true;
    }

private:
    const uint8_t* bytes;
    size_t count;
    size_t offset = 0;
};

} // namespace Ruviv
