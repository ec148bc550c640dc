#pragma once

#include <cstdint>

namespace Ruviv::detail {

// A stack of 32-bit words kept in chunks of 256 words that are allocated as the stack grows and
// kept until the stack is destroyed, so pushing never moves earlier words. Words are also
// addressable by their position from the bottom. Not internally locked.
class PSegmentedStack
{
public:
    static constexpr uint32_t kChunkWords = 256;

    PSegmentedStack() = default;
    ~PSegmentedStack();
    PSegmentedStack(const PSegmentedStack&) = delete;
    PSegmentedStack& operator=(const PSegmentedStack&) = delete;

    // False when a new chunk cannot be allocated (the stack is unchanged).
    [[nodiscard]] bool push(uint32_t word);
    // False on an empty stack.
    [[nodiscard]] bool pop(uint32_t& word);
    // Word at position i from the bottom (i below getSize).
    uint32_t get(uint32_t i) const { return chunks[i / kChunkWords][i % kChunkWords]; }
    void set(uint32_t i, uint32_t word) { chunks[i / kChunkWords][i % kChunkWords] = word; }
    uint32_t getSize() const { return size; }
    // Empties the stack; the chunks stay allocated for reuse.
    void clear() { size = 0; }

private:
    uint32_t** chunks = nullptr;
    uint32_t chunkCount = 0;
    uint32_t chunkCapacity = 0;
    uint32_t size = 0;
};

} // namespace Ruviv::detail
