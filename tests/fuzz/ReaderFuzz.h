#pragma once

#include "core/PParser.h"
#include "core/PStream.h"

#include <cstddef>
#include <cstdint>

namespace Fuzz {

// A read-only stream over the fuzzer's input bytes.
class InputStream : public Ruviv::PStream
{
public:
    InputStream(const uint8_t* data, size_t size)
        : PStream(nullptr, nullptr, 2048, 16), data(data), size(size)
    {
    }

    size_t readRaw(void* buffer, size_t n) override;
    bool skipRaw(size_t n) override;
    bool writeRaw(const void*, size_t) override { return false; }
    bool closeRaw() override { return true; }
    bool isOpen() const override { return true; }
    bool open(const char*, const char*, bool) override { return true; }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};

// Starts the engine once (every registered class is in the schema the readers map to).
void initialiseOnce();
// Reads the whole element tree the way loaders do: every attribute of every element, and a data
// array of a size taken from the input after some elements, until the parser stops.
void walk(Ruviv::PParser& parser, const uint8_t* data, size_t size);

} // namespace Fuzz
