/*
 * Checks how a ChunkMapReader sorts objects that are not tiles into the areas and regions of a
 * chunk, and what it reads from their properties. Each case goes through the fixture's sort, which
 * hands objects built by makeObject to addSpecialObject on a new reader and returns the chunk to
 * look at. No map file is read on this path, so the tests need neither tilesets nor a tile size.
 * Two tests also search the log for the message about a word the reader does not know.
 */
#include "ChunkMapFixture.h"

#include "Levels/ActivationRegion.h"
#include "Levels/ChunkMapReader.h"
#include "Levels/DecorationObjects.h"
#include "Levels/LevelChunk.h"
#include "Levels/TriggerRegion.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace LevelsTest;

namespace {

// The default place and size give the area Rectanglei(1, 2, 3, 4), which several tests compare
// with; changing the defaults means changing those too.
ChunkMapObject makeObject(const std::string& name, const std::string& type,
                          const std::map<std::string, std::string>& properties = {},
                          Vector2 position = Vector2(1.0f, 2.0f), Vector2 size = Vector2(3.0f, 4.0f))
{
    ChunkMapObject object(position);
    object.name = name;
    object.type = type;
    object.size = size;
    object.properties = properties;
    return object;
}

class ChunkMapSpecialObjects : public ChunkMapFixture
{
protected:
    // A fresh chunk and reader with the objects sorted into it.
    const LevelChunk& sort(std::vector<ChunkMapObject> objects)
    {
        chunk = std::make_unique<LevelChunk>(nullptr, Vector2i(8, 8), "c");
        reader = std::make_unique<ChunkMapReader>();
        reader->setChunk(chunk.get());
        for (ChunkMapObject& object : objects) {
            reader->addSpecialObject(std::move(object));
        }
        // The reference is good until the next call, which replaces the chunk.
        return *chunk;
    }

