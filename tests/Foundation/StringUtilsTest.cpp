/*
 * Pins down the edge behaviour of the string helpers: splitting, number parsing and formatting,
 * hex and colour text, searching and replacing, and conversion between narrow, wide and UTF-8
 * text. Most tests walk a table of inputs and expected results, with a trace that names the
 * failing row. The tables record choices that callers may depend on, such as what malformed, empty
 * or overflowing input gives, so a changed expectation means changed behaviour for them.
 */
#include "Foundation/StringUtils.h"

#include "support/PrintCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

struct SplitCase
{
    std::string text;
    std::string separator;
    bool skipEmpty;
    Strings expected;
};

// Empty text gives no pieces at all, and an empty separator gives the whole text as one piece. A
// trailing one-character separator leaves an empty last piece, so "a,b," gives three, while "a::"
// split at "::" gives only "a".
TEST(StringUtils, SplitsWithAndWithoutEmptyPieces)
{
    const SplitCase cases[] = {
        {"a,b,", ",", false, {"a", "b", ""}},
        {"a,b,", ",", true, {"a", "b"}},
        {"", ",", false, {}},
        {",", ",", false, {"", ""}},
        {",", ",", true, {}},
        {"a,,b", ",", false, {"a", "", "b"}},
        {"a,,b", ",", true, {"a", "b"}},
        {",a", ",", false, {"", "a"}},
        {"a,,", ",", false, {"a", "", ""}},
        {"abc", ",", false, {"abc"}},
        {"a::b::c", "::", false, {"a", "b", "c"}},
        {"a::", "::", false, {"a"}},
        {"a b", "", false, {"a b"}},
        {"", "", false, {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "text='" << c.text << "' separator='" << c.separator
                                        << "' skipEmpty=" << c.skipEmpty);
        EXPECT_EQ(splitString(c.text, c.separator, c.skipEmpty), c.expected);
    }
}

// '@' and '[' sit directly beside 'A' and 'Z' in ASCII, so they catch a range that is one too
// wide. The bytes E9 and C9 are letters in Latin-1 and must still pass unchanged.
TEST(StringUtils, CaseConversionChangesOnlyAsciiLetters)
{
    EXPECT_EQ(toUpperCase("abc-Xyz 09\xE9"), "ABC-XYZ 09\xE9");
    EXPECT_EQ(toLowerCase("MiXeD [Z]@\xC9"), "mixed [z]@\xC9");
    EXPECT_EQ(toLowerCase(""), "");
}

// Leading spaces and a sign are accepted and parsing stops at the first other character, so "
// -7x" gives -7. Values out of range are clamped to the nearest limit, where plain atoi would be
// undefined.
TEST(StringUtils, ParsesIntegersAsAtoiWithoutOverflow)
{
    const std::pair<std::string, int> cases[] = {
        {"42", 42},
        {"  -7x", -7},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {"12.9", 12},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"2147483647", INT_MAX},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "text='" << text << "'");
        EXPECT_EQ(stringToInt(text), expected);
    }
}

TEST(StringUtils, ParsesFloats)
{
    const std::pair<std::string, float> cases[] = {
        {"2.5", 2.5f}, {" -1e2 ", -100.0f}, {"x", 0.0f}, {"", 0.0f}, {"0.1", 0.1f}, {"3abc", 3.0f},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "text='" << text << "'");
        EXPECT_EQ(stringToFloat(text), expected);
    }
    // 1e40 is beyond the largest float, about 3.4e38, so the result is infinity with the sign
    // kept.
    EXPECT_EQ(stringToFloat("1e40"), HUGE_VALF);
    EXPECT_EQ(stringToFloat("-1e40"), -HUGE_VALF);
}

