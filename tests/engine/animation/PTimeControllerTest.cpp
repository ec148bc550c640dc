/*
 * Checks how time controllers work out their time, in which order the name queries test their
 * arguments, and how an animation packet is laid out in memory. Controllers are linked through
 * setParent or setInput, and reading the last one takes the parent's time into account, so the
 * tests set values upstream and read downstream. The global clock is shared by the controllers and
 * is moved through advanceGlobalTime, so expected times count from a clock at zero.
 */
#include "AnimationTestSupport.h"

#include "animation/PAnimationPacket.h"
#include "animation/PTimeIntervalController.h"
#include "animation/PTimeScaleOffsetController.h"
#include "core/PLinkHandler.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Ruviv::PE_RESULT_NO_ERROR;
using Ruviv::PTimeController;

using PTimeControllerTest = AnimationTest::AnimationFixture;

TEST_F(PTimeControllerTest, IntervalWrapsItsParentTime)
{
    struct Case
    {
        float base;
        float range;
        float start;
        float parent;
        float expected;
    };
    // The time is the base plus the parent time less the start, wrapped into the range. Parent 4
    // with range 3 wraps to 1 and gives 2 + 1 = 3; parent -1 wraps up to 2 and gives 4. A negative
    // range runs downwards from the base, so parent 1 gives 2 - 1 = 1. A full range lands on the
    // base again, and a range of 0 stays there.
    constexpr Case kCases[] = {
        {2, 3, 0, 0, 2},       {2, 3, 0, 4, 3},  {2, 3, 0, 3, 2},  {2, 3, 0, -1, 4},
        {2, 3, 0, 1.5f, 3.5f}, {2, -3, 0, 1, 1}, {2, -3, 0, 3, 2}, {2, -3, 0, 0, 2},
        {2, 3, 1, 1, 2},       {2, 3, 1, 0, 4},  {2, 0, 0, 7, 2},
    };
    auto* parent = make<Ruviv::PTimeScaleOffsetController>("parent");
    auto* interval = make<Ruviv::PTimeIntervalController>("interval");
    ASSERT_EQ(interval->setParent(parent, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    // With scale 0 the parent's time is just its offset, whatever the global clock says, so each
    // case can set the parent time exactly.
    parent->setScale(0.0f);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " range " << c.range << " start " << c.start
                                        << " parent " << c.parent);
        interval->setLocalBase(c.base);
        interval->setLocalRange(c.range);
        interval->setStartTime(c.start);
        parent->setOffset(c.parent);
        EXPECT_FLOAT_EQ(interval->getTime(), c.expected);
    }
}

TEST_F(PTimeControllerTest, TheGlobalClockOnlyMovesForward)
{
    struct Case
    {
        float dt;
        Ruviv::PResult result;
        float after;
    };
    // A negative step is refused and leaves the clock at 0.5, while a step of zero is valid and
    // changes nothing. The rows build on each other, as the clock is not reset between them.
    constexpr Case kCases[] = {
        {0.5f, PE_RESULT_NO_ERROR, 0.5f},
        {-0.1f, Ruviv::PE_RESULT_OUT_OF_RANGE, 0.5f},
        {0.0f, PE_RESULT_NO_ERROR, 0.5f},
        {0.25f, PE_RESULT_NO_ERROR, 0.75f},
    };
    auto* clock = make<PTimeController>("clock");
    auto* scaled = make<Ruviv::PTimeScaleOffsetController>("scaled");
    auto* frozen = make<Ruviv::PTimeScaleOffsetController>("frozen");
    ASSERT_EQ(scaled->setParent(clock, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    // The scale applies before the offset: a clock at 0.75 reads as 0.75 * 2 + 1 = 2.5.
    scaled->setScale(2.0f);
    scaled->setOffset(1.0f);
    frozen->setScale(0.0f);
    frozen->setOffset(3.0f);
    EXPECT_EQ(clock->getTime(), 0.0f);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt);
        EXPECT_EQ(PTimeController::advanceGlobalTime(c.dt), c.result);
        EXPECT_FLOAT_EQ(clock->getTime(), c.after);
        EXPECT_FLOAT_EQ(scaled->getTime(), c.after * 2.0f + 1.0f);
        EXPECT_FLOAT_EQ(frozen->getTime(), 3.0f);
    }
}

// Parents read from a file may form a loop: the time stays a number instead of recursing for ever.
TEST_F(PTimeControllerTest, ALoopOfParentsEnds)
{
    auto* first = make<Ruviv::PTimeScaleOffsetController>("first");
    auto* second = make<Ruviv::PTimeIntervalController>("second");
    // Both links are accepted although the second closes the loop, so the loop has to be cut when
    // the time is read, not when the parents are set.
    ASSERT_EQ(first->setInput(0, second), PE_RESULT_NO_ERROR);
    ASSERT_EQ(second->setInput(0, first), PE_RESULT_NO_ERROR);
    first->setOffset(0.5f);
    second->setLocalRange(10.0f);
    ASSERT_EQ(PTimeController::advanceGlobalTime(1.0f), PE_RESULT_NO_ERROR);
    // Only a finite result is required; the value a loop settles on is not fixed here.
    EXPECT_TRUE(std::isfinite(first->getTime()));
    EXPECT_TRUE(std::isfinite(second->getTime()));
}

