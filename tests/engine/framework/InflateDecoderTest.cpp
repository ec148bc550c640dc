/*
 * Checks a deflate decoder from two sides: what zlib compresses must come back byte for byte, and
 * streams with a chosen fault must be refused. The tests decode through inflateWithDecoder, which
 * takes the stream, the size of the input pieces and the size of the output requests, so one
 * stream can be cut in many places. BitWriter builds streams bit by bit for the corrupt cases and
 * the stored blocks, and puts a zlib header before them.
 */
#include "framework/InflateDecoder.h"

#include "InflateTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

using InflateTest::Bytes;
using InflateTest::DecodeResult;
using InflateTest::GzipFields;
using InflateTest::inflateWithDecoder;

struct NamedInput
{
    const char* name;
    Bytes bytes;
};

std::vector<NamedInput> oracleInputs()
{
    Bytes repeated(100000, 'x');
    Bytes mixed = InflateTest::textBytes(300000);
    Bytes noise = InflateTest::randomBytes(20000, 5);
    // Noise between two stretches of text makes the data change from compressible to
    // incompressible and back within one stream.
    mixed.insert(mixed.begin() + 1000, noise.begin(), noise.end());
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"text 64 KiB", InflateTest::textBytes(65536)},
        {"random 64 KiB", InflateTest::randomBytes(65536, 1)},
        {"incompressible 1 MB", InflateTest::randomBytes(1 << 20, 2)},
        {"text 1 MB", InflateTest::textBytes(1 << 20)},
        {"one repeated byte", repeated},
        {"text with noise", mixed},
    };
}

// Streams compressed by zlib at every level, in both wrappers and with every optional gzip header
// field, decode to the original bytes.
TEST(InflateDecoder, DecodesWhatZlibCompressesAtEveryLevel)
{
    const GzipFields kAllFields{true, true, true, true};
    for (const NamedInput& input : oracleInputs()) {
        // Level 0 only stores the data, so the loop covers stored blocks as well as Huffman-coded
        // ones.
        for (int level = 0; level <= 9; ++level) {
            const Bytes streams[] = {InflateTest::compressZlib(input.bytes, level),
                                     InflateTest::compressGzip(input.bytes, level, {}),
                                     InflateTest::compressGzip(input.bytes, level, kAllFields)};
            for (size_t form = 0; form < 3; ++form) {
                SCOPED_TRACE(testing::Message() << input.name << ", level " << level << ", form " << form);
                ASSERT_FALSE(streams[form].empty());
                const DecodeResult result = inflateWithDecoder(streams[form], 8192, 65536);
                ASSERT_TRUE(result.ok);
                ASSERT_EQ(result.output.size(), input.bytes.size());
                EXPECT_TRUE(result.output == input.bytes);
            }
        }
    }
}

TEST(InflateDecoder, DecodesEachGzipHeaderFieldAlone)
{
    const GzipFields kFields[] = {
        {true, false, false, false},
        {false, true, false, false},
        {false, false, true, false},
        {false, false, false, true},
    };
    const Bytes text = InflateTest::textBytes(5000);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "field " << i);
        const DecodeResult result =
            inflateWithDecoder(InflateTest::compressGzip(text, 6, kFields[i]), 8192, 4096);
        ASSERT_TRUE(result.ok);
        EXPECT_TRUE(result.output == text);
    }
}

// Decoding resumes wherever the input or the reader's requests happen to end.
TEST(InflateDecoder, OutputDoesNotDependOnInputOrOutputPieces)
{
    const Bytes text = InflateTest::textBytes(200000);
    // Level 9 gives compressed blocks and level 0 stored ones, so the cuts below fall inside
    // Huffman codes as well as inside plain copies.
    const Bytes streams[] = {InflateTest::compressZlib(text, 9), InflateTest::compressZlib(text, 0)};
    // Each pair is input piece, then output request. {1, 7919} makes the decoder run out of input
    // many times within one request, while {8192, 1} makes it stop after each byte with input
    // still waiting.
    const size_t kPieces[][2] = {{1, 1}, {1, 7919}, {3, 100}, {7, 65536}, {8, 8}, {8192, 1}, {100000, 40000}};
    for (const Bytes& stream : streams) {
        for (const auto& piece : kPieces) {
            SCOPED_TRACE(testing::Message() << "input " << piece[0] << ", output " << piece[1]);
            const DecodeResult result = inflateWithDecoder(stream, piece[0], piece[1]);
            ASSERT_TRUE(result.ok);
            EXPECT_TRUE(result.output == text);
        }
    }
}

