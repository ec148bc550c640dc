/*
 * Plays animations through a controller and checks the slots it writes, the state it keeps between
 * frames, its packet sizes and its error codes. A test adds animations and channels to the set,
 * calls play() to build the target table and select an animation, then evaluates at chosen times.
 * Results are read by table position. The instance data carries the last key index from one
 * evaluation to the next, so the order of sampled times is part of several tests.
 */
#include "EvaluationTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationSet.h"
#include "animation/PTimeScaleOffsetController.h"
#include "core/PAnimationChannelType.h"
#include "core/PLinkHandler.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using AnimationTest::InstanceData;
using AnimationTest::Slots;
using Ruviv::PE_RESULT_NO_ERROR;

// A set with one animation, a controller on it and a frozen clock the tests move by hand.
class PAnimationControllerTest : public AnimationTest::AnimationFixture
{
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        set = make<Ruviv::PAnimationSet>("set");
        clock = make<Ruviv::PTimeScaleOffsetController>("clock");
        // With a zero scale the clock's time is just its offset, which at() sets before each
        // evaluation.
        clock->setScale(0.0f);
        controller = make<Ruviv::PAnimationController>("controller");
        ASSERT_EQ(controller->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(controller->setInput(0, clock), PE_RESULT_NO_ERROR);
    }

    // Adding an animation doesn't refresh the target table; that waits for play(), after the
    // channels are in place.
    Ruviv::PAnimation* addAnimation(const std::string& name)
    {
        auto* animation = make<Ruviv::PAnimation>(name.c_str());
        EXPECT_EQ(set->addAnimation(animation), PE_RESULT_NO_ERROR);
        return animation;
    }
    void addChannel(Ruviv::PAnimation* animation, const char* target, const char* keyType,
                    const std::vector<float>& times, const std::vector<float>& values)
    {
        // Combines animation, target and key type, so channels for the same target in two
        // animations get different names.
        const std::string name = std::string(animation->getName()) + "-" + target + "-" + keyType;
        EXPECT_EQ(
            animation->addChannel(AnimationTest::makeChannel(database, name, keyType, times, values), target),
            PE_RESULT_NO_ERROR);
    }
    // Builds the set's table and plays `animation`.
    void play(Ruviv::PAnimation* animation)
    {
        // Positions refer to the rebuilt table, so tests call position() after play() and add
        // their channels and constants before it.
        ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
        ASSERT_EQ(controller->setAnimation(animation, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    }
    int32_t position(const char* target, const char* keyType) const
    {
        return set->findTargetTableEntry(Ruviv::PAnimationChannelType::find(keyType),
                                         set->findTargetName(target));
    }
    // Passing the same data again continues from the key found last time; passing fresh data
    // starts the search anew.
    Slots at(float time, InstanceData& data)
    {
        clock->setOffset(time);
        return AnimationTest::evaluate(controller, {}, data.get());
    }

    Ruviv::PAnimationSet* set = nullptr;
    Ruviv::PTimeScaleOffsetController* clock = nullptr;
    Ruviv::PAnimationController* controller = nullptr;
};

TEST_F(PAnimationControllerTest, SamplesTranslationsAndHoldsUserAttributes)
{
    auto* walk = addAnimation("walk");
    addChannel(walk, "hips", "Translation", {0, 1, 2}, {0, 0, 0, 10, 0, 0, 20, 0, 0});
    addChannel(walk, "#mesh#attr:glow", "UserAttributeFloat", {0, 1, 2}, {0, 10, 20});
    addChannel(walk, "tail", "Scale", {0.5f}, {3, 4, 5});
    play(walk);
    const int32_t hips = position("hips", "Translation");
    const int32_t glow = position("#mesh#attr:glow", "UserAttributeFloat");
    const int32_t tail = position("tail", "Scale");
    // The positions are signed and used as indices below, so a missing target has to stop the test
    // here.
    ASSERT_GE(hips, 0);
    ASSERT_GE(glow, 0);
    ASSERT_GE(tail, 0);
    struct Case
    {
        float time;
        float translation;
        float attribute;
    };
    // Translations blend and user attributes hold the last key reached: at 1.9 they give 19 and
    // 10. Before the first key the controller holds its value, so -1 gives 0, where
    // PAnimationChannel::sample would extrapolate.
    constexpr Case kCases[] = {{0.5f, 5, 0}, {-1, 0, 0}, {1, 10, 10}, {5, 20, 20}, {1.9f, 19, 10}, {0, 0, 0}};
    InstanceData data(controller);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time);
        const Slots slots = at(c.time, data);
        ASSERT_TRUE(slots[hips].isPresent());
        EXPECT_FLOAT_EQ(slots[hips].value[0], c.translation);
        EXPECT_EQ(slots[hips].entry.keyType, Ruviv::PAnimationChannelType::find("Translation"));
        EXPECT_FLOAT_EQ(slots[glow].value[0], c.attribute);
        // One key holds at every time.
        EXPECT_FLOAT_EQ(slots[tail].value[1], 4.0f);
    }
}

