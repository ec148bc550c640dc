/*
 * Tests how the weighted and additive blender controllers combine slot arrays, and how their input
 * lists handle bad or changing sizes. The fixture builds a set with three targets and keeps their
 * table positions, which index every slot array here. makeBlender connects inputs on that set, but
 * the values to blend come from arrays that the tests build with makeSlots and pass to evaluate.
 */
#include "EvaluationTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationAdditiveBlenderController.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationWeightedBlenderController.h"
#include "core/PAnimationChannelType.h"
#include "core/PLinkHandler.h"

#include <cmath>
#include <vector>

namespace {

using AnimationTest::makeSlots;
using AnimationTest::Slots;
using Ruviv::PE_RESULT_NO_ERROR;

// A set whose table has a rotation and a translation of "hips" and a translation of "head", and
// blenders with inputs on it. The inputs are slot arrays made by hand.
class PAnimationBlenderTest : public AnimationTest::AnimationFixture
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
        // The target table comes from the channels of the set's animations, so it is rebuilt after
        // the animation is added and before positions are looked up.
        ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
        rotation = position("hips", "Rotation");
        translation = position("hips", "Translation");
        head = position("head", "Translation");
        ASSERT_EQ(set->getTargetTableCount(), 3u);
    }
    // A table entry is found by key type and target name together, since "hips" has both a
    // rotation and a translation.
    uint32_t position(const char* target, const char* keyType) const
    {
        return static_cast<uint32_t>(set->findTargetTableEntry(Ruviv::PAnimationChannelType::find(keyType),
                                                               set->findTargetName(target)));
    }
    template <typename Blender> Blender* makeBlender(const char* name, const std::vector<float>& weights)
    {
        auto* blender = make<Blender>(name);
        EXPECT_EQ(blender->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(blender->setInputCount(static_cast<uint32_t>(weights.size())), PE_RESULT_NO_ERROR);
        for (uint32_t i = 0; i < weights.size(); ++i) {
            // Each input is a blender on the same set, because setInput refuses a source that
            // belongs to another set.
            auto* source = make<Ruviv::PAnimationWeightedBlenderController>(
                (std::string(name) + std::to_string(i)).c_str());
            EXPECT_EQ(source->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
            EXPECT_EQ(blender->setInput(i, source), PE_RESULT_NO_ERROR);
            EXPECT_EQ(blender->setWeight(i, weights[i]), PE_RESULT_NO_ERROR);
        }
        return blender;
    }

    Ruviv::PAnimationSet* set = nullptr;
    uint32_t rotation = 0;
    uint32_t translation = 0;
    uint32_t head = 0;
};

TEST_F(PAnimationBlenderTest, WeightedAveragesPresentInputs)
{
    const float h = std::sqrt(0.5f);
    struct Case
    {
        const char* name;
        std::vector<float> weights;
        float first[4];
        float second[4];
        bool secondPresent;
        uint32_t target;
        bool present;
        float expected[4];
    };
    // The average is taken over present inputs only: (1 * 0 + 3 * 4) / 4 = 3, while a lone input
    // of weight 0.25 keeps its full value. If the present weights add up to 0, the target stays
    // absent. q and -q are the same rotation, so the blender has to align their signs; a plain sum
    // would cancel to zero.
    const Case kCases[] = {
        {"weights 1 and 3", {1, 3}, {0, 0, 0, 0}, {4, 0, 0, 0}, true, translation, true, {3, 0, 0, 0}},
        {"all weights 0", {0, 0}, {1, 0, 0, 0}, {4, 0, 0, 0}, true, translation, false, {}},
        {"one present input", {0.25f, 3}, {2, 5, 7, 0}, {}, false, translation, true, {2, 5, 7, 0}},
        {"only a zero weight present", {0, 3}, {2, 5, 7, 0}, {}, false, translation, false, {}},
        {"q and -q", {1, 1}, {0, 0, h, h}, {0, 0, -h, -h}, true, rotation, true, {0, 0, h, h}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto* blender = makeBlender<Ruviv::PAnimationWeightedBlenderController>(c.name, c.weights);
        std::vector<AnimationTest::SlotValue> first = {{c.target, {}}};
        std::copy(c.first, c.first + 4, first[0].value);
        // When left empty, the second input is still connected and simply provides no target.
        std::vector<AnimationTest::SlotValue> second;
        if (c.secondPresent) {
            second.push_back({c.target, {}});
            std::copy(c.second, c.second + 4, second[0].value);
        }
        const Slots a = makeSlots(set, first);
        const Slots b = makeSlots(set, second);
        const Slots out = AnimationTest::evaluate(blender, {&a, &b}, nullptr);
        EXPECT_EQ(out[c.target].isPresent(), c.present);
        // Values are compared only for a slot that should be present; otherwise the flag alone is
        // checked.
        for (int k = 0; c.present && k < 4; ++k) {
            EXPECT_FLOAT_EQ(out[c.target].value[k], c.expected[k]) << k;
        }
        // A target no input provides stays absent.
        EXPECT_FALSE(out[head].isPresent());
    }
}

TEST_F(PAnimationBlenderTest, AdditiveLayersOnTheBase)
{
    const float h = std::sqrt(0.5f);
    // The base's weight of 7 must have no effect: the expected translation x is still 1. Only the
    // layer is scaled, by 0.5.
    auto* blender = makeBlender<Ruviv::PAnimationAdditiveBlenderController>("additive", {7, 0.5f});
    const Slots base = makeSlots(set, {{translation, {1, 0, 0, 0}}, {rotation, {0, 0, h, h}}});
    const Slots layer =
        makeSlots(set, {{translation, {0, 2, 0, 0}}, {rotation, {h, 0, 0, h}}, {head, {1, 1, 1, 0}}});
    const Slots out = AnimationTest::evaluate(blender, {&base, &layer}, nullptr);
    EXPECT_FLOAT_EQ(out[translation].value[0], 1.0f);
    // The layer adds 0.5 * 2 = 1 to a base of 0.
    EXPECT_FLOAT_EQ(out[translation].value[1], 1.0f);
    // The base has no "head", so the layer alone provides it, with 0.5 * 1 = 0.5, and makes it
    // present.
    EXPECT_FLOAT_EQ(out[head].value[2], 0.5f);
    EXPECT_TRUE(out[head].isPresent());
    // The accumulated rotation keeps its length under the conjugation.
    const float* q = out[rotation].value;
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f);
    // Conjugation turns the base's axis but keeps its angle, so w stays at h, about 0.707.
    // Multiplying in the half-weighted layer, a turn of 45 degrees, would give about 0.924 * 0.707
    // = 0.653 instead.
    EXPECT_NEAR(q[3], h, 1e-5f);

    // A rotation layer of weight 0 leaves the base as it is.
    ASSERT_EQ(blender->setWeight(1, 0.0f), PE_RESULT_NO_ERROR);
    const Slots still = AnimationTest::evaluate(blender, {&base, &layer}, nullptr);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(still[rotation].value[k], base[rotation].value[k], 1e-6f) << k;
    }
}

