#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// SHA-1 digests (FIPS 180-4) of memory buffers and their text form. Stateless; any thread.
class Sha1
{
public:
    static constexpr size_t kDigestSize = 20;
    // Characters of the digest text, without its terminating zero.
    static constexpr size_t kHexLength = 2 * kDigestSize;

    // The five state words, most significant byte first (H0 first).
    using Digest = std::array<uint8_t, kDigestSize>;

    // SHA-1 of length bytes at bytes (bytes may be null when length is 0).
    static void digest(const void* bytes, size_t length, Digest& out);
    // 40 lower-case hexadecimal characters, high half of each byte first, then a terminating zero.
    static void toHex(const Digest& digest, char (&text)[kHexLength + 1]);

private:
    // One compression of 64 message bytes into the state (80 steps).
    static void transform(uint32_t (&state)[5], const uint8_t* block);
};
