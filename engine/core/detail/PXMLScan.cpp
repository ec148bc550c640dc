#include "core/detail/PXMLScan.h"

#include "core/detail/PXMLNumbers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

namespace Ruviv::detail {

#if defined(__SSE2__)
namespace {

// What the hexadecimal reader sees of 16 bytes: a mask bit per byte that is a blank and per byte
// that is a hexadecimal digit, and each byte's digit value (0 for any other byte).
struct HexLanes
{
    uint32_t blank = 0;
    uint32_t digit = 0;
    __m128i values = _mm_setzero_si128();
};

HexLanes classifyHexLanes(const uint8_t* bytes)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i blank = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'))),
        _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\r'))));
    // A byte lies in a range when its distance from the range's start, taken unsigned, is no larger
    // than the range's width; "A".."F" fold onto "a".."f" by the case bit.
    const __m128i decimal = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i isDecimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, _mm_set1_epi8(9)), decimal);
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    HexLanes lanes;
    lanes.blank = static_cast<uint32_t>(_mm_movemask_epi8(blank));
    lanes.digit = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(isDecimal, isLetter)));
    lanes.values = _mm_or_si128(_mm_and_si128(decimal, isDecimal),
                                _mm_and_si128(_mm_add_epi8(letter, _mm_set1_epi8(10)), isLetter));
    return lanes;
}

// Bytes the hexadecimal reader looks at in one step, four lanes of 16.
constexpr size_t kHexWindow = 64;

// The positions of the set bits of a byte, the first four of them (the reader's masks of value ends
// never have two set bits in a row, so at most four).
struct BitPositions
{
    uint8_t count = 0;
    uint8_t positions[4] = {};
};

struct BitPositionTable
{
    BitPositions entries[256];

    constexpr BitPositionTable() : entries()
    {
        for (int mask = 0; mask < 256; ++mask) {
            for (int bit = 0; bit < 8; ++bit) {
                BitPositions& entry = entries[mask];
                if ((mask >> bit & 1) != 0 && entry.count < 4) {
                    entry.positions[entry.count++] = static_cast<uint8_t>(bit);
                }
            }
        }
    }
};

constexpr BitPositionTable kBitPositions;

// Bytes written as hexadecimal digits followed by blanks in the kHexWindow bytes at `bytes`, which
// start after a blank or at the start of a value: at most `room` of them into out, the count read.
// Only values that end with a blank in the window, before its first byte that is neither a blank
// nor a digit, are read; each keeps the low eight bits of its digits as parseXMLHexByte does, those
// of its last two. `used` is then the count of bytes up to and including the blank after the last
// one read.
uint64_t readHexWindow(const uint8_t* bytes, uint8_t* out, uint64_t room, size_t& used)
{
    HexLanes lanes[4];
    uint64_t blank = 0;
    uint64_t digit = 0;
    for (uint32_t lane = 0; lane < 4; ++lane) {
        lanes[lane] = classifyHexLanes(bytes + 16 * lane);
        blank |= uint64_t{lanes[lane].blank} << (16 * lane);
        digit |= uint64_t{lanes[lane].digit} << (16 * lane);
    }
    const uint64_t stops = ~blank & ~digit;
    const uint64_t beforeStop = stops != 0 ? (stops & (0 - stops)) - 1 : ~uint64_t{0};
    // A value ends at a digit with a blank after it; the last byte of the window ends none.
    uint64_t ends = ~blank & blank >> 1 & beforeStop;
    used = 0;
    if (ends == 0) {
        return 0;
    }

    // Each byte's value with the byte before it as the high digit; a blank before a single digit
    // gives it 0.
    alignas(16) uint8_t values[kHexWindow];
    __m128i previous = _mm_setzero_si128();
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const __m128i before =
            _mm_or_si128(_mm_slli_si128(lanes[lane].values, 1), _mm_srli_si128(previous, 15));
        _mm_store_si128(reinterpret_cast<__m128i*>(values + 16 * lane),
                        _mm_or_si128(lanes[lane].values, _mm_slli_epi16(before, 4)));
        previous = lanes[lane].values;
    }

    // The values of the ends are gathered eight bytes at a time without a branch, four picks per
    // group whatever its count.
    uint8_t gathered[kHexWindow / 2 + 8];
    uint32_t n = 0;
    for (uint32_t group = 0; group < kHexWindow / 8; ++group) {
        const BitPositions& picks = kBitPositions.entries[ends >> (8 * group) & 0xFF];
        const uint8_t* groupValues = values + 8 * group;
        for (uint32_t pick = 0; pick < 4; ++pick) {
            gathered[n + pick] = groupValues[picks.positions[pick]];
        }
        n += picks.count;
    }
    // More values than wanted: the first `room` of them.
    if (n > room) {
        uint32_t last = 0;
        for (uint64_t i = 0; i < room; ++i) {
            last = static_cast<uint32_t>(__builtin_ctzll(ends));
            ends &= ends - 1;
        }
        std::memcpy(out, gathered, room);
        used = last + 2;
        return room;
    }
    // The copy of n bytes as two fixed-size copies that overlap, the second ending at n.
    if (n >= 16) {
        std::memcpy(out, gathered, 16);
        std::memcpy(out + n - 16, gathered + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(out, gathered, 8);
        std::memcpy(out + n - 8, gathered + n - 8, 8);
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = gathered[i];
        }
    }
    used = static_cast<size_t>(63 - __builtin_clzll(ends)) + 2;
    return n;
}

} // namespace
#endif