// Every prefix fails, the trailer's (Adler-32, or CRC-32 and length) included; the whole stream
// decodes.
TEST(InflateDecoder, EveryTruncatedPrefixFails)
{
    // Each prefix is decoded from its start, so the work grows with the square of the stream's
    // length; a short text keeps that small.
    const Bytes text = InflateTest::textBytes(3000);
    const Bytes kStreams[] = {InflateTest::compressZlib(text, 6), InflateTest::compressZlib(text, 0),
                              InflateTest::compressGzip(text, 1, {true, true, true, true})};
    for (size_t s = 0; s < 3; ++s) {
        const Bytes& stream = kStreams[s];
        for (size_t length = 0; length <= stream.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "stream " << s << ", prefix " << length);
            const Bytes prefix(stream.begin(), stream.begin() + static_cast<long>(length));
            const DecodeResult result = inflateWithDecoder(prefix, 8192, 1024);
            // A prefix cut inside the trailer may already have given all 3000 bytes, so `ok` has
            // to depend on the check values and not on the output alone.
            EXPECT_EQ(result.ok, length == stream.size());
            if (length == stream.size()) {
                EXPECT_TRUE(result.output == text);
            }
        }
    }
}

// Writes a deflate bit stream: fields least significant bit first, Huffman codes most significant
// bit first.
class BitWriter
{
public:
    // The zlib header: deflate with a 32 KiB window and no preset dictionary. 0x789C is 30876, or
    // 31 * 996, so the header check holds.
    BitWriter() : bytes{0x78, 0x9C} {}

    // For numbers such as block types and extra bits: bits(2, 2) writes 0, then 1.
    BitWriter& bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) {
            put((value >> i) & 1);
        }
        return *this;
    }
    // For Huffman codes, which go in the opposite order: code(2, 2) writes 1, then 0.
    BitWriter& code(uint32_t value, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            put((value >> i) & 1);
        }
        return *this;
    }
    // The bits left in the last byte are already zero, so starting a new byte is enough. On a byte
    // boundary this changes nothing.
    BitWriter& align()
    {
        used = 0;
        return *this;
    }
    // Call align() first: this leaves `used` as it is, so after a partly filled byte the next bits
    // would land in the middle of the new one.
    BitWriter& byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    // The zlib trailer: the Adler-32 of what the stream decodes to, big-endian, after the bits.
    BitWriter& trailer(const Bytes& content)
    {
        align();
        // Adler-32 starts from 1, which is also its value for empty content.
        const auto adler =
            static_cast<uint32_t>(adler32(1, content.data(), static_cast<uInt>(content.size())));
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(adler >> shift));
        }
        return *this;
    }
    Bytes done() const { return bytes; }

private:
    void put(uint32_t bit)
    {
        // A new byte starts as zero, so bits can be ORed in from the lowest up. A final fixed
        // block holding only its end code is 1, 1, 0 and seven zeros, which gives 0x03 0x00.
        if (used == 0) {
            bytes.push_back(0);
        }
        bytes.back() = static_cast<uint8_t>(bytes.back() | bit << used);
        used = (used + 1) % 8;
    }

    Bytes bytes;
    int used = 0;
};

// A dynamic block header with HLIT 257, HDIST 1 and a code-length code of four entries: symbol 16
// has code 0, 17 code 10, 18 code 11 (symbol 0 has none).
BitWriter dynamicHeaderWithRepeats()
{
    // Final block, type 2, then HLIT, HDIST and HCLEN, each stored as 0 for its minimum of 257, 1
    // and 4.
    BitWriter writer;
    writer.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4);
    // The lengths come in the order 16, 17, 18, 0. Lengths 1, 2 and 2 fill the code exactly (1/2 +
    // 1/4 + 1/4), so the header itself is valid and a fault must come from what follows it.
    writer.bits(1, 3).bits(2, 3).bits(2, 3).bits(0, 3);
    return writer;
}

