/*
 * Checks how keyed channels find and blend keys, resize their storage, cut keys out, stop sharing
 * blocks and verify key counts once links are complete. The fixture turns plain float lists into a
 * time block and a value block, attaches both to a new channel, and reads the arrays back as
 * vectors for comparison. Table-driven tests build a fresh channel for each row, so an edit in one
 * row can't reach the next. Blocks and channels get numbered names, and the link test depends on
 * that numbering.
 */
#include "AnimationTestSupport.h"

#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "core/PAnimationChannelType.h"
#include "support/PrintCapture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using Ruviv::PAnimationChannel;
using Ruviv::PAnimationChannelDataBlock;
using Ruviv::PAnimationChannelType;
using Ruviv::PE_RESULT_NO_ERROR;

const PAnimationChannelType* keyType(const char* name)
{
    // The fixture dereferences this result without checking it, so a test must pass a type name
    // that the lookup knows.
    return PAnimationChannelType::find(name);
}

class PAnimationChannelTest : public AnimationTest::AnimationFixture
{
protected:
    // The key count is the list length divided by the type's component count, so six floats of a
    // three-component type give 2 keys. The length must be a whole multiple: the division rounds
    // down, while the copy below writes the full list.
    PAnimationChannelDataBlock* block(const char* type, const std::vector<float>& floats)
    {
        auto* b = make<PAnimationChannelDataBlock>(("block" + std::to_string(++blocks)).c_str());
        const uint32_t components = keyType(type)->getComponentCount();
        EXPECT_EQ(b->setKeyCount(keyType(type), static_cast<uint32_t>(floats.size() / components)),
                  PE_RESULT_NO_ERROR);
        std::copy(floats.begin(), floats.end(), b->getKeys());
        return b;
    }
    // Time and value counts aren't compared while the blocks are attached, which lets the link
    // test build a channel with 10 times and 9 values.
    PAnimationChannel* channel(const std::vector<float>& times, const char* type,
                               const std::vector<float>& values)
    {
        auto* c = make<PAnimationChannel>(("channel" + std::to_string(++channels)).c_str());
        EXPECT_EQ(c->setTimeBlock(block("Time", times)), PE_RESULT_NO_ERROR);
        EXPECT_EQ(c->setValueBlock(block(type, values)), PE_RESULT_NO_ERROR);
        return c;
    }
    std::vector<float> times(const PAnimationChannel* c)
    {
        const float* t = c->getTimeBlock()->getKeys();
        return std::vector<float>(t, t + c->getTimeBlock()->getKeyCount());
    }
    std::vector<float> values(const PAnimationChannel* c)
    {
        const PAnimationChannelDataBlock* v = c->getValueBlock();
        // The count is in keys, so it is scaled by the components per key to reach the end of the
        // floats.
        return std::vector<float>(v->getKeys(), v->getKeys() + v->getKeyCount() * v->getComponentCount());
    }

    // GoogleTest makes a new fixture object for each test, so both counters restart at 0 and the
    // first channel of a test is named "channel1".
    int blocks = 0;
    int channels = 0;
};

struct SampleCase
{
    const char* name;
    std::vector<float> times;
    float time;
    // Index that findKey must return; the fraction is how far the time lies from this key towards
    // the next one.
    uint32_t key;
    float fraction;
    float value;
};

