/*
 * Checks which events a controller hands to a hook as its time moves from frame to frame. A test
 * fills the event list, connects it and, where wanted, the clock, then runs frames at chosen
 * times. Delivery happens while the packet is built, so no evaluation follows. Frames of one test
 * must share one block of instance data, because a frame's window starts where the previous one
 * ended.
 */
#include "EvaluationTestSupport.h"

#include "animation/PAnimationEventController.h"
#include "animation/PAnimationEventList.h"
#include "animation/PAnimationSet.h"
#include "animation/PTimeScaleOffsetController.h"
#include "core/PLinkHandler.h"

#include <vector>

namespace {

using Ruviv::PE_RESULT_NO_ERROR;

// The network instance's hook: records what it is given.
class RecordingHook final : public Ruviv::PAnimationEventHook
{
public:
    void onAnimationEvent(const Ruviv::PAnimationEvent& event, float, float) override
    {
        ids.push_back(event.id);
    }

    // Kept in order of delivery, which the loop test relies on.
    std::vector<int32_t> ids;
};

class PAnimationEventControllerTest : public AnimationTest::AnimationFixture
{
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        set = make<Ruviv::PAnimationSet>("set");
        clock = make<Ruviv::PTimeScaleOffsetController>("clock");
        // With a scale of 0 the global time drops out, and the offset set by frame() is the
        // clock's time.
        clock->setScale(0.0f);
        events = make<Ruviv::PAnimationEventList>("events");
        controller = make<Ruviv::PAnimationEventController>("controller");
        ASSERT_EQ(controller->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    }
    // One frame at `time`: the ids delivered.
    std::vector<int32_t> frame(float time, AnimationTest::InstanceData& data)
    {
        clock->setOffset(time);
        // A new hook for the call, so ids of earlier frames don't mix in.
        RecordingHook hook;
        // Starts at a value other than 0 to show that buildPacket() writes the size itself.
        uint32_t size = 7;
        EXPECT_EQ(controller->buildPacket(&hook, size, data.get()), nullptr);
        EXPECT_EQ(size, 0u);
        return hook.ids;
    }

    Ruviv::PAnimationSet* set = nullptr;
    Ruviv::PTimeScaleOffsetController* clock = nullptr;
    Ruviv::PAnimationEventList* events = nullptr;
    Ruviv::PAnimationEventController* controller = nullptr;
};

TEST_F(PAnimationEventControllerTest, FiresEachWindowIncludingItsEnds)
{
    ASSERT_EQ(events->insertEvent({0.5f, 5}), PE_RESULT_NO_ERROR);
    ASSERT_EQ(events->insertEvent({1.0f, 10}), PE_RESULT_NO_ERROR);
    ASSERT_EQ(controller->setEventList(events, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(controller->setInput(0, clock), PE_RESULT_NO_ERROR);
    struct Case
    {
        float time;
        std::vector<int32_t> delivered;
    };
    // The window from 0.2 to 0.7 holds the event at 0.5, and the one from 0.7 to 1.0 holds the
    // event on its end. Staying at 1.0 gives a window of no length whose ends still count, so id
    // 10 comes again.
    const Case kCases[] = {{0.2f, {}}, {0.7f, {5}}, {1.0f, {10}}, {1.0f, {10}}};
    AnimationTest::InstanceData data(controller);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time);
        EXPECT_EQ(frame(c.time, data), c.delivered);
    }
}

TEST_F(PAnimationEventControllerTest, ALoopDeliversToTheEndThenFromTheStart)
{
    ASSERT_EQ(events->insertEvent({0.05f, 1}), PE_RESULT_NO_ERROR);
    ASSERT_EQ(events->insertEvent({2.0f, 2}), PE_RESULT_NO_ERROR);
    ASSERT_EQ(controller->setEventList(events, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(controller->setInput(0, clock), PE_RESULT_NO_ERROR);
    AnimationTest::InstanceData data(controller);
    // Unused instance data makes the first window start at 0, so the event at 0.05 is in it.
    EXPECT_EQ(frame(1.9f, data), std::vector<int32_t>{1});
    // Time went back from 1.9 to 0.1: first the rest up to the event at 2.0, then 0 to 0.1 with
    // the event at 0.05.
    EXPECT_EQ(frame(0.1f, data), (std::vector<int32_t>{2, 1}));
}

TEST_F(PAnimationEventControllerTest, WithoutATimeControllerNothingChanges)
{
    // An event at 0 would fire if a missing clock were taken for time 0.
    ASSERT_EQ(events->insertEvent({0.0f, 1}), PE_RESULT_NO_ERROR);
    ASSERT_EQ(controller->setEventList(events, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    AnimationTest::InstanceData data(controller);
    EXPECT_TRUE(frame(0.5f, data).empty());
    for (uint32_t word : data.words) {
        EXPECT_EQ(word, 0u);
    }
    EXPECT_EQ(controller->getInputType(0), Ruviv::kAnimationConnectionTime);
    EXPECT_EQ(controller->setInput(1, clock), Ruviv::PE_RESULT_OUT_OF_RANGE);
    char name[16];
    EXPECT_EQ(controller->getInputName(0, name, 15), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(controller->getInputName(0, nullptr, 16), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
}

} // namespace
