/*
 * Decodes zlib and gzip streams piece by piece into a window, checks their checksums and copies
 * the bytes to the caller's output. start resets the decoder, obtains input through the refill
 * callback, reads the header and makes a first run; read then empties the window and calls run for
 * more. run keeps the recent history, since matches copy from it, and steps through the blocks
 * according to state, which lets a block continue in a later run. Input passes through a bit
 * buffer that is consumed from its low end. A failure during decoding lasts until the next start.
 */
#include "framework/InflateDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace Ruviv {

namespace {

static_assert(std::endian::native == std::endian::little, "the bit buffer loads input words little-endian");

// Indexed by the length symbol minus 257; the extra bits are added to the base. Symbol 266 has
// index 9, base 13 and one extra bit, so it means length 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Works like the length table, indexed by the distance symbol itself: symbol 10 has base 33 and
// four extra bits, so it covers distances 33 to 48.
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the code lengths of the code-length code.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr uint32_t kLiteralCount = 288;
constexpr uint32_t kDistanceCount = 32;
// Enough bits for a length code, its extra bits, a distance code and its extra bits.
constexpr uint32_t kBitsPerMatch = 15 + 5 + 15 + 13;

// Huffman codes arrive with their most significant bit first, while the bit buffer is read from
// its low end, so a code must be turned round to serve as a lookup index. Code 110 of length 3
// becomes 011.
uint32_t reverseBits(uint32_t code, uint32_t length)
{
    uint32_t reversed = 0;
    for (uint32_t i = 0; i < length; ++i) {
        reversed = (reversed << 1) | ((code >> i) & 1);
    }
    return reversed;
}

} // namespace

// Builds a canonical code from the code length of each symbol: per length the number of codes, the
// first code and the place of its symbols, then a direct lookup for the short codes. Length 0
// means the symbol is unused. A code with unused patterns is accepted; decoding such a pattern
// fails later.
bool buildInflateHuffmanTable(InflateHuffmanTable& table, const uint8_t* lengths, uint32_t count)
{
    constexpr int kMax = InflateHuffmanTable::kMaximumLength;
    std::memset(table.count, 0, sizeof(table.count));
    for (uint32_t symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] > kMax) {
            return false;
        }
        ++table.count[lengths[symbol]];
    }
    table.count[0] = 0;
    int32_t left = 1;
    uint16_t code = 0;
    uint16_t offset = 0;
    for (int length = 1; length <= kMax; ++length) {
        // The codes still free at this length: twice those left over before, less the ones used
        // here. Three codes of length 1 give 2 - 3 = -1, more than one bit can tell apart, and are
        // refused.
        left = (left << 1) - table.count[length];
        if (left < 0) {
            return false;
        }
        table.first[length] = code;
        table.offset[length] = offset;
        // Lengths 1, 2, 2 give first code 0 for length 1 and (0 + 1) << 1 = 2 for length 2, so the
        // codes are 0, 10 and 11.
        code = static_cast<uint16_t>((code + table.count[length]) << 1);
        offset = static_cast<uint16_t>(offset + table.count[length]);
    }
    // The copy is advanced as symbols are placed; decoding needs table.offset unchanged. Going
    // through the symbols in ascending order gives the order canonical codes require within a
    // length.
    uint16_t next[kMax + 1];
    std::memcpy(next, table.offset, sizeof(next));
    for (uint32_t symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] != 0) {
            table.symbols[next[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
        }
    }
    std::memset(table.fast, 0, sizeof(table.fast));
    constexpr uint32_t kFastSize = 1u << InflateHuffmanTable::kFastBits;
    for (uint32_t length = 1; length <= InflateHuffmanTable::kFastBits; ++length) {
        for (uint32_t i = 0; i < table.count[length]; ++i) {
            const uint16_t symbol = table.symbols[table.offset[length] + i];
            const uint32_t pattern = reverseBits(table.first[length] + i, length);
            // The low four bits hold the length and the rest the symbol: symbol 65 with length 8
            // gives 65 × 16 + 8 = 1048. As the length is at least 1, an entry of 0 is free to mean
            // that no short code matches.
            const auto entry = static_cast<uint16_t>(symbol << 4 | length);
            // The index also contains bits that follow the code, so the entry is repeated for each
            // of their values: a 3-bit code fills every eighth slot.
            for (uint32_t index = pattern; index < kFastSize; index += 1u << length) {
                table.fast[index] = entry;
            }
        }
    }
    return true;
}

