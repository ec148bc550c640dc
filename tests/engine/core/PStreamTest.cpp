/*
 * Checks the buffering that PStream puts between callers and the raw transfers of a derived
 * stream: reading, peeking, skipping, reading the rest, writing and closing. MemoryStream supplies
 * the data, can limit how much a raw read delivers, and records the size of each raw request, so
 * tests can compare both the bytes and the route they took. AnyTransferStream differs only in
 * accepting any address and length, which lets larger transfers bypass the buffer. Expected
 * content comes from patternBytes, whose byte i is taken to be i % 251 where single values are
 * checked.
 */
#include "core/PStream.h"

#include "base/PMemory.h"
#include "core/PBufferStream.h"
#include "support/StreamFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Ruviv::PE_RESULT_INSUFFICIENT_DATA;
using Ruviv::PE_RESULT_NO_ERROR;
using Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT;
using TestSupport::MemoryStream;
using TestSupport::patternBytes;

class PStreamTest : public TestSupport::SmallBlockPoolTest
{
};

// A memory stream whose raw reads and writes take any address and length, as a local file's do.
class AnyTransferStream final : public MemoryStream
{
public:
    using MemoryStream::MemoryStream;
    bool takesAnyTransfer() const override { return true; }
};

// Reads the whole stream in pieces of the given sizes (repeating the last) and returns what came.
std::vector<uint8_t> readInPieces(Ruviv::PStream& stream, const std::vector<size_t>& pieces, size_t total)
{
    // A piece is not clipped to the room left here, so the stream must hold no more than total
    // bytes.
    std::vector<uint8_t> result(total + 64);
    size_t done = 0;
    for (size_t i = 0; done < total; ++i) {
        // With pieces {7, 3000, 13} the requests are 7, 3000, 13, 13 and so on. The list must not
        // be empty, or size() - 1 would wrap around.
        size_t want = pieces[std::min(i, pieces.size() - 1)];
        size_t got = stream.read(result.data() + done, want);
        if (got == 0) {
            break;
        }
        // Only the end of the data may shorten a read; short raw reads have to be made up for
        // inside PStream. With 10007 bytes and requests of 5000, the results are 5000, 5000 and 7.
        EXPECT_EQ(got, std::min(want, total - done)) << "a read came back short before the end";
        done += got;
    }
    // Cutting the result to what arrived makes missing bytes show up as a difference in length
    // when the caller compares.
    result.resize(done);
    return result;
}

TEST_F(PStreamTest, ReadsAcrossRefillsWhateverTheRawReadsDeliver)
{
    struct Case
    {
        const char* name;
        size_t rawLimit;
        std::vector<size_t> pieces;
    };
    const Case cases[] = {
        {"byte by byte", SIZE_MAX, {1}},
        {"odd pieces", SIZE_MAX, {7, 3000, 13}},
        {"whole buffers", SIZE_MAX, {2048}},
        {"more than a buffer", SIZE_MAX, {5000}},
        {"all at once", SIZE_MAX, {20000}},
        {"short raw reads, odd pieces", 100, {7, 3000, 13}},
        {"short raw reads, all at once", 100, {20000}},
        {"raw reads one short of a buffer", 2047, {5000}},
        {"one byte per raw read", 1, {4096}},
    };
    // 10007 is no multiple of 2048 (four buffers make 8192, leaving 1815), so the last refill is a
    // partial one.
    const std::vector<uint8_t> bytes = patternBytes(10007);
    for (const Case& c : cases) {
        for (bool anyTransfer : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (anyTransfer ? ", any transfer" : ", aligned transfers"));
            MemoryStream aligned(bytes, c.rawLimit);
            AnyTransferStream unaligned(bytes, c.rawLimit);
            // Casting one arm to the base class makes the whole expression a PStream reference, so
            // the chosen stream is used in place and not copied.
            Ruviv::PStream& stream = anyTransfer ? static_cast<Ruviv::PStream&>(unaligned) : aligned;
            EXPECT_EQ(readInPieces(stream, c.pieces, bytes.size()), bytes);
            // Once everything is consumed, the end has to be reported again on each further call:
            // 0 from read and -1 from getChar.
            uint8_t extra[16];
            EXPECT_EQ(stream.read(extra, sizeof(extra)), 0u);
            EXPECT_EQ(stream.getChar(), -1);
        }
    }
}

