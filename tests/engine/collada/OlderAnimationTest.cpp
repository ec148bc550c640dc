/*
 * Checks how the animations of older COLLADA documents are read, sampled and turned into engine
 * animation channels. Small helpers write sources, samplers, channels and libraries as text, and
 * the fixture's load runs them through a PColladaLoader into the current database and keeps the
 * printed messages. Tests then take the animation from the database object "animationSet" and
 * compare its keys, or question samplers and channels directly. Broken links and markup are
 * expected to fail the load, whereas a well-formed channel with nothing to drive is dropped and
 * the load succeeds.
 */
#include "ColladaTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationModule.h"
#include "animation/PAnimationSet.h"
#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEAnimation.h"
#include "core/PAnimationChannelType.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PEngineModule.h"
#include "support/PrintCapture.h"

#include <cmath>
#include <memory>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;
using PCollada::DAEChannel;

std::string olderDocument(const std::string& body)
{
    return "<?xml version='1.0'?>\n<COLLADA version='1.3.1'>" + body + "</COLLADA>\n";
}

// A source of floats read in elements of `stride` values.
std::string floatSource(const std::string& id, const std::vector<float>& values, uint32_t stride = 1)
{
    std::string text;
    for (const float value : values) {
        // std::to_string writes six decimals, so 1 becomes "1.000000" and anything under half a
        // millionth becomes zero. The rotation test searches for this exact form.
        text += (text.empty() ? "" : " ") + std::to_string(value);
    }
    std::string parameters;
    for (uint32_t i = 0; i < stride; ++i) {
        parameters += "<param name='V" + std::to_string(i) + "' type='float'/>";
    }
    // The accessor counts whole elements: six values of stride 3 make 2. Values left over by the
    // division stay in the array but are not counted.
    return "<source id='" + id + "'><float_array id='" + id + "-a' count='" + std::to_string(values.size()) +
           "'>" + text + "</float_array><technique profile='COMMON'><accessor source='#" + id +
           "-a' count='" + std::to_string(values.size() / stride) + "' stride='" + std::to_string(stride) +
           "'>" + parameters + "</accessor></technique></source>";
}

// A sampler "id" of the key times and values, and a channel of it on the target.
std::string keyedChannel(const std::string& id, const std::vector<float>& times,
                         const std::vector<float>& values, const std::string& target, uint32_t stride = 1)
{
    // The id is the stem for the ids of the sampler and both sources, so it has to be unique
    // within a document. The stride applies to the values only; times are single floats.
    return floatSource(id + "-t", times) + floatSource(id + "-v", values, stride) + "<sampler id='" + id +
           "'><input semantic='INPUT' source='#" + id + "-t'/><input semantic='OUTPUT' source='#" + id +
           "-v'/></sampler><channel source='#" + id + "' target='" + target + "'/>";
}

// The default id "clip" is the name that animation() and channel() look for, so tests that use
// those leave it alone.
std::string animationLibrary(const std::string& contents, const char* id = "clip")
{
    return std::string("<library type='ANIMATION'><animation id='") + id + "'>" + contents +
           "</animation></library>";
}