// Values are 10 × the key index, so the sampled value shows which keys were blended.
TEST_F(PAnimationChannelTest, FindsTheLastKeyAtOrBeforeTheTimeAndBlends)
{
    // Before the first key the blend extrapolates: time -1 between keys at 0 and 1 gives fraction
    // -1 and value 0 + (-1 × 10) = -10. Past the last key, and with a single key, the fraction is
    // 0 and the key's own value holds. With equal times the later key wins, except before two
    // equal first keys, where the gap is zero and the fraction must come out as 0.
    const SampleCase kCases[] = {
        {"between keys 1 and 2", {0, 1, 2}, 1.5f, 1, 0.5f, 15.0f},
        {"on key 1", {0, 1, 2}, 1.0f, 1, 0.0f, 10.0f},
        {"past the last key", {0, 1, 2}, 2.5f, 2, 0.0f, 20.0f},
        {"before the first key", {0, 1, 2}, -1.0f, 0, -1.0f, -10.0f},
        {"duplicate times", {0, 1, 1, 2}, 1.0f, 2, 0.0f, 20.0f},
        {"duplicate first times, before them", {1, 1, 2}, 0.0f, 0, 0.0f, 0.0f},
        {"single key before", {3}, -5.0f, 0, 0.0f, 0.0f},
        {"single key after", {3}, 50.0f, 0, 0.0f, 0.0f},
        {"many keys", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 6.25f, 6, 0.25f, 62.5f},
    };
    for (const SampleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> v;
        for (size_t i = 0; i < c.times.size(); ++i) {
            v.push_back(10.0f * static_cast<float>(i));
        }
        PAnimationChannel* ch = channel(c.times, "CameraFov", v);
        // Starts at a value that no case expects, so a search that leaves the fraction unwritten
        // fails the comparison.
        float fraction = 99.0f;
        EXPECT_EQ(ch->findKey(c.time, fraction), c.key);
        EXPECT_FLOAT_EQ(fraction, c.fraction);
        float out[4] = {};
        ch->sample(c.time, out);
        EXPECT_FLOAT_EQ(out[0], c.value);
        // The hinted search finds the same key from any start.
        for (uint32_t hint : {0u, 1u, 7u, 100u}) {
            // The hint is passed by reference and comes back as the key found, so each run needs
            // its own copy. A hint of 100 lies past the last key in every case, which checks that
            // a stale index is tolerated.
            uint32_t h = hint;
            float hinted[4] = {};
            ch->sample(c.time, hinted, h);
            EXPECT_EQ(h, c.key) << "hint " << hint;
            EXPECT_FLOAT_EQ(hinted[0], c.value) << "hint " << hint;
        }
    }
}

struct RotationCase
{
    const char* name;
    // Dot product of the two keys, which picks the blend; its sign decides whether the first key
    // is negated.
    float cosine;
    bool linear;
};

// Keys a = (0, 0, 0, 1) and b at the given cosine (−0.9 turns a round first).
TEST_F(PAnimationChannelTest, RotationsBlendLinearlyOnlyAboveTheThreshold)
{
    const RotationCase kCases[] = {
        {"dot -0.9: a negated, linear", -0.9f, true},
        {"dot -0.5: a negated, slerp", -0.5f, false},
        {"dot 0.3: slerp", 0.3f, false},
        {"dot 0.7 exactly: slerp", 0.7f, false},
        {"dot 0.71: linear", 0.71f, true},
        {"dot 0.99: linear", 0.99f, true},
    };
    for (const RotationCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Makes b a unit quaternion for the wanted cosine: 0.3 gives s = sqrt(0.91), about 0.954,
        // and s² + 0.3² = 1.
        const float s = std::sqrt(1.0f - c.cosine * c.cosine);
        PAnimationChannel* ch = channel({0, 1}, "Rotation", {0, 0, 0, 1, s, 0, 0, c.cosine});
        float out[4];
        ch->sample(0.25f, out);
        // With a negative dot product the first key changes sign, so the blend takes the shorter
        // way round and the second key stays as stored.
        const float sign = c.cosine < 0.0f ? -1.0f : 1.0f;
        const float a[4] = {0, 0, 0, sign};
        const float b[4] = {s, 0, 0, c.cosine};
        float expected[4];
        if (c.linear) {
            for (int i = 0; i < 4; ++i) {
                // The linear result isn't scaled back to unit length. For -0.9 the last component
                // is -1 + 0.25 × 0.1 = -0.975, and the whole quaternion is about 0.98 long.
                expected[i] = a[i] + 0.25f * (b[i] - a[i]);
            }
        } else {
            // The absolute value gives the angle after the sign change. For -0.5 it is 60 degrees,
            // so the weights are sin 45 / sin 60 = 0.816 and sin 15 / sin 60 = 0.299.
            const double angle = std::acos(std::fabs(static_cast<double>(c.cosine)));
            const double s0 = std::sin(0.75 * angle) / std::sin(angle);
            const double s1 = std::sin(0.25 * angle) / std::sin(angle);
            for (int i = 0; i < 4; ++i) {
                expected[i] = static_cast<float>(s0 * a[i] + s1 * b[i]);
            }
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(out[i], expected[i], 1e-5f) << i;
        }
    }
}

