/*
 * Checks the noise functions on their own, then a controller that replaces the values of an
 * incoming pose with noise. The fixture builds a set whose target table holds a hips rotation, a
 * hips translation and a head translation, plus a clock frozen at 1.3. Each evaluation takes a
 * slot array indexed by table position and returns one of the same layout, so the expected noise
 * can be recomputed by walking the table in order.
 */
#include "EvaluationTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationControllerPerlinNoise.h"
#include "animation/PAnimationSet.h"
#include "animation/PTimeScaleOffsetController.h"
#include "core/PAnimationChannelType.h"
#include "core/PLinkHandler.h"

#include <cmath>
#include <cstring>

namespace {

using AnimationTest::Slots;
using Ruviv::PAnimationControllerPerlinNoise;
using Ruviv::PE_RESULT_NO_ERROR;

TEST(PAnimationControllerPerlinNoise, IntegerNoiseValues)
{
    struct Case
    {
        int32_t n;
        double expected;
    };
    // For n = 0 the expected value works out as 1 - 1.281791 = -0.281791.
    constexpr Case kCases[] = {
        {0, 1.0 - 1376312589.0 / 1073741824.0},
        {1, -0.226373},
        {-1, 0.900126},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n);
        EXPECT_NEAR(PAnimationControllerPerlinNoise::noise(c.n), c.expected, 1e-6);
    }
    // Below 0 the fraction is negative and the interpolation extrapolates; from 0 on it stays in range.
    for (float x = 0.0f; x < 100.0f; x += 0.37f) {
        const float v = PAnimationControllerPerlinNoise::noise4(x);
        EXPECT_LE(std::fabs(v), 1.875f) << x;
    }
    // At an integer the interpolation stands on the smoothed noise of that integer.
    const float smooth0 = PAnimationControllerPerlinNoise::noise(0) / 2 +
                          PAnimationControllerPerlinNoise::noise(-1) / 4 +
                          PAnimationControllerPerlinNoise::noise(1) / 4;
    // The factor 1.875 is 1 + 1/2 + 1/4 + 1/8. With the values tabled above, the smoothed noise at
    // 0 is -0.140896 + 0.225032 - 0.056593 = 0.027543, so the result is about 0.0516.
    const float octaves = PAnimationControllerPerlinNoise::noise4(0.0f);
    EXPECT_NEAR(octaves, smooth0 * 1.875f, 1e-5f);
}

class PAnimationNoiseTest : public AnimationTest::AnimationFixture
{
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        set = make<Ruviv::PAnimationSet>("set");
        auto* animation = make<Ruviv::PAnimation>("pose");
        ASSERT_EQ(animation->addChannel(
                      AnimationTest::makeChannel(database, "r", "Rotation", {0}, {0, 0, 0, 1}), "hips"),
                  PE_RESULT_NO_ERROR);
        ASSERT_EQ(animation->addChannel(
                      AnimationTest::makeChannel(database, "t", "Translation", {0}, {0, 0, 0}), "hips"),
                  PE_RESULT_NO_ERROR);
        ASSERT_EQ(animation->addChannel(
                      AnimationTest::makeChannel(database, "h", "Translation", {0}, {0, 0, 0}), "head"),
                  PE_RESULT_NO_ERROR);
        ASSERT_EQ(set->addAnimation(animation), PE_RESULT_NO_ERROR);
        // The table is built from the channels added so far, so this has to follow them;
        // position() looks its entries up there.
        ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
        clock = make<Ruviv::PTimeScaleOffsetController>("clock");
        // A zero scale leaves the offset as the clock's time, so repeated evaluations see the same
        // 1.3.
        clock->setScale(0.0f);
        clock->setOffset(1.3f);
    }
    PAnimationControllerPerlinNoise* makeNoise(const char* name)
    {
        auto* noise = make<PAnimationControllerPerlinNoise>(name);
        EXPECT_EQ(noise->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(noise->setInput(1, clock), PE_RESULT_NO_ERROR);
        return noise;
    }
    // The result indexes slot arrays directly, so the target and type must be in the set's table.
    uint32_t position(const char* target, const char* keyType) const
    {
        return static_cast<uint32_t>(set->findTargetTableEntry(Ruviv::PAnimationChannelType::find(keyType),
                                                               set->findTargetName(target)));
    }

    Ruviv::PAnimationSet* set = nullptr;
    Ruviv::PTimeScaleOffsetController* clock = nullptr;
};

TEST_F(PAnimationNoiseTest, PerturbsWhatTheInputHas)
{
    const uint32_t rotation = position("hips", "Rotation");
    const uint32_t translation = position("hips", "Translation");
    const uint32_t head = position("head", "Translation");
    auto* first = makeNoise("first");
    auto* second = makeNoise("second");
    const Slots input =
        AnimationTest::makeSlots(set, {{rotation, {0, 0, 0, 1}}, {translation, {9, 9, 9, 0}}});
    const Slots a = AnimationTest::evaluate(first, {&input}, nullptr);
    const Slots b = AnimationTest::evaluate(second, {&input}, nullptr);
    // Two controllers with equal inputs must agree to the byte, so the noise can't depend on which
    // controller runs.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])), 0);
    EXPECT_TRUE(a[rotation].isPresent());
    EXPECT_TRUE(a[translation].isPresent());
    // The input has no head slot, and noise must not create one.
    EXPECT_FALSE(a[head].isPresent());
    const float* q = a[rotation].value;
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f);
    // The targets follow in table order, each component 100 further on; the rotation takes one step.
    float t = 1.3f;
    // The walk depends on table order. If the rotation came first and the translation second, the
    // translation's components would use 101.3, 201.3, 301.3 and 401.3. Targets absent from the
    // input still take their steps, and a translation takes four although it has three components.
    for (uint32_t p = 0; p < set->getTargetTableCount(); ++p) {
        if (p == rotation) {
            t += 100.0f;
            continue;
        }
        for (int k = 0; k < 4; ++k, t += 100.0f) {
            if (p == translation) {
                // The input's 9s leave no trace: noise replaces the value and isn't added to it.
                EXPECT_FLOAT_EQ(a[p].value[k], PAnimationControllerPerlinNoise::noise4(t)) << k;
            }
        }
    }
    // A null input must give a result with no slot present.
    const Slots none = AnimationTest::evaluate(first, {nullptr}, nullptr);
    for (const Ruviv::PAnimationSlot& slot : none) {
        EXPECT_FALSE(slot.isPresent());
    }
}

} // namespace