// The value of the leading number is returned even when the check fails: "7q" gives 7 with ok
// false. One trailing space is enough to fail.
TEST(StringUtils, CheckedFloatNeedsTheWholeText)
{
    struct Case
    {
        std::string text;
        float value;
        bool ok;
    };
    const Case cases[] = {
        {"2.5", 2.5f, true}, {"1e3", 1000.0f, true}, {"-0", 0.0f, true},  {"2.5 ", 2.5f, false},
        {"", 0.0f, false},   {"abc", 0.0f, false},   {"7q", 7.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text='" << c.text << "'");
        // Starts as the opposite of the expected result, so the test fails if the function leaves
        // the flag unwritten.
        bool ok = !c.ok;
        EXPECT_EQ(stringToFloatChecked(c.text, ok), c.value);
        EXPECT_EQ(ok, c.ok);
    }
}

// Only "true", "yes", "1" and "t" among these words count as true, in any case; "on" and "true "
// with its space do not.
TEST(StringUtils, ParsesBooleansIgnoringCase)
{
    const std::pair<std::string, bool> cases[] = {
        {"TRUE", true}, {"Yes", true}, {"1", true}, {"t", true},      {"T", true},
        {"on", false},  {"2", false},  {"", false}, {"true ", false}, {"false", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "text='" << text << "'");
        EXPECT_EQ(stringToBool(text), expected);
    }
}

TEST(StringUtils, NumberListsLeaveOutPiecesThatAreNoNumbers)
{
    EXPECT_EQ(stringToIntList("1,x,3"), (std::vector<int>{1, 3}));
    EXPECT_EQ(stringToIntList(",,5,"), (std::vector<int>{5}));
    EXPECT_EQ(stringToIntList(" 4 , -2"), (std::vector<int>{4, -2}));
    // A number that overflows is left out of the list, unlike stringToInt, which clamps the same
    // text to INT_MAX.
    EXPECT_EQ(stringToIntList("99999999999,1"), (std::vector<int>{1}));
    EXPECT_TRUE(stringToIntList("").empty());
    EXPECT_EQ(stringToFloatList("1.5,-2,z,3e1"), (std::vector<float>{1.5f, -2.0f, 30.0f}));
}

struct Vector2Case
{
    const char* text;
    float x;
    float y;
};

// Exactly two pieces give x and y. Any other count uses the first number for both, so "1,2,3"
// gives (1, 1). Empty pieces are skipped before counting, which makes ",3," a single number, while
// a piece that is no number still counts and reads as 0, as in "x,2".
TEST(StringUtils, StringToVector2ReadsOneOrTwoNumbers)
{
    const Vector2Case cases[] = {
        {"1,2", 1.0f, 2.0f},         {"1,2,3", 1.0f, 1.0f}, {"2.5", 2.5f, 2.5f}, {",3,", 3.0f, 3.0f},
        {" -4 , 5e1", -4.0f, 50.0f}, {"x,2", 0.0f, 2.0f},   {"", 0.0f, 0.0f},    {",,", 0.0f, 0.0f},
    };
    for (const Vector2Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text '" << c.text << "'");
        const Vector2 v = stringToVector2(c.text);
        EXPECT_EQ(v.x, c.x);
        EXPECT_EQ(v.y, c.y);
    }
}

// A pair without hex digits becomes a zero byte and does not stop the conversion. Only an odd
// length yields no value, which differs from the empty vector that empty text gives.
TEST(StringUtils, HexToBytesReadsPairsAndRefusesOddLengths)
{
    EXPECT_EQ(hexToBytes("00ff7A"), (std::vector<uint8_t>{0x00, 0xFF, 0x7A}));
    EXPECT_EQ(hexToBytes("zz10"), (std::vector<uint8_t>{0x00, 0x10}));
    EXPECT_EQ(hexToBytes(""), std::vector<uint8_t>{});
    EXPECT_FALSE(hexToBytes("abc").has_value());
}

struct RgbCase
{
    const char* text;
    std::array<uint8_t, 3> rgb;
};

// Only the first six characters matter, so a fourth pair or trailing text is ignored. Each channel
// is its byte divided by 255.
TEST(StringUtils, ColourTextGivesItsChannels)
{
    const RgbCase cases[] = {
        {"FF8000", {0xFF, 0x80, 0x00}},
        {"00ff7A", {0x00, 0xFF, 0x7A}},
        {"12aBcD99", {0x12, 0xAB, 0xCD}},
        {"000000 trailing text", {0x00, 0x00, 0x00}},
    };
    for (const RgbCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "text '" << c.text << "'");
        EXPECT_EQ(hexToRgb(c.text), c.rgb);
        const Vectormath::Aos::Vector3 colour = hexToColor(c.text);
        EXPECT_EQ(colour.getX(), c.rgb[0] / 255.0f);
        EXPECT_EQ(colour.getY(), c.rgb[1] / 255.0f);
        EXPECT_EQ(colour.getZ(), c.rgb[2] / 255.0f);
    }
    const Vectormath::Aos::Vector3 orange = hexToColor("FF8000");
    EXPECT_EQ(orange.getX(), 1.0f);
    // 0x80 is 128, and 128 / 255 is about 0.50196.
    EXPECT_NEAR(orange.getY(), 0.50196f, 1e-5f);
    EXPECT_EQ(orange.getZ(), 0.0f);
}

