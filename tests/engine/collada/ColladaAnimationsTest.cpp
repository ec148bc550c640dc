/*
 * Checks how COLLADA animation channels turn into engine animations. Small XML builders write the
 * animations, sceneDocument joins them with nodes, and load converts the text into the fixture's
 * current database; describe, channelOfType and keysOf then read the result back. Tests that load
 * several documents assign a new database before each further one, since the same object names
 * come up again. The test of morph weights and shader parameters goes another way: it appends its
 * own records to the loader inside convert and calls createColladaAnimation directly. Checks on
 * messages search the text in printed.
 */
#include "SceneConversionSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "core/PDatabaseIterator.h"
#include "animation/PAnimationSet.h"
#include "collada/dom/domAnimations.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domLibraries.h"
#include "collada/import14/PColladaAnimationTargets.h"
#include "collada/import14/PColladaAnimations.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "core/PAnimationChannelType.h"
#include "scene/PNode.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// An animation of one channel: the sampler's key times and values (stride values a key) drive the
// target.
std::string channelAnimation(const std::string& id, const std::string& target,
                             const std::vector<float>& times, const std::vector<float>& values, int stride)
{
    // Nine significant digits are enough for a float to survive the trip through text, so the
    // tests can compare many baked keys for exact equality. An infinite or NaN value is written as
    // a word such as "inf" or "nan", which the rotation tests rely on to get such keys into a
    // document.
    const auto list = [](const std::vector<float>& numbers) {
        std::string text;
        for (const float n : numbers) {
            char buffer[32];
            std::snprintf(buffer, sizeof(buffer), "%.9g ", static_cast<double>(n));
            text += buffer;
        }
        return text;
    };
    // Both accessors count keys, not floats, so they share this number, while the output array's
    // own count is values.size(). Two keys of stride 3 give an accessor count of 2 over 6 floats.
    // The caller has to pass times.size() * stride values, because nothing here checks it.
    const std::string keys = std::to_string(times.size());
    return "<animation id='" + id + "'><source id='" + id + "-in'><float_array id='" + id + "-ti' count='" +
           keys + "'>" + list(times) + "</float_array><technique_common><accessor source='#" + id +
           "-ti' count='" + keys + "' stride='1'/></technique_common></source><source id='" + id +
           "-out'><float_array id='" + id + "-vo' count='" + std::to_string(values.size()) + "'>" +
           list(values) + "</float_array><technique_common><accessor source='#" + id + "-vo' count='" + keys +
           "' stride='" + std::to_string(stride) + "'/></technique_common></source><sampler id='" + id +
           "-s'><input semantic='INPUT' source='#" + id + "-in'/><input semantic='OUTPUT' source='#" + id +
           "-out'/></sampler><channel source='#" + id + "-s' target='" + target + "'/></animation>";
}

// The library's id matters when a document has no clips: the one animation made from it is then
// expected to bear this name, "clips" by default.
std::string animationLibrary(const std::string& animations, const std::string& id = "clips")
{
    return "<library_animations id='" + id + "'>" + animations + "</library_animations>";
}

// One line per channel ("target type keys") and per constant entry ("target type const").
std::vector<std::string> describe(const PAnimation& animation)
{
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < animation.getChannelCount(); ++i) {
        const PAnimationChannel* channel = animation.getChannel(i);
        lines.push_back(std::string(animation.getChannelTarget(i)) + " " +
                        channel->getValueKeyType()->getName() + " " +
                        std::to_string(channel->getTimeKeyCount()));
    }
    // Constant entries hold a single value and no times, so their lines end in a fixed word where
    // keyed channels show a count.
    for (uint32_t i = 0; i < animation.getConstantChannelCount(); ++i) {
        lines.push_back(std::string(animation.getConstantChannelTarget(i)) + " " +
                        animation.getConstantChannelKeyType(i)->getName() + " const");
    }
    // Sorting mixes keyed and constant lines and hides the order of the channels, so expected
    // lists must be written in alphabetical order: Rotation, Scale, Translation. A test about
    // channel order has to read the channels themselves.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Returns the first keyed channel of the type, whatever its target, so it is only unambiguous
// where one target has that type. Constant entries are not searched: a channel that folded into a
// constant gives null here.
const PAnimationChannel* channelOfType(const PAnimation& animation, const char* type)
{
    for (uint32_t i = 0; i < animation.getChannelCount(); ++i) {
        const PAnimationChannel* channel = animation.getChannel(i);
        if (std::strcmp(channel->getValueKeyType()->getName(), type) == 0) {
            return channel;
        }
    }
    return nullptr;
}

// Flattens a block key after key: 3 keys of a 4-component rotation give 12 floats, and component c
// of key k is at 4 * k + c. A null block gives an empty vector, so a size or equality check fails
// instead of a read through null.
std::vector<float> keysOf(const PAnimationChannelDataBlock* block)
{
    return block != nullptr
               ? std::vector<float>(block->getKeys(),
                                    block->getKeys() + block->getKeyCount() * block->getComponentCount())
               : std::vector<float>();
}

// The accessors look the set up again on each call and keep no pointer, so they can be used after
// a test has assigned another database. Both may give null, which tests check before they go on.
class ColladaAnimationsTest : public SceneFixture
{
protected:
    PAnimationSet* animationSet() const { return find<PAnimationSet>("animationSet"); }
    PAnimation* animation(uint32_t index = 0) const
    {
        return animationSet() != nullptr ? animationSet()->getAnimation(index) : nullptr;
    }
};

