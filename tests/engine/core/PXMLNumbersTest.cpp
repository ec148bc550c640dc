#include "core/detail/PXMLNumbers.h"
#include "core/detail/PXMLNameOrder.h"
#include "core/detail/PXMLNameCache.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Ruviv::detail;

// What the reader has always made of a number: the C library's reading.
float libraryFloat(const std::string& text)
{
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

int32_t libraryInteger(const std::string& text)
{
    return static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<unsigned long long>(std::strtoll(text.c_str(), nullptr, 10))));
}

uint32_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The fast reader either declines or gives the library's bits, and the full reading always gives them.
void expectLibraryFloat(const std::string& text)
{
    SCOPED_TRACE("text '" + text + "'");
    const float expected = libraryFloat(text);
    const char* end = text.c_str() + text.size();
    float fast = 12345.0f;
    if (readXMLFloat(text.c_str(), end, fast)) {
        EXPECT_EQ(bitsOf(fast), bitsOf(expected));
    } else {
        EXPECT_EQ(fast, 12345.0f) << "a declined reading leaves the value";
    }
    EXPECT_EQ(bitsOf(parseXMLFloat(text.c_str(), end)), bitsOf(expected));
}

TEST(PXMLNumbers, FloatsReadAsTheCLibraryReadsThem)
{
    const char* const texts[] = {
        // The writer's form, with exponents at and beyond the exact range.
        "1.000000000e+00",
        "-1.000000000e+00",
        "0.000000000e+00",
        "-0.000000000e+00",
        "1.000000015e-01",
        "3.402823466e+38",
        "-3.402823466e+38",
        "1.175494351e-38",
        "1.401298464e-45",
        "7.006492322e-46",
        "1.000000000e+13",
        "1.000000000e-13",
        "1.234567890e+31",
        "1.234567890e+32",
        "9.999999999e-14",
        "3.714333252e+03",
        "4.500000000e+01",
        "6.550400000e+04",
        "1.000000000e+30",
        // Denormals, underflow and overflow of a float and of a double.
        "1e-40",
        "-1e-45",
        "7e-46",
        "1e-310",
        "1e-400",
        "1e39",
        "3.4028236e38",
        "1e309",
        "-1e309",
        // Long mantissas and values near a rounding halfway point.
        "0.1",
        "0.30000000000000004",
        "1.00000005960464477539062",
        "1.0000000596046447753906250001",
        "123456789012345678901234567890",
        "0.000000000000000000000000000001234567890123456789",
        "9007199254740993",
        "9007199254740992",
        "16777217",
        "33554431",
        "2.00000011920928955078125",
        // Other spellings: exponent letters and signs, missing parts, trailing text.
        "1E5",
        "1e+5",
        "1e-5",
        "1e05",
        "5.",
        ".5",
        "-.5",
        "0001.5000",
        "1e",
        "1e+",
        "-",
        ".",
        "",
        "1.5abc",
        "1.5 ",
        " 1.5",
        "+1.5",
        "1.5e3x",
        "0e99999",
        "1e99999",
        "1e-99999",
        "--1",
        // Forms only the C library reads.
        "0x1p3",
        "0X1.8p1",
        "inf",
        "-inf",
        "INFINITY",
        "nan",
        "nan(12)",
        "-nan",
        // The writer's form with a byte that is no digit where digits stand.
        "1.00000:000e+00",
        "1.0000/0000e+00",
        "1.a00000000e+00",
        "1.000000000e+0a",
        "1,000000000e+00",
        "1.000000000x+00",
        "a.000000000e+00",
        "1.000000000e*00",
        "1.00000\xb0"
        "000e+00",
    };
    for (const char* text : texts) {
        expectLibraryFloat(text);
    }
}

// Every float written as the writer writes it, and in the shortest and longest forms other tools
// write, reads back with the library's bits.
TEST(PXMLNumbers, RandomFloatsInEveryFormReadAsTheCLibraryReadsThem)
{
    std::mt19937 random(20261217u);
    const char* const formats[] = {"%.9e", "%.17g", "%g", "%.3f", "%.30e"};
    for (int i = 0; i < 40000; ++i) {
        const uint32_t bits = random();
        float value = 0.0f;
        std::memcpy(&value, &bits, 4);
        if (!std::isfinite(value)) {
            continue;
        }
        for (const char* format : formats) {
            char text[400];
            std::snprintf(text, sizeof(text), format, static_cast<double>(value));
            const std::string written(text);
            const float expected = libraryFloat(written);
            if (bitsOf(parseXMLFloat(written.c_str(), written.c_str() + written.size())) !=
                bitsOf(expected)) {
                ADD_FAILURE() << "'" << written << "' reads differently";
                return;
            }
        }
    }
}