// A fixed block, final: literal 'a', then what the case adds.
BitWriter fixedBlockWithLiteral()
{
    BitWriter writer;
    // Fixed codes for literals 0 to 143 are eight bits long and start at 0x30, so 'a' is 0x91.
    writer.bits(1, 1).bits(1, 2).code(0x30 + 'a', 8);
    return writer;
}

struct CorruptCase
{
    const char* name;
    Bytes stream;
};

// In the fixed code, the eight-bit codes 0xC0 to 0xC7 are symbols 280 to 287, and the seven-bit
// code 1 is symbol 257, a copy of length 3. Symbols 286 and 287 and distances 30 and 31 have codes
// but no meaning. Distance code 1 means distance 2, one more than the single byte written so far.
std::vector<CorruptCase> corruptCases()
{
    // In the dynamic cases, symbol 16 repeats the previous length, and at the start there is none.
    // Symbol 18 with extra bits 127 gives 11 + 127 = 138 zeros, so two of them make 276 where 258
    // lengths are expected. A lone code of length 1 leaves the pattern 1 unused, and three codes
    // of length 1 claim 3/2 of the code space.
    return {
        {"block type 3", BitWriter().bits(1, 1).bits(3, 2).done()},
        {"stored length not matched by its complement",
         BitWriter().bits(1, 1).bits(0, 2).align().byte(5).byte(0).byte(0).byte(0).done()},
        {"first code length is a repeat", dynamicHeaderWithRepeats().code(0, 1).bits(0, 2).done()},
        {"zero runs past HLIT + HDIST",
         dynamicHeaderWithRepeats().code(3, 2).bits(127, 7).code(3, 2).bits(127, 7).done()},
        {"code-length code with unused patterns", BitWriter()
                                                      .bits(1, 1)
                                                      .bits(2, 2)
                                                      .bits(0, 5)
                                                      .bits(0, 5)
                                                      .bits(0, 4)
                                                      .bits(0, 3)
                                                      .bits(0, 3)
                                                      .bits(1, 3)
                                                      .bits(0, 3)
                                                      .code(1, 1)
                                                      .done()},
        {"over-subscribed code-length code", BitWriter()
                                                 .bits(1, 1)
                                                 .bits(2, 2)
                                                 .bits(0, 5)
                                                 .bits(0, 5)
                                                 .bits(0, 4)
                                                 .bits(1, 3)
                                                 .bits(1, 3)
                                                 .bits(1, 3)
                                                 .bits(0, 3)
                                                 .done()},
        {"length symbol 286", fixedBlockWithLiteral().code(0xC6, 8).code(0, 5).done()},
        {"length symbol 287", fixedBlockWithLiteral().code(0xC7, 8).code(0, 5).done()},
        {"distance symbol 30", fixedBlockWithLiteral().code(1, 7).code(30, 5).done()},
        {"distance symbol 31", fixedBlockWithLiteral().code(1, 7).code(31, 5).done()},
        {"distance before the window start", fixedBlockWithLiteral().code(1, 7).code(1, 5).done()},
        {"no final block", BitWriter().bits(0, 1).bits(1, 2).code(0, 7).done()},
    };
}

TEST(InflateDecoder, RejectsCorruptStreams)
{
    for (const CorruptCase& c : corruptCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(inflateWithDecoder(c.stream, 8192, 1024).ok);
        // One byte in and one byte out: the fault must also be found when decoding has been
        // suspended and resumed on the way to it.
        EXPECT_FALSE(inflateWithDecoder(c.stream, 1, 1).ok);
    }
}