// A node's translate X and rotate Z angle keyed at different times share one time block; Scale
// comes along only when a matrix, scale or skew child can carry it.
TEST_F(ColladaAnimationsTest, NodeTransformsBakeIntoTranslationRotationAndScale)
{
    struct Case
    {
        const char* what;
        const char* extraChild;
        std::vector<std::string> expected;
    };
    // Three keys are expected although the translation has only two of its own: the node's time
    // block is the union of {0, 1} and {0, 0.5, 1}. The added transforms are all identities, so
    // they can bring a Scale channel without changing its values from 1.
    const std::vector<std::string> plain = {"n Rotation 3", "n Translation 3"};
    const std::vector<std::string> scaled = {"n Rotation 3", "n Scale 3", "n Translation 3"};
    const Case cases[] = {
        {"no other transform", "", plain},
        {"a scale", "<scale>1 1 1</scale>", scaled},
        {"a skew", "<skew>0 1 0 0 0 1 0</skew>", scaled},
        {"a matrix", "<matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>", scaled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database = makeDatabase(c.what);
        // The key at 0.5 exists only for the angle, which forces the translation to be evaluated
        // between its own keys. The target's first part is the node id, the second the sid of the
        // transform, and the part after the dot a member of it.
        const std::string animations = channelAnimation("tx", "n/t.X", {0, 1}, {0, 1}, 1) +
                                       channelAnimation("rz", "n/rz.ANGLE", {0, 0.5f, 1}, {0, 45, 90}, 1);
        ASSERT_EQ(load(sceneDocument(animationLibrary(animations),
                                     std::string("<node id='n'><translate sid='t'>0 0 0</translate>"
                                                 "<rotate sid='rz'>0 0 1 0</rotate>") +
                                         c.extraChild + "</node>")),
                  PE_RESULT_NO_ERROR)
            << printed;
        ASSERT_NE(animation(), nullptr);
        EXPECT_STREQ(animation()->getName(), "clips");
        EXPECT_EQ(describe(*animation()), c.expected);
        const PAnimationChannel* translation = channelOfType(*animation(), "Translation");
        const PAnimationChannel* rotation = channelOfType(*animation(), "Rotation");
        ASSERT_NE(translation, nullptr);
        ASSERT_NE(rotation, nullptr);
        // Compares pointers, not contents: the two channels must refer to the very same block, and
        // equal copies would fail.
        EXPECT_EQ(translation->getTimeBlock(), rotation->getTimeBlock());
        EXPECT_STREQ(translation->getTimeBlock()->getName(), "n_Time");
        EXPECT_EQ(keysOf(translation->getTimeBlock()), (std::vector<float>{0, 0.5f, 1}));
        // The middle key is interpolated: halfway between X = 0 and X = 1 gives 0.5, while Y and Z
        // keep the node's own 0.
        EXPECT_EQ(keysOf(translation->getValueBlock()), (std::vector<float>{0, 0, 0, 0.5f, 0, 0, 1, 0, 0}));
        // 45 degrees about Z at the middle key, either sign of the quaternion.
        const std::vector<float> q = keysOf(rotation->getValueBlock());
        // Three keys of x, y, z, w make 12 floats, so the middle key is at indices 4 to 7. The
        // size is asserted first because the next checks index into the vector.
        ASSERT_EQ(q.size(), 12u);
        // A turn of 45 degrees has a half angle of 22.5 degrees, or pi / 8, with its sine in the
        // vector part and its cosine in w. Absolute values are compared since q and -q are the
        // same rotation. In a unit quaternion, the three vector parts add up to the sine only if
        // two of them are zero.
        EXPECT_NEAR(std::fabs(q[6]) + std::fabs(q[4]) + std::fabs(q[5]), std::sin(M_PI / 8), 1e-5);
        EXPECT_NEAR(std::fabs(q[7]), std::cos(M_PI / 8), 1e-5);
        // No else branch is needed: the comparison with the expected list has already settled
        // whether this case must have a Scale channel.
        if (const PAnimationChannel* scale = channelOfType(*animation(), "Scale")) {
            EXPECT_EQ(scale->getTimeBlock(), translation->getTimeBlock());
            for (const float s : keysOf(scale->getValueBlock())) {
                EXPECT_NEAR(s, 1.0f, 1e-5);
            }
        }
    }
}

// Angles that turn far between two keys get evenly spread extra keys, a bounded number of them.
TEST_F(ColladaAnimationsTest, RotationAnglesAreSplitEveryNinetyDegrees)
{
    // The values are one or more floats a key, as stride says, at the key times 0 and 1. An empty
    // times list means that only the number of keys is checked, which suits the cases that reach
    // the limit.
    struct Case
    {
        const char* what;
        const char* target;
        std::vector<float> values;
        int stride;
        std::vector<float> times;
        size_t keyCount;
    };
    // One key is added for each whole 90 degrees of the turn, in either direction: 270 gives 3
    // added keys and 5 in all, at steps of 0.25; 200 gives 2 added keys, at thirds; 89 gives none.
    // Only the angle counts, so an axis member moving by 270 is left alone. Infinity and NaN add
    // nothing. From -3.4e38 to 3.4e38 the difference is too large for a float, yet both keys are
    // finite, so the limit is expected and not the plain 2 keys.
    const Case cases[] = {
        {"0 to 270", "n/rz.ANGLE", {0, 270}, 1, {0, 0.25f, 0.5f, 0.75f, 1}, 5},
        {"200 backwards", "n/rz.ANGLE", {200, 0}, 1, {0, 1.0f / 3, 2.0f / 3, 1}, 4},
        {"below 90", "n/rz.ANGLE", {0, 89}, 1, {0, 1}, 2},
        {"the whole rotate", "n/rz", {0, 0, 1, 0, 0, 0, 1, 270}, 4, {0, 0.25f, 0.5f, 0.75f, 1}, 5},
        {"an axis member", "n/rz.X", {0, 270}, 1, {0, 1}, 2},
        {"1e30 degrees", "n/rz.ANGLE", {0, 1e30f}, 1, {}, 2 + kMaxRotationSplits},
        {"to infinity", "n/rz.ANGLE", {0, INFINITY}, 1, {0, 1}, 2},
        {"to a value that is no number", "n/rz.ANGLE", {0, NAN}, 1, {0, 1}, 2},
        {"from the lowest to the highest float",
         "n/rz.ANGLE",
         {-3.4e38f, 3.4e38f},
         1,
         {},
         2 + kMaxRotationSplits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database = makeDatabase(c.what);
        ASSERT_EQ(
            load(sceneDocument(animationLibrary(channelAnimation("r", c.target, {0, 1}, c.values, c.stride) +
                                                channelAnimation("t", "n/t.X", {0, 1}, {0, 1}, 1)),
                               "<node id='n'><translate sid='t'>0 0 0</translate>"
                               "<rotate sid='rz'>0 0 1 10</rotate></node>")),
            PE_RESULT_NO_ERROR)
            << printed;
        ASSERT_NE(animation(), nullptr);
        // The translation shares the node's times and stays keyed whatever the rotation becomes.
        const PAnimationChannel* translation = channelOfType(*animation(), "Translation");
        ASSERT_NE(translation, nullptr);
        const std::vector<float> times = keysOf(translation->getTimeBlock());
        // This check does not stop the case on failure, so the loop below is bounded by both lists
        // and cannot run past the shorter one.
        EXPECT_EQ(times.size(), c.keyCount);
        for (size_t i = 0; i < c.times.size() && i < times.size(); ++i) {
            EXPECT_NEAR(times[i], c.times[i], 1e-6) << i;
        }
    }
}

// Clips cut their animations to their window; animations no clip instances are left out.
TEST_F(ColladaAnimationsTest, ClipsTakeTheirWindowAndOnlyTheAnimationsTheyInstance)
{
    // The two animations drive different nodes, and the clips below instance only walkKeys, so
    // whatever appears for node m would have come from an animation that no clip asked for.
    const std::string animations = channelAnimation("walkKeys", "n/t.X", {0, 1, 2, 3}, {0, 1, 2, 3}, 1) +
                                   channelAnimation("idleKeys", "m/t.X", {0, 1}, {0, 5}, 1);
    // The clips cover three forms: both bounds given; no end, along with a url that matches no
    // animation and must not fail the load; and neither a name nor an end.
    const std::string clips =
        "<library_animation_clips>"
        "<animation_clip name='window' start='1' end='2'>"
        "<instance_animation url='#walkKeys'/></animation_clip>"
        "<animation_clip name='open' start='1'><instance_animation url='#walkKeys'/>"
        "<instance_animation url='#nothing'/></animation_clip>"
        "<animation_clip start='0'><instance_animation url='#walkKeys'/></animation_clip>"
        "</library_animation_clips>";
    ASSERT_EQ(load(sceneDocument(animationLibrary(animations) + clips,
                                 "<node id='n'><translate sid='t'>0 0 0</translate></node>"
                                 "<node id='m'><translate sid='t'>0 0 0</translate></node>")),
              PE_RESULT_NO_ERROR)
        << printed;
    ASSERT_NE(animationSet(), nullptr);
    ASSERT_EQ(animationSet()->getAnimationCount(), 3u);
    struct Expected
    {
        const char* name;
        float start, end;
    };
    // Times are moved so that a clip's start becomes 0: the window from 1 to 2 becomes 0 to 1, and
    // the open clip, which runs from 1 to the last key at 3, becomes 0 to 2. The clip without a
    // name gets one that starts with "RuvivAnim".
    const Expected expected[] = {{"window", 0, 1}, {"open", 0, 2}, {"RuvivAnim", 0, 3}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        const PAnimation* clip = animation(i);
        // Only the beginning of the name is compared, which leaves room for a suffix after
        // "RuvivAnim".
        EXPECT_EQ(std::string(clip->getName()).rfind(expected[i].name, 0), 0u) << clip->getName();
        // The key count is taken from the clip itself, so this fixes that there is one keyed
        // Translation channel on n and nothing else, but not how many keys the cut leaves.
        EXPECT_EQ(describe(*clip),
                  std::vector<std::string>{"n Translation " +
                                           std::to_string(clip->getChannel(0)->getTimeKeyCount())});
        // Neither bound is expected to be -1, so a range that was never written cannot pass as a
        // right one.
        float start = -1;
        float end = -1;
        ASSERT_EQ(clip->getTimeRange(start, end), PE_RESULT_NO_ERROR);
        EXPECT_FLOAT_EQ(start, expected[i].start);
        EXPECT_FLOAT_EQ(end, expected[i].end);
    }
    // The other tests show that a baked node has a time block named after it; none for m means
    // that idleKeys was not baked at all.
    EXPECT_EQ(database->findObject("m_Time"), nullptr);
}

// Clips that animate a node through the same channels get equal keys in objects of their own, so
// one clip's window leaves the others whole; a clip with another set of channels bakes its own.
TEST_F(ColladaAnimationsTest, ClipsOverTheSameChannelsKeepKeysOfTheirOwn)
{
    // The two members have different key times, so a clip with both bakes the union {0, 0.5, 1,
    // 2}, while a clip with X alone keeps {0, 1, 2}. The key counts therefore show which set of
    // channels a clip was baked from.
    const std::string animations = channelAnimation("x", "n/t.X", {0, 1, 2}, {0, 1, 2}, 1) +
                                   channelAnimation("y", "n/t.Y", {0, 0.5f, 2}, {0, 4, 8}, 1);
    const std::string clips = "<library_animation_clips>"
                              "<animation_clip name='both' start='0' end='2'><instance_animation url='#x'/>"
                              "<instance_animation url='#y'/></animation_clip>"
                              "<animation_clip name='alone' start='0' end='2'><instance_animation url='#x'/>"
                              "</animation_clip>"
                              "<animation_clip name='late' start='0.5' end='2'><instance_animation url='#x'/>"
                              "<instance_animation url='#y'/></animation_clip>"
                              "</library_animation_clips>";
    ASSERT_EQ(load(sceneDocument(animationLibrary(animations) + clips,
                                 "<node id='n'><translate sid='t'>0 0 0</translate></node>")),
              PE_RESULT_NO_ERROR)
        << printed;
    ASSERT_NE(animationSet(), nullptr);
    ASSERT_EQ(animationSet()->getAnimationCount(), 3u);
    struct Expected
    {
        std::vector<float> times;
        std::vector<float> values;
    };
    // Y at time 1, where only X has a key: a third of the way from 4 at 0.5 to 8 at 2, so 4 + 4 *
    // (0.5 / 1.5), about 5.333.
    const float third = 4.0f + 4.0f / 3.0f;
    // The rows follow the clips in document order. In the second, Y is not instanced and stays at
    // the node's 0. The third starts at 0.5, so the keys at 0.5, 1 and 2 move to 0, 0.5 and 1.5
    // and the key before the window is gone.
    const Expected expected[] = {
        {{0, 0.5f, 1, 2}, {0, 0, 0, 0.5f, 4, 0, 1, third, 0, 2, 8, 0}},
        {{0, 1, 2}, {0, 0, 0, 1, 0, 0, 2, 0, 0}},
        {{0, 0.5f, 1.5f}, {0.5f, 4, 0, 1, third, 0, 2, 8, 0}},
    };
    // Collects the blocks of the clips handled so far. The search before each insertion compares
    // pointers, so a block reused by a later clip is caught even where its contents would be
    // right.
    std::vector<const PAnimationChannelDataBlock*> blocks;
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(animation(i)->getName());
        const PAnimationChannel* channel = channelOfType(*animation(i), "Translation");
        ASSERT_NE(channel, nullptr);
        const std::vector<float> times = keysOf(channel->getTimeBlock());
        const std::vector<float> values = keysOf(channel->getValueBlock());
        // The sizes are asserted before the loops because those index the expected lists by the
        // number of baked keys.
        ASSERT_EQ(times.size(), expected[i].times.size());
        ASSERT_EQ(values.size(), expected[i].values.size());
        for (size_t k = 0; k < times.size(); ++k) {
            EXPECT_NEAR(times[k], expected[i].times[k], 1e-6) << k;
        }
        for (size_t k = 0; k < values.size(); ++k) {
            EXPECT_NEAR(values[k], expected[i].values[k], 1e-5) << k;
        }
        for (const PAnimationChannelDataBlock* block : {channel->getTimeBlock(), channel->getValueBlock()}) {
            EXPECT_EQ(std::find(blocks.begin(), blocks.end(), block), blocks.end());
            blocks.push_back(block);
        }
    }
}

// A matrix-animated node keeps the channels its RUVV technique names keyed and those that change.
TEST_F(ColladaAnimationsTest, KeyedFlagsOfMatrixNodesDropUnchangedChannels)
{
    struct Case
    {
        const char* what;
        const char* technique;
        std::vector<std::string> expected;
    };
    // A flag names a channel that must stay even if it does not change: scale_keyed keeps the
    // constant Scale, while the constant Rotation is dropped. Translation changes, so it stays in
    // all four cases. With no flag under the profile RUVV nothing is dropped, and unchanged
    // channels appear as constants.
    const Case cases[] = {
        {"translate keyed",
         "<extra><technique profile='RUVV'><translate_keyed/></technique></extra>",
         {"n Translation 2"}},
        {"scale keyed",
         "<extra><technique profile='RUVV'><scale_keyed/></technique></extra>",
         {"n Scale const", "n Translation 2"}},
        {"another profile",
         "<extra><technique profile='OTHER'><translate_keyed/></technique></extra>",
         {"n Rotation const", "n Scale const", "n Translation 2"}},
        {"no technique", "", {"n Rotation const", "n Scale const", "n Translation 2"}},
    };
    // Two 4x4 matrices written row by row, with the translation in the last column. Only that
    // column differs, from (0, 0, 0) to (1, 2, 3), so rotation and scale can appear as constants
    // at most.
    const std::vector<float> matrices = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                         1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database = makeDatabase(c.what);
        ASSERT_EQ(
            load(sceneDocument(animationLibrary(channelAnimation("m", "n/m", {0, 1}, matrices, 16)),
                               std::string("<node id='n'><matrix sid='m'>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
                                           "</matrix>") +
                                   c.technique + "</node>")),
            PE_RESULT_NO_ERROR)
            << printed;
        ASSERT_NE(animation(), nullptr);
        EXPECT_EQ(describe(*animation()), c.expected);
        EXPECT_EQ(keysOf(channelOfType(*animation(), "Translation")->getValueBlock()),
                  (std::vector<float>{0, 0, 0, 1, 2, 3}));
    }
}

