/*
 * Checks the random numbers: the generator by itself, the per-thread functions built on it, and
 * the ranges that draw from them. seedRandom() sets the calling thread's state and throws one draw
 * away, so a test replays the expected stream with a RandomGenerator of the same seed whose first
 * next() is dropped. The same replay shows whether a call drew a number, as the next randomInt()
 * would then be out of step. Seeding at first use is tested in child processes started from here.
 */
#include "Foundation/Random.h"
#include "Foundation/Range.h"

#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// The first draws of the generator from state 1, as the classic runtime generator gives them.
constexpr int32_t kSeedOneSequence[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};

// Draws from the calling thread's state, so it has to run on the thread whose sequence is wanted.
std::vector<int32_t> drawInts(int count)
{
    std::vector<int32_t> draws;
    for (int i = 0; i < count; ++i) {
        draws.push_back(randomInt());
    }
    return draws;
}

TEST(RandomGenerator, FollowsTheClassicSequenceFromSeedOne)
{
    // A generator built without a seed starts from state 1.
    RandomGenerator generator;
    for (int32_t expected : kSeedOneSequence) {
        EXPECT_EQ(generator.next(), expected);
    }
}

TEST(RandomGenerator, GeneratorsSeededAlikeDrawAlike)
{
    RandomGenerator a(123456789u);
    RandomGenerator b(5u);
    // seed() replaces the state completely and, unlike seedRandom(), discards no draw.
    b.seed(123456789u);
    for (int i = 0; i < 10000; ++i) {
        const int32_t draw = a.next();
        ASSERT_EQ(draw, b.next()) << "draw " << i;
        ASSERT_GE(draw, 0);
        ASSERT_LE(draw, kRandomMax);
    }
}

TEST(Random, SeedingDiscardsOneDrawOnTheMainThread)
{
    seedRandom(1);
    // Leaves out 41, the draw that seedRandom() throws away, so the first number expected is
    // 18467.
    const std::vector<int32_t> expected(std::begin(kSeedOneSequence) + 1, std::end(kSeedOneSequence));
    EXPECT_EQ(drawInts(static_cast<int>(expected.size())), expected);
}

TEST(Random, AFreshThreadFollowsSeedOne)
{
    TestSupport::runWithWatchdog([] {
        seedRandom(987654u);
        std::vector<int32_t> threadDraws;
        // The new thread has a state of its own that starts from seed 1. It has not called
        // seedRandom(), so nothing is discarded and its first draw is 41.
        std::thread thread([&] { threadDraws = drawInts(4); });
        thread.join();
        EXPECT_EQ(threadDraws,
                  std::vector<int32_t>(std::begin(kSeedOneSequence), std::begin(kSeedOneSequence) + 4));
        // The other thread's draws did not move this thread's state.
        RandomGenerator replay(987654u);
        replay.next();
        EXPECT_EQ(randomInt(), replay.next());
    });
}

TEST(Random, ThreadsSeededAlikeDrawAlike)
{
    TestSupport::runWithWatchdog([] {
        std::vector<int32_t> first;
        std::vector<int32_t> second;
        std::thread a([&] {
            seedRandom(4242u);
            first = drawInts(200);
        });
        std::thread b([&] {
            seedRandom(4242u);
            second = drawInts(200);
        });
        a.join();
        b.join();
        // This thread is seeded after the other two have ended and still gives the same 200
        // numbers, so the sequence depends on the seed and not on the thread or on how the threads
        // overlapped.
        seedRandom(4242u);
        EXPECT_EQ(first, second);
        EXPECT_EQ(first, drawInts(200));
    });
}

// The first seeding happens once per process, so these checks run in a fresh copy of this program
// that the parent starts with the environment set; in any other run they are skipped.
bool isFreshSeedChild()
{
    return std::getenv("PIMLOX_RANDOM_TEST_CHILD") != nullptr;
}

