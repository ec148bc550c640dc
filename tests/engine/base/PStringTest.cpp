/*
 * Checks how a PString counts, grows and copies its text. The length includes the terminator,
 * while a string built from null has length 0 and still reads as empty text. The tests run on the
 * small-block pool fixture and compare text, length and, where it matters, capacity after
 * construction, append, assign and reserve.
 */
#include "base/PString.h"

#include "support/StreamFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Ruviv::PString;

class PStringTest : public TestSupport::SmallBlockPoolTest
{
};

TEST_F(PStringTest, ConstructionCopiesAndCountsTheTerminator)
{
    struct Case
    {
        const char* text;
        uint32_t length;
        uint32_t capacity;
    };
    // A text gets 128 spare bytes beyond its counted length: "abc" counts 3 + 1 = 4, so its
    // capacity is 132. Null reserves nothing.
    const Case cases[] = {{nullptr, 0, 0}, {"", 1, 129}, {"abc", 4, 132}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "null");
        PString text(c.text);
        EXPECT_EQ(text.getLength(), c.length);
        EXPECT_EQ(text.getCapacity(), c.capacity);
        EXPECT_STREQ(text.getText(), c.text != nullptr ? c.text : "");
    }
}

TEST_F(PStringTest, AppendsTextBytesAndTheNullMarker)
{
    PString text(nullptr);
    text.append("ab");
    EXPECT_EQ(text.getLength(), 3u);
    EXPECT_STREQ(text.getText(), "ab");
    text.append(nullptr);
    EXPECT_STREQ(text.getText(), "abNULL Pointer");
    // 2 characters, 12 of the marker and 1 terminator make 15.
    EXPECT_EQ(text.getLength(), 15u);
    text.appendBytes("xyz", 2);
    EXPECT_STREQ(text.getText(), "abNULL Pointerxy");
    text.appendBytes(nullptr, 0);
    EXPECT_EQ(text.getLength(), 17u);

    PString empty(nullptr);
    empty.appendBytes(nullptr, 0);
    // Appending nothing to a null string still adds the terminator, so the length goes from 0 to
    // 1.
    EXPECT_EQ(empty.getLength(), 1u);
    EXPECT_STREQ(empty.getText(), "");
}

TEST_F(PStringTest, GrowsPastItsCapacityKeepingTheText)
{
    PString text("start");
    std::string expected = "start";
    for (int i = 0; i < 200; ++i) {
        std::string piece = std::to_string(i) + ",";
        text.append(piece.c_str());
        expected += piece;
        ASSERT_EQ(text.getLength(), expected.size() + 1);
        ASSERT_GE(text.getCapacity(), text.getLength());
    }
    EXPECT_EQ(std::string(text.getText()), expected);
}

TEST_F(PStringTest, AnAppendThatCannotFitLeavesTheStringUnchanged)
{
    PString text("keep");
    char byte = 'x';
    // The length would pass 32 bits: the append is refused before any byte is read or written.
    text.appendBytes(&byte, UINT32_MAX);
    EXPECT_STREQ(text.getText(), "keep");
    EXPECT_EQ(text.getLength(), 5u);
    EXPECT_EQ(text.getCapacity(), 133u);
}

TEST_F(PStringTest, AssignCopiesAndIgnoresItself)
{
    PString source("linked text");
    PString target("old");
    target.assign(source);
    EXPECT_STREQ(target.getText(), "linked text");
    EXPECT_EQ(target.getLength(), source.getLength());
    EXPECT_EQ(target.getCapacity(), source.getCapacity());
    EXPECT_NE(target.getText(), source.getText());
    target.assign(target);
    EXPECT_STREQ(target.getText(), "linked text");
    PString empty(nullptr);
    // A null source brings the length back to 0, not to the 1 of an empty text.
    target.assign(empty);
    EXPECT_EQ(target.getLength(), 0u);
    EXPECT_STREQ(target.getText(), "");
}

TEST_F(PStringTest, ReserveOnlyGrows)
{
    PString text("abc");
    // 10 lies below the present 4 + 128 = 132 and changes nothing; 1000 is taken exactly, without
    // spare bytes.
    text.reserve(10);
    EXPECT_EQ(text.getCapacity(), 132u);
    text.reserve(1000);
    EXPECT_EQ(text.getCapacity(), 1000u);
    EXPECT_STREQ(text.getText(), "abc");
}

} // namespace
