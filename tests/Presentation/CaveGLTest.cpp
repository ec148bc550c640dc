#include "Presentation/Cave.h"
#include "Presentation/ClientServices.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"

#include "core/PDatabase.h"
#include "render/PRenderNode.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// The camera's zoom and the characters present, as the client world would answer.
class FakeClient final : public ClientServices
{
public:
    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getCharacterScreenPosition(int32_t slot, float& x, float& y) override
    {
        if (slot >= characters) {
            return false;
        }
        x = 0.25f * static_cast<float>(slot + 1);
        y = -0.5f;
        return true;
    }
    float getCharacterPhaseSine(int32_t slot) override { return slot == 0 ? 0.5f : -0.5f; }
    float getCameraZoom() override { return zoom; }

    float zoom = 240.0f;
    int32_t characters = 2;
};

// A client-world scene of one database per layer through the cave's, on top of the scene stack, with
// the game camera's eye at (400, -300).
class CaveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int32_t layer = 0; layer <= DRAW_ORDER_CAVE_OVERLAY; ++layer) {
            uint32_t id = 0;
            std::string name = "cavelayer" + std::to_string(layer);
            ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
            layers.push_back(id);
        }
        setMainRenderDatabase(layers[0]);
        scene = std::make_unique<Scene>(layers, 0);
        SceneStack::getInstance().pushScene(scene.get());
        Matrix4 eye = Matrix4::identity();
        eye.setTranslation(Vector3(400.0f, -300.0f, 30.0f));
        scene->getCamera()->setLocalMatrix(eye);
        setClientServices(&client);
    }
    void TearDown() override
    {
        setClientServices(nullptr);
        SceneStack::getInstance().popScene();
        scene.reset();
        setMainRenderDatabase(0);
        for (uint32_t id : layers) {
            releaseDatabase(id);
        }
    }

    static std::array<float, 4> value(const Cave& cave, const char* name)
    {
        Ruviv::PShaderInstance* instance = cave.getInstance();
        const int32_t index = instance->findParameter(name, 0);
        if (index < 0 || instance->getValue(static_cast<uint32_t>(index)) == nullptr) {
            return {-1.0f, -1.0f, -1.0f, -1.0f};
        }
        const float* data = instance->getValue(static_cast<uint32_t>(index))->data;
        return {data[0], data[1], data[2], data[3]};
    }
    bool inOverlayLayer(const Cave& cave) const
    {
        return cave.getNode()->renderNode->getParent() == scene->getRootNode(DRAW_ORDER_CAVE_OVERLAY);
    }

    std::vector<uint32_t> layers;
    std::unique_ptr<Scene> scene;
    FakeClient client;
};

enum class Call { Show, Hide, Update };

struct FadeStep
{
    Call call;
    float dt;
    int32_t state;
    float transition;
    bool active;
};

