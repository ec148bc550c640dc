/*
 * Checks the binary format and the failure rules of BinaryFile in memory, without a disk. Written
 * bytes go through a buffer into a ByteSink, here a RecordingSink that notes the calls in a
 * SinkRecord; reading starts from a byte vector. The rule behind many of the tests is that a
 * failure is permanent: later reads give zero or empty values, later writes are dropped, and
 * finish() discards the sink instead of closing it. The MemoryCodecs tests cover the free
 * functions that encode and decode values at a cursor.
 */
#include "Foundation/BinaryFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What a write-mode BinaryFile handed to its sink, with switches that make the sink fail.
struct SinkRecord
{
    Bytes bytes;
    // One entry per call, with the size asked for, also when the call is made to fail.
    std::vector<size_t> writeSizes;
    int closeCount = 0;
    int discardCount = 0;
    bool failWrites = false;
    bool failClose = false;
};

class RecordingSink : public ByteSink
{
public:
    explicit RecordingSink(SinkRecord& record) : record(record) {}

    bool write(const uint8_t* bytes, size_t count) override
    {
        // Noted before the failure switch is looked at, so a test can see that a write was
        // attempted.
        record.writeSizes.push_back(count);
        if (record.failWrites) {
            return false;
        }
        record.bytes.insert(record.bytes.end(), bytes, bytes + count);
        return true;
    }

    bool close() override
    {
        ++record.closeCount;
        return !record.failClose;
    }

    void discard() override { ++record.discardCount; }

private:
    SinkRecord& record;
};

// Runs the writer on a fresh file and returns the bytes its sink received, after checking that the
// file ended without failure and was closed once.
Bytes writeWith(const std::function<void(BaseFile&)>& writer)
{
    SinkRecord record;
    BinaryFile file(std::make_unique<RecordingSink>(record));
    writer(file);
    // Needed before the bytes are looked at: a few values fit into the buffer and reach the sink
    // no earlier than this.
    file.finish();
    EXPECT_FALSE(file.hasFailed());
    EXPECT_EQ(record.closeCount, 1);
    return record.bytes;
}

struct EncodingCase
{
    const char* name;
    std::function<void(BaseFile&)> write;
    Bytes expected;
};