TEST(RandomInAFreshProcess, TheEnvironmentsSeedReplacesTheClock)
{
    if (!isFreshSeedChild()) {
        GTEST_SKIP() << "runs in the child of Random.AFixedSeedFromTheEnvironmentReplacesTheClock";
    }
    // Seeding from the environment discards one draw too, hence the dropped next(). The
    // randomInt() below has to be the first draw of the process, since an earlier one would
    // already have used up the first seeding.
    RandomGenerator expected(7);
    expected.next();
    EXPECT_EQ(randomInt(), expected.next());
    // The re-seed counter starts from the same number and grows by one a call.
    for (uint32_t counter = 8; counter <= 9; ++counter) {
        reseedRandom();
        // The first call seeds with 8 and the second with 9, and both throw one draw away again.
        RandomGenerator reseeded(counter);
        reseeded.next();
        EXPECT_EQ(randomInt(), reseeded.next());
    }
}

TEST(RandomInAFreshProcess, ASeedThatIsNotAWholeNumberLeavesTheClock)
{
    if (!isFreshSeedChild()) {
        GTEST_SKIP() << "runs in the child of Random.AFixedSeedFromTheEnvironmentReplacesTheClock";
    }
    const auto clock = static_cast<uint32_t>(std::time(nullptr));
    const int32_t drawn = randomInt();
    bool fromClock = false;
    // The clock may tick between the reading above and the seeding inside randomInt(), so the
    // following second is accepted as well.
    for (uint32_t second = clock; second <= clock + 1; ++second) {
        RandomGenerator expected(second);
        expected.next();
        fromClock = fromClock || expected.next() == drawn;
    }
    EXPECT_TRUE(fromClock);
}

TEST(Random, AFixedSeedFromTheEnvironmentReplacesTheClock)
{
    // The child inherits this variable, which lets the two tests above run there instead of being
    // skipped.
    TestSupport::ScopedEnvironment child("PIMLOX_RANDOM_TEST_CHILD", "1");
    // 7 is the one seed here that is taken. 7x has text behind the number, -3 is negative, and
    // 99999999999 lies above 4294967295, the largest unsigned 32-bit value; these three must fall
    // back to the clock.
    const struct
    {
        const char* seed;
        const char* test;
    } cases[] = {{"7", "TheEnvironmentsSeedReplacesTheClock"},
                 {"7x", "ASeedThatIsNotAWholeNumberLeavesTheClock"},
                 {"-3", "ASeedThatIsNotAWholeNumberLeavesTheClock"},
                 {"99999999999", "ASeedThatIsNotAWholeNumberLeavesTheClock"}};
    for (const auto& c : cases) {
        TestSupport::ScopedEnvironment seed("PIMLOX_RANDOM_SEED", c.seed);
        // /proc/self/exe names the running test program itself, and the filter picks the one test
        // that belongs to this seed.
        const TestSupport::ChildOutcome outcome = TestSupport::runProgram(
            {"/proc/self/exe", std::string("--gtest_filter=RandomInAFreshProcess.") + c.test});
        EXPECT_EQ(outcome.exitCode, 0) << c.seed << ": " << outcome.errors;
    }
}

TEST(Random, EmptyRangesGiveTheirMinimumWithoutDividingOrDrawing)
{
    struct Case
    {
        const char* name;
        int32_t (*draw)();
        int32_t expected;
    };
    // A range is empty when its upper bound lies below the lower one, and for randomBelow when the
    // bound is not positive; taking a remainder by 0 would crash the program. In the last case
    // even the width of the range overflows an int.
    const Case cases[] = {
        {"randomBelow(0)", [] { return randomBelow(0); }, 0},
        {"randomBelow(-3)", [] { return randomBelow(-3); }, 0},
        {"randomIntInclusive(5, 4)", [] { return randomIntInclusive(5, 4); }, 5},
        {"randomIntInclusive(INT_MAX, INT_MIN)", [] { return randomIntInclusive(INT_MAX, INT_MIN); },
         INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded anew for each case, so that the replay below starts from the same state.
        seedRandom(31u);
        EXPECT_EQ(c.draw(), c.expected);
        RandomGenerator replay(31u);
        replay.next();
        EXPECT_EQ(randomInt(), replay.next()) << "the generator moved";
    }
}

TEST(Random, IntegerDrawsStayWithinTheirRange)
{
    seedRandom(77u);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(randomIntInclusive(3, 3), 3);
        ASSERT_EQ(randomBelow(1), 0);
        const int32_t below = randomBelow(7);
        ASSERT_TRUE(below >= 0 && below < 7) << below;
        const int32_t inclusive = randomIntInclusive(-2, 2);
        ASSERT_TRUE(inclusive >= -2 && inclusive <= 2) << inclusive;
        // The full range holds 2^32 values, one more than a 32-bit width can express. One draw
        // gives at most kRandomMax, so the result gets no further than INT_MIN + kRandomMax.
        const int32_t wide = randomIntInclusive(INT_MIN, INT_MAX);
        ASSERT_TRUE(wide >= INT_MIN && wide <= INT_MIN + kRandomMax) << wide;
        const int32_t sign = randomSign();
        ASSERT_TRUE(sign == 1 || sign == -1) << sign;
    }
}