    std::unique_ptr<LevelChunk> chunk;
    std::unique_ptr<ChunkMapReader> reader;
};

// Counts the results in each list of the chunk for one object, so a case also fails when the
// object lands in a second list.
TEST_F(ChunkMapSpecialObjects, NameAndTypeSortAnObject)
{
    struct Case
    {
        const char* name;
        const char* type;
        size_t triggers;
        size_t activations;
        size_t scripts;
        size_t particles;
        size_t cameras;
        size_t holders;
    };
    // The holder's name decides before the type does, which is why a holder of type "trigger"
    // makes no trigger region. An object with neither name nor type is dropped. A named one whose
    // type is empty or unknown becomes an activation region. Both words are compared with case, so
    // "Trigger" and "holder for decoration" are not recognised.
    const Case cases[] = {
        {"Holder for decoration", "trigger", 0, 0, 0, 0, 0, 1},
        {"Holder for decoration", "", 0, 0, 0, 0, 0, 1},
        {"", "", 0, 0, 0, 0, 0, 0},
        {"door", "", 0, 1, 0, 0, 0, 0},
        {"door", "trigger", 1, 0, 0, 0, 0, 0},
        {"door", "Trigger", 0, 1, 0, 0, 0, 0},
        {"", "trigger", 1, 0, 0, 0, 0, 0},
        {"", "script", 0, 0, 1, 0, 0, 0},
        {"", "particle", 0, 0, 0, 1, 0, 0},
        {"", "camera", 0, 0, 0, 0, 1, 0},
        {"holder for decoration", "", 0, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.type);
        const LevelChunk& target = sort({makeObject(c.name, c.type)});
        EXPECT_EQ(target.getTriggerRegions().size(), c.triggers);
        EXPECT_EQ(target.getActivationRegions().size(), c.activations);
        EXPECT_EQ(target.getScriptAreas().size(), c.scripts);
        EXPECT_EQ(target.getParticleAreas().size(), c.particles);
        EXPECT_EQ(target.getCameraRegions().size(), c.cameras);
        EXPECT_EQ(target.getDecorations().getCount(), c.holders);
        for (const auto& region : target.getTriggerRegions()) {
            EXPECT_EQ(region->getName(), c.name);
        }
        for (const auto& region : target.getActivationRegions()) {
            EXPECT_EQ(region->getName(), c.name);
        }
    }
    // The log is searched once after the loop, since it collects the messages of all the cases.
    EXPECT_NE(newLogText().find("\"door\" of type \"Trigger\" becomes an activation region"),
              std::string::npos);
}

TEST_F(ChunkMapSpecialObjects, RectanglesTruncateEachEdgeTowardZero)
{
    struct Case
    {
        Vector2 position;
        Vector2 size;
        Rectanglei area;
    };
    // Negative places show that the fraction is cut and not rounded down: -0.5 becomes 0 and -1.5
    // becomes -1. A place beyond the range of int32_t, such as 3e9, ends at INT32_MAX.
    const Case cases[] = {
        {{2.5f, 1.0f}, {1.5f, 2.0f}, Rectanglei(2, 1, 1, 2)},
        {{0.0f, -0.5f}, {1.0f, 1.9f}, Rectanglei(0, 0, 1, 1)},
        {{-1.5f, 3.99f}, {0.5f, 0.0f}, Rectanglei(-1, 3, 0, 0)},
        {{3e9f, 0.0f}, {3e9f, 1.0f}, Rectanglei(INT32_MAX, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        const LevelChunk& target = sort({makeObject("", "camera", {}, c.position, c.size)});
        ASSERT_EQ(target.getCameraRegions().size(), 1u);
        EXPECT_EQ(target.getCameraRegions()[0].area, c.area) << c.position.x << ", " << c.position.y;
    }
}

// Gives the reader each known script word, one in the wrong case and none at all. The last two
// still make an area, of kind None.
TEST_F(ChunkMapSpecialObjects, ScriptAreasTakeTheirKindFromTheScriptWord)
{
    struct Case
    {
        std::map<std::string, std::string> properties;
        ScriptAreaKind kind;
        float cameraPower;
    };
    // The camera power is kept for "shake" alone: "smoke" with a power of 2.5 still has 0, and so
    // does "Shake", which is an unknown word because of its capital.
    const Case cases[] = {
        {{{"script", "enableCave"}}, ScriptAreaKind::EnableCave, 0.0f},
        {{{"script", "disableCave"}}, ScriptAreaKind::DisableCave, 0.0f},
        {{{"script", "wuzEnd"}}, ScriptAreaKind::WuzEnd, 0.0f},
        {{{"script", "shake"}}, ScriptAreaKind::Shake, 0.0f},
        {{{"script", "shake"}, {"cameraPower", "2.5"}}, ScriptAreaKind::Shake, 2.5f},
        {{{"script", "smoke"}, {"cameraPower", "2.5"}}, ScriptAreaKind::Smoke, 0.0f},
        {{{"script", "demoStart"}}, ScriptAreaKind::DemoStart, 0.0f},
        {{{"script", "demoPimEnd"}}, ScriptAreaKind::DemoPimEnd, 0.0f},
        {{{"script", "demoLoxEnd"}}, ScriptAreaKind::DemoLoxEnd, 0.0f},
        {{{"script", "Shake"}, {"cameraPower", "2.5"}}, ScriptAreaKind::None, 0.0f},
        {{}, ScriptAreaKind::None, 0.0f},
    };
    for (const Case& c : cases) {
        const LevelChunk& target = sort({makeObject("quake", "script", c.properties)});
        ASSERT_EQ(target.getScriptAreas().size(), 1u);
        const ScriptArea& area = target.getScriptAreas()[0];
        EXPECT_EQ(area.kind, c.kind) << c.properties.size();
        EXPECT_EQ(area.cameraPower, c.cameraPower);
        EXPECT_EQ(area.area, Rectanglei(1, 2, 3, 4));
    }
    EXPECT_NE(newLogText().find("has the unknown script \"Shake\""), std::string::npos);
}

// Sorts two objects into one chunk: the first has no properties and shows the defaults, the second
// overrides some of them.
TEST_F(ChunkMapSpecialObjects, ParticleAreasTakeEveryMissingParameterFromTheConstants)
{
    const LevelChunk& target =
        sort({makeObject("", "particle"), makeObject("", "particle",
                                                     {{"gravityEffect", "1"},
                                                      {"speedMin", "-2"},
                                                      {"sizeMax", "12.5"},
                                                      {"density", "lots"},
                                                      {"secretLevelFireworks", "TRUE"}})});
    ASSERT_EQ(target.getParticleAreas().size(), 2u);
    const ParticleAreaData& plain = target.getParticleAreas()[0];
    EXPECT_EQ(plain.area, Rectanglei(1, 2, 3, 4));
    // The two arrays are matched by position, so they must keep the same order. The failure
    // message prints the index: 8, for example, is the density, expected to be 0.1.
    const float defaults[] = {plain.speedMin,        plain.speedMax,       plain.depthMin,
                              plain.depthMax,        plain.lifetimeMin,    plain.lifetimeMax,
                              plain.airFriction,     plain.gravityEffect,  plain.density,
                              plain.fadeInPercent,   plain.fadeOutPercent, plain.reappearanceMin,
                              plain.reappearanceMax, plain.sizeMin,        plain.sizeMax};
    const float expected[] = {-6.0f, -1.0f, 1.0f,  2.0f, 2.0f, 8.0f, 0.98f, -1.0f,
                              0.1f,  90.0f, 50.0f, 1.0f, 6.0f, 3.0f, 6.0f};
    for (size_t i = 0; i < std::size(expected); ++i) {
        // Allows for rounding, as 0.98 and 0.1 have no exact float value.
        EXPECT_FLOAT_EQ(defaults[i], expected[i]) << i;
    }
    EXPECT_FALSE(plain.secretLevelFireworks);

    const ParticleAreaData& written = target.getParticleAreas()[1];
    EXPECT_EQ(written.gravityEffect, 1.0f);
    EXPECT_EQ(written.speedMin, -2.0f);
    EXPECT_EQ(written.sizeMax, 12.5f);
    // "lots" is no number and gives 0, not the default of 0.1, while speedMax, missing here, keeps
    // its default.
    EXPECT_EQ(written.density, 0.0f);
    EXPECT_EQ(written.speedMax, -1.0f);
    EXPECT_TRUE(written.secretLevelFireworks);
}

// The object is named "view" in each case, yet the region's name comes from the regionName
// property and is empty without it.
TEST_F(ChunkMapSpecialObjects, CameraRegionsTakeTheirTimeAndDemoEnd)
{
    struct Case
    {
        std::map<std::string, std::string> properties;
        const char* regionName;
        float regionTime;
        bool demoEnd;
    };
    // A missing time is 15, but one that is no number, such as "soon", is 0.
    const Case cases[] = {
        {{}, "", 15.0f, false},
        {{{"regionName", "intro"}, {"regionTime", "4.5"}}, "intro", 4.5f, false},
        {{{"demoEnd", "Yes"}}, "", 15.0f, true},
        {{{"demoEnd", "no"}, {"regionTime", "soon"}}, "", 0.0f, false},
    };
    for (const Case& c : cases) {
        const LevelChunk& target = sort({makeObject("view", "camera", c.properties)});
        ASSERT_EQ(target.getCameraRegions().size(), 1u);
        const CameraRegion& region = target.getCameraRegions()[0];
        EXPECT_EQ(region.regionName, c.regionName);
        EXPECT_EQ(region.regionTime, c.regionTime);
        EXPECT_EQ(region.demoEnd, c.demoEnd);
        EXPECT_EQ(region.area, Rectanglei(1, 2, 3, 4));
    }
}

} // namespace