// A channel whose keys never change becomes a constant entry and the animation keeps its times.
TEST_F(ColladaAnimationsTest, ConstantChannelsFoldAndKeepTheRange)
{
    ASSERT_EQ(
        load(sceneDocument(animationLibrary(channelAnimation("still", "n/t.X", {0, 2, 4}, {5, 5, 5}, 1)),
                           "<node id='n'><translate sid='t'>0 0 0</translate></node>")),
        PE_RESULT_NO_ERROR)
        << printed;
    ASSERT_NE(animation(), nullptr);
    EXPECT_EQ(describe(*animation()), std::vector<std::string>{"n Translation const"});
    // The constant has all three components of the translation: X is the repeated key value 5, and
    // Y and Z come from the node's translate.
    EXPECT_EQ(std::vector<float>(animation()->getConstantChannel(0)->value,
                                 animation()->getConstantChannel(0)->value + 3),
              (std::vector<float>{5, 0, 0}));
    // With its only channel folded there are no key times left to derive a range from, so the
    // animation must have stored the range from 0 to 4 explicitly.
    float start = -1;
    float end = -1;
    ASSERT_EQ(animation()->getExplicitTimeRange(start, end), PE_RESULT_NO_ERROR);
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(end, 4.0f);
    // Nothing is left behind of the folded channel.
    EXPECT_EQ(database->findObject("n_Time"), nullptr);
    EXPECT_EQ(database->findObject("n_Translation"), nullptr);
    EXPECT_EQ(database->findObject("n_Translation_Value"), nullptr);
}