// A stream that takes any transfer moves a large request straight into the caller's memory at any
// address once the buffered bytes are used, asking for exactly the rest; small requests refill the
// buffer.
TEST_F(PStreamTest, LargeReadsOfAnAnyTransferStreamSkipTheBuffer)
{
    struct Case
    {
        const char* name;
        uint32_t bufferSize;
        std::vector<size_t> pieces;
        std::vector<size_t> rawRequests;
    };
    // In the first case, reading 10 bytes fills the 2048-byte buffer and leaves 2038. The
    // 5000-byte read uses those and asks for the remaining 2962 directly, and the last 100 bytes
    // need a new refill. In the third case one buffered byte is left, so 2047 are still missing,
    // one too few to go direct. With a 65536-byte buffer, a request of 16384 already goes direct
    // while 16383 refills the buffer.
    const Case cases[] = {
        {"after buffered bytes", 2048, {10, 5000, 100}, {2048, 2962, 2048}},
        {"at the start", 2048, {3000}, {3000}},
        {"one byte short of the buffer", 2048, {2047, 2048}, {2048, 2048}},
        {"a large buffer from the direct size", 65536, {16384, 100}, {16384, 65536}},
        {"a large buffer below the direct size", 65536, {16383}, {65536}},
    };
    const std::vector<uint8_t> bytes = patternBytes(100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnyTransferStream stream(bytes, SIZE_MAX, c.bufferSize, 16);
        std::vector<uint8_t> out(bytes.size() + 1);
        // One byte in, so no destination is aligned.
        size_t done = 1;
        for (size_t piece : c.pieces) {
            ASSERT_EQ(stream.read(out.data() + done, piece), piece);
            done += piece;
        }
        EXPECT_EQ(stream.readRequests, c.rawRequests);
        // Counting began at 1, so done - 1 bytes were read and they start at the second element of
        // out.
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.begin() + static_cast<long>(done)),
                  std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(done - 1)));
    }
}

TEST_F(PStreamTest, AReadLongerThanTheDataReturnsWhatThereIs)
{
    // The second limit forces many short raw reads, which must not be mistaken for the end of the
    // data.
    for (size_t rawLimit : {SIZE_MAX, size_t(333)}) {
        SCOPED_TRACE(testing::Message() << "raw limit " << rawLimit);
        MemoryStream stream(patternBytes(5000), rawLimit);
        std::vector<uint8_t> out(6000);
        EXPECT_EQ(stream.read(out.data(), out.size()), 5000u);
        out.resize(5000);
        EXPECT_EQ(out, patternBytes(5000));
        EXPECT_EQ(stream.getChar(), -1);
    }
}

TEST_F(PStreamTest, MovesWholeBuffersStraightIntoAlignedMemory)
{
    MemoryStream stream(patternBytes(10000), SIZE_MAX, 2048, 16);
    // The array's alignment matches the 16 passed to the stream, so out qualifies for a direct
    // transfer and out + 1 does not.
    alignas(16) uint8_t out[9000];
    EXPECT_EQ(stream.read(out, 5000), 5000u);
    // Nothing was buffered: 4096 bytes went straight to the caller, the rest through the buffer.
    ASSERT_GE(stream.readRequests.size(), 2u);
    // Only whole buffers go direct on this stream: 5000 holds two of 2048, which makes 4096, and
    // the other 904 bytes come from a refill.
    EXPECT_EQ(stream.readRequests[0], 4096u);
    EXPECT_EQ(stream.readRequests[1], 2048u);
    // An unaligned destination always goes through the buffer.
    MemoryStream unaligned(patternBytes(10000), SIZE_MAX, 2048, 16);
    EXPECT_EQ(unaligned.read(out + 1, 5000), 5000u);
    for (size_t request : unaligned.readRequests) {
        EXPECT_EQ(request, 2048u);
    }
    EXPECT_EQ(std::vector<uint8_t>(out + 1, out + 5001), patternBytes(5000));
}

TEST_F(PStreamTest, GetCharReadsBytesInOrderThenEnds)
{
    // The raw limit of 1 makes each byte a raw read of its own. The value 255 must come back as
    // 255, since as a signed char it would look like the -1 that marks the end.
    MemoryStream stream({0, 200, 255}, 1);
    EXPECT_EQ(stream.getChar(), 0);
    EXPECT_EQ(stream.getChar(), 200);
    EXPECT_EQ(stream.getChar(), 255);
    EXPECT_EQ(stream.getChar(), -1);
}

