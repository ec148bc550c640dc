/*
 * Pins down the byte format of NetworkBuffer and its rules for failure. A buffer is a two-byte
 * payload length, low byte first, followed by the values without type marks, so a reader must ask
 * for them in the order of writing. A buffer made with a capacity is written to, while one made
 * over received bytes can only be read. The first failure sticks: later writes add nothing and
 * later reads give zero, and clear makes a written buffer usable again. The table tests run one
 * lambda per case on a fresh buffer and name the case in the failure output.
 */
#include "Networking/NetworkBuffer.h"

#include "MessageCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct WriteCase
{
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; they get the buffer
    // as their argument.
    void (*write)(NetworkBuffer&);
    Bytes expected;
};

TEST(NetworkBuffer, WritesTheGoldenBytes)
{
    // The expected bytes include the header, whose length does not count its own two bytes. For
    // "abc" it is 7: four bytes of count, low byte first, and three letters. Wide strings count
    // 16-bit units, so the single face has a count of 2.
    const WriteCase cases[] = {
        {"nothing", [](NetworkBuffer&) {}, {0x00, 0x00}},
        {"byte 7", [](NetworkBuffer& b) { b.writeUInt8(7); }, {0x01, 0x00, 0x07}},
        {"bools", [](NetworkBuffer& b) { b.writeBool(true), b.writeBool(false); }, {0x02, 0x00, 0x01, 0x00}},
        {"0x01020304",
         [](NetworkBuffer& b) { b.writeUInt32(0x01020304); },
         {0x04, 0x00, 0x04, 0x03, 0x02, 0x01}},
        {"float 1.0", [](NetworkBuffer& b) { b.writeFloat(1.0f); }, {0x04, 0x00, 0x00, 0x00, 0x80, 0x3F}},
        {"double 1.0",
         [](NetworkBuffer& b) { b.writeDouble(1.0); },
         {0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
        {"Vector2 (1.5, -2)",
         [](NetworkBuffer& b) { b.writeVector2(Vector2(1.5f, -2.0f)); },
         {0x08, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
        {"Vector2i (-1, 2)",
         [](NetworkBuffer& b) { b.writeVector2i(Vector2i(-1, 2)); },
         {0x08, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00}},
        {"\"abc\"",
         [](NetworkBuffer& b) { b.writeString("abc"); },
         {0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63}},
        {"\"\"", [](NetworkBuffer& b) { b.writeString(""); }, {0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"L\"ab\"",
         [](NetworkBuffer& b) { b.writeWideString(L"ab"); },
         {0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00}},
        {"L\"\U0001F600\" as two units",
         [](NetworkBuffer& b) { b.writeWideString(L"\U0001F600"); },
         {0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE}},
        {"a lone surrogate goes as U+FFFD",
         [](NetworkBuffer& b) { b.writeWideString(std::wstring(1, wchar_t(0xD800))); },
         {0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFD, 0xFF}},
        {"a nested 2-byte payload adds 4 bytes",
         [](NetworkBuffer& b) {
             // The nested buffer goes in whole, header included. With the byte 9 in front, the
             // outer payload is 1 + 2 + 2 = 5.
             NetworkBuffer nested(10);
             nested.writeUInt8(0xAA);
             nested.writeUInt8(0xBB);
             b.writeUInt8(9);
             b.writeBuffer(nested);
         },
         {0x05, 0x00, 0x09, 0x02, 0x00, 0xAA, 0xBB}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The capacity includes the header, so 10 just holds the largest cases, which have eight
        // payload bytes.
        NetworkBuffer buffer(10);
        EXPECT_EQ(buffer.size(), 2u);
        c.write(buffer);
        EXPECT_FALSE(buffer.hasFailed());
        EXPECT_EQ(bytesOf(buffer), c.expected);
        // Writing leaves the position at the end, where the next value would go.
        EXPECT_EQ(buffer.getPosition(), buffer.size());
    }
}

TEST(NetworkBuffer, ReadsBackWhatItWrote)
{
    // The values below take 305 bytes with the header, so the capacity is not what this test is
    // about.
    NetworkBuffer buffer(400);
    NetworkBuffer nested(8);
    nested.writeUInt32(0xCAFEF00D);
    buffer.writeUInt8(250);
    buffer.writeBool(true);
    buffer.writeUInt32(0x80000001u);
    buffer.writeFloat(-0.0f);
    // The smallest denormal float comes back equal only if its bits are carried unchanged and not
    // flushed to zero.
    buffer.writeVector2(Vector2(3.5f, std::numeric_limits<float>::denorm_min()));
    buffer.writeVector2i(Vector2i(-7, 1 << 30));
    buffer.writeString(std::string(255, 'x'));
    buffer.writeWideString(L"a\U0001F600\u00E9");
    buffer.writeBuffer(nested);
    ASSERT_FALSE(buffer.hasFailed());

    // Wraps the written bytes without owning them, so buffer has to stay alive and unchanged while
    // received is read.
    NetworkBuffer received(buffer.getData(), buffer.size(), false);
    EXPECT_EQ(received.readUInt8(), 250);
    EXPECT_TRUE(received.readBool());
    EXPECT_EQ(received.readUInt32(), 0x80000001u);
    // Negative zero compares equal to zero, so only the sign bit shows that it survived.
    EXPECT_TRUE(std::signbit(received.readFloat()));
    EXPECT_EQ(received.readVector2(), Vector2(3.5f, std::numeric_limits<float>::denorm_min()));
    EXPECT_EQ(received.readVector2i(), Vector2i(-7, 1 << 30));
    EXPECT_EQ(received.readString(), std::string(255, 'x'));
    EXPECT_EQ(received.readWideString(), L"a\U0001F600\u00E9");
    const uint32_t beforeNested = received.getPosition();
    std::unique_ptr<NetworkBuffer> block = received.readBuffer();
    ASSERT_NE(block, nullptr);
    // The size counts the nested header too: two bytes and the four of the integer. The outer
    // position moves on by the same 6.
    EXPECT_EQ(block->size(), 6u);
    EXPECT_EQ(received.getPosition(), beforeNested + 6);
    EXPECT_EQ(block->readUInt32(), 0xCAFEF00Du);
    EXPECT_FALSE(received.hasFailed());
    // Ending exactly at the size shows that each read took as many bytes as its write had put in.
    EXPECT_EQ(received.getPosition(), received.size());
}

TEST(NetworkBuffer, ANestedTwoBytePayloadReadsAsABufferOfSizeFour)
{
    const uint8_t bytes[] = {0x05, 0x00, 0x09, 0x02, 0x00, 0xAA, 0xBB};
    NetworkBuffer received(bytes, sizeof bytes, false);
    EXPECT_EQ(received.readUInt8(), 9);
    std::unique_ptr<NetworkBuffer> block = received.readBuffer();
    ASSERT_NE(block, nullptr);
    // The size is the two payload bytes plus the nested header. Reading starts behind that header,
    // so the first byte is 0xAA and not the length.
    EXPECT_EQ(block->size(), 4u);
    EXPECT_EQ(received.getPosition(), 7u);
    EXPECT_EQ(block->readUInt8(), 0xAA);
    EXPECT_EQ(block->readUInt8(), 0xBB);
}

TEST(NetworkBuffer, TheWrappingConstructorTakesTheHeaderOnlyWithinTheByteCount)
{
    // The header below reads 0x0105, which is 261, and with its own two bytes that makes 263. A
    // value above 255 also shows that the high byte is used.
    std::vector<uint8_t> bytes(263, 0);
    bytes[0] = 0x05;
    bytes[1] = 0x01;
    NetworkBuffer whole(bytes.data(), bytes.size(), false);
    EXPECT_FALSE(whole.hasFailed());
    EXPECT_EQ(whole.size(), 263u);
    EXPECT_EQ(whole.getPosition(), 2u);

    // With one byte fewer the header promises more than there is. The buffer then shrinks to a
    // bare header, so no read can reach the given bytes.
    NetworkBuffer shortOfOne(bytes.data(), bytes.size() - 1, false);
    EXPECT_TRUE(shortOfOne.hasFailed());
    EXPECT_EQ(shortOfOne.size(), 2u);
    EXPECT_EQ(shortOfOne.readUInt8(), 0);

    const uint8_t one[] = {0x00};
    // One byte cannot hold the header, and neither can a null pointer with a count of zero. Both
    // give a failed buffer.
    EXPECT_TRUE(NetworkBuffer(one, 1, false).hasFailed());
    EXPECT_TRUE(NetworkBuffer(nullptr, 0, false).hasFailed());
    // A header below the count is fine: the rest is simply not part of the payload.
    bytes[0] = 0x00;
    bytes[1] = 0x00;
    NetworkBuffer empty(bytes.data(), bytes.size(), false);
    EXPECT_FALSE(empty.hasFailed());
    // An empty payload is valid in itself; it is the attempt to read from it that fails.
    EXPECT_EQ(empty.readUInt8(), 0);
    EXPECT_TRUE(empty.hasFailed());
}

TEST(NetworkBuffer, AReadPastTheEndFailsAndEveryLaterReadGivesZero)
{
    // The header counts three payload bytes, and two more lie behind them. Those are present in
    // memory but do not belong to the message.
    const uint8_t bytes[] = {0x03, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    NetworkBuffer received(bytes, sizeof bytes, false);
    EXPECT_EQ(received.readUInt16(), 0x2211);
    EXPECT_EQ(received.readUInt32(), 0u) << "only one byte of the payload is left";
    EXPECT_TRUE(received.hasFailed());
    EXPECT_EQ(received.readUInt8(), 0);
    // The failed read did not move the position: it still stands behind the header and the first
    // two bytes.
    EXPECT_EQ(received.getPosition(), 4u);

    NetworkBuffer again(bytes, sizeof bytes, false);
    // Setting a position past the end is accepted, and the next read does the range check.
    again.setPosition(200);
    EXPECT_EQ(again.readUInt8(), 0);
    EXPECT_TRUE(again.hasFailed());
}

struct HostileCase
{
    const char* name;
    // Holds the payload alone; the loop puts the matching header in front, so the failure comes
    // from the value and not from the length.
    Bytes payload;
    void (*read)(NetworkBuffer&);
};

TEST(NetworkBuffer, RefusesValuesNoWriterSends)
{
    // Strings are capped at 255 bytes and wide strings at 127 units, so counts of 256 and 128 are
    // the first ones refused. The count 2^31 matters for wide strings: doubled to bytes it is
    // 2^32, which wraps to 0 in 32 bits and would pass a check made on the product. A vector fails
    // as a whole, so its valid x of 1.0 is not handed out either.
    const HostileCase cases[] = {
        {"NaN", {0x00, 0x00, 0xC0, 0x7F}, [](NetworkBuffer& b) { EXPECT_EQ(b.readFloat(), 0.0f); }},
        {"infinity", {0x00, 0x00, 0x80, 0x7F}, [](NetworkBuffer& b) { EXPECT_EQ(b.readFloat(), 0.0f); }},
        {"a vector with an infinite y",
         {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xFF},
         [](NetworkBuffer& b) { EXPECT_EQ(b.readVector2(), Vector2()); }},
        {"bool 2", {0x02}, [](NetworkBuffer& b) { EXPECT_FALSE(b.readBool()); }},
        {"string count 256",
         {0x00, 0x01, 0x00, 0x00},
         [](NetworkBuffer& b) { EXPECT_EQ(b.readString(), ""); }},
        {"string count 2^31",
         {0x00, 0x00, 0x00, 0x80},
         [](NetworkBuffer& b) { EXPECT_EQ(b.readString(), ""); }},
        {"string count past the end",
         {0x03, 0x00, 0x00, 0x00, 0x61, 0x62},
         [](NetworkBuffer& b) { EXPECT_EQ(b.readString(), ""); }},
        {"wide count 128",
         {0x80, 0x00, 0x00, 0x00},
         [](NetworkBuffer& b) { EXPECT_EQ(b.readWideString(), L""); }},
        {"wide count 2^31",
         {0x00, 0x00, 0x00, 0x80},
         [](NetworkBuffer& b) { EXPECT_EQ(b.readWideString(), L""); }},
        {"wide count past the end",
         {0x02, 0x00, 0x00, 0x00, 0x61, 0x00},
         [](NetworkBuffer& b) { EXPECT_EQ(b.readWideString(), L""); }},
        {"nested length past the end",
         {0x03, 0x00, 0xAA, 0xBB},
         [](NetworkBuffer& b) { EXPECT_EQ(b.readBuffer(), nullptr); }},
        {"nested header cut", {0x03}, [](NetworkBuffer& b) { EXPECT_EQ(b.readBuffer(), nullptr); }},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = {uint8_t(c.payload.size()), 0x00};
        bytes.insert(bytes.end(), c.payload.begin(), c.payload.end());
        NetworkBuffer received(bytes.data(), bytes.size(), false);
        c.read(received);
        EXPECT_TRUE(received.hasFailed());
        // The failure has to outlast the read that caused it, whatever that read returned.
        EXPECT_EQ(received.readUInt8(), 0);
    }
}

TEST(NetworkBuffer, WideStringsCarryUnitsAndReadUnpairedSurrogatesAsTheReplacement)
{
    struct Case
    {
        const char* name;
        Bytes units;
        std::wstring expected;
    };
    // The units are stored low byte first, so 0x3D, 0xD8 is the high surrogate D83D and 0x00, 0xDE
    // the low one DE00; together they are U+1F600. In the last case the first high surrogate has
    // no partner and is replaced, while the second still pairs with the low one.
    const Case cases[] = {
        {"a pair", {0x3D, 0xD8, 0x00, 0xDE}, L"\U0001F600"},
        {"a high surrogate at the end", {0x61, 0x00, 0x3D, 0xD8}, L"a\uFFFD"},
        {"a low surrogate alone", {0x00, 0xDE, 0x62, 0x00}, L"\uFFFDb"},
        {"a high surrogate before a letter", {0x3D, 0xD8, 0x62, 0x00}, L"\uFFFDb"},
        {"two high surrogates, then a low one", {0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, L"\uFFFD\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is in units of two bytes. Three units give a count of 3 and, with the four
        // count bytes, a payload of 10.
        const uint32_t count = uint32_t(c.units.size() / 2);
        Bytes bytes = {uint8_t(4 + c.units.size()), 0x00, uint8_t(count), 0x00, 0x00, 0x00};
        bytes.insert(bytes.end(), c.units.begin(), c.units.end());
        NetworkBuffer received(bytes.data(), bytes.size(), false);
        EXPECT_EQ(received.readWideString(), c.expected);
        // An unpaired surrogate is replaced and does not fail the buffer, unlike a bad count.
        EXPECT_FALSE(received.hasFailed());
    }
}

TEST(NetworkBuffer, WritesPastTheLimitsFailAndAddNothing)
{
    struct Case
    {
        const char* name;
        uint16_t capacity;
        void (*write)(NetworkBuffer&);
        uint32_t sizeAfter;
    };
    // The capacity includes the header, so 5 leaves three bytes for a four-byte value, and 8
    // leaves six for "abc", which needs seven. The cases with 1000 have ample room and fail on the
    // string limits alone. A size of 2 afterwards means that no part of the value was written, not
    // even a string's count.
    const Case cases[] = {
        {"a 32-bit value into 5 bytes", 5, [](NetworkBuffer& b) { b.writeUInt32(1); }, 2},
        {"a double into 9 bytes", 9, [](NetworkBuffer& b) { b.writeDouble(1.0); }, 2},
        {"a vector into 9 bytes", 9, [](NetworkBuffer& b) { b.writeVector2(Vector2()); }, 2},
        {"a byte into no capacity", 0, [](NetworkBuffer& b) { b.writeUInt8(1); }, 2},
        {"a string of 256", 1000, [](NetworkBuffer& b) { b.writeString(std::string(256, 'a')); }, 2},
        {"a wide string of 128 units", 1000,
         [](NetworkBuffer& b) { b.writeWideString(std::wstring(128, L'a')); }, 2},
        {"64 code points above U+FFFF (128 units)", 1000,
         [](NetworkBuffer& b) { b.writeWideString(std::wstring(64, wchar_t(0x1F600))); }, 2},
        {"a string past the capacity", 8, [](NetworkBuffer& b) { b.writeString("abc"); }, 2},
        {"a byte after a failed write", 100,
         [](NetworkBuffer& b) {
             b.writeString(std::string(300, 'a'));
             // This byte would fit, but the failed string before it has already closed the buffer.
             b.writeUInt8(1);
         },
         2},
        {"a nested buffer that failed", 100,
         [](NetworkBuffer& b) {
             // Three bytes leave room for one of payload, so the integer fails here, and writing
             // the failed buffer fails the outer one as well.
             NetworkBuffer nested(3);
             nested.writeUInt32(1);
             b.writeBuffer(nested);
         },
         2},
        {"a nested buffer past the capacity", 100,
         [](NetworkBuffer& b) {
             // The nested buffer is valid with 102 bytes, but the outer one has only 98 free
             // behind its header.
             NetworkBuffer nested(200);
             for (int i = 0; i < 100; ++i) {
                 nested.writeUInt8(1);
             }
             b.writeBuffer(nested);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkBuffer buffer(c.capacity);
        c.write(buffer);
        EXPECT_TRUE(buffer.hasFailed());
        EXPECT_EQ(buffer.size(), c.sizeAfter);
        // The length in the header must stay zero too, or a receiver would expect payload that was
        // not written.
        EXPECT_EQ(buffer.getData()[0], 0);
        EXPECT_EQ(buffer.getData()[1], 0);
    }
    // The limits themselves are fine.
    NetworkBuffer full(6);
    full.writeUInt32(7);
    EXPECT_FALSE(full.hasFailed());
    NetworkBuffer longest(1000);
    longest.writeString(std::string(255, 'a'));
    longest.writeWideString(std::wstring(127, L'a'));
    // 63 characters of two units each and one letter make 127 units, the longest wide string
    // allowed. wchar_t has to be 32 bits wide to hold such a character in one element.
    longest.writeWideString(std::wstring(63, wchar_t(0x1F600)) + L"a");
    EXPECT_FALSE(longest.hasFailed());
}

TEST(NetworkBuffer, AWrappingBufferRefusesEveryWriteWhereverItsPosition)
{
    const uint8_t received[] = {2, 0, 5, 6};
    void (*const writes[])(NetworkBuffer&) = {
        [](NetworkBuffer& b) { b.writeUInt8(1); },           [](NetworkBuffer& b) { b.writeUInt32(1); },
        [](NetworkBuffer& b) { b.writeVector2(Vector2()); }, [](NetworkBuffer& b) { b.writeDouble(1.0); },
        [](NetworkBuffer& b) { b.writeString("a"); },
    };
    // The positions are the header, the start of the payload and the end. At 0 and 2 there are
    // bytes a write could overwrite, at 4 there are none.
    for (uint32_t position : {0u, 2u, 4u}) {
        for (auto write : writes) {
            SCOPED_TRACE(testing::Message() << "at " << position);
            // A new buffer for each pair, because an earlier failure would make the next write
            // fail for the wrong reason.
            NetworkBuffer buffer(received, sizeof(received), false);
            buffer.setPosition(position);
            write(buffer);
            EXPECT_TRUE(buffer.hasFailed());
            EXPECT_EQ(buffer.size(), 4u);
            // The received array is compared as well, since a write could report failure and still
            // have changed the memory it wraps.
            EXPECT_EQ(std::vector<uint8_t>(received, received + 4), (std::vector<uint8_t>{2, 0, 5, 6}));
        }
    }
}

TEST(NetworkBuffer, AFullSizedPayloadWrapsAndReadsToItsEnd)
{
    // The largest length the header can hold is 65535, and with the header that makes 65537 bytes.
    // This no longer fits in 16 bits, so size and position need a wider type.
    std::vector<uint8_t> bytes(65537, 0xAB);
    bytes[0] = 0xFF;
    bytes[1] = 0xFF;
    NetworkBuffer received(bytes.data(), bytes.size(), false);
    EXPECT_EQ(received.size(), 65537u);
    for (int i = 0; i < 65535; ++i) {
        received.readUInt8();
    }
    EXPECT_FALSE(received.hasFailed());
    EXPECT_EQ(received.getPosition(), 65537u);
    received.readUInt8();
    EXPECT_TRUE(received.hasFailed());

    // The capacity is a 16-bit number that includes the header, so a written buffer holds at most
    // 65533 payload bytes, two fewer than a wrapped one can carry.
    NetworkBuffer largest(0xFFFF);
    for (int i = 0; i < 0xFFFF - 2; ++i) {
        largest.writeUInt8(1);
    }
    EXPECT_FALSE(largest.hasFailed());
    EXPECT_EQ(largest.size(), 0xFFFFu);
    largest.writeUInt8(1);
    EXPECT_TRUE(largest.hasFailed());
}

TEST(NetworkBuffer, ClearEmptiesItForTheNextMessage)
{
    NetworkBuffer buffer(6);
    buffer.writeUInt32(0x01020304);
    // The integer has filled all six bytes, so this one fails and gives clear a failure to remove
    // along with the payload.
    buffer.writeUInt8(1);
    ASSERT_TRUE(buffer.hasFailed());
    buffer.clear();
    EXPECT_FALSE(buffer.hasFailed());
    EXPECT_EQ(bytesOf(buffer), (Bytes{0x00, 0x00}));
    // Writing starts again right behind the header, and the length counts from zero.
    buffer.writeUInt8(7);
    EXPECT_EQ(bytesOf(buffer), (Bytes{0x01, 0x00, 0x07}));
}

} // namespace
