/*
 * Builds menu backgrounds from small XML layouts and checks where their trees stand and how they
 * drift. The fixture writes a layout under content/menus, a test constructs the background by the
 * layout's name, and positions are read back through getTrees before and after update. Speeds are
 * not exposed, so the tests derive them from the distance covered in a known time.
 */
#include "Menus/MenuTreeBackground.h"

#include "Client/Model.h"

#include "Foundation/GameContext.h"
#include "Foundation/Random.h"

#include "../Foundation/EngineFilesFixture.h"

#include "framework/PApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SizedApplication : public Ruviv::PApplication
{
public:
    SizedApplication(uint32_t drawingWidth, uint32_t drawingHeight)
    {
        // The base class's own size fields are set directly, so the display has a size without a
        // window being opened.
        width = drawingWidth;
        height = drawingHeight;
    }
};

constexpr const char* kTrees = R"(<menu>
    <model name="menutree_tall" position="-1.0,0.3" scale="9,11" color1="3,1" color2="3,2"/>
    <button text="Ignored" tag="x"/>
    <model name="menutree_round" position="0.5,0.5" scale="8,8" color1="4,1" color2="4,2"/>
    <text text="Ignored too"/>
    <model name="menutree_bush" position="1.3,0.7" scale="7,5" color1="5,1" color2="5,2"/>
</menu>)";

// A 3:2 display and tree layouts in the test's own game root; the trees' models have no nodes (no
// scene), so their placements run alone.
class MenuTreeBackgroundTest : public FoundationTest::EngineFilesTest
{
protected:
    void SetUp() override
    {
        EngineFilesTest::SetUp();
        write("trees", kTrees);
    }

    void write(const std::string& name, const std::string& document)
    {
        writeBytes("content/menus/" + name + ".xml", std::vector<uint8_t>(document.begin(), document.end()));
    }

    static std::vector<float> xs(const MenuTreeBackground& trees)
    {
        std::vector<float> result;
        for (const Model* tree : trees.getTrees()) {
            result.push_back(tree->getPositionXY().x);
        }
        return result;
    }

    SizedApplication application{900, 600};
    // Declared after the application because it takes its address: members are built in this order
    // and destroyed in reverse, so the pointer stays good for the context's whole life.
    GameContext context{&application, 0, nullptr, "file:/nowhere"};
};

TEST_F(MenuTreeBackgroundTest, ModelElementsBecomeTreesEachInFrontOfTheOneBefore)
{
    MenuTreeBackground trees("trees");
    ASSERT_EQ(trees.getTrees().size(), 3u);
    // A layout scale of 9 is expected as 9 * 2 / 70, about 0.257, while positions are taken over
    // unchanged.
    const float s = 2.0f / 70.0f;
    const struct
    {
        float x, y, z, scaleX, scaleY;
    } expected[] = {{-1.0f, 0.3f, -9.9f, 9.0f * s, 11.0f * s},
                    {0.5f, 0.5f, -9.8f, 8.0f * s, 8.0f * s},
                    {1.3f, 0.7f, -9.7f, 7.0f * s, 5.0f * s}};
    for (size_t i = 0; i < 3; ++i) {
        const Model& tree = *trees.getTrees()[i];
        EXPECT_FLOAT_EQ(tree.getPosition().getX(), expected[i].x) << i;
        EXPECT_FLOAT_EQ(tree.getPosition().getY(), expected[i].y) << i;
        EXPECT_NEAR(tree.getPosition().getZ(), expected[i].z, 1e-5f) << i;
        EXPECT_FLOAT_EQ(tree.getScale().getX(), expected[i].scaleX) << i;
        EXPECT_FLOAT_EQ(tree.getScale().getY(), expected[i].scaleY) << i;
    }
    write("bare", "<menu><button text=\"a\"/></menu>");
    MenuTreeBackground none("bare");
    EXPECT_TRUE(none.getTrees().empty());
    // With no trees there is nothing to compare; the call only has to return.
    none.update(1.0f);
}

TEST_F(MenuTreeBackgroundTest, EachTreeKeepsOneSpeedInEveryRunAndAtEveryFrameRate)
{
    std::vector<float> speeds;
    {
        MenuTreeBackground trees("trees");
        const std::vector<float> before = xs(trees);
        trees.update(0.5f);
        const std::vector<float> after = xs(trees);
        for (size_t i = 0; i < before.size(); ++i) {
            speeds.push_back((after[i] - before[i]) / 0.5f);
            // Over half a second a tree covers 0.005 to 0.05. The rightmost starts at 1.3, too far
            // from the edge to wrap, so the difference is its true drift. The margin allows for
            // float rounding.
            EXPECT_GE(speeds.back(), 0.01f - 1e-6f);
            EXPECT_LE(speeds.back(), 0.1f + 1e-6f);
        }
        EXPECT_TRUE(speeds[0] != speeds[1] || speeds[1] != speeds[2]);
    }
    // A second front end with other draws in between, at ten frames a second.
    randomInt();
    MenuTreeBackground again("trees");
    const std::vector<float> before = xs(again);
    for (int frame = 0; frame < 5; ++frame) {
        again.update(0.1f);
        randomInt();
    }
    const std::vector<float> after = xs(again);
    for (size_t i = 0; i < before.size(); ++i) {
        // Five steps of 0.1 add up to the same half second. The tolerance is wider because each
        // addition rounds and dividing by 0.5 doubles the error.
        EXPECT_NEAR((after[i] - before[i]) / 0.5f, speeds[i], 1e-4f) << i;
    }
}

TEST_F(MenuTreeBackgroundTest, TheDriftLeavesTheGameDrawingOtherNumbers)
{
    MenuTreeBackground trees("trees");
    trees.update(0.016f);
    const int32_t first = randomInt();
    trees.update(0.016f);
    const int32_t second = randomInt();
    // Rebuilds the number the game would draw next if the trees had reseeded the shared generator
    // with 42 and drawn one speed each. The test fails when both draws equal it, so one chance
    // match is accepted.
    seedRandom(42);
    for (size_t i = 0; i < trees.getTrees().size(); ++i) {
        randomInt();
    }
    const int32_t fixed = randomInt();
    EXPECT_FALSE(first == fixed && second == fixed);
}

TEST_F(MenuTreeBackgroundTest, ATreePastTheRightEdgeComesBackAtTheLeftInTheSameFrame)
{
    const float edge = 1.5f + 0.2f;
    write("edge", R"(<menu><model name="menutree_bush" position="1.6999,0.4" scale="1,1"/></menu>)");
    MenuTreeBackground trees("edge");
    trees.update(0.0f);
    EXPECT_FLOAT_EQ(xs(trees)[0], 1.6999f);
    // Even the slowest tree, at 0.01 a second, moves 0.0002 here, from 1.6999 to 1.7001 and so
    // past the edge at 1.7. The tree is put exactly on the left edge, without the overshoot, and
    // keeps its height and depth.
    trees.update(0.02f);
    const Model& tree = *trees.getTrees()[0];
    EXPECT_FLOAT_EQ(tree.getPositionXY().x, -edge);
    EXPECT_FLOAT_EQ(tree.getPositionXY().y, 0.4f);
    EXPECT_NEAR(tree.getPosition().getZ(), -9.9f, 1e-6f);
}

} // namespace