TEST_F(PAnimationBlenderTest, InputListsAreCheckedAndResized)
{
    auto* blender = makeBlender<Ruviv::PAnimationWeightedBlenderController>("blend", {0.5f, 2.0f});
    auto* other = make<Ruviv::PAnimationSet>("other");
    auto* stranger = make<Ruviv::PAnimationWeightedBlenderController>("stranger");
    ASSERT_EQ(stranger->setAnimationSet(other, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    auto* lonely = make<Ruviv::PAnimationWeightedBlenderController>("lonely");
    // A source on another set and a blender without a set are told apart by their result codes.
    EXPECT_EQ(blender->setInput(0, stranger), Ruviv::PE_RESULT_NOT_FOUND);
    EXPECT_EQ(lonely->setInputCount(1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(lonely->setInput(0, stranger), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(blender->setInput(2, blender->getInput(0)), Ruviv::PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(blender->setWeight(2, 1.0f), Ruviv::PE_RESULT_OUT_OF_RANGE);
    // A network instance evaluates at most 32 inputs of a node: more are refused, not dropped.
    EXPECT_EQ(blender->setInputCount(33), Ruviv::PE_RESULT_UNSUPPORTED);
    // The refused count leaves the list at its earlier two entries.
    EXPECT_EQ(blender->getInputCount(), 2u);
    ASSERT_EQ(blender->setInputCount(3), PE_RESULT_NO_ERROR);
    // Growing the list keeps the existing weights; the new entry starts with weight 0 and no
    // source.
    EXPECT_FLOAT_EQ(blender->getWeight(1), 2.0f);
    EXPECT_FLOAT_EQ(blender->getWeight(2), 0.0f);
    EXPECT_EQ(blender->getInput(2), nullptr);
    EXPECT_EQ(blender->getPacketSize(), 32u);
    char name[32];
    // The name has 18 characters, so 19 bytes with the terminator just fit and 18 are too few.
    EXPECT_EQ(blender->getInputName(2, name, 19), PE_RESULT_NO_ERROR);
    EXPECT_STREQ(name, "Anim Data Source 2");
    EXPECT_EQ(blender->getInputName(2, name, 18), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    // The index is checked before the buffer: a bad index with a null buffer reports the index,
    // and a valid index with a null buffer reports the pointer.
    EXPECT_EQ(blender->getInputName(3, nullptr, 0), Ruviv::PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(blender->getInputName(1, nullptr, 32), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(blender->getInputType(2), Ruviv::kAnimationConnectionSlotArray);
    // An index past the end yields the "none" type, as this call has no result code.
    EXPECT_EQ(blender->getInputType(3), Ruviv::kAnimationConnectionNone);
    ASSERT_EQ(blender->setInputCount(0), PE_RESULT_NO_ERROR);
    // Without inputs the evaluation still succeeds and leaves every slot absent.
    const Slots out = AnimationTest::evaluate(blender, {}, nullptr);
    for (const Ruviv::PAnimationSlot& slot : out) {
        EXPECT_FALSE(slot.isPresent());
    }
}

// With a null entry in the list, the inputs passed to the evaluation pair with the weights of the
// connected entries in order.
TEST_F(PAnimationBlenderTest, NullInputsDoNotShiftTheWeights)
{
    auto* blender = makeBlender<Ruviv::PAnimationWeightedBlenderController>("gap", {1, 5, 3});
    ASSERT_EQ(blender->setInput(1, nullptr), PE_RESULT_NO_ERROR);
    const Slots a = makeSlots(set, {{translation, {0, 0, 0, 0}}});
    const Slots b = makeSlots(set, {{translation, {4, 0, 0, 0}}});
    // The weights left are 1 and 3, so the result is (1 * 0 + 3 * 4) / 4 = 3. Pairing the second
    // array with the skipped weight 5 would give 20 / 6, about 3.33.
    const Slots out = AnimationTest::evaluate(blender, {&a, &b}, nullptr);
    EXPECT_FLOAT_EQ(out[translation].value[0], 3.0f);
}

} // namespace