// Camera, light and dynamic attribute values get channels through their records; a record whose
// element the sub name does not find is skipped.
TEST_F(ColladaAnimationsTest, RecordsDriveCameraLightAndAttributeChannels)
{
    // The camera, the light and the node are each addressed by their own id. The colour is keyed
    // with three floats under one accessor of stride 3, and cam/missing names a sid that the
    // camera does not have, so it must add no line to the result.
    const std::string libraries =
        animationLibrary(channelAnimation("fov", "cam/fov", {0, 1}, {30, 60}, 1) +
                         channelAnimation("near", "cam/missing", {0, 1}, {1, 2}, 1) +
                         channelAnimation("tint", "lamp/tint", {0, 1}, {1, 0, 0, 0, 1, 0}, 3) +
                         channelAnimation("speed", "n/speed", {0, 1}, {1, 3}, 1)) +
        "<library_cameras><camera id='cam'><optics><technique_common><perspective><yfov sid='fov'>30</yfov>"
        "</perspective></technique_common></optics></camera></library_cameras>"
        "<library_lights><light id='lamp'><technique_common><point><color sid='tint'>1 0 0</color></point>"
        "</technique_common></light></library_lights>";
    ASSERT_EQ(
        load(sceneDocument(libraries, "<node id='eye'><instance_camera url='#cam'/></node>"
                                      "<node id='bulb'><instance_light url='#lamp'/></node>"
                                      "<node id='n'><extra><technique profile='X'><dynamic_attributes>"
                                      "<speed type='float'>1</speed></dynamic_attributes></technique></extra>"
                                      "</node>")),
        PE_RESULT_NO_ERROR)
        << printed;
    ASSERT_NE(animation(), nullptr);
    // The targets of the camera and light channels name the nodes that instance them, eye and
    // bulb, although the COLLADA channels point at cam and lamp.
    EXPECT_EQ(describe(*animation()),
              (std::vector<std::string>{"#bulb#Color LightColor 2", "#eye#YFov CameraFov 2",
                                        "#n#attr:speed UserAttributeFloat 2"}));
    EXPECT_EQ(keysOf(channelOfType(*animation(), "CameraFov")->getValueBlock()),
              (std::vector<float>{30, 60}));
    // Each key of three colour floats becomes four floats with a 0 at the end, so 1 0 0 turns into
    // 1 0 0 0.
    EXPECT_EQ(keysOf(channelOfType(*animation(), "LightColor")->getValueBlock()),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(keysOf(channelOfType(*animation(), "UserAttributeFloat")->getValueBlock()),
              (std::vector<float>{1, 3}));
    // Unlike the channel targets, these object names start with the id of the animated camera or
    // light, not with that of the node.
    EXPECT_NE(database->findObject("cam_CameraFov"), nullptr);
    EXPECT_NE(database->findObject("lamp_LightColor_Value"), nullptr);
}

// Stands in for the reader of a morph target. It must fill valueCount floats on each call, whether
// animating or not; a weight that no channel drives comes out as 0.25, a number the test can tell
// from the file's 0 and from the animated values.
void readTestWeights(const colladaAnimatedTarget& record, float* out,
                     const PDaeAnimationOverrideBinding* binding, int animating, float time)
{
    for (uint32_t i = 0; i < record.valueCount; ++i) {
        out[i] = animating == 1 ? evaluateBinding(binding, static_cast<int32_t>(i), 0.25f, time) : 0.25f;
    }
}

// Morph weights get one channel a weight named "%s#%d"; a shader parameter's record is kept only
// for the Cg name of the channel's parameter, and unanimated values keep its newparam's numbers.
TEST_F(ColladaAnimationsTest, RecordsDriveMorphWeightsAndShaderParameters)
{
    // w(1) drives only the second of two weights, and tint.Y only the second of four floats, so
    // each record mixes animated and unanimated values.
    const std::string libraries =
        animationLibrary(channelAnimation("w1", "w(1)", {0, 1}, {0, 0.5f}, 1) +
                         channelAnimation("tint", "fx/tint.Y", {0, 2}, {0, 1}, 1)) +
        "<library_effects><effect id='fx'><profile_CG><newparam sid='tint'><float4>0.5 0.25 1 0.75</float4>"
        "</newparam><technique sid='t'><pass/></technique></profile_CG></effect></library_effects>"
        "<library_geometries><geometry id='g'><mesh><source id='w'><float_array id='wa' count='2'>0 0"
        "</float_array></source></mesh></geometry></library_geometries>";
    convert(sceneDocument(libraries, "<node id='n'/>"), [&](PColladaLoader1_4& loader) {
        // Records are found through their element, so findElement must be given an id that is in
        // the document. They have to be appended before createColladaAnimation runs, as it is
        // called by hand further down.
        const auto record = [&](const char* element, const char* name, const char* type, uint32_t count,
                                colladaValueReader reader) {
            colladaAnimatedTarget target;
            target.element = loader.findElement(element);
            target.databaseId = database->getId();
            target.targetName = name;
            target.targetType = PAnimationChannelType::find(type);
            target.valueCount = count;
            target.reader = reader;
            loader.appendAnimatedTarget(target);
        };
        // One record with two weights is to give two entries, while the three shader records are
        // to give just one, for tint. The name other matches no animated parameter, and unread has
        // no reader either.
        record("w", "#weights", "MorphTargetWeight1", 2, readTestWeights);
        record("fx", "#fxInstance#tint", "ShaderInstanceParameter", 1, readShaderParameterValue);
        record("fx", "#fxInstance#other", "ShaderInstanceParameter", 1, readShaderParameterValue);
        record("fx", "#fxInstance#unread", "ShaderInstanceParameter", 1, nullptr);

        const auto* root = daeCast<domCOLLADA>(loader.getContext()->getRoot());
        std::vector<const domAnimation*> animations;
        for (uint32_t i = 0; i < root->libraryAnimations.get(0)->animation.getCount(); ++i) {
            animations.push_back(root->libraryAnimations.get(0)->animation.get(i));
        }
        // Starts as an error, so the check for success passes only if the call has written its
        // result.
        PResult result = PE_RESULT_UNKNOWN_ERROR;
        PAnimation* made =
            createColladaAnimation(loader, database, animationSet(), "records", nullptr, animations, &result);
        // ASSERT macros return from the enclosing function, which here is the lambda. A failure
        // skips the rest of these checks but does not leave the test body itself.
        ASSERT_EQ(result, PE_RESULT_NO_ERROR);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(describe(*made), (std::vector<std::string>{"#fxInstance#tint ShaderInstanceParameter 2",
                                                             "#weights#0 MorphTargetWeight1 const",
                                                             "#weights#1 MorphTargetWeight1 2"}));
        // Only Y moves from 0 to 1; the other three floats repeat the newparam's 0.5, 1 and 0.75
        // in both keys, and its Y of 0.25 is replaced.
        EXPECT_EQ(keysOf(channelOfType(*made, "ShaderInstanceParameter")->getValueBlock()),
                  (std::vector<float>{0.5f, 0, 1, 0.75f, 0.5f, 1, 1, 0.75f}));
        EXPECT_EQ(made->getConstantChannel(0)->value[0], 0.25f);
        EXPECT_EQ(keysOf(channelOfType(*made, "MorphTargetWeight1")->getValueBlock()),
                  (std::vector<float>{0, 0.5f}));
        EXPECT_NE(database->findObject("w_MorphTargetWeight1_Value1"), nullptr);
    });
}

// Bad channels: an unclosed '(' is left out with a message, the rest converts; a transform channel
// without a sampler ends the run with 6 and leaves no animation behind.
TEST_F(ColladaAnimationsTest, BadChannelsAreReported)
{
    const std::string node = "<node id='n'><translate sid='t'>0 0 0</translate></node>";
    // Both channels aim at the same translate, and the bad one has the value 9, which appears
    // nowhere else. If any of it got through, the exact comparison of the keys below would show
    // it.
    ASSERT_EQ(load(sceneDocument(animationLibrary(channelAnimation("bad", "n/t(0", {0, 1}, {0, 9}, 1) +
                                                  channelAnimation("good", "n/t.Y", {0, 1}, {0, 2}, 1)),
                                 node)),
              PE_RESULT_NO_ERROR)
        << printed;
    EXPECT_NE(printed.find("\"n/t(0\" has a '(' without ')'"), std::string::npos) << printed;
    ASSERT_NE(animation(), nullptr);
    EXPECT_EQ(describe(*animation()), std::vector<std::string>{"n Translation 2"});
    EXPECT_EQ(keysOf(channelOfType(*animation(), "Translation")->getValueBlock()),
              (std::vector<float>{0, 0, 0, 0, 2, 0}));

    // A fresh database, so that the searches for leftovers below cannot find objects of the first
    // load.
    database = makeDatabase("no sampler");
    // The channel's source does exist, but it is a source element and not a sampler, so the
    // reference resolves to the wrong kind of element.
    const std::string noSampler =
        "<animation id='a'><source id='src'/><channel source='#src' target='n/t.X'/>"
        "</animation>";
    EXPECT_NE(load(sceneDocument(animationLibrary(noSampler), node)), PE_RESULT_NO_ERROR);
    EXPECT_NE(printed.find("\"n/t.X\" has no sampler"), std::string::npos) << printed;
    EXPECT_EQ(database->findObject("clips"), nullptr);
    EXPECT_EQ(database->findObject("n_Time"), nullptr);
    // The scene the load built before its animations failed is gone with it.
    EXPECT_EQ(database->findObject("n"), nullptr);
    EXPECT_TRUE(database->getScenes().isEmpty());
    // Counts the objects of any class still listed in the database, which also catches those whose
    // names the checks above do not know.
    uint32_t left = 0;
    for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        ++left;
    }
    EXPECT_EQ(left, 0u);

    // Sources whose accessor stands in a technique of the profile "COMMON" have none: the channel
    // keys nothing, and the misplaced technique is named.
    database = makeDatabase("common technique");
    std::string misplaced = channelAnimation("loose", "n/t.X", {0, 1}, {0, 9}, 1);
    // Searching again from the same position is enough: neither replacement contains the searched
    // text, so each round removes one occurrence and the loop ends.
    for (size_t at = misplaced.find("technique_common>"); at != std::string::npos;
         at = misplaced.find("technique_common>", at)) {
        // The searched text starts after the tag's opening mark, so the character before it always
        // exists and is a slash only in a closing tag. That decides whether the profile attribute
        // is written, as closing tags cannot have one.
        const bool closing = misplaced[at - 1] == '/';
        misplaced.replace(at, std::strlen("technique_common>"),
                          closing ? "technique>" : "technique profile='COMMON'>");
    }
    (void)load(sceneDocument(
        animationLibrary(misplaced + channelAnimation("good", "n/t.Y", {0, 1}, {0, 2}, 1)), node));
    EXPECT_NE(printed.find("PCollada Import getSourceAccessor: Found a <technique profile=\"COMMON\"> which "
                           "should be a <technique_common>"),
              std::string::npos)
        << printed;
    ASSERT_NE(animation(), nullptr);
    EXPECT_EQ(keysOf(channelOfType(*animation(), "Translation")->getValueBlock()),
              (std::vector<float>{0, 0, 0, 0, 2, 0}));
}