TEST_F(PStreamTest, PeekCopiesWithoutConsuming)
{
    MemoryStream stream(patternBytes(10));
    uint8_t out[16] = {};
    // Starts at a value no peek here would report, so a count that was never written is noticed.
    size_t count = 99;
    EXPECT_EQ(stream.peek(out, 4, count), PE_RESULT_NO_ERROR);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), patternBytes(4));
    // Byte 0 is still the next one after four bytes were peeked.
    EXPECT_EQ(stream.getChar(), 0);
    // Even the refused call writes the count, so the 4 from the earlier peek does not linger.
    EXPECT_EQ(stream.peek(nullptr, 1, count), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(count, 0u);
}

TEST_F(PStreamTest, PeekPastTheEndReportsTheBytesLeft)
{
    MemoryStream stream(patternBytes(10));
    uint8_t out[16] = {};
    size_t count = 0;
    EXPECT_EQ(stream.skip(7), true);
    // Skipping 7 of 10 bytes leaves 7, 8 and 9. The peek reports too little data but still copies
    // those three and gives their number.
    EXPECT_EQ(stream.peek(out, 5, count), PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
    // The failed peek consumed nothing, so a read asking for 16 bytes gets the same three.
    EXPECT_EQ(stream.read(out, 16), 3u);
    EXPECT_EQ(stream.peek(out, 1, count), PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(count, 0u);
}

TEST_F(PStreamTest, PeekGathersShortRawReads)
{
    // A signature check must not fail because the first raw read happened to be short.
    MemoryStream stream(patternBytes(100), 3);
    uint8_t out[8] = {};
    size_t count = 0;
    // Takes one byte of a raw read of at most three, so the peek starts with two buffered bytes at
    // most and must fetch more behind them without losing them.
    EXPECT_EQ(stream.getChar(), 0);
    EXPECT_EQ(stream.peek(out, 8, count), PE_RESULT_NO_ERROR);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));
    // Reading on after the peek checks that the buffered bytes and the later raw reads join up
    // without a gap or a repeat: 99 bytes, with values 1 to 99.
    std::vector<uint8_t> rest(99);
    EXPECT_EQ(stream.read(rest.data(), rest.size()), 99u);
    EXPECT_EQ(rest[0], 1);
    EXPECT_EQ(rest[98], 99);
}