// Holds what outlasts a call of load: the database, the loader and the text it printed. Tests
// replace database to start a case from nothing, and keeping the loader lets them look up its
// objects by id after the load.
class OlderAnimationFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        // The animation module is registered ahead of the base's set-up. A failure returns here,
        // and GoogleTest then skips the test body, so no test runs without a database.
        ASSERT_EQ(registerEngineModule(getAnimationEngineModule()), PE_RESULT_NO_ERROR);
        ColladaFixture::SetUp();
        database = makeDatabase("older-animations");
    }

    PResult load(const std::string& document)
    {
        // The capture begins before the load, so printed holds what the loader wrote. Its text has
        // to be taken before the function ends and the capture goes out of scope.
        TestSupport::PrintCapture capture;
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        loader = std::make_unique<PColladaLoader>();
        const PResult result = loader->load(&stream, database);
        printed = capture.text();
        return result;
    }

    // The animation of the database's set by its name.
    PAnimation* animation(const char* name = "clip") const
    {
        // A database without a set gives null, just as an unknown name does.
        auto* set = static_cast<PAnimationSet*>(database->findObject("animationSet"));
        return set != nullptr ? set->findAnimation(name) : nullptr;
    }

    // The animation's channel of the key type on the target, or null.
    const PAnimationChannel* channel(const char* keyType, const char* target = "n") const
    {
        // Searches "clip" alone, by the target's text and the key type of the value block, and the
        // first match counts. A missing animation also ends in null, so tests check for null to
        // prove that something was not keyed.
        const PAnimation* made = animation();
        for (uint32_t i = 0; made != nullptr && i < made->getChannelCount(); ++i) {
            const PAnimationChannel* c = made->getChannel(i);
            if (std::string(made->getChannelTarget(i)) == target &&
                c->getValueBlock()->getKeyType() == PAnimationChannelType::find(keyType)) {
                return c;
            }
        }
        return nullptr;
    }

    std::vector<float> keys(const PAnimationChannelDataBlock* block) const
    {
        // Flattens the keys: three times of one component give 3 floats, three translations give
        // 9. The count is widened to 64 bits before the product is taken. The block must not be
        // null.
        const float* data = block->getKeys();
        return std::vector<float>(data, data + uint64_t{block->getKeyCount()} * block->getComponentCount());
    }

    PDatabase* database = nullptr;
    std::unique_ptr<PColladaLoader> loader;
    std::string printed;
};

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // A size mismatch ends this helper and so keeps the loop within both lists; the calling test
    // goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "value " << i;
    }
}

TEST_F(OlderAnimationFixture, ChannelTargetsNameTheComponentsTheyDrive)
{
    struct TargetCase
    {
        const char* target;
        PResult result;
        DAEChannel::Kind kind;
        const char* node;
        const char* sid;
        // Worked out for rows of four: (1)(2) is 1 * 4 + 2 = 6. It is -1 both for a whole target
        // and for an unknown member, so kind is needed to tell them apart.
        int64_t elementIndex;
        // The components a binding of a four-value transform of row length 4 drives.
        std::vector<uint32_t> driven;
    };
    // The case of member names counts: Y is component 1, but x is unknown. A third index is
    // ignored, and what stands before "#" is dropped. In the last row the node had already been
    // taken from the text when the bracket turned out to be unclosed, so "n" remains.
    const TargetCase cases[] = {
        {"n/rot.ANGLE", PE_RESULT_NO_ERROR, DAEChannel::kOneComponent, "n", "rot", 3, {3}},
        {"n/rot.R", PE_RESULT_NO_ERROR, DAEChannel::kOneComponent, "n", "rot", 0, {0}},
        {"n/m(1)(2)", PE_RESULT_NO_ERROR, DAEChannel::kTwoIndices, "n", "m", 6, {6}},
        {"n/m(3)", PE_RESULT_NO_ERROR, DAEChannel::kOneComponent, "n", "m", 3, {3}},
        {"n/m(1)(2)(3)", PE_RESULT_NO_ERROR, DAEChannel::kTwoIndices, "n", "m", 6, {6}},
        {"n/t", PE_RESULT_NO_ERROR, DAEChannel::kWhole, "n", "t", -1, {0, 1, 2, 3}},
        {"file.dae#n/t.Y", PE_RESULT_NO_ERROR, DAEChannel::kOneComponent, "n", "t", 1, {1}},
        // An unknown member drives nothing: its binding fails.
        {"n/t.x", PE_RESULT_NO_ERROR, DAEChannel::kOneComponent, "n", "t", -1, {}},
        {"n/m(4)(0)", PE_RESULT_NO_ERROR, DAEChannel::kTwoIndices, "n", "m", 16, {}},
        {"n-t", PE_RESULT_CORRUPT_DATA, DAEChannel::kUnparsed, "", "", -1, {}},
        {"n/m(1", PE_RESULT_CORRUPT_DATA, DAEChannel::kUnparsed, "n", "", -1, {}},
    };
    PColladaLoader reader;
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.target);
        TiXmlDocument document;
        document.Parse((std::string("<channel source='#s' target='") + c.target + "'/>").c_str());
        DAEChannel channel;
        ASSERT_EQ(channel.read(document.RootElement(), database, &reader), c.result);
        EXPECT_EQ(channel.kind, c.kind);
        EXPECT_EQ(channel.targetNode, c.node);
        EXPECT_EQ(channel.targetSid, c.sid);
        EXPECT_EQ(channel.getElementIndex(4), c.elementIndex);
        if (c.result != PE_RESULT_NO_ERROR) {
            continue;
        }
        // An empty sampler is enough, since the test only looks at which slots point to it. It is
        // set by hand because the channel is read from a lone element, without a sampler "s"
        // beside it.
        PCollada::DAESampler sampler;
        channel.sampler = &sampler;
        PCollada::DAEAnimationOverrideBinding binding;
        // A whole target fills the four slots of the transform, a single component just its own.
        // Component 16, from 4 * 4 + 0, lies past the last slot, so that binding fails.
        EXPECT_EQ(binding.bindChannel(channel, 4, 4),
                  c.driven.empty() ? PE_RESULT_CORRUPT_DATA : PE_RESULT_NO_ERROR);
        std::vector<uint32_t> driven;
        for (uint32_t i = 0; i < PCollada::DAEAnimationOverrideBinding::kMaxComponents; ++i) {
            if (binding.samplers[i] != nullptr) {
                driven.push_back(i);
            }
        }
        EXPECT_EQ(driven, c.driven);
    }
    // A channel without source or target.
    TiXmlDocument document;
    document.Parse("<channel target='n/t'/>");
    DAEChannel channel;
    EXPECT_EQ(channel.read(document.RootElement(), database, &reader), PE_RESULT_CORRUPT_DATA);
}