// The writer's form holds ten significant digits, enough to land a text within a hair of a point
// halfway between two floats, where rounding through a double decides: texts written from those
// points and from their neighbours in the last digit, and texts of random digits at every exponent
// the form takes, read with the library's bits.
TEST(PXMLNumbers, WrittenFormNearHalfwayPointsReadsAsTheCLibraryReadsIt)
{
    std::mt19937 random(1217u);
    auto expectBits = [](const char* text) {
        const std::string written(text);
        const char* end = written.c_str() + written.size();
        const uint32_t expected = bitsOf(libraryFloat(written));
        float fast = 0.0f;
        if ((readXMLFloat(written.c_str(), end, fast) && bitsOf(fast) != expected) ||
            bitsOf(parseXMLFloat(written.c_str(), end)) != expected) {
            ADD_FAILURE() << "'" << written << "' reads differently";
            return false;
        }
        return true;
    };
    for (int i = 0; i < 200000; ++i) {
        // Every other float lies within 2^21 .. 2^33, where the halfway points have ten digits or
        // fewer and are written exactly.
        const uint32_t bits =
            i % 2 == 0 ? static_cast<uint32_t>(random() & 0x7FFFFFFFu)
                       : static_cast<uint32_t>((148 + random() % 12) << 23 | (random() & 0x7FFFFF));
        float value = 0.0f;
        std::memcpy(&value, &bits, 4);
        if (!std::isfinite(value) || value == FLT_MAX) {
            continue;
        }
        const double halfway =
            (static_cast<double>(value) + static_cast<double>(std::nextafter(value, INFINITY))) / 2.0;
        char text[64];
        std::snprintf(text, sizeof(text), "%.9e", halfway);
        // The text's last mantissa digit stands before the "e".
        char* last = std::strchr(text, 'e') - 1;
        for (const int step : {0, 1, -1}) {
            char shifted[64];
            std::memcpy(shifted, text, sizeof(text));
            const int digit = *last - '0' + step;
            if (digit < 0 || digit > 9) {
                continue;
            }
            shifted[last - text] = static_cast<char>('0' + digit);
            if (!expectBits(shifted)) {
                return;
            }
        }
        std::snprintf(text, sizeof(text), "%s%u.%09ue%+03d", random() % 2 != 0 ? "-" : "",
                      static_cast<unsigned>(1 + random() % 9), static_cast<unsigned>(random() % 1000000000u),
                      static_cast<int>(random() % 84) - 45);
        if (!expectBits(text)) {
            return;
        }
    }
}

