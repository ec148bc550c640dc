/*
 * Checks that progress, as done out of total, picks a step from a table and that the step picks a
 * dance.
 */
#include "Server/TotemDances.h"

#include <gtest/gtest.h>

namespace {

TEST(TotemDances, SharesGiveStepsAndStepsGiveDances)
{
    // Shares of 0.39 and 0.4 fall on either side of a step, as do 0.949 and 0.95. An empty total
    // or negative progress gives step 0.
    const struct {
        int32_t done, total, step, dance;
    } cases[] = {
        {0, 10, 0, 0},  {39, 100, 0, 0}, {4, 10, 1, 1},    {1, 2, 2, 1},  {17, 20, 6, 3},
        {949, 1000, 7, 3}, {19, 20, 8, 3}, {1, 1, 9, 0}, {3, 0, 0, 0}, {-1, 10, 0, 0},
    };
    const TotemDances dances;
    for (const auto& test : cases) {
        const int32_t step = dances.getStepForProgress(test.done, test.total);
        EXPECT_EQ(step, test.step) << test.done << "/" << test.total;
        EXPECT_EQ(dances.getDance(step), test.dance) << test.done << "/" << test.total;
    }
}

TEST(TotemDances, AStepOutsideTheTableTakesTheNearestDance)
{
    const TotemDances dances;
    EXPECT_EQ(dances.getDance(-3), 0);
    EXPECT_EQ(dances.getDance(12), dances.getDance(9));
    EXPECT_EQ(dances.getDance(8), 3);
}

TEST(TotemDances, DanceNamesFollowTheLiteralWithTheNumber)
{
    EXPECT_EQ(TotemDances::getDanceName(2), "dance 02");
    // The 0 belongs to the literal and is not padding, so two digits give 012.
    EXPECT_EQ(TotemDances::getDanceName(12), "dance 012");
}

} // namespace