void InflateDecoder::setInput(const uint8_t* begin, size_t length)
{
    inputCurrent = begin;
    inputEnd = begin + length;
}

void InflateDecoder::setOutput(uint8_t* destination, size_t length)
{
    output = destination;
    outputRemaining = length;
}

// Makes a failure permanent: run and read answer false in this state until start resets it.
bool InflateDecoder::fail()
{
    state = BlockState::Failed;
    return false;
}

// Bits above bitCount hold the next input bytes (or zeros past the end), so loading the same
// bytes again at their place changes nothing: the word load may overlap what is held already.
[[gnu::always_inline]] inline void InflateDecoder::fillBits()
{
    if (bitCount > 56) {
        return;
    }
    if (inputEnd - inputCurrent >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, inputCurrent, 8);
        bits |= word << bitCount;
        // Moves on only by the whole bytes that fit. With 20 bits held, (63 - 20) >> 3 = 5 bytes
        // are consumed and 20 | 56 = 60 bits are then held. The low three bits of bitCount stay as
        // they were, which the byte alignment elsewhere relies on.
        inputCurrent += (63 - bitCount) >> 3;
        bitCount |= 56;
        return;
    }
    fillBitsSlowly();
}

// Handles the last few bytes of an input piece one at a time and asks refill for the next piece
// when they are used up.
void InflateDecoder::fillBitsSlowly()
{
    while (bitCount <= 56) {
        if (inputCurrent == inputEnd) {
            if (inputExhausted) {
                return;
            }
            refill(*this);
            if (inputCurrent == inputEnd) {
                // A refill that brings nothing marks the end of the input, and refill is not asked
                // again.
                inputExhausted = true;
                return;
            }
        }
        bits |= static_cast<uint64_t>(*inputCurrent++) << bitCount;
        bitCount += 8;
    }
}

// A fill leaves at least 56 bits unless the input ends, so n must not exceed 56. False means the
// input ended too early.
bool InflateDecoder::needBits(uint32_t n)
{
    if (bitCount < n) {
        fillBits();
    }
    return bitCount >= n;
}

// Checks nothing itself: the caller must know that n bits are held. The mask is computed in 64
// bits so that n = 32, used for the trailer, works.
uint32_t InflateDecoder::takeBits(uint32_t n)
{
    const auto value = static_cast<uint32_t>(bits & ((uint64_t{1} << n) - 1));
    bits >>= n;
    bitCount -= n;
    return value;
}

bool InflateDecoder::readBits(uint32_t n, uint32_t& value)
{
    if (!needBits(n)) {
        return false;
    }
    value = takeBits(n);
    return true;
}

bool InflateDecoder::skipBytes(uint32_t n)
{
    uint32_t ignored = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!readBits(8, ignored)) {
            return false;
        }
    }
    return true;
}

// Inlined into the block loops, which decode one or two symbols per step; the long codes stay a call.
[[gnu::always_inline]] inline int32_t InflateDecoder::decodeSymbol(const InflateHuffmanTable& table)
{
    const uint16_t entry = table.fast[bits & ((1u << InflateHuffmanTable::kFastBits) - 1)];
    if (entry == 0) {
        return decodeSlowly(table);
    }
    const uint32_t length = entry & 15;
    // Past the end of the input the lookup sees zeros that were not read, so a match longer than
    // the bits held is a failure.
    if (length > bitCount) {
        return -1;
    }
    bits >>= length;
    bitCount -= length;
    return entry >> 4;
}

// Codes longer than the lookup table, bit by bit, most significant code bit first.
[[gnu::noinline]] int32_t InflateDecoder::decodeSlowly(const InflateHuffmanTable& table)
{
    int32_t code = 0;
    for (uint32_t length = 1; length <= InflateHuffmanTable::kMaximumLength && length <= bitCount; ++length) {
        code |= static_cast<int32_t>((bits >> (length - 1)) & 1);
        // The rank of the code among those of its length; a rank at or past the count means the
        // code is longer. With codes 0, 10 and 11, the bits 1, 1 give rank 1 of 1 at length 1,
        // then 3 - 2 = 1 of 2 at length 2, which is the third symbol.
        const int32_t index = code - table.first[length];
        if (index < table.count[length]) {
            bits >>= length;
            bitCount -= length;
            return table.symbols[table.offset[length] + index];
        }
        code <<= 1;
    }
    return -1;
}

