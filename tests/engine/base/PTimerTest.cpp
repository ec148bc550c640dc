/*
 * Checks that ticks are nanoseconds, that the time in seconds starts near zero after initTimer,
 * and that neither reading runs backwards, with equal neighbouring readings allowed.
 */
#include "base/PTimer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PTimer, CountsForwardFromInit)
{
    EXPECT_EQ(Ruviv::getTickFrequency(), INT64_C(1000000000));
    ASSERT_EQ(Ruviv::initTimer(), Ruviv::PE_RESULT_NO_ERROR);
    double first = Ruviv::getTimeSeconds();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 60.0);

    int64_t ticks = Ruviv::getTicks();
    double previous = first;
    for (int i = 0; i < 1000; ++i) {
        double now = Ruviv::getTimeSeconds();
        EXPECT_GE(now, previous);
        previous = now;
    }
    EXPECT_GE(Ruviv::getTicks(), ticks);
}

} // namespace