// Pairs that hexToBytes would read partly (" 0", "+f", "0x") count as no colour as well.
TEST(StringUtils, ColourTextWithoutSixHexDigitsIsBlackAndNamed)
{
    const char* texts[] = {"", "F", "FF800", "FF80 0", "+fFF00", "0x00FF00", "FF80G0", "%s%n%s%n"};
    for (const char* text : texts) {
        SCOPED_TRACE(testing::Message() << "text '" << text << "'");
        // Must exist before the two conversions run, because it collects the message they print.
        TestSupport::PrintCapture capture;
        const std::optional<std::array<uint8_t, 3>> rgb = hexToRgb(text);
        const Vectormath::Aos::Vector3 colour = hexToColor(text);
        EXPECT_FALSE(rgb.has_value());
        EXPECT_EQ(colour.getX(), 0.0f);
        EXPECT_EQ(colour.getY(), 0.0f);
        EXPECT_EQ(colour.getZ(), 0.0f);
        // The message has to hold the text unchanged between quotes. For the row with percent
        // signs this shows that the text is printed as data and not used as a format.
        EXPECT_NE(capture.text().find(std::string("\"") + text + "\""), std::string::npos) << capture.text();
    }
}

// Default stream output keeps six significant digits, so 1234567 is rounded to 1.23457e+06 and
// does not survive a round trip through text.
TEST(StringUtils, FormatsNumbersWithDefaultStreamRules)
{
    EXPECT_EQ(intToString(-12), "-12");
    EXPECT_EQ(intToWideString(2024), L"2024");
    EXPECT_EQ(floatToString(0.1f), "0.1");
    EXPECT_EQ(floatToString(3.0f), "3");
    EXPECT_EQ(floatToString(1234567.0f), "1.23457e+06");
    EXPECT_EQ(floatToString(-0.00001f), "-1e-05");
    EXPECT_EQ(floatToWideString(2.5f), L"2.5");
}

// endsWith ignores case, which suits file extensions, while contains compares exactly. The empty
// string is a prefix, suffix and part of every text tried here.
TEST(StringUtils, PrefixAndSuffixTests)
{
    EXPECT_FALSE(startsWith("abcabc", "bc"));
    EXPECT_TRUE(startsWith("abcabc", "abc"));
    EXPECT_TRUE(startsWith("abc", ""));
    EXPECT_FALSE(startsWith("ab", "abc"));
    EXPECT_TRUE(startsWith(L"\u00E9t\u00E9", L"\u00E9"));
    EXPECT_FALSE(startsWith(L"abc", L"b"));

    EXPECT_TRUE(endsWith("Model.DAE", ".dae"));
    EXPECT_TRUE(endsWith("model.dae", ".DAE"));
    EXPECT_FALSE(endsWith("ae", ".dae"));
    EXPECT_FALSE(endsWith("model.dae", ".xml"));
    EXPECT_TRUE(endsWith("abc", ""));

    EXPECT_TRUE(contains("hello", "ll"));
    EXPECT_TRUE(contains("hello", ""));
    EXPECT_FALSE(contains("hello", "L"));
}