// Resets everything except the output, which setOutput supplies separately. The first run happens
// here, so bad data near the beginning is already reported by this call.
bool InflateDecoder::start(void* newUser, RefillFunction newRefill)
{
    user = newUser;
    refill = newRefill;
    finished = false;
    readPos = 0;
    header = 0;
    bits = 0;
    bitCount = 0;
    windowEnd = 0;
    blockHeader = 0;
    storedRemaining = 0;
    inputExhausted = false;
    gzip = false;
    checksum = 0;
    checkedEnd = 0;
    memberBytes = 0;
    state = BlockState::NeedHeader;
    inputCurrent = inputEnd = nullptr;
    refill(*this);
    if (!readHeader()) {
        return fail();
    }
    return run();
}

// RFC 1950: CMF (method 8, window at most 32 KiB), FLG; CMF × 256 + FLG is a multiple of 31. A
// preset dictionary cannot be supplied here, so a stream that asks for one is refused.
bool InflateDecoder::readHeader()
{
    if (!readBits(8, header)) {
        return false;
    }
    // A zlib stream has 8 in the low four bits of its first byte, so 0x1F cannot begin one and
    // this byte alone separates the formats.
    if (header == 0x1F) {
        return skipGzipHeader();
    }
    uint32_t flags = 0;
    // The flags are read in the middle of the condition, so the tests on them must stay after that
    // call. For the bytes 0x78 0x9C, 0x789C is 30876 = 31 × 996, which passes.
    if ((header & 15) != 8 || (header >> 4) > 7 || !readBits(8, flags) || (header << 8 | flags) % 31 != 0 ||
        (flags & 0x20) != 0) {
        return false;
    }
    // Given a null buffer, zlib returns the starting value of the checksum: 1 for Adler-32, 0 for
    // CRC-32.
    checksum = static_cast<uint32_t>(adler32(0, nullptr, 0));
    return true;
}

// RFC 1952: ID2, CM, FLG, MTIME (4), XFL, OS, then the optional fields in the order FEXTRA,
// FNAME, FCOMMENT, FHCRC. The first magic byte is already read.
bool InflateDecoder::skipGzipHeader()
{
    uint32_t magic = 0;
    uint32_t method = 0;
    uint32_t flags = 0;
    // Only deflate (8), and no flag bits RFC 1952 reserves.
    if (!readBits(8, magic) || magic != 0x8B || !readBits(8, method) || method != 8 || !readBits(8, flags) ||
        (flags & 0xE0) != 0 || !skipBytes(6)) {
        return false;
    }
    if ((flags & 0x04) != 0) {
        uint32_t extraLength = 0;
        if (!readBits(16, extraLength) || !skipBytes(extraLength)) {
            return false;
        }
    }
    for (uint32_t field : {0x08u, 0x10u}) {
        if ((flags & field) == 0) {
            continue;
        }
        // The name and the comment each end with a NUL; starting at 1 makes the loop read at least
        // one byte.
        uint32_t byte = 1;
        while (byte != 0) {
            if (!readBits(8, byte)) {
                return false;
            }
        }
    }
    if ((flags & 0x02) != 0 && !skipBytes(2)) {
        return false;
    }
    header = 0x78;
    gzip = true;
    checksum = static_cast<uint32_t>(crc32(0, nullptr, 0));
    return true;
}

// Brings the checksum and the member's byte count up to windowEnd. It has to happen before the
// trailer is compared and before the window is moved down.
void InflateDecoder::absorbOutput()
{
    const uint32_t count = windowEnd - checkedEnd;
    if (count == 0) {
        return;
    }
    const uint8_t* bytes = window + checkedEnd;
    checksum = static_cast<uint32_t>(gzip ? crc32(checksum, bytes, count) : adler32(checksum, bytes, count));
    memberBytes += count;
    checkedEnd = windowEnd;
}