TEST_F(PAnimationChannelTest, KeyBlocksResizeKeepingKeysAndZeroingNewOnes)
{
    PAnimationChannelDataBlock* b = block("Translation", {1, 2, 3, 4, 5, 6});
    // A null type keeps the one already set, so 4 keys of three components make 12 floats: the old
    // six followed by six zeros.
    ASSERT_EQ(b->setKeyCount(nullptr, 4), PE_RESULT_NO_ERROR);
    const std::vector<float> expected = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<float>(b->getKeys(), b->getKeys() + 12), expected);
    // The tail past the last key reads as four zeros.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b->getKeys()[12 + i], 0.0f);
    }
    auto* untyped = make<PAnimationChannelDataBlock>("untyped");
    // Without an earlier type there is no component count to size the storage with, so the call
    // fails and the keys stay null.
    EXPECT_EQ(untyped->setKeyCount(nullptr, 3), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    EXPECT_EQ(untyped->getKeys(), nullptr);

    PAnimationChannelDataBlock* same = block("Translation", {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(b->isEqual(*same));
    same->getKeys()[11] = NAN;
    // Both blocks now hold NaN in the same place. They must still differ, so the comparison has to
    // go by float value, where NaN never equals itself, and not by bytes.
    b->getKeys()[11] = NAN;
    EXPECT_FALSE(b->isEqual(*same));
}

struct TrimCase
{
    const char* name;
    std::vector<float> times;
    float start;
    float end;
    std::vector<float> expectedTimes;
    std::vector<float> expectedValues;
};

// Values are 10 × time, so sampled replacements read off directly.
TEST_F(PAnimationChannelTest, TrimAndRemoveSpanCutTheKeys)
{
    // Trimming samples a new key at a window edge that falls between two keys, then subtracts the
    // start from the times. For 0.5 to 2.5 the keys at 1 and 2 move to 0.5 and 1.5, and edge keys
    // with values 5 and 25 appear at 0 and 2. An edge outside the keys adds none.
    const TrimCase kTrims[] = {
        {"window 1.5 to 2.5", {0, 1, 2, 3, 4}, 1.5f, 2.5f, {0, 0.5f, 1}, {15, 20, 25}},
        {"window 0.5 to 2.5", {0, 1, 2, 3}, 0.5f, 2.5f, {0, 0.5f, 1.5f, 2}, {5, 10, 20, 25}},
        {"window on keys", {0, 1, 2, 3}, 1.0f, 2.0f, {0, 1}, {10, 20}},
        {"window around every key", {1, 2}, 0.0f, 5.0f, {1, 2}, {10, 20}},
        {"window shifts inner keys", {1, 2}, 0.5f, 5.0f, {0.5f, 1.5f}, {10, 20}},
    };
    for (const TrimCase& c : kTrims) {
        SCOPED_TRACE(c.name);
        std::vector<float> v;
        for (float t : c.times) {
            v.push_back(10.0f * t);
        }
        PAnimationChannel* ch = channel(c.times, "CameraFov", v);
        ASSERT_EQ(ch->trim(c.start, c.end), PE_RESULT_NO_ERROR);
        EXPECT_EQ(times(ch), c.expectedTimes);
        EXPECT_EQ(values(ch), c.expectedValues);
        EXPECT_EQ(ch->getValueBlock()->getKeyCount(), c.expectedTimes.size());
    }
    // Removing a span adds no sampled keys and closes the gap. For 1 to 2 the key at the start
    // stays, the key at the end goes, and later keys move back by the span's length of 1.
    const TrimCase kSpans[] = {
        {"span 1 to 2", {0, 1, 2, 3, 4}, 1.0f, 2.0f, {0, 1, 2, 3}, {0, 10, 30, 40}},
        {"span 0.5 to 3.5", {0, 1, 2, 3, 4}, 0.5f, 3.5f, {0, 1}, {0, 40}},
        {"span past the keys", {0, 1}, 5.0f, 6.0f, {0, 1}, {0, 10}},
    };
    for (const TrimCase& c : kSpans) {
        SCOPED_TRACE(c.name);
        std::vector<float> v;
        for (float t : c.times) {
            v.push_back(10.0f * t);
        }
        PAnimationChannel* ch = channel(c.times, "CameraFov", v);
        ASSERT_EQ(ch->removeSpan(c.start, c.end), PE_RESULT_NO_ERROR);
        EXPECT_EQ(times(ch), c.expectedTimes);
        EXPECT_EQ(values(ch), c.expectedValues);
    }
    PAnimationChannel* ch = channel({0, 1, 2}, "CameraFov", {0, 10, 20});
    // Unlike removeSpan, dropping a single key leaves the other times alone. Two keys remain, so
    // index 2 is out of range afterwards.
    ASSERT_EQ(ch->removeKey(1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(times(ch), (std::vector<float>{0, 2}));
    EXPECT_EQ(values(ch), (std::vector<float>{0, 20}));
    EXPECT_EQ(ch->removeKey(2), Ruviv::PE_RESULT_OUT_OF_RANGE);

    auto* empty = make<PAnimationChannel>("empty");
    EXPECT_EQ(empty->trim(0, 1), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    EXPECT_EQ(empty->removeSpan(0, 1), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    float start = 0;
    float end = 0;
    EXPECT_EQ(empty->getTimeRange(start, end), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
}

TEST_F(PAnimationChannelTest, MakeBlocksExclusiveClonesOnlySharedBlocks)
{
    PAnimationChannel* first = channel({0, 1}, "CameraFov", {0, 10});
    auto* second = make<PAnimationChannel>("second");
    ASSERT_EQ(second->setTimeBlock(first->getTimeBlock()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(second->setValueBlock(block("CameraFov", {5, 6})), PE_RESULT_NO_ERROR);
    PAnimationChannelDataBlock* sharedTimes = first->getTimeBlock();
    PAnimationChannelDataBlock* ownValues = second->getValueBlock();
    // Only the time block has two users, so it alone is replaced by an equal copy. The first
    // channel keeps the original, and the channel count stays at 2.
    ASSERT_EQ(second->makeBlocksExclusive(database), PE_RESULT_NO_ERROR);
    EXPECT_NE(second->getTimeBlock(), sharedTimes);
    EXPECT_TRUE(second->getTimeBlock()->isEqual(*sharedTimes));
    EXPECT_EQ(second->getValueBlock(), ownValues);
    EXPECT_EQ(first->getTimeBlock(), sharedTimes);
    EXPECT_EQ(PAnimationChannel::countChannels(), 2u);
}

// 10 time keys against 9 value keys: the links-complete hook reports 22 and one line.
TEST_F(PAnimationChannelTest, MismatchedKeyCountsFailTheLinkFixUp)
{
    std::vector<float> ten(10);
    std::vector<float> nine(9);
    PAnimationChannel* ch = channel(ten, "CameraFov", nine);
    // The matching channel must be built after the mismatched one, because the expected message
    // names "channel1".
    EXPECT_EQ(channel(ten, "CameraFov", ten)->onCloneComplete(), PE_RESULT_NO_ERROR);
    std::string text;
    {
        TestSupport::PrintCapture capture;
        EXPECT_EQ(ch->onCloneComplete(), Ruviv::PE_RESULT_LINK_INVALIDATED);
        text = capture.text();
    }
    const std::string line = "Different numbers of time and value keys for PAnimationDataBlock channel1\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // The first and last occurrence coincide, so the line was printed exactly once.
    EXPECT_EQ(text.find(line), text.rfind(line));
}

} // namespace