// Groups come in the order of their element ids whatever the document order; targets no element
// has make nothing.
TEST_F(ColladaAnimationsTest, ChannelsComeInTargetOrder)
{
    const std::string node = "<translate sid='t'>0 0 0</translate>";
    // In both the library and the scene b comes before a, so finding a first below can only come
    // from ordering by id. No node has the id ghost, and the count of 2 shows that it made no
    // channel.
    ASSERT_EQ(load(sceneDocument(animationLibrary(channelAnimation("b", "b/t.X", {0, 1}, {0, 1}, 1) +
                                                  channelAnimation("ghost", "ghost/t.X", {0, 1}, {0, 1}, 1) +
                                                  channelAnimation("a", "a/t.X", {0, 1}, {0, 1}, 1)),
                                 "<node id='b'>" + node + "</node><node id='a'>" + node + "</node>")),
              PE_RESULT_NO_ERROR)
        << printed;
    ASSERT_NE(animation(), nullptr);
    // The channels are read by index because describe sorts its lines and would hide the order
    // under test.
    ASSERT_EQ(animation()->getChannelCount(), 2u);
    EXPECT_STREQ(animation()->getChannelTarget(0), "a");
    EXPECT_STREQ(animation()->getChannelTarget(1), "b");
}

// The frames of a two-joint motion capture (positions of the root, then Z, X and Y angles of each
// joint, as its transforms are written) bake into their offsets plus positions and into the
// quaternion products of their Euler angles.
constexpr float kFrames[3][9] = {
    {0, 1, 0, 0, 0, 0, 0, 0, 0},
    {0.5f, 1, 0, 30, 0, 0, 10, 20, 0},
    {1, 1, 0.25f, 60, 15, 0, 45, 0, -30},
};