TEST_F(PStreamTest, SkipSucceedsOnlyWhenEveryByteWasSkipped)
{
    struct Case
    {
        const char* name;
        size_t rawLimit;
        size_t before;
        size_t skip;
        bool result;
        // What getChar returns after the skip, -1 when the data is used up.
        int next;
    };
    // 4100 is two buffers of 2048 and 4 bytes more, so the next byte is 4100 % 251 = 84. Skipping
    // exactly 6000 bytes succeeds although nothing follows; 6001 fails, and the stream is then
    // left at its end.
    const Case cases[] = {
        {"within the buffer", SIZE_MAX, 0, 10, true, 10},
        {"across whole buffers", SIZE_MAX, 0, 4100, true, 4100 % 251},
        {"after a partial read", SIZE_MAX, 100, 5000, true, 5100 % 251},
        {"to the exact end", SIZE_MAX, 0, 6000, true, -1},
        {"one past the end", SIZE_MAX, 0, 6001, false, -1},
        {"far past the end", SIZE_MAX, 10, 100000, false, -1},
        {"short raw reads across the end", 50, 5990, 20, false, -1},
        {"short raw reads within the data", 50, 0, 300, true, 300 % 251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(patternBytes(6000), c.rawLimit);
        // The extra byte keeps the vector from being empty when nothing is read first, so data()
        // points to real storage.
        std::vector<uint8_t> sink(c.before + 1);
        ASSERT_EQ(stream.read(sink.data(), c.before), c.before);
        EXPECT_EQ(stream.skip(c.skip), c.result);
        EXPECT_EQ(stream.getChar(), c.next);
    }
}

TEST_F(PStreamTest, ReadAllReturnsTheRestWithOrWithoutTerminator)
{
    struct Case
    {
        const char* name;
        size_t length;
        size_t consumedFirst;
        bool terminator;
    };
    // The last case consumes 1234 of 5000 bytes, so 3766 remain and the reported size is 3767 with
    // the terminator. An empty rest still yields a block, even without a terminator.
    const Case cases[] = {
        {"empty with terminator", 0, 0, true},           {"empty without terminator", 0, 0, false},
        {"one chunk exactly", 2048, 0, false},           {"several chunks", 5000, 0, true},
        {"rest after a partial read", 5000, 1234, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = patternBytes(c.length);
        MemoryStream stream(bytes, 700);
        std::vector<uint8_t> sink(c.consumedFirst + 1);
        ASSERT_EQ(stream.read(sink.data(), c.consumedFirst), c.consumedFirst);
        size_t size = 99;
        uint8_t* all = static_cast<uint8_t*>(stream.readAll(&size, c.terminator));
        ASSERT_NE(all, nullptr);
        size_t expected = c.length - c.consumedFirst;
        // The reported size includes the terminator, so a caller that wants the length of the data
        // has to subtract one.
        EXPECT_EQ(size, expected + (c.terminator ? 1 : 0));
        EXPECT_EQ(std::vector<uint8_t>(all, all + expected),
                  std::vector<uint8_t>(bytes.begin() + static_cast<long>(c.consumedFirst), bytes.end()));
        if (c.terminator) {
            EXPECT_EQ(all[expected], 0);
        }
        // The block belongs to the caller and goes back through PMemory::freeAligned, not free or
        // delete.
        Ruviv::PMemory::freeAligned(all);
    }
}

// A stream that knows its size (a memory buffer) is refused before anything is read; one that
// does not is given up once it passes the limit. Within the limit both read the whole rest.
TEST_F(PStreamTest, ReadAllAtMostRefusesARestLongerThanTheLimit)
{
    struct Case
    {
        const char* name;
        bool knowsItsSize;
        size_t length;
        size_t limit;
        Ruviv::PResult result;
    };
    // The limit counts data bytes only: 5000 bytes under a limit of 5000 succeed and report 5001
    // with the terminator.
    const Case cases[] = {
        {"known, at the limit", true, 5000, 5000, Ruviv::PE_RESULT_NO_ERROR},
        {"known, one byte over", true, 5001, 5000, Ruviv::PE_RESULT_OUT_OF_RANGE},
        {"unknown, at the limit", false, 5000, 5000, Ruviv::PE_RESULT_NO_ERROR},
        {"unknown, one byte over", false, 5001, 5000, Ruviv::PE_RESULT_OUT_OF_RANGE},
        {"unknown, far over", false, 100000, 3000, Ruviv::PE_RESULT_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = patternBytes(c.length);
        Ruviv::PBufferStream known(bytes.data(), bytes.size());
        MemoryStream unknown(bytes, 700);
        Ruviv::PStream& stream = c.knowsItsSize ? static_cast<Ruviv::PStream&>(known) : unknown;
        void* all = nullptr;
        size_t size = 99;
        ASSERT_EQ(stream.readAllAtMost(c.limit, true, all, size), c.result);
        if (c.result != Ruviv::PE_RESULT_NO_ERROR) {
            // On failure both outputs are reset, the size from 99 to 0, so there is no block for
            // the caller to free.
            EXPECT_EQ(all, nullptr);
            EXPECT_EQ(size, 0u);
            // Reading stops within a chunk and a buffer of the limit.
            EXPECT_LE(unknown.offset, c.limit + 2 * Ruviv::PStream::kReadAllChunkSize);
            continue;
        }
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(size, c.length + 1);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(all), static_cast<uint8_t*>(all) + c.length), bytes);
        EXPECT_EQ(static_cast<uint8_t*>(all)[c.length], 0);
        Ruviv::PMemory::freeAligned(all);
    }
}

TEST_F(PStreamTest, WritesEveryByteThroughBufferAndStraightTransfers)
{
    struct Case
    {
        const char* name;
        size_t offset;
        std::vector<size_t> pieces;
    };
    // The pairs sit around the 2048-byte buffer: 2000 and 48 fill it exactly, while 5 pending
    // bytes before 9000 force a large write to begin with a partly filled buffer. Offset 1 only
    // shifts the source address, not the content.
    const Case cases[] = {
        {"small pieces", 0, {10, 100, 1000, 3000, 1}}, {"whole buffers aligned", 0, {4096, 2048}},
        {"whole buffers unaligned", 1, {4096, 2048}},  {"pending bytes then a large piece", 0, {5, 9000}},
        {"exactly filling the buffer", 0, {2000, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t total = 0;
        for (size_t piece : c.pieces) {
            total += piece;
        }
        alignas(16) static uint8_t source[20000];
        std::vector<uint8_t> bytes = patternBytes(total);
        std::copy(bytes.begin(), bytes.end(), source + c.offset);
        MemoryStream aligned({});
        AnyTransferStream unaligned(std::vector<uint8_t>{});
        // Both list elements need the same pointer type, hence the cast of the derived stream.
        for (MemoryStream* stream : {&aligned, static_cast<MemoryStream*>(&unaligned)}) {
            size_t done = 0;
            for (size_t piece : c.pieces) {
                EXPECT_TRUE(stream->write(source + c.offset + done, piece));
                done += piece;
            }
            // This check has to come before close, which writes the partial remainder. The first
            // case totals 4111 bytes, so 15 are left over after two whole buffers.
            for (size_t request : stream->writeRequests) {
                EXPECT_EQ(request % 2048, 0u) << "only whole buffers are written before close";
            }
            EXPECT_TRUE(stream->close());
            EXPECT_EQ(stream->written, bytes);
        }
        // An unaligned source goes through the buffer of a stream that needs aligned transfers and
        // straight out of one that takes any: whole buffers in fewer raw writes.
        if (c.offset != 0) {
            // For pieces of 4096 and 2048 the aligned stream copies through its buffer and makes
            // three raw writes of 2048, while the other makes one per piece, two in all.
            EXPECT_LT(unaligned.writeRequests.size(), aligned.writeRequests.size());
        }
    }
}

// A write into the buffer succeeds before anything reaches the raw stream, so its result alone
// does not prove that the data arrived. The 100 bytes fit into the buffer; the next 3000 overflow
// it and bring the failure to light. If nothing overflows, as with the second stream, close is the
// first call to report it, so its result has to be checked too.
TEST_F(PStreamTest, FailedRawWritesAreReportedByWriteAndClose)
{
    MemoryStream stream({});
    stream.failWrites = true;
    EXPECT_TRUE(stream.write(patternBytes(100).data(), 100)) << "bytes only buffered count as written";
    EXPECT_FALSE(stream.write(patternBytes(3000).data(), 3000));
    EXPECT_FALSE(stream.close()) << "the last buffer could not be written";

    MemoryStream failingAtClose({});
    EXPECT_TRUE(failingAtClose.write(patternBytes(100).data(), 100));
    failingAtClose.failWrites = true;
    EXPECT_FALSE(failingAtClose.close());
    EXPECT_TRUE(failingAtClose.written.empty());
}

TEST_F(PStreamTest, KeepsNamesAndSizesTheBufferAndItsAlignment)
{
    struct Case
    {
        uint32_t size;
        uint32_t alignment;
        uint32_t expectedSize;
        uint32_t expectedAlignment;
    };
    // Sizes below 2048 are raised to 2048, while 3000 stays as it is. An alignment of 0 is
    // replaced by the largest power of two that fits the size, up to 4096: 3000 gives 2048 and
    // 65536 gives 4096. A given alignment is rounded down to a power of two, so 24 becomes 16.
    const Case cases[] = {
        {0, 0, 2048, 2048},      {100, 16, 2048, 16},   {4096, 0, 4096, 4096},
        {65536, 0, 65536, 4096}, {3000, 0, 3000, 2048}, {2048, 24, 2048, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.alignment);
        MemoryStream stream({}, SIZE_MAX, c.size, c.alignment);
        EXPECT_EQ(stream.getBufferSize(), c.expectedSize);
        EXPECT_EQ(stream.getAlignment(), c.expectedAlignment);
        EXPECT_STREQ(stream.getFileName(), "memory");
        EXPECT_STREQ(stream.getDirectory(), "memory:");
        EXPECT_EQ(stream.getStatus(), Ruviv::PE_RESULT_ACCESS_DENIED);
    }
    // A missing name has to stay null and not turn into an empty string.
    MemoryStream unnamed({}, SIZE_MAX, 0, 0, nullptr);
    EXPECT_EQ(unnamed.getFileName(), nullptr);
}

} // namespace
