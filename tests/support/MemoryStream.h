#pragma once

#include "core/PStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace TestSupport {

// A stream over bytes in memory whose raw reads deliver at most `rawLimit` bytes each, as inflate
// and network streams do; it records the sizes the buffering layer asks for and counts live
// instances so a test sees every stream freed.
class MemoryStream : public Ruviv::PStream
{
public:
    static inline int liveCount = 0;

    MemoryStream(std::vector<uint8_t> bytes, size_t rawLimit = SIZE_MAX, uint32_t bufferSize = 2048,
                 uint32_t alignment = 16, const char* fileName = "memory", const char* directory = "memory:")
        : PStream(fileName, directory, bufferSize, alignment), data(std::move(bytes)), rawLimit(rawLimit)
    {
        ++liveCount;
        opened = true;
    }
    ~MemoryStream() override { --liveCount; }

    size_t readRaw(void* buffer, size_t n) override
    {
        readRequests.push_back(n);
        size_t count = std::min({n, rawLimit, data.size() - offset});
        if (count != 0) {
            std::memcpy(buffer, data.data() + offset, count);
        }
        offset += count;
        return count;
    }
    bool skipRaw(size_t n) override
    {
        skipRequests.push_back(n);
        if (n > data.size() - offset) {
            offset = data.size();
            return false;
        }
        offset += n;
        return true;
    }
    bool writeRaw(const void* buffer, size_t n) override
    {
        writeRequests.push_back(n);
        if (failWrites) {
            return false;
        }
        const uint8_t* in = static_cast<const uint8_t*>(buffer);
        written.insert(written.end(), in, in + n);
        return true;
    }
    bool closeRaw() override
    {
        opened = false;
        return true;
    }
    bool isOpen() const override { return opened; }
    bool open(const char*, const char*, bool) override
    {
        offset = 0;
        opened = true;
        return true;
    }

    std::vector<uint8_t> data;
    size_t rawLimit;
    size_t offset = 0;
    bool opened = false;
    bool failWrites = false;
    std::vector<uint8_t> written;
    std::vector<size_t> readRequests;
    std::vector<size_t> skipRequests;
    std::vector<size_t> writeRequests;
};

} // namespace TestSupport