// A small reference in double precision, apart from the engine's own quaternions. The members are
// in the order of the baked keys, x, y, z, w, and the braces in the functions below depend on it.
struct Quat
{
    double x, y, z, w;
};

// Axis 0 is X, 1 is Y, anything else Z. Dividing by 360 instead of 180 gives the half angle in
// radians at once: 90 degrees become pi / 4.
Quat axisAngle(int axis, double degrees)
{
    const double half = degrees * M_PI / 360.0;
    Quat q{0, 0, 0, std::cos(half)};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin(half);
    return q;
}

// The Hamilton product. It does not commute: a * b turns a vector by b first and then by a, so the
// order of the factors must follow the order of the transforms.
Quat operator*(const Quat& a, const Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

TEST_F(ColladaAnimationsTest, MotionFramesBakeIntoOffsetsAndEulerQuaternions)
{
    const std::vector<float> times = {0, 0.5f, 1};
    // Turns the table by frame into the keys of one channel: column 3 gives 0, 30, 60, the Z
    // angles of the hips.
    const auto column = [](int c) { return std::vector<float>{kFrames[0][c], kFrames[1][c], kFrames[2][c]}; };
    std::string animations = channelAnimation("px", "hips/t.X", times, column(0), 1) +
                             channelAnimation("py", "hips/t.Y", times, column(1), 1) +
                             channelAnimation("pz", "hips/t.Z", times, column(2), 1);
    const char* joints[] = {"hips", "knee"};
    // This order must agree with three others: the columns of kFrames, the rotate elements in the
    // nodes and the factors of the expected product. Changing one alone would compare angles with
    // the wrong axes.
    const char* axes[] = {"rz", "rx", "ry"};
    for (int j = 0; j < 2; ++j) {
        for (int a = 0; a < 3; ++a) {
            // Three positions come first, then three angles a joint. For the knee (j = 1) and rx
            // (a = 1) the column is 3 + 3 + 1 = 7, with the angles 0, 20, 0.
            animations += channelAnimation(std::string(joints[j]) + axes[a],
                                           std::string(joints[j]) + "/" + axes[a] + ".ANGLE", times,
                                           column(3 + 3 * j + a), 1);
        }
    }
    const std::string rotations = "<rotate sid='rz'>0 0 1 0</rotate><rotate sid='rx'>1 0 0 0</rotate>"
                                  "<rotate sid='ry'>0 1 0 0</rotate>";
    ASSERT_EQ(
        load(sceneDocument(animationLibrary(animations),
                           "<node id='hips' type='JOINT'><translate sid='t'>0 1 0</translate>" + rotations +
                               "<node id='knee' type='JOINT'><translate sid='t'>0 -0.5 0.25</translate>" +
                               rotations + "</node></node>")),
        PE_RESULT_NO_ERROR)
        << printed;
    ASSERT_NE(animation(), nullptr);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(joints[j]);
        // Looked up by target as well as type, since both joints have a Rotation channel and a
        // search by type alone would return the first one for both.
        const PAnimationChannel* translation = nullptr;
        const PAnimationChannel* rotation = nullptr;
        for (uint32_t i = 0; i < animation()->getChannelCount(); ++i) {
            if (std::strcmp(animation()->getChannelTarget(i), joints[j]) == 0) {
                // Any type other than Rotation lands in translation, so the null check for the
                // knee also rules out a keyed Scale channel.
                const char* type = animation()->getChannel(i)->getValueKeyType()->getName();
                (std::strcmp(type, "Rotation") == 0 ? rotation : translation) = animation()->getChannel(i);
            }
        }
        ASSERT_NE(rotation, nullptr);
        EXPECT_EQ(keysOf(rotation->getTimeBlock()), times);
        const std::vector<float> q = keysOf(rotation->getValueBlock());
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(f);
            const float* angles = kFrames[f] + 3 + 3 * j;
            // The factors stand in the order in which the node writes its rotates, Z, X, Y. The
            // frames with two nonzero angles in a joint would not match if that order were
            // changed.
            const Quat expected = axisAngle(2, angles[0]) * axisAngle(0, angles[1]) * axisAngle(1, angles[2]);
            // q and -q are the same rotation, so the sign of the four-part dot product picks the
            // one nearer to the baked key. After that the components can be compared one by one.
            const double sign = expected.w * q[4 * f + 3] + expected.x * q[4 * f] +
                                            expected.y * q[4 * f + 1] + expected.z * q[4 * f + 2] <
                                        0
                                    ? -1.0
                                    : 1.0;
            EXPECT_NEAR(q[4 * f], sign * expected.x, 1e-5);
            EXPECT_NEAR(q[4 * f + 1], sign * expected.y, 1e-5);
            EXPECT_NEAR(q[4 * f + 2], sign * expected.z, 1e-5);
            EXPECT_NEAR(q[4 * f + 3], sign * expected.w, 1e-5);
            if (j == 0) {
                ASSERT_NE(translation, nullptr);
                // The expected numbers are the frame's positions as they stand: keyed members
                // replace those of the node's translate and are not added to it. The first frame
                // gives 0 1 0, not 0 2 0. Y never changes but is still part of each key.
                const std::vector<float> t = keysOf(translation->getValueBlock());
                EXPECT_EQ((std::vector<float>(t.begin() + 3 * f, t.begin() + 3 * f + 3)),
                          (std::vector<float>(kFrames[f], kFrames[f] + 3)));
            }
        }
        if (j == 1) {
            // The knee's translation is not animated: it stays with the node.
            EXPECT_EQ(translation, nullptr);
        }
    }
}