TEST(PXMLNumbers, FloatListsReadAsStrtodInTurnReadsThem)
{
    struct Case
    {
        const char* text;
        uint32_t n;
    };
    const Case cases[] = {
        {"1.000000000e+00 2.000000000e+00 3.000000000e+00 4.000000000e+00", 4},
        {"1 2 3 4", 3},
        {"1 2", 4},
        {"  1   2  ", 2},
        {"1\t2\n3", 3},
        {"1,2", 2},
        {"1e 2", 2},
        {"0x10 2", 2},
        {"", 4},
        {"1 2 3 4 5 6", 4},
        {"-0 1e-45 1e39", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text '" << c.text << "'");
        float expected[4] = {};
        const char* cursor = c.text;
        for (uint32_t i = 0; i < c.n; ++i) {
            char* stop = nullptr;
            const double value = std::strtod(cursor, &stop);
            expected[i] = stop == cursor ? 0.0f : static_cast<float>(value);
            cursor = stop;
        }
        float read[4] = {9, 9, 9, 9};
        parseXMLFloats(c.text, c.text + std::strlen(c.text), read, c.n);
        for (uint32_t i = 0; i < c.n; ++i) {
            EXPECT_EQ(bitsOf(read[i]), bitsOf(expected[i])) << "value " << i;
        }
    }
}

TEST(PXMLNumbers, IntegersReadAsAtoiWrappedTo32Bits)
{
    const char* const texts[] = {
        "0",
        "7",
        "-7",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "4294967295",
        "4294967296",
        "+5",
        " 5",
        "\t-5",
        "5x",
        "12 34",
        "-",
        "",
        "x",
        "0x1A",
        "00012",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775809",
        "99999999999999999999999",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(testing::Message() << "text '" << text << "'");
        const std::string written(text);
        const int32_t expected = libraryInteger(written);
        int32_t fast = 99;
        if (readXMLInteger(text, text + written.size(), fast)) {
            EXPECT_EQ(fast, expected);
        } else {
            EXPECT_EQ(fast, 99);
        }
        EXPECT_EQ(parseXMLInteger(text, text + written.size()), expected);
    }
}

TEST(PXMLNumbers, HexadecimalBytesKeepTheirLowEightBits)
{
    struct Case
    {
        const char* text;
        uint8_t value;
    };
    const Case cases[] = {
        {"0", 0x00},  {"f", 0x0F},  {"A0", 0xA0}, {"ff", 0xFF}, {"1ff", 0xFF}, {"abcde", 0xDE},
        {"7g", 0x07}, {"g7", 0x00}, {"", 0x00},   {"-1", 0x00}, {"Ff", 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text '" << c.text << "'");
        EXPECT_EQ(parseXMLHexByte(c.text, c.text + std::strlen(c.text)), c.value);
    }
}

// The writer's numbers are printf's: "%.9e" of a float, "%d" of an integer, "%x" of a byte.
TEST(PXMLNumbers, WrittenNumbersAreThoseOfPrintf)
{
    auto printed = [](const char* format, auto value) {
        char text[64];
        std::snprintf(text, sizeof(text), format, value);
        return std::string(text);
    };
    std::vector<float> floats = {0.0f,      -0.0f,         1.0f,           -1.0f,       0.1f,
                                 1e-45f,    -1e-45f,       1e-40f,         FLT_MIN,     FLT_MAX,
                                 -FLT_MAX,  65504.0f,      1e30f,          3.25e-7f,    INFINITY,
                                 -INFINITY, std::nanf(""), -std::nanf(""), 9.9999999e9f};
    std::mt19937 random(7u);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t bits = random();
        float value = 0.0f;
        std::memcpy(&value, &bits, 4);
        floats.push_back(value);
    }
    for (float value : floats) {
        const std::string expected = printed("%.9e", static_cast<double>(value));
        char text[kMaxNumberText];
        const std::string got(text, formatXMLFloat(text, value));
        if (got != expected) {
            ADD_FAILURE() << "float bits " << bitsOf(value) << ": '" << got << "' instead of '" << expected
                          << "'";
            return;
        }
    }
    for (int32_t value : {0, 1, -1, 7, -32768, 65535, INT32_MIN, INT32_MAX}) {
        char text[kMaxNumberText];
        EXPECT_EQ(std::string(text, formatXMLInteger(text, value)), printed("%d", value));
    }
    for (int value = 0; value < 256; ++value) {
        char text[kMaxNumberText];
        EXPECT_EQ(std::string(text, formatXMLHexByte(text, static_cast<uint8_t>(value))),
                  printed("%x", value));
    }
}

TEST(PXMLNameCache, AnswersOnlyWhatWasRememberedForThatNameAndScope)
{
    PXMLNameCache cache;
    const int scopeA = 0;
    const int scopeB = 0;
    const int answers[3] = {};
    // Each answer is checked as soon as it is remembered: where the scopes lie on the stack decides
    // whether two of them share a slot, and a later answer may then replace an earlier one.
    const void* answer = &answers[2];
    cache.remember(&scopeA, "count", 5, &answers[0]);
    ASSERT_TRUE(cache.find(&scopeA, "count", 5, answer));
    EXPECT_EQ(answer, &answers[0]);
    cache.remember(&scopeB, "count", 5, &answers[1]);
    ASSERT_TRUE(cache.find(&scopeB, "countdown", 5, answer)) << "only the name's bytes count";
    EXPECT_EQ(answer, &answers[1]);
    if (cache.find(&scopeA, "count", 5, answer)) {
        EXPECT_EQ(answer, &answers[0]) << "another scope's answer is never given";
    }
    cache.remember(nullptr, "count", 5, nullptr);
    ASSERT_TRUE(cache.find(nullptr, "count", 5, answer));
    EXPECT_EQ(answer, nullptr) << "an answer of none is kept too";
    EXPECT_FALSE(cache.find(&scopeA, "coun", 4, answer));
    EXPECT_FALSE(cache.find(&scopeA, "counts", 6, answer));
    EXPECT_FALSE(cache.find(&scopeA, "Count", 5, answer));

    const std::string longName(PXMLNameCache::kLongestName + 1, 'n');
    cache.remember(&scopeA, longName.c_str(), longName.size(), &answers[2]);
    EXPECT_FALSE(cache.find(&scopeA, longName.c_str(), longName.size(), answer)) << "long names are not kept";

    // Many names share slots: a name whose slot another took is not found, never found wrongly.
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) {
        names.push_back("attribute" + std::to_string(i));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        cache.remember(&scopeA, names[i].c_str(), names[i].size(), &names[i]);
    }
    size_t found = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const void* got = nullptr;
        if (cache.find(&scopeA, names[i].c_str(), names[i].size(), got)) {
            EXPECT_EQ(got, &names[i]) << names[i];
            ++found;
        }
    }
    EXPECT_GT(found, 0u);

    // Names of every length up to past 16 bytes that differ in one byte, wherever it stands, are
    // told apart: each is found with its own answer or not at all.
    std::vector<std::string> similar;
    for (size_t length = 1; length <= 18; ++length) {
        for (size_t at = 0; at < length; ++at) {
            std::string name(length, 'a');
            name[at] = 'b';
            similar.push_back(name);
        }
        similar.emplace_back(length, 'a');
    }
    for (const std::string& name : similar) {
        PXMLNameCache alone;
        alone.remember(&scopeA, name.c_str(), name.size(), &name);
        for (const std::string& other : similar) {
            const void* got = nullptr;
            EXPECT_EQ(alone.find(&scopeA, other.c_str(), other.size(), got), other == name)
                << "'" << name << "' and '" << other << "'";
        }
    }
}