// The trailer starts at the byte boundary: gzip CRC-32 and ISIZE (the length modulo 2^32), both
// little-endian; zlib Adler-32, big-endian.
bool InflateDecoder::finishMember()
{
    absorbOutput();
    // Input enters the bit buffer in whole bytes, so the count modulo 8 is what remains of a
    // partly used byte: with 21 bits held, 5 are dropped.
    takeBits(bitCount & 7);
    uint32_t first = 0;
    if (!readBits(32, first)) {
        return false;
    }
    if (!gzip) {
        // readBits puts the first byte lowest, so the big-endian Adler-32 is swapped before the
        // comparison.
        return __builtin_bswap32(first) == checksum;
    }
    uint32_t length = 0;
    if (!readBits(32, length) || first != checksum || length != static_cast<uint32_t>(memberBytes)) {
        return false;
    }
    // gzip -d reads members until the input ends and ignores bytes after one that do not start
    // another; a lone first magic byte at the end is a member cut short.
    uint32_t magic = 0;
    if (!readBits(8, magic) || magic != 0x1F) {
        return true;
    }
    if (!needBits(8)) {
        return false;
    }
    // Only looked at, since skipGzipHeader reads this byte itself. When it does not match,
    // finished stays set and the stream ends normally.
    if ((bits & 0xFF) != 0x8B) {
        return true;
    }
    if (!skipGzipHeader()) {
        return false;
    }
    // Counting restarts for the new member, which also stops its matches from reaching into the
    // previous one. skipGzipHeader has already restarted the checksum.
    memberBytes = 0;
    finished = false;
    state = BlockState::NeedHeader;
    return true;
}

bool InflateDecoder::run()
{
    if (state == BlockState::Failed) {
        return false;
    }
    // Moves the last kHistorySize bytes to the front, because later matches may refer to them.
    // start calls this with an empty window and read only once everything decoded is handed out,
    // so readPos equals windowEnd and the subtraction cannot go below zero.
    if (windowEnd > kHistorySize) {
        const uint32_t shift = windowEnd - kHistorySize;
        std::memmove(window, window + shift, kHistorySize);
        readPos -= shift;
        windowEnd -= shift;
        checkedEnd -= shift;
    }
    while (!finished && windowEnd < kRunLimit) {
        bool ok = false;
        switch (state) {
        case BlockState::NeedHeader:
            ok = beginBlock();
            break;
        case BlockState::Stored:
            ok = copyStored();
            break;
        case BlockState::Compressed:
            ok = inflateCompressed();
            break;
        case BlockState::Failed:
            break;
        }
        // finishMember may clear finished when another gzip member follows, and the loop then
        // carries on with its first block.
        if (!ok || (finished && !finishMember())) {
            return fail();
        }
    }
    absorbOutput();
    return true;
}

// The lowest of the three bits marks the last block and the upper two give its type. blockHeader
// is kept because the mark is needed again when the block ends.
bool InflateDecoder::beginBlock()
{
    if (!readBits(3, blockHeader)) {
        return false;
    }
    switch (blockHeader >> 1) {
    case 0: {
        // The lengths of a stored block start at a byte boundary, so the rest of the current byte
        // is dropped.
        takeBits(bitCount & 7);
        uint32_t length = 0;
        uint32_t inverse = 0;
        // The second number is the complement of the first: length 5 comes with 0xFFFA, and 5 ^
        // 0xFFFA is 0xFFFF.
        if (!readBits(16, length) || !readBits(16, inverse) || (length ^ inverse) != 0xFFFF) {
            return false;
        }
        storedRemaining = length;
        state = BlockState::Stored;
        return true;
    }
    case 1: {
        uint8_t lengths[kLiteralCount + kDistanceCount];
        // The fixed code needs all 288 and 32 symbols to be complete, though literal symbols 286
        // and 287 and distance symbols 30 and 31 are refused when they are decoded.
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        std::memset(lengths + kLiteralCount, 5, kDistanceCount);
        if (!buildInflateHuffmanTable(literalCode, lengths, kLiteralCount) ||
            !buildInflateHuffmanTable(distanceCode, lengths + kLiteralCount, kDistanceCount)) {
            return false;
        }
        state = BlockState::Compressed;
        return true;
    }
    case 2:
        if (!readDynamicCodes()) {
            return false;
        }
        state = BlockState::Compressed;
        return true;
    default:
        return false;
    }
}

