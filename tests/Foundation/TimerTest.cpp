#include "Foundation/Timer.h"

#include <gtest/gtest.h>

namespace {

TEST(Timer, StartRunsOnFromTheTimeLeft)
{
    struct Case
    {
        float remaining;
        bool running;
        bool finished;
    };
    // A finished timer with nothing left, one stopped half-way, one already running.
    const Case cases[] = {{0.0f, false, true}, {1.5f, false, false}, {2.0f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "remaining " << c.remaining);
        Timer timer;
        timer.duration = 3.0f;
        timer.remainingTime = c.remaining;
        timer.running = c.running;
        timer.finished = c.finished;
        timer.start();
        EXPECT_TRUE(timer.running);
        EXPECT_FALSE(timer.finished);
        EXPECT_EQ(timer.remainingTime, c.remaining);
        EXPECT_EQ(timer.duration, 3.0f);
    }
}

} // namespace
