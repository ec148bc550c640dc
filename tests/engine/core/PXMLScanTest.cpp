#include "core/detail/PXMLScan.h"

#include "core/detail/PXMLNumbers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace Ruviv::detail;

// Random texts over the bytes the scans tell apart, some in the writer's form of data bytes: one or
// two digits and a blank, a line end after every 32.
std::string randomText(std::mt19937& random, size_t length, bool writerForm)
{
    static const char kBytesUsed[] = "0123456789abcdefABCDEF \n\t\r\"<>=/xg\x80";
    std::string text;
    for (uint32_t values = 0; text.size() < length; ++values) {
        if (writerForm && random() % 40 != 0) {
            text += "0123456789abcdef"[random() % 16];
            if (random() % 16 != 0) {
                text += "0123456789abcdef"[random() % 16];
            }
            text += values % 32 == 31 ? " \n" : " ";
        } else {
            text += kBytesUsed[random() % (sizeof(kBytesUsed) - 1)];
        }
    }
    return text;
}

bool isBlank(char c)
{
    return kXMLBytes.blank[static_cast<uint8_t>(c)];
}

TEST(PXMLScan, RunsAndQuotesEndWhereTheBytesSay)
{
    std::mt19937 random(77u);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = randomText(random, random() % 80, i % 2 == 0);
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        for (size_t at = 0; at <= text.size(); ++at) {
            size_t plainEnd = at;
            while (plainEnd < text.size() && kXMLBytes.plain[bytes[plainEnd]]) {
                ++plainEnd;
            }
            const size_t quote = text.find('"', at);
            ASSERT_EQ(findXMLPlainRunEnd(bytes, at, text.size()), plainEnd) << "'" << text << "' from " << at;
            ASSERT_EQ(findXMLQuote(bytes, at, text.size()), quote == std::string::npos ? text.size() : quote)
                << "'" << text << "' from " << at;
        }
    }
}

// The values read are the tokens the text starts with, each read as parseXMLHexByte reads it and
// ended by a blank the text holds; the position stands after the blank of the last one when all
// wanted were read, else within the blanks before the next token. Texts in the writer's form are
// read to their end or to the count wanted.
TEST(PXMLScan, HexadecimalBytesAreTheTextsLeadingValues)
{
    std::mt19937 random(1234u);
    for (int i = 0; i < 20000; ++i) {
        const bool writerForm = i % 2 == 0;
        const std::string text = randomText(random, random() % 400, writerForm);
        const uint64_t wanted = random() % 3 == 0 ? random() % 200 : 1000;
        SCOPED_TRACE("'" + text + "' wanted " + std::to_string(wanted));
        std::vector<uint8_t> out(1000, 0x5A);
        uint64_t taken = 0;
        const size_t at = readXMLHexBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0,
                                          out.data(), wanted, taken);
        ASSERT_LE(taken, wanted);
        ASSERT_LE(at, text.size());
        size_t cursor = 0;
        for (uint64_t v = 0; v < taken; ++v) {
            while (cursor < text.size() && isBlank(text[cursor])) {
                ++cursor;
            }
            const size_t start = cursor;
            while (cursor < text.size() && !isBlank(text[cursor])) {
                ASSERT_LT(kXMLHexDigits.value[static_cast<uint8_t>(text[cursor])], 16) << "value " << v;
                ++cursor;
            }
            ASSERT_LT(cursor, text.size()) << "value " << v << " has no blank after it";
            ASSERT_EQ(out[v], parseXMLHexByte(text.data() + start, text.data() + cursor)) << "value " << v;
            ++cursor;
        }
        EXPECT_EQ(out[taken], 0x5A) << "nothing is written past the values read";
        if (taken == wanted) {
            EXPECT_EQ(at, taken == 0 ? 0 : cursor);
            continue;
        }
        ASSERT_GE(at, cursor);
        for (size_t c = cursor; c < at; ++c) {
            ASSERT_TRUE(isBlank(text[c])) << "byte " << c << " consumed past the last value";
        }
        // Values of one or two digits alone are left only without a blank after them or where
        // fewer than three bytes are left.
        bool shortValues = text.find_first_not_of("0123456789abcdefABCDEF \n\t\r") == std::string::npos;
        for (size_t c = 2; shortValues && c < text.size(); ++c) {
            shortValues = isBlank(text[c]) || isBlank(text[c - 1]) || isBlank(text[c - 2]);
        }
        if (shortValues) {
            size_t next = at;
            while (next < text.size() && isBlank(text[next])) {
                ++next;
            }
            const bool ended = text.find_first_of(" \n\t\r", next) != std::string::npos;
            EXPECT_TRUE(!ended || text.size() - next < 3) << "a value of one or two digits left at " << next;
        }
    }
}

} // namespace