// One call of a name query. The flag chooses between a real buffer and null, and the size is what
// the query is told, not the length of the array behind it.
struct NameCase
{
    uint32_t index;
    bool buffer;
    uint32_t size;
    Ruviv::PResult result;
};

void checkNames(const char* expected, const std::vector<NameCase>& cases,
                const std::function<Ruviv::PResult(uint32_t, char*, uint32_t)>& query)
{
    for (const NameCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << expected << " index " << c.index << " buffer " << c.buffer << " size " << c.size);
        // The array must hold the longest name used here, 22 characters and the terminator. What a
        // failed query leaves in it is not checked.
        char buffer[64] = {};
        EXPECT_EQ(query(c.index, c.buffer ? buffer : nullptr, c.size), c.result);
        if (c.result == PE_RESULT_NO_ERROR) {
            EXPECT_STREQ(buffer, expected);
        }
    }
}

// The checks of each name query come in the order its callers rely on.
TEST_F(PTimeControllerTest, ConnectionNamesCheckInTheirOrder)
{
    auto* interval = make<Ruviv::PTimeIntervalController>("interval");
    // The name needs 5 bytes with its terminator. A bad index wins over a null buffer and a size
    // of 0, so the index is tested first; null with size 4 reports the size, so the size is tested
    // before the pointer.
    checkNames("Time",
               {{0, true, 5, PE_RESULT_NO_ERROR},
                {1, false, 0, Ruviv::PE_RESULT_OUT_OF_RANGE},
                {0, false, 4, Ruviv::PE_RESULT_INSUFFICIENT_DATA},
                {0, false, 5, Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT}},
               [&](uint32_t i, char* b, uint32_t s) { return interval->getOutputName(i, b, s); });
    // The name has 22 characters, so 23 bytes are needed. Null with size 0 reports the pointer
    // here: input names test the pointer before the size, the reverse of output names.
    checkNames("Parent Time Controller",
               {{0, true, 23, PE_RESULT_NO_ERROR},
                {1, false, 0, Ruviv::PE_RESULT_OUT_OF_RANGE},
                {0, false, 0, Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT},
                {0, true, 22, Ruviv::PE_RESULT_INSUFFICIENT_DATA}},
               [&](uint32_t i, char* b, uint32_t s) { return interval->getInputName(i, b, s); });
    EXPECT_EQ(interval->getInputType(0), Ruviv::kAnimationConnectionTime);
    // The output type does not depend on the index: 3 gives the time type, although the name query
    // already refuses index 1.
    EXPECT_EQ(interval->getOutputType(3), Ruviv::kAnimationConnectionTime);
    EXPECT_EQ(interval->setInput(1, nullptr), Ruviv::PE_RESULT_OUT_OF_RANGE);
    auto* clock = make<PTimeController>("clock");
    // A plain time controller has no parent slot, so even index 0, which an interval controller
    // accepts, is out of range.
    EXPECT_EQ(clock->getInputCount(), 0u);
    EXPECT_EQ(clock->setInput(0, interval), Ruviv::PE_RESULT_OUT_OF_RANGE);
}

// With 16-byte transfer entries (a count and a pointer) the list needs no padding entry.
using PAnimationPacketTest = AnimationTest::AnimationFixture;

TEST_F(PAnimationPacketTest, SizesAndLayout)
{
    struct Case
    {
        uint32_t transfers;
        uint32_t parameters;
        uint32_t size;
        uint32_t parameterOffset;
    };
    // The parameters start at 16 * (transfers + 1), and their bytes are rounded up to a multiple
    // of 16. For 2 transfers and 17 bytes the offset is 48 and the size 48 + 32 = 80.
    constexpr Case kCases[] = {
        {0, 0, 16, 16}, {0, 4, 32, 16}, {1, 4, 48, 32}, {1, 16, 48, 32}, {2, 17, 80, 48}, {3, 8, 80, 64},
    };
    // The sizes in the table hold only for 16-byte entries, so a platform with another layout
    // stops at compile time rather than failing case by case.
    static_assert(sizeof(Ruviv::PAnimationTransfer) == 16);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << c.transfers << " transfers, " << c.parameters << " parameter bytes");
        EXPECT_EQ(Ruviv::PAnimationPacket::getSize(c.transfers, c.parameters), c.size);
        uint32_t size = 0;
        void* packet = Ruviv::PAnimationPacket::allocate(c.transfers, c.parameters, size);
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(Ruviv::PAnimationPacket::getTransferCount(packet), c.transfers);
        EXPECT_EQ(static_cast<char*>(Ruviv::PAnimationPacket::getParameters(packet)) -
                      static_cast<char*>(packet),
                  c.parameterOffset);
        // As the parameter offsets are multiples of 16, an aligned packet gives aligned parameters
        // too.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(packet) % 16, 0u);
    }
}

} // namespace