// The same motion capture exported by assimp: its exporter writes the samplers of the joints'
// matrices without the sources they name, so the joints stand at their offsets and the animation
// step keys nothing and does not fail.
TEST_F(ColladaAnimationsTest, AnExportedMotionCaptureLoadsItsJointsAndSkipsSourcelessSamplers)
{
    TestSupport::TempDir folder;
    const std::string input = folder.file("two.bvh");
    {
        // The stream lives in a block of its own so that it is flushed and closed before the
        // exporter opens the file.
        std::ofstream out(input);
        out << "HIERARCHY\nROOT hips\n{\n\tOFFSET 0 1 0\n\tCHANNELS 6 Xposition Yposition Zposition "
               "Zrotation "
               "Xrotation Yrotation\n\tJOINT knee\n\t{\n\t\tOFFSET 0 -0.5 0.25\n\t\tCHANNELS 3 Zrotation "
               "Xrotation Yrotation\n\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 -0.5 0\n\t\t}\n\t}\n}\nMOTION\n"
               "Frames: 3\nFrame Time: 0.5\n";
        // Each line has nine numbers, the six channels of the root followed by the knee's three,
        // which is the column order of kFrames and must stay in step with the CHANNELS lines
        // above.
        for (const auto& frame : kFrames) {
            for (const float value : frame) {
                out << value << ' ';
            }
            out << '\n';
        }
    }
    const std::string output = folder.file("two.dae");
    // Runs an external program at a fixed path. If it is not installed the test fails with the
    // message below and is not skipped.
    const TestSupport::ChildOutcome outcome =
        TestSupport::runProgram({"/usr/bin/assimp", "export", input, output});
    ASSERT_EQ(outcome.exitCode, 0)
        << "the oracle, assimp export (Debian package assimp-utils), is needed here\n"
        << outcome.output << outcome.errors;
    ASSERT_EQ(load(readFile(output)), PE_RESULT_NO_ERROR) << printed;
    const float offsets[2][3] = {{0, 1, 0}, {0, -0.5f, 0.25f}};
    // The joints are expected at the OFFSET values of the hierarchy, untouched by the motion
    // frames: the hips stay at 0 1 0 although the last frame has them at 1 1 0.25.
    for (int j = 0; j < 2; ++j) {
        const auto* joint = find<PNode>(j == 0 ? "hips" : "knee");
        ASSERT_NE(joint, nullptr) << j;
        const Vectormath::Aos::Vector3 t = joint->getLocalMatrix().getTranslation();
        EXPECT_EQ((std::vector<float>{t.getX(), t.getY(), t.getZ()}),
                  (std::vector<float>(offsets[j], offsets[j] + 3)));
    }
    // An animation object must exist even though nothing is keyed; an empty result is not reported
    // as a failure.
    ASSERT_NE(animation(), nullptr);
    EXPECT_EQ(animation()->getChannelCount(), 0u);
}

