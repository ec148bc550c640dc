#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// The engine's small growable string (link texts, file names), held in small-block memory. The
// length counts the bytes with the terminating 0, so the empty string has length 0 and no data.
// A string whose memory cannot grow stays as it was: appends that do not fit are dropped whole.
// One thread uses a string at a time; needs the small-block pool (engine initialise).
class PString
{
public:
    // Extra bytes reserved beyond what a construction or a growing append needs.
    static constexpr uint32_t kGrowth = 128;

    // A copy of text; null (or no memory) gives the empty string.
    explicit PString(const char* text = nullptr);
    ~PString();
    PString(const PString&) = delete;
    PString& operator=(const PString&) = delete;

    // Becomes a copy of other (the empty string when memory runs out).
    void assign(const PString& other);
    // Appends the text; null appends "NULL Pointer".
    void append(const char* text);
    // Appends n bytes (they may hold 0 bytes; the string stays terminated after them).
    void appendBytes(const void* bytes, size_t n);
    // Makes room for `capacity` bytes with the terminator; a smaller value than the current
    // capacity, or no memory, changes nothing.
    void reserve(uint32_t capacity);

    // The text; "" for the empty string. Valid until the string changes.
    const char* getText() const { return data != nullptr ? data : ""; }
    // Bytes with the terminator; 0 for the empty string.
    uint32_t getLength() const { return length; }
    uint32_t getCapacity() const { return capacity; }

private:
    char* data = nullptr;
    uint32_t length = 0;
    uint32_t capacity = 0;
};

} // namespace Ruviv