// Sixteen bytes are classed at once while the buffer holds them.
size_t findXMLPlainRunEnd(const uint8_t* bytes, size_t at, size_t count)
{
#if defined(__SSE2__)
    for (; count - at >= 16; at += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i blank = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'))),
            _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\r'))));
        const __m128i delimiter = _mm_or_si128(
            _mm_cmpeq_epi8(c, _mm_set1_epi8('"')),
            _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('>')), _mm_cmpeq_epi8(c, _mm_set1_epi8('='))));
        const auto stops = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(blank, delimiter)));
        if (stops != 0) {
            return at + static_cast<size_t>(__builtin_ctz(stops));
        }
    }
#endif
    while (at < count && kXMLBytes.plain[bytes[at]]) {
        ++at;
    }
    return at;
}

// Short values end within the first sixteen bytes, looked at in one step.
size_t findXMLQuote(const uint8_t* bytes, size_t at, size_t count)
{
#if defined(__SSE2__)
    if (count - at >= 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const auto quotes = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('"'))));
        if (quotes != 0) {
            return at + static_cast<size_t>(__builtin_ctz(quotes));
        }
        at += 16;
    }
#endif
    const void* quote = std::memchr(bytes + at, '"', count - at);
    return quote != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(quote) - bytes) : count;
}

// Whole windows are read at once while the buffer holds them, single values by the bytes after.
size_t readXMLHexBytes(const uint8_t* bytes, size_t count, size_t at, uint8_t* out, uint64_t wanted,
                       uint64_t& taken)
{
    uint64_t n = 0;
    while (n < wanted && count - at >= 3) {
#if defined(__SSE2__)
        if (count - at >= kHexWindow) {
            size_t used = 0;
            const uint64_t read = readHexWindow(bytes + at, out + n, wanted - n, used);
            if (read != 0) {
                n += read;
                at += used;
                continue;
            }
        }
#endif
        if (kXMLBytes.blank[bytes[at]]) {
            ++at;
            continue;
        }
        const uint32_t high = kXMLHexDigits.value[bytes[at]];
        const uint32_t low = kXMLHexDigits.value[bytes[at + 1]];
        const bool single = kXMLBytes.blank[bytes[at + 1]];
        if (high >= 16 || !(single || (low < 16 && kXMLBytes.blank[bytes[at + 2]]))) {
            break;
        }
        out[n++] = static_cast<uint8_t>(single ? high : high << 4 | low);
        at += single ? 2 : 3;
    }
    taken = n;
    return at;
}

} // namespace Ruviv::detail
