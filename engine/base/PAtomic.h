#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace Ruviv {

// Atomic operations on plain 32-bit words (int32_t or uint32_t) that several threads share, for
// the engine's word-based locks and counts. Each operation is sequentially consistent, like a
// full barrier. The word must be 4-byte aligned, and while other threads may touch it every access
// must go through these functions; new shared flags and counters should simply be std::atomic.
// Any thread.

template <typename Word>
concept PAtomicWord = std::is_integral_v<Word> && sizeof(Word) == 4;

static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);

// Replaces the word with desired when it holds expected: true when it did (the word now holds
// desired), false when it held something else (the word is unchanged).
template <PAtomicWord Word>
inline bool atomicCompareExchange(Word* address, std::type_identity_t<Word> expected,
                                  std::type_identity_t<Word> desired)
{
    return std::atomic_ref<Word>(*address).compare_exchange_strong(expected, desired);
}

// Adds amount to the word; unsigned words wrap around.
template <PAtomicWord Word> inline void atomicAdd(Word* address, std::type_identity_t<Word> amount)
{
    std::atomic_ref<Word>(*address).fetch_add(amount);
}

// Subtracts amount from the word; unsigned words wrap around.
template <PAtomicWord Word> inline void atomicSubtract(Word* address, std::type_identity_t<Word> amount)
{
    std::atomic_ref<Word>(*address).fetch_sub(amount);
}

// Reads the word.
template <PAtomicWord Word> inline Word atomicLoad(Word* address)
{
    return std::atomic_ref<Word>(*address).load();
}

} // namespace Ruviv