struct OrderCase
{
    const char* what;
    uint32_t scope;
    uint32_t position;
    const char* name;
    bool found;
    uint32_t number;
    // Index into the test's records, 2 for none.
    uint32_t record;
};

TEST(PXMLNameOrder, AnswersOnlyTheNameRememberedAtThatPlace)
{
    // Scopes 0 and 2 share a layout, as addresses kClasses * 16 bytes apart do; 1 has its own.
    alignas(16) static const char scopes[PXMLNameOrder::kClasses * 16 + 16] = {};
    const void* const scopeOf[] = {scopes, scopes + 16, scopes + PXMLNameOrder::kClasses * 16};
    const int records[2] = {};
    const void* const recordOf[] = {&records[0], &records[1], nullptr};
    const std::string longest(PXMLNameOrder::kLongestName, 'n');
    const std::string tooLong(PXMLNameOrder::kLongestName + 1, 'n');
    PXMLNameOrder order;
    order.remember(scopeOf[0], 0, "count", 5, 11, recordOf[0]);
    order.remember(scopeOf[0], 1, "label", 5, 12, recordOf[1]);
    order.remember(scopeOf[0], 2, longest.c_str(), longest.size(), 13, nullptr);
    order.remember(scopeOf[0], 3, tooLong.c_str(), tooLong.size(), 14, recordOf[0]);
    order.remember(scopeOf[0], PXMLNameOrder::kPositions, "late", 4, 15, recordOf[0]);
    order.remember(scopeOf[1], 0, "count", 5, 21, recordOf[1]);
    const OrderCase cases[] = {
        {"remembered", 0, 0, "count", true, 11, 0},
        {"second position", 0, 1, "label", true, 12, 1},
        {"longest kept name", 0, 2, longest.c_str(), true, 13, 2},
        {"other class", 1, 0, "count", true, 21, 1},
        {"other position", 0, 1, "count", false, 0, 2},
        {"shorter name", 0, 0, "coun", false, 0, 2},
        {"longer name", 0, 0, "counts", false, 0, 2},
        {"one byte differs", 0, 0, "cOunt", false, 0, 2},
        {"name too long to keep", 0, 3, tooLong.c_str(), false, 0, 2},
        {"position too far to keep", 0, PXMLNameOrder::kPositions, "late", false, 0, 2},
        {"class sharing the layout", 2, 0, "count", false, 0, 2},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t number = 0;
        const void* record = nullptr;
        EXPECT_EQ(order.find(scopeOf[c.scope], c.position, c.name, std::strlen(c.name), number, record),
                  c.found);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(record, recordOf[c.record]);
    }

    order.remember(scopeOf[2], 1, "label", 5, 31, recordOf[0]);
    uint32_t number = 0;
    const void* record = nullptr;
    EXPECT_FALSE(order.find(scopeOf[0], 0, "count", 5, number, record))
        << "a class taking the layout clears it";
    EXPECT_FALSE(order.find(scopeOf[2], 0, "count", 5, number, record));
    ASSERT_TRUE(order.find(scopeOf[2], 1, "label", 5, number, record));
    EXPECT_EQ(number, 31u);
    EXPECT_EQ(record, recordOf[0]);
    ASSERT_TRUE(order.find(scopeOf[1], 0, "count", 5, number, record));
    EXPECT_EQ(number, 21u);
}

} // namespace