// The hand-built streams are well formed up to their fault: the same stream cut before it decodes.
TEST(InflateDecoder, HandBuiltStreamsAreValidBeforeTheirFault)
{
    // The seven-bit code 0 is symbol 256, the end of the block. The block takes 3 + 8 + 7 = 18
    // bits, so the trailer starts after three bytes, the last of them padded.
    const Bytes literalOnly = fixedBlockWithLiteral().code(0, 7).trailer({'a'}).done();
    const DecodeResult result = inflateWithDecoder(literalOnly, 8192, 16);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(std::string(result.output.begin(), result.output.end()), "a");
    // Distance 1 after one literal, length 258: 259 copies of the byte.
    const DecodeResult run = inflateWithDecoder(
        fixedBlockWithLiteral().code(0xC5, 8).code(0, 5).code(0, 7).trailer(Bytes(259, 'a')).done(), 8192,
        1024);
    ASSERT_TRUE(run.ok);
    // 0xC5 is symbol 285, which has no extra bits. The window holds one byte when 258 are copied
    // from it, so the copy must read bytes that it has just written itself.
    EXPECT_EQ(run.output, Bytes(259, 'a'));
}

// A zlib stream of one final stored block. The length field has 16 bits, so `length` must not
// exceed 65535.
Bytes storedBlock(size_t length)
{
    BitWriter writer;
    writer.bits(1, 1).bits(0, 2).align();
    writer.byte(static_cast<uint8_t>(length)).byte(static_cast<uint8_t>(length >> 8));
    // The complement follows the length, low byte first: 500 is F4 01, then 0B FE.
    writer.byte(static_cast<uint8_t>(~length)).byte(static_cast<uint8_t>(~length >> 8));
    const Bytes content = InflateTest::randomBytes(length, 3);
    for (uint8_t byte : content) {
        writer.byte(byte);
    }
    return writer.trailer(content).done();
}

// Stored blocks of any length decode, across as many runs of the window as they need.
TEST(InflateDecoder, DecodesStoredBlocksOfAnyLength)
{
    // 0 is a block without content, 40000 is more than the 32 KiB window holds, and 65535 is the
    // most that one stored block can carry.
    for (size_t length : {size_t{0}, size_t{499}, size_t{500}, size_t{7501}, size_t{40000}, size_t{65535}}) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        const DecodeResult result = inflateWithDecoder(storedBlock(length), 1000, 333);
        ASSERT_TRUE(result.ok);
        // The same length and seed as in storedBlock give the same bytes again.
        EXPECT_EQ(result.output, InflateTest::randomBytes(length, 3));
    }
}

// Headers zlib and gzip -d refuse: another method than deflate, a window above 32 KiB, a header
// check that fails, a preset dictionary, reserved gzip flags.
TEST(InflateDecoder, RefusesHeadersOfOtherMethodsAndFlags)
{
    // 0x8898 is 31 * 1128, so its check holds and the 64 KiB window is the reason to refuse it.
    // 0x789D is one above a multiple of 31. 0x78BB passes the check but has the dictionary bit
    // 0x20 set.
    const Bytes kHeaders[] = {
        {0x77, 0x9C, 0x01, 0x02},
        {0x88, 0x98, 0x01, 0x02},
        {0x78, 0x9D, 0x01, 0x02},
        {0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00},
        {0x1F, 0x8B, 9, 0, 0, 0, 0, 0, 0, 3, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x1F, 0x8B, 8, 0x20, 0, 0, 0, 0, 0, 3, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x1F, 0x8C, 8, 0, 0, 0, 0, 0, 0, 3, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Bytes& header : kHeaders) {
        SCOPED_TRACE(testing::Message() << "header " << int(header[0]) << " " << int(header[1]) << " "
                                        << int(header[2]) << " " << int(header[3]));
        EXPECT_FALSE(inflateWithDecoder(header, 8192, 16).ok);
    }
    // The empty gzip member those stand beside is good.
    EXPECT_TRUE(
        inflateWithDecoder({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, 8192, 16)
            .ok);
}

TEST(InflateDecoder, StartFailsWithoutHeader)
{
    EXPECT_FALSE(inflateWithDecoder({}, 8192, 16).ok);
    // Half of the two-byte zlib header.
    EXPECT_FALSE(inflateWithDecoder({0x78}, 8192, 16).ok);
    // Flag 0x08 announces a file name, which ends with a zero byte; the input stops before one
    // comes, so the header is never complete.
    EXPECT_FALSE(inflateWithDecoder({0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 0, 3, 'a', 'b'}, 8192, 16).ok);
}

} // namespace