TEST_F(CaveTest, FadesThroughItsStates)
{
    ASSERT_FLOAT_EQ(CAVE_FADE_DURATION, 1.0f);
    const struct
    {
        const char* name;
        std::vector<FadeStep> steps;
    } cases[] = {
        {"hide before any show does nothing", {{Call::Hide, 0, 3, 0, false}, {Call::Update, 0.25f, 3, 0, false}}},
        {"quarter-second frames fade in over a second",
         {{Call::Show, 0, 0, 0, true},
          {Call::Update, 0.25f, 0, 0.25f, true},
          {Call::Update, 0.25f, 0, 0.5f, true},
          {Call::Update, 0.25f, 0, 0.75f, true},
          {Call::Update, 0.25f, 2, 1.0f, true},
          {Call::Update, 0.25f, 2, 1.0f, true}}},
        {"hide during the fade-in turns back from where it is",
         {{Call::Show, 0, 0, 0, true},
          {Call::Update, 0.5f, 0, 0.5f, true},
          {Call::Hide, 0, 1, 0.5f, true},
          {Call::Update, 0.25f, 1, 0.25f, true},
          {Call::Update, 0.25f, 3, 0.0f, false}}},
        {"show during the fade-out lets it run on",
         {{Call::Show, 0, 0, 0, true},
          {Call::Update, 1.0f, 2, 1.0f, true},
          {Call::Hide, 0, 1, 1.0f, true},
          {Call::Update, 0.5f, 1, 0.5f, true},
          {Call::Show, 0, 1, 0.5f, true},
          {Call::Update, 0.75f, 3, 0.0f, false},
          {Call::Show, 0, 0, 0.0f, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cave cave;
        ASSERT_NE(cave.getInstance(), nullptr);
        ASSERT_NE(cave.getNode(), nullptr);
        EXPECT_EQ(cave.getState(), Cave::kHidden);
        EXPECT_EQ(cave.getNode()->renderNode->getParent(), nullptr) << "made detached";
        EXPECT_FLOAT_EQ(value(cave, "transition")[0], 0.0f);
        int step = 0;
        for (const FadeStep& s : c.steps) {
            SCOPED_TRACE(testing::Message() << "step " << step++);
            if (s.call == Call::Show) {
                cave.show();
            } else if (s.call == Call::Hide) {
                cave.hide();
            } else {
                cave.update(s.dt);
            }
            EXPECT_EQ(cave.getState(), s.state);
            EXPECT_EQ(cave.isActive(), s.active);
            EXPECT_FLOAT_EQ(value(cave, "transition")[0], s.transition);
            EXPECT_EQ(inOverlayLayer(cave), s.active);
        }
    }
}

TEST_F(CaveTest, TheQuadCoversTheViewAtEveryZoom)
{
    const float aspect = 1.0f;
    for (float zoom : {240.0f, 120.0f}) {
        SCOPED_TRACE(zoom);
        client.zoom = zoom;
        Cave cave;
        cave.show();
        cave.update(0.1f);
        const Matrix4& placement = cave.getNode()->renderNode->getLocalMatrix();
        // 250 units scaled: 250 wide at the game's zoom, 125 at half of it.
        EXPECT_FLOAT_EQ(250.0f * placement.getCol0().getX(), 250.0f * zoom / 240.0f);
        EXPECT_FLOAT_EQ(placement.getCol1().getY(), zoom / 240.0f);
        // The left edge at the view's: the eye less half the view's width; the top edge above it.
        EXPECT_FLOAT_EQ(placement.getTranslation().getX(), 400.0f - zoom / 2.0f);
        EXPECT_FLOAT_EQ(placement.getTranslation().getY(), -300.0f + zoom / 2.0f / aspect);
        EXPECT_FLOAT_EQ(value(cave, "zoom")[0], zoom);
        EXPECT_FLOAT_EQ(value(cave, "aspect")[0], aspect);
    }
}

TEST_F(CaveTest, AMissingCharactersLightMovesOutOfView)
{
    client.characters = 1;
    Cave cave;
    cave.show();
    cave.update(0.1f);
    EXPECT_EQ(value(cave, "pimPosition"), (std::array<float, 4>{0.25f, -0.5f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(value(cave, "pimFluctuation")[0], 0.5f);
    EXPECT_EQ(value(cave, "loxPosition"), (std::array<float, 4>{1000.0f, 1000.0f, 0.0f, 0.0f}));
    client.characters = 2;
    cave.update(0.1f);
    EXPECT_EQ(value(cave, "loxPosition"), (std::array<float, 4>{0.5f, -0.5f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(value(cave, "loxFluctuation")[0], -0.5f);
    // Without a camera the quad stays where it was.
    const Matrix4 placed = cave.getNode()->renderNode->getLocalMatrix();
    client.zoom = 0.0f;
    cave.update(0.1f);
    EXPECT_FLOAT_EQ(cave.getNode()->renderNode->getLocalMatrix().getTranslation().getX(),
                    placed.getTranslation().getX());
}

} // namespace
