/*
 * Checks the byte form in which an entry's level arrays travel as a leaderboard attachment,
 * calling the serialise and parse functions directly without a fixture. One test fixes the exact
 * bytes and reads them back into an equal entry; the other feeds the parser short or odd input and
 * checks how much of each array survives.
 */
#include "Leaderboards/LeaderboardManagerPC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Callbacks = LeaderboardManagerPC::SteamCallbacks;

// The values show byte order and sign: 0x01020304 must come out as 4, 3, 2, 1 and the best of -1
// as four 0xff bytes.
LeaderboardEntryData twoNormalOneSecret()
{
    LeaderboardEntryData entry;
    entry.levelUnlocked = {true, false};
    entry.secretLevelUnlocked = {true};
    entry.secretDiamond = {false};
    entry.levelBest = {12, -1};
    entry.levelLast = {0x01020304, 7};
    return entry;
}

TEST(LeaderboardAttachment, TwoNormalAndOneSecretLevelMakeFortyBytesInTableOrder)
{
    // Each array is a four-byte count, low byte first, then one byte per bool or four per int: 6 +
    // 5 + 5 + 12 + 12 = 40 bytes.
    const Bytes golden = {
        2, 0, 0, 0, 1, 0,                           // normal unlocked
        1, 0, 0, 0, 1,                              // secret unlocked
        1, 0, 0, 0, 0,                              // secret diamonds
        2, 0, 0, 0, 12, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, // best
        2, 0, 0, 0, 4, 3, 2, 1, 7, 0, 0, 0,         // last
    };
    Bytes bytes = Callbacks::serializeEntry(twoNormalOneSecret());
    EXPECT_EQ(bytes.size(), 40u);
    EXPECT_EQ(bytes, golden);
    // Name, score and ranks are not in the bytes; the caller hands them to the parser.
    LeaderboardEntryData parsed = Callbacks::parseEntry(bytes.data(), bytes.size(), 5, L"Ünï", 3, 4);
    LeaderboardEntryData expected = twoNormalOneSecret();
    expected.name = L"Ünï";
    expected.score = 5;
    expected.rank = 3;
    expected.displayRank = 4;
    EXPECT_EQ(parsed, expected);
}

struct ParseCase
{
    const char* what;
    Bytes bytes;
    std::vector<bool> unlocked;
    std::vector<bool> secret;
    std::vector<bool> diamonds;
    std::vector<int32_t> best;
    std::vector<int32_t> last;
};

TEST(LeaderboardAttachment, ParsingStopsWhereTheBytesEnd)
{
    // Whole elements read before the end are kept: a count of 3 with two bytes left gives two
    // bools, and an int with only two of its bytes is dropped. A count of -1 uses up just its own
    // four bytes, so the next array still parses.
    const ParseCase cases[] = {
        {"only the bool arrays", {1, 0, 0, 0, 5, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1}, {true}, {false}, {true}, {}, {}},
        {"a count above the bytes left", {3, 0, 0, 0, 1, 1}, {true, true}, {}, {}, {}, {}},
        {"a negative count reads nothing", {0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 1}, {}, {true}, {}, {}, {}},
        {"0 bytes", {}, {}, {}, {}, {}, {}},
        {"a cut count", {1, 0}, {}, {}, {}, {}, {}},
        {"a cut int element",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 1, 2},
         {}, {}, {}, {9}, {}},
        {"a huge count", {0xff, 0xff, 0xff, 0x7f, 1}, {true}, {}, {}, {}, {}},
    };
    for (const ParseCase& test : cases) {
        LeaderboardEntryData entry = Callbacks::parseEntry(test.bytes.data(), test.bytes.size(), 1, L"n", 2, 2);
        EXPECT_EQ(entry.levelUnlocked, test.unlocked) << test.what;
        EXPECT_EQ(entry.secretLevelUnlocked, test.secret) << test.what;
        EXPECT_EQ(entry.secretDiamond, test.diamonds) << test.what;
        EXPECT_EQ(entry.levelBest, test.best) << test.what;
        EXPECT_EQ(entry.levelLast, test.last) << test.what;
        EXPECT_EQ(entry.name, L"n") << test.what;
    }
}

} // namespace