bool InflateDecoder::readDynamicCodes()
{
    uint32_t literalCount = 0;
    uint32_t distanceCount = 0;
    uint32_t codeLengthCount = 0;
    if (!readBits(5, literalCount) || !readBits(5, distanceCount) || !readBits(4, codeLengthCount)) {
        return false;
    }
    // The largest fields give 31 + 257 = 288 and 31 + 1 = 32, exactly what the lengths array
    // holds.
    literalCount += 257;
    distanceCount += 1;
    codeLengthCount += 4;
    uint8_t lengths[kLiteralCount + kDistanceCount] = {};
    for (uint32_t i = 0; i < codeLengthCount; ++i) {
        uint32_t length = 0;
        if (!readBits(3, length)) {
            return false;
        }
        // The first 19 entries are borrowed for the code-length code. Its table is built before
        // the loop below overwrites them, which it does completely, since total is at least 258.
        lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
    }
    if (!buildInflateHuffmanTable(codeLengthCode, lengths, 19)) {
        return false;
    }
    // Literal and distance lengths form one sequence, so a repeat may run from the first group
    // into the second.
    const uint32_t total = literalCount + distanceCount;
    uint32_t filled = 0;
    while (filled < total) {
        fillBits();
        const int32_t symbol = decodeSymbol(codeLengthCode);
        if (symbol < 0) {
            return false;
        }
        if (symbol < 16) {
            lengths[filled++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint32_t repeat = 0;
        uint8_t value = 0;
        // Symbol 16 repeats the previous length 3 to 6 times and so needs one before it. Symbols
        // 17 and 18 write 3 to 10 and 11 to 138 zeros.
        if (symbol == 16) {
            if (filled == 0 || !readBits(2, repeat)) {
                return false;
            }
            value = lengths[filled - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!readBits(3, repeat)) {
                return false;
            }
            repeat += 3;
        } else {
            if (!readBits(7, repeat)) {
                return false;
            }
            repeat += 11;
        }
        // Keeps the write inside the announced lengths: with 5 entries left, a repeat of 6 is
        // refused.
        if (repeat > total - filled) {
            return false;
        }
        std::memset(lengths + filled, value, repeat);
        filled += repeat;
    }
    return buildInflateHuffmanTable(literalCode, lengths, literalCount) &&
           buildInflateHuffmanTable(distanceCode, lengths + literalCount, distanceCount);
}

bool InflateDecoder::copyStored()
{
    while (storedRemaining > 0 && windowEnd < kRunLimit) {
        // Whole bytes still held in the bit buffer come first.
        if (bitCount >= 8) {
            window[windowEnd++] = static_cast<uint8_t>(takeBits(8));
            --storedRemaining;
            continue;
        }
        // No counted bits remain here, as the block is byte-aligned, but the buffer may still hold
        // copies of bytes the cursor has not passed. The direct copy below moves the cursor, so a
        // later fill would mix new bytes with these old ones if they stayed.
        bits = 0;
        bitCount = 0;
        if (inputCurrent == inputEnd) {
            if (!inputExhausted) {
                refill(*this);
            }
            if (inputCurrent == inputEnd) {
                inputExhausted = true;
                return false;
            }
        }
        const size_t n = std::min<size_t>(
            {storedRemaining, kRunLimit - windowEnd, static_cast<size_t>(inputEnd - inputCurrent)});
        std::memcpy(window + windowEnd, inputCurrent, n);
        inputCurrent += n;
        windowEnd += static_cast<uint32_t>(n);
        storedRemaining -= static_cast<uint32_t>(n);
    }
    // When the window fills up first, state stays Stored and the next run continues the copy. A
    // block of length 0 arrives here at once.
    if (storedRemaining == 0) {
        finished = (blockHeader & 1) != 0;
        state = BlockState::NeedHeader;
    }
    return true;
}

// The bit buffer, the input cursor and the window's end are worked on in locals: the window's byte
// stores may alias the decoder's members, so the compiler would otherwise write them back after every
// byte. They go back to the members around the slow paths (which use them) and on every return.
bool InflateDecoder::inflateCompressed()
{
    uint64_t held = bits;
    uint32_t heldCount = bitCount;
    uint32_t end = windowEnd;
    const uint8_t* in = inputCurrent;
    const uint8_t* inEnd = inputEnd;
    uint8_t* const bytes = window;
    const auto save = [&] {
        bits = held;
        bitCount = heldCount;
        windowEnd = end;
        inputCurrent = in;
    };
    const auto load = [&] {
        held = bits;
        heldCount = bitCount;
        in = inputCurrent;
        // Only load copies inputEnd: a refill may change it, while this loop does not.
        inEnd = inputEnd;
    };
    // fillBits on the locals.
    const auto fill = [&] {
        if (heldCount > 56) {
            return;
        }
        if (inEnd - in >= 8) {
            uint64_t word = 0;
            std::memcpy(&word, in, 8);
            held |= word << heldCount;
            in += (63 - heldCount) >> 3;
            heldCount |= 56;
            return;
        }
        save();
        fillBitsSlowly();
        load();
    };
    // decodeSymbol on the locals.
    const auto decode = [&](const InflateHuffmanTable& table) -> int32_t {
        const uint16_t entry = table.fast[held & ((1u << InflateHuffmanTable::kFastBits) - 1)];
        if (entry == 0) {
            save();
            const int32_t symbol = decodeSlowly(table);
            load();
            return symbol;
        }
        const uint32_t length = entry & 15;
        if (length > heldCount) {
            return -1;
        }
        held >>= length;
        heldCount -= length;
        return entry >> 4;
    };
    const auto need = [&](uint32_t n) {
        if (heldCount < n) {
            fill();
        }
        return heldCount >= n;
    };
    const auto take = [&](uint32_t n) {
        const auto value = static_cast<uint32_t>(held & ((uint64_t{1} << n) - 1));
        held >>= n;
        heldCount -= n;
        return value;
    };
    const auto leave = [&](bool result) {
        save();
        return result;
    };

    while (end < kRunLimit) {
        // One fill normally covers a whole match; the need calls further down matter when the
        // input is about to end.
        if (heldCount < kBitsPerMatch) {
            fill();
        }
        const int32_t symbol = decode(literalCode);
        if (symbol < 256) {
            if (symbol < 0) {
                return leave(false);
            }
            bytes[end++] = static_cast<uint8_t>(symbol);
            continue;
        }
        if (symbol == 256) {
            // The end-of-block symbol. Leaving the loop at kRunLimit instead keeps state at
            // Compressed, so the next run goes on with the same tables.
            finished = (blockHeader & 1) != 0;
            state = BlockState::NeedHeader;
            return leave(true);
        }
        const uint32_t lengthIndex = static_cast<uint32_t>(symbol) - 257;
        if (lengthIndex >= 29 || !need(kLengthExtra[lengthIndex])) {
            return leave(false);
        }
        const uint32_t length = kLengthBase[lengthIndex] + take(kLengthExtra[lengthIndex]);
        const int32_t distanceSymbol = decode(distanceCode);
        if (distanceSymbol < 0 || distanceSymbol >= 30 || !need(kDistanceExtra[distanceSymbol])) {
            return leave(false);
        }
        // For the check that follows, memberBytes counts this member's bytes up to checkedEnd, and
        // end - checkedEnd adds those decoded since.
        const uint32_t distance = kDistanceBase[distanceSymbol] + take(kDistanceExtra[distanceSymbol]);
        // A match reaches back only into its own member's bytes.
        if (distance > end || distance > memberBytes + (end - checkedEnd)) {
            return leave(false);
        }
        uint8_t* to = bytes + end;
        const uint8_t* from = to - distance;
        // The window has room past kRunLimit for a whole match rounded up to 8 bytes, so copies of
        // distance 8 or more move whole words; bytes written past the match are overwritten later.
        if (distance >= 8) {
            for (uint32_t i = 0; i < length; i += 8) {
                // At this distance the source word lies wholly before the destination word, so its
                // bytes are already final.
                std::memcpy(to + i, from + i, 8);
            }
        } else {
            for (uint32_t i = 0; i < length; ++i) {
                // Source and destination may overlap, so the bytes must go forward one at a time:
                // distance 1 repeats the last byte length times.
                to[i] = from[i];
            }
        }
        // May pass kRunLimit by up to 257 bytes, since a match of 258 can start just below it.
        end += length;
    }
    return leave(true);
}

// Fills the buffer given to setOutput and may be called repeatedly for one stream. True is also
// the answer when the stream ends before the buffer is full; outputRemaining then holds the
// shortfall.
bool InflateDecoder::read()
{
    if (state == BlockState::Failed) {
        return false;
    }
    while (outputRemaining > 0) {
        size_t n = std::min<size_t>(outputRemaining, windowEnd - readPos);
        if (n == 0) {
            if (finished) {
                return true;
            }
            if (!run()) {
                return false;
            }
            // A successful run can add nothing, as when only an empty last block was left; the
            // stream is then at its end.
            n = std::min<size_t>(outputRemaining, windowEnd - readPos);
            if (n == 0) {
                return true;
            }
        }
        std::memcpy(output, window + readPos, n);
        output += n;
        outputRemaining -= n;
        readPos += static_cast<uint32_t>(n);
    }
    return true;
}

} // namespace Ruviv