// std::string::substr throws when the start lies past the end; subString returns empty text
// instead. A start equal to the length, 5 for "hello", is empty too.
TEST(StringUtils, SubStringClampsAStartPastTheEnd)
{
    EXPECT_EQ(subString("hello", 1, 3), "ell");
    EXPECT_EQ(subString("hello", 3), "lo");
    EXPECT_EQ(subString("hello", 5, 2), "");
    EXPECT_EQ(subString("hello", 10, 2), "");
    EXPECT_EQ(subString(L"h\u00E9llo", 1, 2), L"\u00E9l");
    EXPECT_EQ(subString(L"abc", 9), L"");
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again: "aaa" with "a" to "aa" ends at six letters. An empty pattern changes nothing,
// since it would match everywhere.
TEST(StringUtils, ReplaceAllReplacesEveryOccurrenceAndTerminates)
{
    EXPECT_EQ(replaceAll("a/nb/n", "/n", "\n"), "a\nb\n");
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(replaceAll("x", "x", "yxy"), "yxy");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(replaceAll("abc", "d", "x"), "abc");
    EXPECT_EQ(eraseAll("\"b\"\"", "\""), "b");
    EXPECT_EQ(replaceAll(L"x\u2013y\u2013", L"\u2013", L"-"), L"x-y-");
    EXPECT_EQ(eraseAll(L"a\u00E9b\u00E9", L"\u00E9"), L"ab");
}

TEST(StringUtils, WideAndNarrowMapBytesToLatin1)
{
    EXPECT_EQ(toWideString("\xE9"), L"\u00E9");
    // Only the low byte of a wide character is kept: 0x0416 becomes 0x16. The way back is
    // therefore exact only for characters up to 0xFF.
    EXPECT_EQ(toNarrowString(L"\u0416"), "\x16");
    std::string allBytes;
    for (int b = 0; b < 256; ++b) {
        allBytes += static_cast<char>(b);
    }
    std::wstring wide = toWideString(allBytes);
    ASSERT_EQ(wide.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        // Bytes from 128 up are negative where char is signed; comparing with b catches a
        // conversion that extends the sign.
        EXPECT_EQ(static_cast<int>(wide[b]), b);
    }
    EXPECT_EQ(toNarrowString(wide), allBytes);
}

TEST(StringUtils, Utf8RoundTripsNonAsciiText)
{
    // The long row holds the last and first characters of each encoded length: 7F and 80, 7FF and
    // 800, FFFF and 10000, then 10FFFF, the highest code point.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"", ""},
        {L"abc", "abc"},
        {L"\u00E9", "\xC3\xA9"},
        {L"\u0416", "\xD0\x96"},
        {L"\u20AC", "\xE2\x82\xAC"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {L"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {L"Pim und L\u00F6x \u2013 \u65E5\u672C", "Pim und L\xC3\xB6x \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const auto& [wide, utf8] : cases) {
        SCOPED_TRACE(testing::Message() << "utf8 bytes=" << testing::PrintToString(utf8));
        EXPECT_EQ(toUtf8(wide), utf8);
        EXPECT_EQ(fromUtf8(utf8), wide);
    }
}

// A sequence cut short after a valid beginning gives one replacement character, so E2 82 followed
// by x gives one and keeps the x. Sequences that can never be valid, such as overlong forms,
// surrogates or values above 10FFFF, give one for each byte.
TEST(StringUtils, MalformedUtf8BecomesReplacementCharacters)
{
    const std::pair<std::string, std::wstring> cases[] = {
        {"\x80", L"\uFFFD"},
        {"a\xC3", L"a\uFFFD"},
        {"\xC0\x80", L"\uFFFD\uFFFD"},
        {"\xE0\x80\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xE2\x82x", L"\uFFFDx"},
        {"\xF0\x9F\x98", L"\uFFFD"},
        {"\xFF\xFE", L"\uFFFD\uFFFD"},
        {"\xC3\xA9\x80\xC3\xA9", L"\u00E9\uFFFD\u00E9"},
    };
    for (const auto& [utf8, wide] : cases) {
        SCOPED_TRACE(testing::Message() << "utf8 bytes=" << testing::PrintToString(utf8));
        EXPECT_EQ(fromUtf8(utf8), wide);
    }
    std::wstring invalid;
    // Built from numbers because C++ does not allow a surrogate or a value above 10FFFF as a
    // universal character name in a literal.
    invalid += static_cast<wchar_t>(0xD800);
    invalid += static_cast<wchar_t>(0x110000);
    EXPECT_EQ(toUtf8(invalid), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Characters outside the alphabet have index 0, the same as 'A', so the index alone can't tell
// them apart. The padding sign '=' counts as outside.
TEST(StringUtils, Base64AlphabetLookups)
{
    const std::tuple<char, bool, int> cases[] = {
        {'A', true, 0},  {'Z', true, 25}, {'a', true, 26},    {'z', true, 51}, {'0', true, 52},
        {'9', true, 61}, {'+', true, 62}, {'/', true, 63},    {'=', false, 0}, {'\0', false, 0},
        {'-', false, 0}, {' ', false, 0}, {'\xC3', false, 0},
    };
    for (const auto& [character, isMember, index] : cases) {
        SCOPED_TRACE(testing::Message() << "character=" << static_cast<int>(character));
        EXPECT_EQ(isBase64Character(character), isMember);
        EXPECT_EQ(base64Index(character), index);
    }
}

} // namespace