TEST_F(OlderAnimationFixture, SamplersBlendTheirKeysLinearly)
{
    struct SampleCase
    {
        const char* name;
        std::vector<float> times;
        std::vector<float> values;
        std::vector<std::pair<float, float>> samples;
    };
    // Outside the keys the end values hold, so time 9 gives 30. At time 2 the blend between the
    // keys at 1 and 3 is 10 + 0.5 * 20 = 20. Of two keys at time 1, the first answers for time 1
    // itself, giving 10, and the second begins the next stretch: 1.5 gives 20 + 0.5 * 10 = 25.
    const SampleCase cases[] = {
        {"ascending", {0, 1, 3}, {0, 10, 30}, {{-1, 0}, {0, 0}, {0.5f, 5}, {2, 20}, {3, 30}, {9, 30}}},
        {"equal times", {0, 1, 1, 2}, {0, 10, 20, 30}, {{1, 10}, {1.5f, 25}, {0.5f, 5}}},
        {"all at one time", {2, 2}, {5, 7}, {{1, 5}, {2, 5}, {3, 7}}},
        {"times that do not ascend", {0, 2, 1, 3}, {0, 20, 10, 30}, {{-1, 0}, {1.5f, 30}}},
        {"one key", {4}, {8}, {{0, 8}, {9, 8}}},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        database = makeDatabase(c.name);
        // There is no scene, so the channel has no node to drive. The load succeeds all the same,
        // and the sampler can still be found through the loader.
        ASSERT_EQ(load(olderDocument(animationLibrary(keyedChannel("s", c.times, c.values, "n/t.X")))),
                  PE_RESULT_NO_ERROR)
            << printed;
        const auto* sampler = static_cast<const PCollada::DAESampler*>(loader->findDAEObject("s"));
        ASSERT_NE(sampler, nullptr);
        for (const auto& [time, value] : c.samples) {
            EXPECT_FLOAT_EQ(sampler->evaluate(time, 0), value) << "at " << time;
        }
        // A component past the output values reads 0.
        EXPECT_EQ(sampler->evaluate(0.5f, 1), 0.0f);
    }
}