TEST_F(PAnimationControllerTest, RotationsTakeTheShorterArcAndBlendByAngle)
{
    // Quaternions store half angles: sqrt(0.5) is the sine and cosine of 45 degrees for a
    // 90-degree turn, and 1.04719755 is 60 degrees in radians for a 120-degree turn.
    const float h90 = std::sqrt(0.5f);
    const float c120 = std::cos(1.04719755f);
    const float s120 = std::sin(1.04719755f);
    auto* turn = addAnimation("turn");
    // Identity to -(90 degrees about z): the second key is negated for the blend.
    addChannel(turn, "flip", "Rotation", {0, 1}, {0, 0, 0, 1, 0, 0, -h90, -h90});
    addChannel(turn, "near", "Rotation", {0, 1}, {0, 0, 0, 1, 0, 0, h90, h90});
    addChannel(turn, "far", "Rotation", {0, 1}, {0, 0, 0, 1, 0, 0, s120, c120});
    // The dot products with identity are -0.707, 0.707 and 0.5. The first two are large enough in
    // size for a linear blend, while the third needs the spherical one.
    play(turn);
    InstanceData data(controller);
    const Slots slots = at(0.5f, data);
    const Slots& s = slots;
    const auto& flip = s[position("flip", "Rotation")].value;
    const auto& near = s[position("near", "Rotation")].value;
    const auto& far = s[position("far", "Rotation")].value;
    // Linear halfway between -identity and -(90 degrees): not normalised.
    EXPECT_FLOAT_EQ(flip[2], -h90 / 2);
    // Halfway from (0, 0, 0, -1) to the stored second key: (-1 - 0.7071) / 2 = -0.854. This is the
    // near result with every sign flipped, so both describe the same turn.
    EXPECT_FLOAT_EQ(flip[3], (-1 - h90) / 2);
    EXPECT_FLOAT_EQ(near[2], h90 / 2);
    EXPECT_FLOAT_EQ(near[3], (1 + h90) / 2);
    // Spherical halfway at 60 degrees: a unit quaternion.
    EXPECT_NEAR(far[2], std::sin(0.52359878f), 1e-5f);
    // The two quaternions are 60 degrees apart, so halfway lies at 30 degrees, 0.52359878 in
    // radians. That is a 60-degree turn, half of the full 120.
    EXPECT_NEAR(far[3], std::cos(0.52359878f), 1e-5f);
}