TEST(BinaryFile, EncodesEveryValueKindLittleEndian)
{
    // Negative numbers are in two's complement, so −2 is 0xFFFFFFFE and starts with FE on disk.
    // Float 1 is 0x3F800000, lowest byte first. A short string has a length of one byte, a string
    // one of four, and neither has a terminator.
    const EncodingCase cases[] = {
        {"int 1", [](BaseFile& f) { f.writeInt(1); }, {0x01, 0x00, 0x00, 0x00}},
        {"int -2", [](BaseFile& f) { f.writeInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int 0x12345678", [](BaseFile& f) { f.writeInt(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
        {"float 1", [](BaseFile& f) { f.writeFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"float -0.5", [](BaseFile& f) { f.writeFloat(-0.5f); }, {0x00, 0x00, 0x00, 0xBF}},
        {"short 0x1234", [](BaseFile& f) { f.writeShort(0x1234); }, {0x34, 0x12}},
        {"short -1", [](BaseFile& f) { f.writeShort(-1); }, {0xFF, 0xFF}},
        {"char A", [](BaseFile& f) { f.writeChar('A'); }, {0x41}},
        {"char -3", [](BaseFile& f) { f.writeChar(-3); }, {0xFD}},
        {"bool true", [](BaseFile& f) { f.writeBool(true); }, {0x01}},
        {"bool false", [](BaseFile& f) { f.writeBool(false); }, {0x00}},
        {"short string ab", [](BaseFile& f) { f.writeShortString("ab"); }, {0x02, 0x61, 0x62}},
        {"short string empty", [](BaseFile& f) { f.writeShortString(""); }, {0x00}},
        {"string empty", [](BaseFile& f) { f.writeString(""); }, {0x00, 0x00, 0x00, 0x00}},
        {"string hi", [](BaseFile& f) { f.writeString("hi"); }, {0x02, 0x00, 0x00, 0x00, 0x68, 0x69}},
        {"vector2i (1, -2)",
         [](BaseFile& f) { f.writeVector2i(Vector2i(1, -2)); },
         {0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"vector2i (INT32_MIN, INT32_MAX)",
         [](BaseFile& f) { f.writeVector2i(Vector2i(INT32_MIN, INT32_MAX)); },
         {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"int, float, short string, string",
         [](BaseFile& f) {
             f.writeInt(1);
             f.writeFloat(1.0f);
             f.writeShortString("ab");
             f.writeString("");
         },
         {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x02, 0x61, 0x62, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeWith(c.write), c.expected);
    }
}

// The values differ from what a failed read returns, apart from the closing false. Their order and
// sizes determine the offsets in valueEnds of the truncation test, so a change here needs one
// there.
void writeOneOfEach(BaseFile& f)
{
    f.writeInt(-123456789);
    f.writeFloat(3.25f);
    f.writeShort(-300);
    f.writeChar('z');
    f.writeBool(true);
    // The longest short string allowed: 1 + 127 = 128 bytes in the file.
    f.writeShortString(std::string(127, 's'));
    // The two escaped bytes are one character in UTF-8; the length counts bytes, so it is 12.
    f.writeString("long text \xC3\xA9");
    f.writeBool(false);
}

// Reads what writeOneOfEach wrote; each step tells whether its value came back.
std::vector<bool> readOneOfEach(BaseFile& f)
{
    // The order matters, since each read moves the file on. Braces guarantee evaluation from left
    // to right, which the arguments of an ordinary function call would not.
    return {
        f.readInt() == -123456789,
        f.readFloat() == 3.25f,
        f.readShort() == -300,
        f.readChar() == 'z',
        f.readBool(),
        f.readShortString() == std::string(127, 's'),
        f.readString() == "long text \xC3\xA9",
        !f.readBool(),
    };
}

TEST(BinaryFile, ReadsBackEveryValueKind)
{
    BinaryFile file(writeWith(writeOneOfEach));
    for (bool ok : readOneOfEach(file)) {
        EXPECT_TRUE(ok);
    }
    EXPECT_FALSE(file.hasFailed());
    // The file is used up exactly, so one more byte is already too much.
    EXPECT_EQ(file.readChar(), 0);
    EXPECT_TRUE(file.hasFailed());
}

// Every cut of the file makes exactly the value that runs past the end fail, and every later read
// fails too, whatever its kind, even where enough bytes would remain for a smaller value.
TEST(BinaryFile, FailureIsStickyAcrossValueKindsAtEveryTruncation)
{
    Bytes full = writeWith(writeOneOfEach);
    // Offset just past each value: 4 for the int, 4 more for the float, then 2, 1, 1, 1 + 127, 4 +
    // 12 and 1, which makes 157 in total.
    const size_t valueEnds[] = {4, 8, 10, 11, 12, 140, 156, 157};
    // The full length is left out, so at least the last value is cut off in every round and the
    // file must end up failed.
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "file cut to " << length << " bytes");
        BinaryFile file(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
        EXPECT_FALSE(file.hasFailed());
        std::vector<bool> results = readOneOfEach(file);
        EXPECT_TRUE(file.hasFailed());
        size_t complete = 0;
        // Counts the values that lie wholly inside the cut. For 9 bytes it stops at 2: int and
        // float are complete, the short lacks a byte, and the char after it must fail although one
        // byte is left.
        while (complete < std::size(valueEnds) && valueEnds[complete] <= length) {
            ++complete;
        }
        for (size_t i = 0; i < results.size(); ++i) {
            // The last value is false, which a failed read also returns.
            if (i + 1 < results.size()) {
                EXPECT_EQ(results[i], i < complete) << "value " << i;
            }
        }
    }
}

TEST(BinaryFile, AThreeByteFileHasNoInt)
{
    BinaryFile file(Bytes{0x01, 0x02, 0x03});
    // The three bytes are neither returned in part nor completed with the appended zero.
    EXPECT_EQ(file.readInt(), 0);
    EXPECT_TRUE(file.hasFailed());
    // Three unread bytes would be enough for this char, but the file has already failed.
    EXPECT_EQ(file.readChar(), 0);
    EXPECT_EQ(file.readShort(), 0);
    EXPECT_FALSE(file.readBool());
    EXPECT_EQ(file.readFloat(), 0.0f);
    EXPECT_EQ(file.readString(), "");
    EXPECT_EQ(file.readShortString(), "");
}

TEST(BinaryFile, AnEmptyFileOpensAndFailsAtTheFirstRead)
{
    BinaryFile file(Bytes{});
    // Having no content is no failure in itself; reading from it is.
    EXPECT_FALSE(file.hasFailed());
    EXPECT_EQ(file.readInt(), 0);
    EXPECT_TRUE(file.hasFailed());
    EXPECT_EQ(file.readString(), "");
}

TEST(BinaryFile, ReadsVectorsAsXThenY)
{
    // (1.5, -2) as two floats, then (7, -1) and (INT32_MIN, INT32_MAX) as pairs of ints.
    BinaryFile file(Bytes{0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x07, 0x00, 0x00, 0x00,
                          0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_EQ(file.readVector2(), Vector2(1.5f, -2.0f));
    EXPECT_EQ(file.readVector2i(), Vector2i(7, -1));
    EXPECT_EQ(file.readVector2i(), Vector2i(INT32_MIN, INT32_MAX));
    EXPECT_FALSE(file.hasFailed());
}

// Also with x complete: a vector is both components or (0, 0), and the failure sticks.
TEST(BinaryFile, AVectorWithoutBothComponentsIsZeroAndFailsTheFile)
{
    // As a float the first component is 1.5 and as an int it is nonzero too, so a half-read vector
    // could not pass for (0, 0).
    const Bytes full{0x00, 0x00, 0xC0, 0x3F, 0x07, 0x00, 0x00, 0x00};
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "file cut to " << length << " bytes");
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        // From 4 bytes on x is complete and y is not. Both vector kinds get a file of their own,
        // as the first failure would hide the second.
        BinaryFile floats(cut);
        EXPECT_EQ(floats.readVector2(), Vector2());
        EXPECT_TRUE(floats.hasFailed());
        EXPECT_EQ(floats.readChar(), 0);

        BinaryFile ints(cut);
        EXPECT_EQ(ints.readVector2i(), Vector2i());
        EXPECT_TRUE(ints.hasFailed());
        EXPECT_EQ(ints.readChar(), 0);
    }
}

TEST(BinaryFile, VectorsFailInTheWrongDirection)
{
    SinkRecord record;
    BinaryFile writer(std::make_unique<RecordingSink>(record));
    // Reading from a file opened for writing has no bytes to take, so it gives the zero vector and
    // fails the file.
    EXPECT_EQ(writer.readVector2(), Vector2());
    EXPECT_TRUE(writer.hasFailed());

    // Enough bytes for a whole vector of nonzero components, so the zero result below comes from
    // the earlier failure and not from a lack of data.
    BinaryFile reader(Bytes(8, 0x01));
    reader.writeVector2i(Vector2i(1, 2));
    EXPECT_TRUE(reader.hasFailed());
    EXPECT_EQ(reader.readVector2i(), Vector2i());
}

TEST(BinaryFile, ReadsLengthsAndBytesAsTheFormatDefines)
{
    // A nonzero byte other than 1 also reads as true.
    BinaryFile boolFile(Bytes{7});
    EXPECT_TRUE(boolFile.readBool());

    // A short-string length byte of 128 or more is an empty string and consumes only itself.
    BinaryFile shortFile(Bytes{200, 'x'});
    // The length 200 is not taken as a request for 200 bytes, so the file stays usable and the 'x'
    // is still there for the next read.
    EXPECT_EQ(shortFile.readShortString(), "");
    EXPECT_EQ(shortFile.readChar(), 'x');
    EXPECT_FALSE(shortFile.hasFailed());

    // A negative string length is an empty string and consumes only the length.
    BinaryFile negativeFile(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'y'});
    EXPECT_EQ(negativeFile.readString(), "");
    EXPECT_EQ(negativeFile.readChar(), 'y');
    EXPECT_FALSE(negativeFile.hasFailed());

    // A length beyond the data fails before anything is allocated for it.
    BinaryFile longFile(Bytes{0xFF, 0xFF, 0xFF, 0x7F, 'a'});
    EXPECT_EQ(longFile.readString(), "");
    EXPECT_TRUE(longFile.hasFailed());
}

TEST(BinaryFile, CopyDataIncludesTheAppendedZero)
{
    BinaryFile file(Bytes{9, 8, 7});
    // The copy holds one byte more than the content, which a caller has to allow for when taking
    // its size.
    EXPECT_EQ(file.copyData(), (Bytes{9, 8, 7, 0}));
    EXPECT_EQ(file.getMode(), FileMode::Read);
}

TEST(BinaryFile, WrongDirectionFails)
{
    SinkRecord record;
    BinaryFile writer(std::make_unique<RecordingSink>(record));
    EXPECT_EQ(writer.readInt(), 0);
    EXPECT_TRUE(writer.hasFailed());
    // A file being written does not hand out its pending bytes; the copy lacks even the appended
    // zero.
    EXPECT_TRUE(writer.copyData().empty());

    BinaryFile reader(Bytes{1, 0, 0, 0});
    reader.writeInt(5);
    EXPECT_TRUE(reader.hasFailed());
    // The bytes hold a valid 1, but the refused write has already failed the file.
    EXPECT_EQ(reader.readInt(), 0);
}

TEST(BinaryFile, AFileThatCouldNotBeOpenedForWritingFailsAtOnce)
{
    // A null sink stands for a target that could not be opened. Writing and finishing must then
    // cope without one.
    BinaryFile file(std::unique_ptr<ByteSink>{});
    EXPECT_TRUE(file.hasFailed());
    file.writeInt(1);
    file.finish();
    EXPECT_TRUE(file.hasFailed());
}

TEST(BinaryFile, AfterAFailureNothingMoreIsWritten)
{
    SinkRecord record;
    BinaryFile file(std::make_unique<RecordingSink>(record));
    file.writeInt(1);
    // The int before it is still in the buffer at this point, which is why the sink ends up with
    // no bytes at all.
    file.writeShortString(std::string(128, 'x'));
    EXPECT_TRUE(file.hasFailed());
    file.writeInt(2);
    file.finish();
    EXPECT_TRUE(file.hasFailed());
    EXPECT_TRUE(record.bytes.empty());
    // The sink is given up by discard() and not by close(), so an incomplete file is not completed
    // by accident.
    EXPECT_EQ(record.closeCount, 0);
    EXPECT_EQ(record.discardCount, 1);
}

TEST(BinaryFile, FinishReportsAFailedWriteOrClose)
{
    SinkRecord failingWrite;
    failingWrite.failWrites = true;
    BinaryFile first(std::make_unique<RecordingSink>(failingWrite));
    first.writeInt(1);
    // Four bytes stay in the buffer, so the refusing sink has not been asked yet and the error
    // comes to light in finish().
    EXPECT_FALSE(first.hasFailed());
    first.finish();
    EXPECT_TRUE(first.hasFailed());
    // After a refused write the sink is discarded and close() is not tried.
    EXPECT_EQ(failingWrite.closeCount, 0);
    EXPECT_EQ(failingWrite.discardCount, 1);

    SinkRecord failingClose;
    failingClose.failClose = true;
    BinaryFile second(std::make_unique<RecordingSink>(failingClose));
    second.writeInt(1);
    second.finish();
    EXPECT_TRUE(second.hasFailed());
    // Here the bytes had arrived and close() itself reported the failure. The sink has had its
    // close() by then, so no discard() follows.
    EXPECT_EQ(failingClose.bytes, (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(failingClose.closeCount, 1);
    EXPECT_EQ(failingClose.discardCount, 0);
}

TEST(BinaryFile, AFullBufferThatCannotBeWrittenFailsTheFile)
{
    SinkRecord record;
    record.failWrites = true;
    BinaryFile file(std::make_unique<RecordingSink>(record));
    // Four bytes per int fill the buffer exactly. The last of them triggers the write, without
    // waiting for a further value or for finish().
    for (size_t i = 0; i < BinaryFile::kWriteBufferSize / 4; ++i) {
        file.writeInt(static_cast<int32_t>(i));
    }
    EXPECT_TRUE(file.hasFailed());
    // A single attempt: the refused block is not offered to the sink again.
    EXPECT_EQ(record.writeSizes, std::vector<size_t>{BinaryFile::kWriteBufferSize});
}

TEST(BinaryFile, BuffersWritesIntoWholeBlocks)
{
    SinkRecord record;
    BinaryFile file(std::make_unique<RecordingSink>(record));
    // 3000 ints are 12000 bytes, which is two full blocks of 4096 and a rest of 3808.
    const int32_t count = 3000;
    for (int32_t i = 0; i < count; ++i) {
        file.writeInt(i);
    }
    // Looked at before finish(): the rest is still in the buffer.
    EXPECT_EQ(record.writeSizes, (std::vector<size_t>{4096, 4096}));
    file.finish();
    ASSERT_EQ(record.writeSizes.size(), 3u);
    EXPECT_EQ(record.writeSizes[2], count * 4 - 8192u);

    // Reading everything back shows that no int was lost, doubled or swapped where one block ends
    // and the next begins.
    BinaryFile reader(record.bytes);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(reader.readInt(), i);
    }
    EXPECT_FALSE(reader.hasFailed());
}

TEST(BinaryFile, FinishIsFinalAndTheDestructorFinishesAnUnfinishedFile)
{
    SinkRecord record;
    {
        BinaryFile file(std::make_unique<RecordingSink>(record));
        file.writeShort(7);
        file.finish();
        // The second call does nothing, and the destructor adds nothing either: the sink is closed
        // once in total.
        file.finish();
        EXPECT_FALSE(file.hasFailed());
        // Too late to reach the sink, so it counts as a failure. The bytes already delivered stay
        // as they were.
        file.writeShort(8);
        EXPECT_TRUE(file.hasFailed());
    }
    EXPECT_EQ(record.bytes, (Bytes{7, 0}));
    EXPECT_EQ(record.closeCount, 1);

    SinkRecord unfinished;
    {
        BinaryFile file(std::make_unique<RecordingSink>(unfinished));
        // Neither finish() nor a full buffer sends this byte on, so it can arrive through the
        // destructor alone.
        file.writeChar('q');
    }
    EXPECT_EQ(unfinished.bytes, Bytes{'q'});
    EXPECT_EQ(unfinished.closeCount, 1);
}

TEST(BinaryFile, RefusesStringsTheReaderCouldNotTakeBack)
{
    SinkRecord record;
    BinaryFile file(std::make_unique<RecordingSink>(record));
    // 127 is the largest length that reads back, because a length byte of 128 or more is taken as
    // an empty string.
    file.writeShortString(std::string(127, 'k'));
    EXPECT_FALSE(file.hasFailed());
    file.writeShortString(std::string(128, 'k'));
    EXPECT_TRUE(file.hasFailed());
}

TEST(MemoryCodecs, WriteAndReadAtACursor)
{
    uint8_t buffer[64] = {};
    uint8_t* out = buffer;
    const uint8_t* outEnd = buffer + sizeof(buffer);
    // The cursor is passed by reference and moves past what was written, so the calls can simply
    // follow one another. The end pointer bounds them.
    ASSERT_TRUE(writeValue(out, outEnd, int32_t{-5}));
    ASSERT_TRUE(writeValue(out, outEnd, int16_t{0x0102}));
    ASSERT_TRUE(writeValue(out, outEnd, uint8_t{0xAB}));
    ASSERT_TRUE(writeValue(out, outEnd, 1.5f));
    ASSERT_TRUE(writeValue(out, outEnd, std::string("str")));
    ASSERT_TRUE(writeShortStringValue(out, outEnd, "ss"));
    // Written as a byte and read back below as a bool, for which a nonzero value is true.
    ASSERT_TRUE(writeValue(out, outEnd, uint8_t{2}));
    // 22 bytes. The string takes a length of four bytes and three characters, the short string a
    // length of one byte and two characters.
    EXPECT_EQ(out - buffer, 4 + 2 + 1 + 4 + 7 + 3 + 1);
    EXPECT_EQ((Bytes(buffer, buffer + 7)), (Bytes{0xFB, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0xAB}));

    const uint8_t* in = buffer;
    // The end of what was written and not of the buffer, so that reading must stop exactly here.
    const uint8_t* inEnd = out;
    int32_t i32 = 0;
    int16_t i16 = 0;
    uint8_t byte = 0;
    float f = 0.0f;
    std::string s;
    std::string shortS;
    bool flag = false;
    EXPECT_TRUE(readValue(in, inEnd, i32));
    EXPECT_TRUE(readValue(in, inEnd, i16));
    EXPECT_TRUE(readValue(in, inEnd, byte));
    EXPECT_TRUE(readValue(in, inEnd, f));
    EXPECT_TRUE(readValue(in, inEnd, s));
    EXPECT_TRUE(readShortStringValue(in, inEnd, shortS));
    EXPECT_TRUE(readValue(in, inEnd, flag));
    EXPECT_EQ(i32, -5);
    EXPECT_EQ(i16, 0x0102);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(s, "str");
    EXPECT_EQ(shortS, "ss");
    EXPECT_TRUE(flag);
    EXPECT_EQ(in, inEnd);
}

TEST(MemoryCodecs, Vector2iIsXThenYAndNeedsRoomForBoth)
{
    // Room for one vector and a half: the first takes 8 bytes, and the 4 left are too few for a
    // second.
    uint8_t buffer[12] = {};
    uint8_t* out = buffer;
    const uint8_t* end = buffer + sizeof(buffer);
    ASSERT_TRUE(writeValue(out, end, Vector2i(0x01020304, -2)));
    EXPECT_EQ(out, buffer + 8);
    EXPECT_EQ((Bytes(buffer, buffer + 8)), (Bytes{0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF}));
    // Room for x only: neither component is written.
    EXPECT_FALSE(writeValue(out, end, Vector2i(5, 6)));
    EXPECT_EQ(out, buffer + 8);
    EXPECT_EQ((Bytes(buffer + 8, buffer + 12)), Bytes(4, 0));

    const uint8_t* in = buffer;
    // Starts as neither the stored vector nor zero, so both assignments below can be seen.
    Vector2i value(9, 9);
    EXPECT_TRUE(readValue(in, end, value));
    EXPECT_EQ(value, Vector2i(0x01020304, -2));
    EXPECT_FALSE(readValue(in, end, value));
    // A failed read sets the target to zero instead of leaving the previous vector, while the
    // cursor stays where it was.
    EXPECT_EQ(value, Vector2i());
    EXPECT_EQ(in, buffer + 8);
}

TEST(MemoryCodecs, AValuePastTheEndIsNotReadOrWritten)
{
    uint8_t buffer[3] = {1, 2, 3};
    uint8_t* out = buffer;
    EXPECT_FALSE(writeValue(out, buffer + 3, int32_t{9}));
    // Even an empty string needs the four bytes of its length.
    EXPECT_FALSE(writeValue(out, buffer + 3, std::string("")));
    // One byte for the length and three characters make 4, one more than there is room for.
    EXPECT_FALSE(writeShortStringValue(out, buffer + 3, "abc"));
    EXPECT_FALSE(writeShortStringValue(out, buffer + 3, std::string(128, 'a')));
    EXPECT_EQ(out, buffer);
    EXPECT_EQ((Bytes(buffer, buffer + 3)), (Bytes{1, 2, 3}));

    const uint8_t* in = buffer;
    // Not zero at first, so the failed read is seen to overwrite it.
    int32_t value = 77;
    EXPECT_FALSE(readValue(in, buffer + 3, value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(in, buffer);

    std::vector<uint8_t> run;
    // Takes two of the three bytes. The second request finds a single one left, so it empties the
    // vector and does not move the cursor.
    EXPECT_TRUE(readBytes(in, buffer + 3, 2, run));
    EXPECT_EQ(run, (Bytes{1, 2}));
    EXPECT_FALSE(readBytes(in, buffer + 3, 2, run));
    EXPECT_TRUE(run.empty());
    EXPECT_EQ(in, buffer + 2);
}

} // namespace
