#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// Start value of every name hash.
constexpr uint32_t kHashNameSeed = 1973;

// The engine's 32-bit name hash, used by every name-keyed lookup: h = 1973, then h = h * 33 + (c & 31)
// for each character, modulo 2^32. Hashes the first `length` characters, or up to the terminator when
// length is 0. Null text hashes like the empty text. Any thread.
uint32_t hashName(const char* text, size_t length = 0);

// Continues a hash over more text: the hash of a text followed by `text` is
// continueHashName(hashName(first), text). Same length rule as hashName.
uint32_t continueHashName(uint32_t hash, const char* text, size_t length = 0);

} // namespace Ruviv