// A long channel sampled at its end, then at its start: the key below the window is found by the
// binary search and kept as the state.
TEST_F(PAnimationControllerTest, JumpsAndShorterAnimationsAreFound)
{
    std::vector<float> times;
    std::vector<float> values;
    for (int k = 0; k < 40; ++k) {
        times.push_back(static_cast<float>(k));
        // Key k holds 2k, so a sampled x value is twice the time.
        values.insert(values.end(), {static_cast<float>(k) * 2, 0, 0});
    }
    auto* run = addAnimation("run");
    addChannel(run, "hips", "Translation", times, values);
    auto* hop = addAnimation("hop");
    addChannel(hop, "hips", "Translation", {0, 1, 2}, {100, 0, 0, 110, 0, 0, 120, 0, 0});
    play(run);
    const int32_t hips = position("hips", "Translation");
    InstanceData data(controller);
    struct Case
    {
        float time;
        float expected;
        uint32_t state;
    };
    // The cases share one set of instance data, so each starts from the key the previous one left.
    // Going from 39 back to 0.5 forces a long jump backwards. At 39.25, past the last key, the
    // value holds at 78. The row for time 20 comes last on purpose, because its state is needed
    // after the loop.
    constexpr Case kCases[] = {{38.5f, 77, 38}, {39.25f, 78, 39}, {0.5f, 1, 0}, {2.5f, 5, 2}, {20, 40, 20}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time);
        EXPECT_FLOAT_EQ(at(c.time, data)[hips].value[0], c.expected);
        // The animation has one channel, so the first word holds that channel's key index.
        EXPECT_EQ(data.words[0], c.state);
    }
    // The state 20 lies past the shorter animation's last key: clamped before sampling.
    ASSERT_EQ(controller->setAnimation(hop, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    // Halfway between the keys at 1 and 2: 110 + 0.5 × 10 = 115. The hop animation was already in
    // the set when the table was built, so no rebuild is needed for the switch.
    EXPECT_FLOAT_EQ(at(1.5f, data)[hips].value[0], 115.0f);
    EXPECT_EQ(data.words[0], 1u);
}

// Mixes one keyed channel with two constant ones. The transfers come to 2 × 1 + 1 + 1 = 4, or 64
// bytes, and the parameters to 16 + 12 = 28, which takes 32 once rounded up to a multiple of 16.
TEST_F(PAnimationControllerTest, ConstantChannelsAndPacketSizes)
{
    auto* pose = addAnimation("pose");
    addChannel(pose, "hips", "Translation", {0, 1}, {0, 0, 0, 1, 1, 1});
    // The count comes first, since the value, target and key type of each constant channel are
    // then set by index.
    ASSERT_EQ(pose->setConstantChannelCount(2), PE_RESULT_NO_ERROR);
    const float fov[4] = {0.8f, 0, 0, 0};
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    ASSERT_EQ(pose->setConstantChannelValue(0, fov), PE_RESULT_NO_ERROR);
    ASSERT_EQ(pose->setConstantChannelTarget(0, "#camera"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(pose->setConstantChannelKeyType(0, Ruviv::PAnimationChannelType::find("CameraFov")),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(pose->setConstantChannelValue(1, colour), PE_RESULT_NO_ERROR);
    ASSERT_EQ(pose->setConstantChannelTarget(1, "#light"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(pose->setConstantChannelKeyType(1, Ruviv::PAnimationChannelType::find("LightColor")),
              PE_RESULT_NO_ERROR);
    play(pose);
    InstanceData data(controller);
    const Slots slots = at(0.5f, data);
    EXPECT_FLOAT_EQ(slots[position("#camera", "CameraFov")].value[0], 0.8f);
    EXPECT_FLOAT_EQ(slots[position("#light", "LightColor")].value[2], 0.25f);
    EXPECT_FLOAT_EQ(slots[position("hips", "Translation")].value[1], 0.5f);
    // Transfers: 2 per channel, the binding and one block of constants (4 x 16 bytes); parameters:
    // 16 bytes and 12 per channel.
    EXPECT_EQ(controller->getPacketSize(), 16u + 64u + 32u);
    uint32_t size = 0;
    clock->setOffset(0.0f);
    EXPECT_NE(controller->buildPacket(nullptr, size, data.get()), nullptr);
    // The size computed in advance must match what building adds, starting from 0.
    EXPECT_EQ(size, controller->getPacketSize());
    // One word of state for the keyed channel; constant channels have no key to remember.
    EXPECT_EQ(controller->getInstanceDataSize(), 4u);
}

TEST_F(PAnimationControllerTest, AnimationsOutsideTheSetAreRefused)
{
    auto* walk = addAnimation("walk");
    addChannel(walk, "hips", "Translation", {0}, {1, 2, 3});
    auto* stranger = make<Ruviv::PAnimation>("stranger");
    // The animation exists but was never added to the controller's set, so it is not found. The
    // next controller has no set at all and reports missing data instead.
    EXPECT_EQ(controller->setAnimation(stranger, Ruviv::getDefaultLinkHandler()), Ruviv::PE_RESULT_NOT_FOUND);
    auto* unset = make<Ruviv::PAnimationController>("unset");
    EXPECT_EQ(unset->setAnimation(walk, Ruviv::getDefaultLinkHandler()), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    // The time controller at index 0 is the only input, and a null controller doesn't excuse a bad
    // index.
    EXPECT_EQ(unset->setInput(1, clock), Ruviv::PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(unset->setInput(2, nullptr), Ruviv::PE_RESULT_OUT_OF_RANGE);
    // Without an animation nothing is packed or written.
    play(walk);
    // Null is a valid argument that clears the animation, so the evaluation below must leave all
    // slots absent even though the table has entries.
    ASSERT_EQ(controller->setAnimation(nullptr, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    InstanceData data(controller);
    const Slots slots = at(0.0f, data);
    for (const Ruviv::PAnimationSlot& slot : slots) {
        EXPECT_FALSE(slot.isPresent());
    }
    char name[16];
    EXPECT_EQ(controller->getInputName(0, name, 16), PE_RESULT_NO_ERROR);
    // Fifteen characters and the terminator fill the 16-byte buffer exactly.
    EXPECT_STREQ(name, "Time Controller");
    // Index 1 is out of range as well, yet the short buffer is what gets reported. The next call
    // shows that a null buffer comes before both, so the order is pointer, size, index.
    EXPECT_EQ(controller->getInputName(1, name, 9), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(controller->getInputName(7, nullptr, 0), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(controller->getOutputName(0, name, 10), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(controller->getOutputName(1, name, 16), Ruviv::PE_RESULT_OUT_OF_RANGE);
}

// Trimming frees and shortens the key blocks that the bindings of every animation playing the
// channel point into: the next frame of either animation reads the new keys (under ASan a kept
// binding would read freed memory).
TEST_F(PAnimationControllerTest, TrimAndRemoveSpanRebindTheKeysOfEveryAnimationPlayingThem)
{
    auto* walk = addAnimation("walk");
    auto* run = addAnimation("run");
    // One channel object is added to both animations, so editing it through one changes the keys
    // that both play.
    Ruviv::PAnimationChannel* hips = AnimationTest::makeChannel(
        database, "hips", "Translation", {0, 1, 2, 3, 4}, {0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0});
    ASSERT_EQ(walk->addChannel(hips, "hips"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(run->addChannel(hips, "hips"), PE_RESULT_NO_ERROR);
    play(walk);
    const int32_t target = position("hips", "Translation");
    ASSERT_GE(target, 0);
    InstanceData walkData(controller);
    // The first evaluation creates the binding and leaves 3 as the key index. After the trim that
    // index lies past the last of three keys, so the next frame also depends on clamping it.
    EXPECT_FLOAT_EQ(at(3.5f, walkData)[target].value[0], 35.0f);
    auto* second = make<Ruviv::PAnimationController>("second");
    ASSERT_EQ(second->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(second->setInput(0, clock), PE_RESULT_NO_ERROR);
    ASSERT_EQ(second->setAnimation(run, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    InstanceData runData(second);
    // Uses the shared clock, which the at() call above left at 3.5.
    EXPECT_FLOAT_EQ(AnimationTest::evaluate(second, {}, runData.get())[target].value[0], 35.0f);
    ASSERT_NE(walk->getFirstBinding(), nullptr);
    ASSERT_NE(run->getFirstBinding(), nullptr);

    struct Case
    {
        const char* edit;
        float time;
        float walkValue;
    };
    // trim(1, 3) keeps 10, 20, 30 at 0, 1, 2; removeSpan(0.5, 1.5) then drops the key at 1.
    const Case kCases[] = {{"trim", 0.5f, 15.0f}, {"removeSpan", 0.5f, 20.0f}};
    // The second edit works on the result of the first, so the rows can't be reordered. After the
    // trim, 0.5 lies between 10 and 20 and gives 15. After the removal, 10 and 30 stand at 0 and
    // 1, which gives 20.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.edit);
        const bool trim = std::string(c.edit) == "trim";
        ASSERT_EQ(trim ? walk->trim(1.0f, 3.0f) : walk->removeSpan(0.5f, 1.5f), PE_RESULT_NO_ERROR);
        // Both bindings must be gone as soon as the edit returns, although it was made through
        // walk alone. The evaluations below then have to build new ones.
        EXPECT_EQ(walk->getFirstBinding(), nullptr);
        EXPECT_EQ(run->getFirstBinding(), nullptr);
        EXPECT_FLOAT_EQ(at(c.time, walkData)[target].value[0], c.walkValue);
        EXPECT_FLOAT_EQ(AnimationTest::evaluate(second, {}, runData.get())[target].value[0], c.walkValue);
    }
}

} // namespace