TEST_F(OlderAnimationFixture, NodeTransformsAreBakedIntoTranslationRotationAndScaleKeys)
{
    // Two channels on the members of one translate make one record: one time block of the times of
    // both (0, 1, 1, 2 give 0, 1, 2).
    const std::string scene = "<scene id='s'><node id='n'><translate sid='t'>1 2 3</translate>"
                              "<rotate sid='r'>0 0 1 90</rotate><scale sid='k'>1 1 1</scale></node></scene>";
    ASSERT_EQ(load(olderDocument(animationLibrary(keyedChannel("x", {0, 1}, {0, 10}, "n/t.X") +
                                                  keyedChannel("y", {1, 2}, {20, 40}, "n/t.Y")) +
                                 scene)),
              PE_RESULT_NO_ERROR)
        << printed;
    ASSERT_NE(animation(), nullptr);
    const PAnimationChannel* translation = channel("Translation");
    ASSERT_NE(translation, nullptr);
    EXPECT_EQ(keys(translation->getTimeBlock()), (std::vector<float>{0, 1, 2}));
    // Each channel is sampled at the merged times and holds its end value outside its own keys: Y
    // is 20 at time 0, before its first key at 1, and X stays 10 at time 2. Z has no channel and
    // keeps the 3 of the document.
    expectNear(keys(translation->getValueBlock()), {0, 20, 3, 10, 20, 3, 10, 40, 3});
    // Only the translate is animated: the rotate and scale are baked in, not keyed.
    EXPECT_EQ(channel("Rotation"), nullptr);
    EXPECT_EQ(animation()->getChannelCount(), 1u);

    // A whole translate, and a scale alone: no translation keys for the scale-only node.
    database = makeDatabase("whole");
    // A stride of 3 gives the sampler three components per key, which suits a target named whole,
    // without a member.
    ASSERT_EQ(load(olderDocument(animationLibrary(keyedChannel("w", {0, 1}, {1, 2, 3, 4, 5, 6}, "n/t", 3) +
                                                  keyedChannel("k", {0, 2}, {1, 1, 1, 2, 4, 8}, "m/k", 3)) +
                                 "<scene id='s'><node id='n'><translate sid='t'>0 0 0</translate></node>"
                                 "<node id='m'><scale sid='k'>1 1 1</scale></node></scene>")),
              PE_RESULT_NO_ERROR)
        << printed;
    ASSERT_NE(channel("Translation"), nullptr);
    expectNear(keys(channel("Translation")->getValueBlock()), {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(channel("Rotation"), nullptr);
    EXPECT_EQ(channel("Translation", "m"), nullptr);
    ASSERT_NE(channel("Scale", "m"), nullptr);
    // Rotation keys come along with the scale keys, although nothing turns the node.
    ASSERT_NE(channel("Rotation", "m"), nullptr);
    expectNear(keys(channel("Scale", "m")->getValueBlock()), {1, 1, 1, 2, 4, 8});
}

TEST_F(OlderAnimationFixture, RotationsGainKeysForEveryQuarterTurnBetweenKeys)
{
    struct TurnCase
    {
        const char* name;
        float to;
        uint32_t keyCount;
    };
    // One key is added for each full 90 degrees between two keys, evenly spaced: 360 adds 4, which
    // cuts the span of 4 into five steps of 0.8, and 89 adds none. 1e30 stops at 1,024 added keys,
    // 1,026 with the two given ones, and infinity adds none. Without added keys, 0 and 360 would
    // be the same orientation twice and the turn would be lost.
    const TurnCase cases[] = {
        {"a whole turn", 360, 6},
        {"a quarter turn", 90, 3},
        {"less than a quarter", 89, 2},
        // A turn past any sense adds at most 1,024 keys between two keys.
        {"a huge turn", 1e30f, 1026},
        {"a turn to infinity", INFINITY, 2},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        database = makeDatabase(c.name);
        const std::string to = std::isinf(c.to) ? "inf" : std::to_string(c.to);
        std::string document =
            olderDocument(animationLibrary(keyedChannel("a", {0, 4}, {0, 1}, "n/r.ANGLE")) +
                          "<scene id='s'><node id='n'><rotate sid='r'>0 0 1 0</rotate></node></scene>");
        // The second key's value is the turn.
        const size_t at = document.find("0.000000 1.000000");
        document.replace(at, 17, "0 " + to);
        ASSERT_EQ(load(document), PE_RESULT_NO_ERROR) << printed;
        ASSERT_NE(channel("Rotation"), nullptr);
        const std::vector<float> times = keys(channel("Rotation")->getTimeBlock());
        EXPECT_EQ(times.size(), c.keyCount);
        if (c.keyCount == 6) {
            EXPECT_EQ(times, (std::vector<float>{0, 0.8f, 1.6f, 2.4f, 3.2f, 4}));
        }
    }
}

TEST_F(OlderAnimationFixture, ManyChannelsOnOneTargetAllAddTheirKeys)
{
    std::string channels;
    // Each channel has a single key at a time of its own, 0 to 39, so the merged list must hold 40
    // times. Fewer would mean that keys were lost when many channels met on one target.
    for (int i = 0; i < 40; ++i) {
        const auto t = static_cast<float>(i);
        channels += keyedChannel("c" + std::to_string(i), {t}, {t}, "n/t.X");
    }
    ASSERT_EQ(
        load(olderDocument(animationLibrary(channels) +
                           "<scene id='s'><node id='n'><translate sid='t'>0 0 0</translate></node></scene>")),
        PE_RESULT_NO_ERROR)
        << printed;
    ASSERT_NE(channel("Translation"), nullptr);
    EXPECT_EQ(channel("Translation")->getTimeBlock()->getKeyCount(), 40u);
}

TEST_F(OlderAnimationFixture, ChannelsOfOneKeySourceGatherItOnceAndHugeBakesAreRefused)
{
    // Forty channels of one sampler on forty translates: the keys are gathered once per node.
    std::vector<float> times;
    // One more than 1,024 times. With 64 transforms and 64 bindings, 1,024 would come to exactly
    // the limit of 4,194,304, while 1,025 * 64 * 64 = 4,198,400 goes past it.
    for (int k = 0; k < 1025; ++k) {
        times.push_back(static_cast<float>(k));
    }
    std::string channels = floatSource("t", times) + floatSource("v", times) +
                           "<sampler id='s'><input semantic='INPUT' source='#t'/><input semantic='OUTPUT' "
                           "source='#v'/></sampler>";
    std::string transforms;
    for (int i = 0; i < 64; ++i) {
        const std::string sid = "t" + std::to_string(i);
        channels += "<channel source='#s' target='n/" + sid + ".X'/>";
        transforms += "<translate sid='" + sid + "'>0 0 0</translate>";
        // Node "m" takes 40 of the 64 channels, so its bake is 1,025 * 40 * 40 = 1,640,000 and
        // stays within the limit.
        if (i < 40) {
            channels += "<channel source='#s' target='m/" + sid + ".X'/>";
        }
    }
    std::string few;
    for (int i = 0; i < 40; ++i) {
        few += "<translate sid='t" + std::to_string(i) + "'>0 0 0</translate>";
    }
    ASSERT_EQ(load(olderDocument(animationLibrary(channels) + "<scene id='stage'><node id='n'>" + transforms +
                                 "</node><node id='m'>" + few + "</node></scene>")),
              PE_RESULT_NO_ERROR);
    const PAnimationChannel* small = channel("Translation", "m");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getTimeBlock()->getKeyCount(), 1025u);
    // The 40 translates follow one another, so their X values add up. At key 1,024 each of them is
    // 1,024, and index 3 * 1,024 is the X of that key.
    EXPECT_FLOAT_EQ(small->getValueBlock()->getKeys()[3 * 1024], 40 * 1024.0f);
    // 1,025 times, 64 transforms and 64 bindings are more than a node's bake may take.
    EXPECT_EQ(channel("Translation", "n"), nullptr);
    // The load reports success although this node was refused, so the message and the missing
    // channel are the signs of it.
    EXPECT_EQ(printed,
              "Ruviv::PColladaLoader: the animation of \"n\" would bake 4198400 transforms, more than "
              "4194304\n");
}

TEST_F(OlderAnimationFixture, CameraLightAndMaterialParametersAnimateTheirEngineTargets)
{
    const std::string libraries =
        "<library type='MATERIAL'><material id='red'><shader><technique profile='COMMON'><pass>"
        "<program url='LAMBERT'><param name='DIFFUSE' sid='diffuse' type='float3'>1 0 0</param></program>"
        "</pass></technique></shader></material></library>"
        "<library type='CAMERA'><camera id='eye'><technique profile='COMMON'><optics><program "
        "url='PERSPECTIVE'>"
        "<param name='YFOV' sid='fov' type='float'>40</param><param name='yfov' sid='lower' "
        "type='float'>40</param>"
        "</program></optics></technique></camera></library>"
        "<library type='LIGHT'><light id='sun' type='POINT'><param name='COLOR' sid='c' type='float3'>1 1 "
        "1</param>"
        "</light></library>";
    const std::string scene = "<scene id='s'><node id='viewer'><instance url='#eye'/></node>"
                              "<node id='lamp'><instance url='#sun'/></node></scene>";
    // The channels name the camera or the light and a sid inside it, yet the engine targets are
    // the nodes that instance them, "#viewer" and "#lamp". The material is its own target, with
    // the sid added behind a second "#".
    ASSERT_EQ(load(olderDocument(libraries +
                                 animationLibrary(keyedChannel("f", {0, 1}, {40, 60}, "eye/FOV") +
                                                  keyedChannel("l", {0, 1}, {40, 60}, "eye/lower") +
                                                  keyedChannel("g", {0, 1}, {0, 1}, "sun/c.G") +
                                                  keyedChannel("d", {0, 2}, {0.5f, 1}, "red/diffuse.X")) +
                                 scene)),
              PE_RESULT_NO_ERROR)
        << printed;
    // The sid is found without case; "yfov" is no name of the table, so it makes no channel.
    const PAnimationChannel* fov = channel("CameraFov", "#viewer");
    ASSERT_NE(fov, nullptr);
    expectNear(keys(fov->getValueBlock()), {40, 60});
    // Four channels were written, and "eye/lower" is the one left out.
    EXPECT_EQ(animation()->getChannelCount(), 3u);
    const PAnimationChannel* color = channel("LightColor", "#lamp");
    ASSERT_NE(color, nullptr);
    // The keys have four components, and the fourth is 0. Only G is driven, from 0 to 1, while R
    // and B keep the 1 of the document.
    expectNear(keys(color->getValueBlock()), {1, 0, 1, 0, 1, 1, 1, 0});
    const PAnimationChannel* diffuse = channel("ShaderInstanceParameter", "#red#diffuse");
    ASSERT_NE(diffuse, nullptr);
    expectNear(keys(diffuse->getValueBlock()), {0.5f, 0, 0, 0, 1, 0, 0, 0});
}

TEST_F(OlderAnimationFixture, AnimationsShareTheSetAndSkipWhatTheyCannotDrive)
{
    const std::string scene =
        "<scene id='s'><node id='n'><translate sid='t'>0 0 0</translate></node></scene>";
    // The second animation misses in two ways, with an unknown node and with an unknown sid on a
    // known node. It is still made, without channels, and the load does not fail.
    ASSERT_EQ(
        load(olderDocument(animationLibrary(keyedChannel("a", {0, 1}, {0, 1}, "n/t.X"), "first") +
                           animationLibrary(keyedChannel("b", {0, 1}, {0, 1}, "nothing/t.X") +
                                                keyedChannel("c", {0, 1}, {0, 1}, "n/none.X"),
                                            "second") +
                           "<library type='ANIMATION'><animation>" +
                           keyedChannel("u", {0, 1}, {0, 1}, "n/t.Y") + "</animation></library>" + scene)),
        PE_RESULT_NO_ERROR)
        << printed;
    auto* set = static_cast<PAnimationSet*>(database->findObject("animationSet"));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getAnimationCount(), 3u);
    ASSERT_NE(set->findAnimation("first"), nullptr);
    EXPECT_EQ(set->findAnimation("first")->getChannelCount(), 1u);
    ASSERT_NE(set->findAnimation("second"), nullptr);
    EXPECT_EQ(set->findAnimation("second")->getChannelCount(), 0u);
    // rfind with position 0 tests for a prefix: an animation without an id gets a made-up name
    // that begins this way.
    EXPECT_EQ(std::string(set->getAnimation(2)->getName()).rfind("RuvivAnim", 0), 0u);

    // A second document adds its animations to the same set.
    PColladaLoader second;
    const std::string more =
        olderDocument(animationLibrary(keyedChannel("a", {0, 1}, {0, 1}, "n/t.X"), "third") +
                      "<scene id='s2'><node id='n'><translate sid='t'>0 0 0</translate></node></scene>");
    PBufferStream stream(reinterpret_cast<const uint8_t*>(more.data()), more.size());
    ASSERT_EQ(second.load(&stream, database), PE_RESULT_NO_ERROR);
    // The second loader adds to the set it finds in the database, so the pointer taken above shows
    // the new total of 3 + 1.
    EXPECT_EQ(set->getAnimationCount(), 4u);
}