// The fuzz seeds of the animation step: the full document converts, the hostile one (keys that are
// no numbers, counts past the arrays, stride 0, degenerate transforms, nested animations) ends
// without reading outside its arrays and keys no time that is not finite.
TEST_F(ColladaAnimationsTest, SeedDocumentsConvertWithinBounds)
{
    const std::string folder = std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/";
    ASSERT_EQ(load(readFile(folder + "animation-conversion.dae")), PE_RESULT_NO_ERROR) << printed;
    ASSERT_NE(animationSet(), nullptr);
    ASSERT_EQ(animationSet()->getAnimationCount(), 2u);
    EXPECT_STREQ(animation(0)->getName(), "window");
    EXPECT_NE(printed.find("\"hips/t(0\" has a '(' without ')'"), std::string::npos) << printed;
    // The matrix node keeps its keyed translation and its scale, which changes, but not its unchanged
    // rotation; the clip without an end runs to the last key.
    std::vector<std::string> knee;
    // Keeps the lines of one node only. The space in the prefix belongs to the test, as it stops a
    // longer id that starts with knee from matching.
    for (const std::string& line : describe(*animation(1))) {
        if (line.rfind("knee ", 0) == 0) {
            knee.push_back(line);
        }
    }
    EXPECT_EQ(knee, (std::vector<std::string>{"knee Scale 2", "knee Translation 2"}));
    float start = -1;
    float end = -1;
    // The length is compared rather than the two bounds, so the check does not depend on where the
    // range begins.
    ASSERT_EQ(animation(1)->getTimeRange(start, end), PE_RESULT_NO_ERROR);
    EXPECT_FLOAT_EQ(end - start, 0.5f);

    // The result of this load is ignored on purpose: success and failure are both accepted. What
    // counts is that the call returns, and that an animation, if there is one, has finite key
    // times only.
    database = makeDatabase("hostile");
    (void)load(readFile(folder + "animation-hostile.dae"));
    if (animation() != nullptr) {
        for (uint32_t i = 0; i < animation()->getChannelCount(); ++i) {
            for (const float t : keysOf(animation()->getChannel(i)->getTimeBlock())) {
                EXPECT_TRUE(std::isfinite(t));
            }
        }
    }
}

} // namespace
} // namespace ColladaTest
