/*
 * Runs utf8ToUtf16 over a table of sources and destination sizes, then over arguments it must
 * refuse. The size of a result counts the units written, terminator included if one was written; a
 * negative sign means the conversion stopped early, and 0 means that the arguments were refused.
 */
#include "base/PUtf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ConversionCase
{
    const char* name;
    const char* source;
    // Counted in UTF-16 units, so a surrogate pair takes two.
    size_t room;
    int32_t result;
    // Text without the terminator; the test adds that itself.
    std::u16string units;
};

const ConversionCase kConversionCases[] = {
    {"ascii", "abc", 8, 4, u"abc"},
    {"empty", "", 4, 1, u""},
    {"two-byte", "\xC3\xA9", 4, 2, u"\u00E9"},
    {"three-byte", "\xE2\x82\xAC!", 4, 3, u"\u20AC!"},
    {"pair", "\xF0\x9F\x98\x80", 4, 3, u"\U0001F600"},
    {"largest character", "\xF4\x8F\xBF\xBF", 4, 3, u"\U0010FFFF"},
    {"stray continuation byte stands for itself", "\x80", 4, 2, u"\u0080"},
    {"full destination gets no terminator", "abcd", 4, 4, u"abcd"},
    {"destination filled mid-text", "abcdef", 3, 3, u"abc"},
    {"pair without room for both units", "a\xF0\x9F\x98\x80", 2, -2, u"a"},
    {"pair fills the destination", "a\xF0\x9F\x98\x80", 3, 3, u"a\U0001F600"},
    {"encoded surrogate", "x\xED\xA0\x80", 8, -2, u"x"},
    {"above the last character", "\xF4\x90\x80\x80", 8, -1, u""},
    {"five-byte form", "\xF8\x88\x80\x80\x80", 8, -1, u""},
    {"six-byte form", "\xFC\x84\x80\x80\x80\x80", 8, -1, u""},
    {"terminator inside a sequence", "ab\xE2\x82", 8, -3, u"ab"},
    {"lead followed by ascii",
     "\xC3"
     "A",
     8, -1, u""},
    {"overlong terminator",
     "a\xC0\x80"
     "b",
     8, -2, u"a"},
    {"overlong slash", "\xE0\x80\xAF", 8, -1, u""},
};

TEST(Utf8ToUtf16, ConvertsAndStopsAsTheTableSays)
{
    for (const ConversionCase& c : kConversionCases) {
        SCOPED_TRACE(c.name);
        // One unit more than the converter is told about; it must still hold '#' at the end.
        std::vector<char16_t> buffer(c.room + 1, u'#');
        int32_t result = Ruviv::utf8ToUtf16(c.source, buffer.data(), buffer.data() + c.room);
        EXPECT_EQ(result, c.result);
        size_t written = static_cast<size_t>(result < 0 ? -result : result);
        std::u16string text(buffer.data(), written);
        std::u16string expected = c.units;
        // "abc" with room 8 gives 4, one more than its 3 units, so a terminator is expected;
        // "abcd" with room 4 gives 4 and has none.
        if (written > c.units.size()) {
            expected.push_back(u'\0');
        }
        EXPECT_EQ(text, expected);
        EXPECT_EQ(buffer[c.room], u'#') << "wrote past the destination end";
    }
}

TEST(Utf8ToUtf16, RejectsNullArgumentsAndReversedRanges)
{
    // Filled with a marker so the loop at the end can show that refused calls wrote nothing.
    char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(Ruviv::utf8ToUtf16(nullptr, buffer, buffer + 4), 0);
    EXPECT_EQ(Ruviv::utf8ToUtf16("a", nullptr, buffer + 4), 0);
    EXPECT_EQ(Ruviv::utf8ToUtf16("a", buffer, nullptr), 0);
    EXPECT_EQ(Ruviv::utf8ToUtf16("a", buffer + 2, buffer + 1), 0);
    EXPECT_EQ(Ruviv::utf8ToUtf16("a", buffer, buffer), 0);
    for (char16_t unit : buffer) {
        EXPECT_EQ(unit, u'#');
    }
}

} // namespace