TEST_F(OlderAnimationFixture, MalformedAnimationsFail)
{
    struct MalformedCase
    {
        const char* name;
        std::string animation;
        PResult result;
    };
    const std::string times = floatSource("t", {0, 1});
    // The corrupt cases break a link or the markup: a source that is missing, lacks its "#" or is
    // of the wrong kind, or a target without a slash. The accepted ones can be read but offer less
    // than they claim: an accessor of 9 elements of stride 5 asks for 45 values where the array
    // has 2, and (0)(16) names component 16.
    const MalformedCase cases[] = {
        {"a sampler input of nothing", "<sampler id='s'><input semantic='INPUT' source='#none'/></sampler>",
         PE_RESULT_CORRUPT_DATA},
        {"a sampler input without #",
         times + "<sampler id='s'><input semantic='INPUT' source='t'/></sampler>", PE_RESULT_CORRUPT_DATA},
        {"a sampler input of a sampler",
         times + "<sampler id='s'><input semantic='INPUT' source='#t'/></sampler><sampler id='z'>"
                 "<input semantic='INPUT' source='#s'/></sampler>",
         PE_RESULT_CORRUPT_DATA},
        {"a channel of a source", times + "<channel source='#t' target='n/t'/>", PE_RESULT_CORRUPT_DATA},
        {"a channel without a slash",
         times + "<sampler id='s'><input semantic='INPUT' source='#t'/></sampler>"
                 "<channel source='#s' target='n'/>",
         PE_RESULT_CORRUPT_DATA},
        {"a source without COMMON", "<source id='x'><float_array id='xa' count='1'>0</float_array></source>",
         PE_RESULT_CORRUPT_DATA},
        // Samplers without keys or outputs, and outputs of no floats, animate to nothing.
        {"a sampler without inputs", "<sampler id='s'/><channel source='#s' target='n/t.X'/>",
         PE_RESULT_NO_ERROR},
        {"keys of ints",
         "<source id='i'><int_array id='ia' count='2'>0 1</int_array><technique profile='COMMON'>"
         "<accessor source='#ia' count='2'/></technique></source><sampler id='s'><input semantic='INPUT' "
         "source='#i'/><input semantic='OUTPUT' source='#i'/></sampler><channel source='#s' target='n/t.X'/>",
         PE_RESULT_NO_ERROR},
        {"a count past the keys",
         "<source id='k'><float_array id='ka' count='2'>0 1</float_array><technique profile='COMMON'>"
         "<accessor source='#ka' count='9' stride='5'/></technique></source><sampler id='s'><input "
         "semantic='INPUT' source='#k'/><input semantic='OUTPUT' source='#k'/></sampler>"
         "<channel source='#s' target='n/t'/>",
         PE_RESULT_NO_ERROR},
        {"an output of stride 0",
         "<source id='k'><float_array id='ka' count='2'>0 1</float_array><technique profile='COMMON'>"
         "<accessor source='#ka' count='2' stride='0'/></technique></source><sampler id='s'><input "
         "semantic='INPUT' source='#k'/><input semantic='OUTPUT' source='#k'/></sampler>"
         "<channel source='#s' target='n/r'/>",
         PE_RESULT_NO_ERROR},
        {"a component past 15", keyedChannel("s", {0, 1}, {0, 1}, "n/t(0)(16)"), PE_RESULT_NO_ERROR},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        database = makeDatabase(c.name);
        // The cases share one scene that has both sids in use, "t" and "r", so a corrupt result
        // comes from the animation and not from the scene. EXPECT lets the remaining cases run
        // after a mismatch.
        EXPECT_EQ(
            load(olderDocument("<library type='ANIMATION'><animation id='a'>" + c.animation +
                               "</animation></library><scene id='s'><node id='n'><translate sid='t'>0 0 0"
                               "</translate><rotate sid='r'>0 0 1 0</rotate></node></scene>")),
            c.result)
            << printed;
    }
}