TEST(Random, FloatDrawsReachBothBoundsInEitherOrder)
{
    // The seeds whose first draw after seeding is 0 and 32767.
    struct Case
    {
        uint32_t seed;
        float a;
        float b;
        float expected;
    };
    // Draw 0 gives the smaller bound and draw 32767 the larger one, whichever argument holds it: 5
    // and 2 give 2 for the first seed and 5 for the second. The comparison is exact, so the
    // scaling has to hit both bounds without a rounding error.
    const Case cases[] = {
        {59255510u, 5.0f, 2.0f, 2.0f},
        {3712953046u, 5.0f, 2.0f, 5.0f},
        {59255510u, -1.0f, 3.0f, -1.0f},
        {3712953046u, -1.0f, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " a " << c.a << " b " << c.b);
        seedRandom(c.seed);
        EXPECT_EQ(randomFloat(c.a, c.b), c.expected);
    }
    seedRandom(9u);
    for (int i = 0; i < 2000; ++i) {
        const float f = randomFloat(5.0f, 2.0f);
        ASSERT_TRUE(f >= 2.0f && f <= 5.0f) << f;
        // The second argument is a share of the first: 10 with 0.5 spans 10 - 5 to 10 + 5.
        const float around = randomAround(10.0f, 0.5f);
        ASSERT_TRUE(around >= 5.0f && around <= 15.0f) << around;
        // The range applies to the size of the number; its sign may be either.
        const float withSign = randomFloatRandomSign(1.0f, 2.0f);
        ASSERT_TRUE(std::fabs(withSign) >= 1.0f && std::fabs(withSign) <= 2.0f) << withSign;
    }
}

TEST(Range, EqualBoundsGiveTheirValueWithoutADraw)
{
    seedRandom(55u);
    // A single value stands for both bounds.
    EXPECT_EQ(Range<float>(4.0f).getRandom(), 4.0f);
    EXPECT_EQ(Range<float>(4.0f, 4.0f).getRandom(), 4.0f);
    // The replay drops the draw lost to seeding and must then agree with the thread, which shows
    // that neither range above took a draw.
    RandomGenerator replay(55u);
    replay.next();
    EXPECT_EQ(randomInt(), replay.next());
}

TEST(Range, VectorDrawsOnlyTheComponentsThatVary)
{
    using Vectormath::Aos::Vector3;
    // x is fixed; y has its bounds the wrong way round; z varies.
    const Range<Vector3> range(Vector3(1.0f, 5.0f, 2.0f), Vector3(1.0f, 2.0f, 3.0f));
    seedRandom(8u);
    // The expected values are drawn by hand in the order the range must use, y before z, and with
    // y's bounds in rising order. x has equal bounds and takes no draw; if it did, y and z would
    // both move on by one.
    const float y = randomFloat(2.0f, 5.0f);
    const float z = randomFloat(2.0f, 3.0f);
    const int32_t after = randomInt();
    seedRandom(8u);
    const Vector3 v = range.getRandom();
    EXPECT_EQ(v.getX(), 1.0f);
    EXPECT_EQ(v.getY(), y);
    EXPECT_EQ(v.getZ(), z);
    EXPECT_EQ(randomInt(), after) << "two draws, no more";
    // A range of plain numbers accepts its bounds in falling order too.
    const Range<float> floats(3.0f, 1.0f);
    for (int i = 0; i < 100; ++i) {
        const float f = floats.getRandom();
        ASSERT_TRUE(f >= 1.0f && f <= 3.0f) << f;
    }
}

} // namespace
