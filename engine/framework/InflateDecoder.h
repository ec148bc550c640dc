#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// One Huffman code of a deflate block: a lookup table on the next kFastBits stream bits for the
// short codes, and the canonical arrays (count, first code and symbols of each length) for the
// longer ones.
struct InflateHuffmanTable
{
    static constexpr int kFastBits = 10;
    static constexpr int kMaximumLength = 15;
    static constexpr int kMaximumSymbols = 320;

    // Per stream-bit pattern: symbol << 4 | code length, or 0 when the code is longer than kFastBits
    // or no code starts with that pattern.
    uint16_t fast[1 << kFastBits] = {};
    uint16_t count[kMaximumLength + 1] = {};
    uint16_t first[kMaximumLength + 1] = {};
    // Index into symbols of the first symbol of each length.
    uint16_t offset[kMaximumLength + 1] = {};
    uint16_t symbols[kMaximumSymbols] = {};
};

// A deflate decoder (RFC 1951) behind a zlib (RFC 1950) or gzip (RFC 1952) header that hands its
// output out in pieces: it decodes into a window of 40,960 bytes, keeps the last 32 KiB as history
// and produces about 7.5 KB per run. It checks what it decodes as gzip -d and zlib do: the Adler-32
// of a zlib stream, the CRC-32 and length of each gzip member, and members one after another until
// the input ends (bytes after a member that do not start another are ignored); the bytes of the run
// in which a check fails are not handed out. All its state, tables and window included, lives in
// the record; nothing is allocated while decoding. One thread at a time.
struct InflateDecoder
{
    // Called when the decoder needs input and its range is empty: sets a new range with setInput,
    // or leaves it empty when no more input exists (the decoder then fails a block it is inside).
    using RefillFunction = void (*)(InflateDecoder& decoder);

    static constexpr uint32_t kWindowSize = 40960;
    static constexpr uint32_t kHistorySize = 32768;
    // A run ends once this much of the window is filled.
    static constexpr uint32_t kRunLimit = 40269;

    // Resets the decoder, asks for the first input and reads the stream header (a zlib header, or a
    // gzip header whose optional fields are skipped). False when the header is cut short, damaged,
    // or names another method than deflate, a preset dictionary or unknown gzip flags.
    bool start(void* user, RefillFunction refill);
    void setInput(const uint8_t* begin, size_t length);
    void setOutput(uint8_t* destination, size_t length);
    // Fills the output range as far as the stream goes, decoding on demand; outputRemaining then
    // tells what was not filled (the end of the stream). False when the header was refused, the data
    // is damaged, ends before its trailer or fails a checksum or length; the bytes delivered before
    // stay delivered.
    bool read();

    // Set once the final block has been decoded.
    bool finished = false;
    void* user = nullptr;
    RefillFunction refill = nullptr;
    const uint8_t* inputCurrent = nullptr;
    const uint8_t* inputEnd = nullptr;
    uint8_t* output = nullptr;
    size_t outputRemaining = 0;
    uint32_t readPos = 0;
    // The first header byte (CMF); 0x78 after a gzip header.
    uint32_t header = 0;
    // A gzip stream (CRC-32 and length trailers, members in a row) rather than zlib (Adler-32).
    bool gzip = false;
    // The checksum of the member's bytes up to window position checkedEnd, and their count.
    uint32_t checksum = 0;
    uint32_t checkedEnd = 0;
    uint64_t memberBytes = 0;
    // Bits not consumed yet, least significant first.
    uint64_t bits = 0;
    uint32_t bitCount = 0;
    uint32_t windowEnd = 0;
    // The last 3-bit block header: bit 0 final, bits 1-2 type.
    uint32_t blockHeader = 0;

    enum class BlockState : uint8_t {
        // The next thing in the stream is a block header.
        NeedHeader,
        // Inside a stored block with storedRemaining bytes left.
        Stored,
        // Inside a block of fixed or dynamic codes.
        Compressed,
        // Decoding failed; every later read fails.
        Failed,
    };
    BlockState state = BlockState::NeedHeader;
    uint32_t storedRemaining = 0;
    // The refill found no more input.
    bool inputExhausted = false;

    InflateHuffmanTable codeLengthCode;
    InflateHuffmanTable literalCode;
    InflateHuffmanTable distanceCode;
    uint8_t window[kWindowSize] = {};

private:
    // One run: decodes until the window reaches kRunLimit or the stream ends. False on failure.
    bool run();
    bool readHeader();
    bool skipGzipHeader();
    // Adds the window's bytes from checkedEnd on to the member's checksum and count.
    void absorbOutput();
    // After a member's final block: checks its trailer and, in gzip, starts the next member when
    // one follows. False for a trailer that does not match or is cut short, or a damaged header.
    bool finishMember();
    bool beginBlock();
    bool readDynamicCodes();
    bool copyStored();
    bool inflateCompressed();
    // Tops the bit buffer up (to 57 bits or more while input lasts).
    void fillBits();
    void fillBitsSlowly();
    // Makes n bits available; false when the input ends first.
    bool needBits(uint32_t n);
    uint32_t takeBits(uint32_t n);
    // Reads n bits (n at most 32) into value; false when the input ends first.
    bool readBits(uint32_t n, uint32_t& value);
    bool skipBytes(uint32_t n);
    // The next symbol of the code; -1 for a code that is not in the table or input that ends.
    int32_t decodeSymbol(const InflateHuffmanTable& table);
    int32_t decodeSlowly(const InflateHuffmanTable& table);
    bool fail();
};

// Builds the code from the code lengths of its symbols (RFC 1951 section 3.2.2). False when the
// lengths describe more codes than there are bit patterns (an over-subscribed code) or a length
// above 15.
bool buildInflateHuffmanTable(InflateHuffmanTable& table, const uint8_t* lengths, uint32_t count);

} // namespace Ruviv