TEST_F(OlderAnimationFixture, AFailedLoadLeavesItsAnimationsUnbuilt)
{
    const std::string scene =
        "<scene id='s'><node id='n'><translate sid='t'>0 0 0</translate></node></scene>";
    PColladaLoader reused;
    // The animation is well formed and its target exists. What fails the load is the node of type
    // BONE at the end of the scene.
    const std::string failing = olderDocument(
        animationLibrary(keyedChannel("a", {0, 1}, {0, 1}, "n/t.X"), "failed") +
        "<scene id='s'><node id='n'><translate sid='t'>0 0 0</translate></node><node type='BONE'/>"
        "</scene>");
    PBufferStream first(reinterpret_cast<const uint8_t*>(failing.data()), failing.size());
    EXPECT_EQ(reused.load(&first, database), PE_RESULT_CORRUPT_DATA);
    // Animations reach the database only when the load as a whole succeeds, so a failed load
    // leaves no set at all, not even an empty one.
    EXPECT_EQ(database->findObject("animationSet"), nullptr);
    PDatabase* next = makeDatabase("next");
    const std::string good =
        olderDocument(animationLibrary(keyedChannel("b", {0, 1}, {0, 1}, "m/t.X"), "kept") +
                      "<scene id='s2'><node id='m'><translate sid='t'>0 0 0</translate>"
                      "</node></scene>");
    PBufferStream second(reinterpret_cast<const uint8_t*>(good.data()), good.size());
    ASSERT_EQ(reused.load(&second, next), PE_RESULT_NO_ERROR);
    auto* set = static_cast<PAnimationSet*>(next->findObject("animationSet"));
    ASSERT_NE(set, nullptr);
    // The loader is used a second time here and must have dropped what it read before. Had it kept
    // "failed", that animation could turn up as a second one in this set.
    EXPECT_EQ(set->getAnimationCount(), 1u);
    EXPECT_NE(set->findAnimation("kept"), nullptr);
}

} // namespace
} // namespace ColladaTest
