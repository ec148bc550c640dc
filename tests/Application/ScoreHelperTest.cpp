/*
 * Checks how ScoreHelper counts encountered and collected diamonds per chunk, and the debug lines
 * it makes of the counts. The remembered diamond ids are kept apart from the counts, so replacing
 * or resetting the counts does not make an old id count again. The debug lines depend on two
 * global switches, which the fixture sets for its tests.
 */
#include "Application/ScoreHelper.h"

#include "Foundation/Constants.h"
#include "Foundation/Stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ScoreHelper, CountsADiamondIdOnceUntil500OthersFollowed)
{
    ScoreHelper score;
    score.addCollected("a", 7);
    score.addCollected("a", 7);
    EXPECT_EQ(score.getCollected("a"), 1);
    // Ids 1000 to 1498 and the 7 make 500 remembered ids; the next new one, 1499, pushes out the
    // 7.
    for (int32_t id = 1000; id < 1499; ++id) {
        score.addCollected("b", id);
    }
    // 499 others: 7 is still remembered.
    score.addCollected("a", 7);
    EXPECT_EQ(score.getCollected("a"), 1);
    score.addCollected("b", 1499);
    EXPECT_FALSE(score.isRecent(7));
    score.addCollected("a", 7);
    EXPECT_EQ(score.getCollected("a"), 2);
    EXPECT_EQ(score.getCollected("b"), 500);
}

TEST(ScoreHelper, SetCountsKeepsOnlyThatChunkAndResetKeepsTheRememberedIds)
{
    ScoreHelper score;
    score.addEncountered("a", 5);
    score.addCollected("b", 1);
    score.setCounts("c", 9, 4);
    EXPECT_EQ(score.getEncountered("a"), 0);
    EXPECT_EQ(score.getCollected("b"), 0);
    EXPECT_EQ(score.getEncountered("c"), 9);
    EXPECT_EQ(score.getCollected("c"), 4);
    score.reset();
    EXPECT_EQ(score.getCollected("c"), 0);
    // Id 1 was counted before setCounts and reset and is still remembered, so it adds nothing; had
    // reset forgotten it, the count would be 1.
    score.addCollected("b", 1);
    EXPECT_EQ(score.getCollected("b"), 0);
}

class ScoreDebugLines : public testing::Test
{
protected:
    void SetUp() override
    {
        DEBUGGING_ENABLE_CONSOLE = true;
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    }
    // Leaves the console off, the state that the test without the fixture needs when it runs after
    // these.
    void TearDown() override
    {
        DEBUGGING_ENABLE_CONSOLE = false;
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
    }
};

TEST_F(ScoreDebugLines, ShowTheLastFourEncounteredChunksInNameOrder)
{
    ScoreHelper score;
    ASSERT_TRUE(Stats::getInstance().hasGroup("Score"));
    score.addEncountered("c1", 1);
    // Read only: the chunk is in collected but not on the lines, which follow encountered.
    EXPECT_EQ(score.getCollected("zz"), 0);
    // The second argument is an id here, not an amount, so 3 raises the count by one.
    score.addCollected("c1", 3);
    std::vector<std::string> one = {"c1 - encountered: 1", "c1 - collected: 1", "", "", "", "", "", ""};
    EXPECT_EQ(score.getDebugTexts(), one);

    // Added out of order. With c1 there are six names; the last four by name fill the eight lines,
    // and c1 and c2 drop off.
    for (const char* chunk : {"c6", "c2", "c5", "c3", "c4"}) {
        score.addEncountered(chunk, 2);
    }
    std::vector<std::string> six = {
        "c3 - encountered: 2", "c3 - collected: 0", "c4 - encountered: 2", "c4 - collected: 0",
        "c5 - encountered: 2", "c5 - collected: 0", "c6 - encountered: 2", "c6 - collected: 0",
    };
    EXPECT_EQ(score.getDebugTexts(), six);
}

TEST(ScoreHelper, DebugLinesStayEmptyWithoutTheConsole)
{
    ScoreHelper score;
    score.addEncountered("a", 1);
    EXPECT_EQ(score.getDebugTexts(), std::vector<std::string>(8));
}

} // namespace
