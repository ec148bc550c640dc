/*
 * Hashes a buffer in one call: digest feeds each whole 64-byte block straight from the caller's
 * memory to transform, pads the rest in a local block, and toHex turns a finished digest into
 * text. The five state words live on digest's stack and carry the result from block to block, so
 * blocks must go through in message order. Words are put together and taken apart by shifts, which
 * makes the result independent of the machine's byte order and the input's alignment.
 */
#include "Foundation/Sha1.h"

#include <cstring>

namespace {

// bits must lie between 1 and 31, since a shift by 32 is undefined for a 32-bit value; the callers
// here pass 1, 5 and 30.
constexpr uint32_t rotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

uint32_t loadBigEndian(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

void storeBigEndian(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

} // namespace

void Sha1::transform(uint32_t (&state)[5], const uint8_t* block)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = loadBigEndian(block + 4 * t);
    }
    // Each word reaches back at most 16 places, so the loop can start only once the block's own 16
    // words are in.
    for (int t = 16; t < 80; ++t) {
        w[t] = rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    uint32_t e = state[4];
    // The four rounds of twenty steps as separate, fully unrolled loops: no step tests which round it is in.
    auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
        // temp needs the old a and e, and the moves run from e back to a so that each reads a
        // value not yet overwritten.
        uint32_t temp = rotateLeft(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = rotateLeft(b, 30);
        b = a;
        a = temp;
    };
#pragma GCC unroll 20
    for (int t = 0; t < 20; ++t) {
        step((b & c) | (~b & d), 0x5A827999, w[t]);
    }
#pragma GCC unroll 20
    for (int t = 20; t < 40; ++t) {
        step(b ^ c ^ d, 0x6ED9EBA1, w[t]);
    }
#pragma GCC unroll 20
    for (int t = 40; t < 60; ++t) {
        step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[t]);
    }
#pragma GCC unroll 20
    for (int t = 60; t < 80; ++t) {
        step(b ^ c ^ d, 0xCA62C1D6, w[t]);
    }
    // Adding to the incoming state, not replacing it, chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void Sha1::digest(const void* bytes, size_t length, Digest& out)
{
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    size_t remaining = length;
    while (remaining >= 64) {
        transform(state, input);
        input += 64;
        remaining -= 64;
    }
    // Padding: the byte 0x80 after the message, then zeros, then the length in bits as a 64-bit
    // big-endian number in the last 8 bytes of a block; with 56 or more bytes left it needs a second block.
    uint8_t block[64] = {};
    // memcpy must not get a null pointer even for zero bytes, and an empty message may come with
    // one.
    if (remaining > 0) {
        std::memcpy(block, input, remaining);
    }
    block[remaining] = 0x80;
    // With 55 bytes left the marker sits at index 55 and the length fits behind it; with 56 it
    // would lie in the length field, so this block goes out first and a zeroed one carries the
    // length.
    if (remaining >= 56) {
        transform(state, block);
        std::memset(block, 0, sizeof(block));
    }
    // Widened before the multiplication, so a 32-bit size_t loses no high bits.
    uint64_t bitCount = static_cast<uint64_t>(length) * 8;
    storeBigEndian(block + 56, static_cast<uint32_t>(bitCount >> 32));
    storeBigEndian(block + 60, static_cast<uint32_t>(bitCount));
    transform(state, block);
    for (int i = 0; i < 5; ++i) {
        storeBigEndian(out.data() + 4 * i, state[i]);
    }
}

void Sha1::toHex(const Digest& digest, char (&text)[kHexLength + 1])
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < kDigestSize; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    text[kHexLength] = '\0';
}
