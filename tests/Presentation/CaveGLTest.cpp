/*
 * Runs the cave overlay against real shader instances and scene nodes, with a fake client
 * supplying the zoom and the characters' places. The fixture builds one database per layer, puts a
 * scene over them on the stack and takes it apart again after the test. The tests drive show, hide
 * and update, then read the shader parameters and the node's parent and matrix back to check the
 * fade, the quad's placement and the two lights. The last test renders the layers over a striped
 * floor and compares the frame with a stored picture.
 */
#include "Presentation/Cave.h"
#include "Presentation/ClientServices.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/GameContext.h"
#include "Foundation/RootDirectory.h"

#include "PresentationGLEnvironment.h"
#include "engine/framework/SceneGLTestSupport.h"

#include "core/PDatabase.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "render/PRenderNode.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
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
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    bool getCharacterScreenPosition(int32_t slot, float& x, float& y) override
    {
        // A slot past the count returns false with x and y untouched, which is how the tests take
        // a character away.
        if (slot >= characters) {
            return false;
        }
        x = positions[slot][0];
        y = positions[slot][1];
        return true;
    }
    float getCharacterPhaseSine(int32_t slot) override { return slot == 0 ? 0.5f : -0.5f; }
    float getCameraZoom() override { return zoom; }

    float zoom = 240.0f;
    int32_t characters = 2;
    float positions[2][2] = {{0.25f, -0.5f}, {0.5f, -0.5f}};
};

// A client-world scene of one database per layer through the cave's, on top of the scene stack, with
// the game camera's eye at (400, -300). The program's window and catalogue come from its environment.
// The catalogue keeps the cave's shader, and with it the palette the first cave loaded into its
// scene's layers, until the process ends: those layers outlive their test, so each test's layers are
// named anew.
class CaveTest : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override
    {
        // The counter outlives the fixture object, which is made anew for each test, so no two
        // tests share layer names.
        static int32_t scenes = 0;
        const std::string prefix = "cave" + std::to_string(scenes++) + "layer";
        // The bound is inclusive because the overlay's own layer must exist: the cave hangs its
        // node there.
        for (int32_t layer = 0; layer <= DRAW_ORDER_CAVE_OVERLAY; ++layer) {
            uint32_t id = 0;
            std::string name = prefix + std::to_string(layer);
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
        // The client goes first, the scene leaves the stack before it is destroyed, and the
        // databases it was built on are released last.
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
        // Four times -1 stands for a parameter that is missing or has no value. The tests expect
        // no such value, so a missing one fails the comparison instead of crashing on a null
        // pointer.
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
    // 0 is fading in, 1 fading out, 2 shown and 3 hidden.
    int32_t state;
    // How far the cave is faded in, from 0 to 1. It stops at the ends: 0.5 less 0.75 gives 0.
    float transition;
    bool active;
};

TEST_F(CaveTest, FadesThroughItsStates)
{
    // The table counts on a one-second fade, where a step of 0.25 moves the transition by 0.25.
    // Another duration would make its numbers meaningless, so the test stops here.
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
            // The node has to hang in the overlay layer for as long as the cave is active,
            // fade-out included, and leave it in the step that ends the fade.
            EXPECT_EQ(inOverlayLayer(cave), s.active);
        }
    }
}

TEST_F(CaveTest, TheQuadCoversTheViewAtEveryZoom)
{
    const float aspect = 1.0f;
    for (float zoom : {240.0f, 120.0f}) {
        SCOPED_TRACE(zoom);
        // The quad is scaled by zoom / 240. At zoom 120 that is 0.5, so the left edge lies at 400
        // - 60 = 340 and the top at -300 + 60 = -240.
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
    // With one character, slot 1 gets no screen position and its light goes to (1000, 1000), far
    // from the other one at (0.25, -0.5).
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
    // Zoom 0 means no camera here. Using it would shrink the quad to nothing and put its left edge
    // at 400, where zoom 240 had put it at 280.
    client.zoom = 0.0f;
    cave.update(0.1f);
    EXPECT_FLOAT_EQ(cave.getNode()->renderNode->getLocalMatrix().getTranslation().getX(),
                    placed.getTranslation().getX());
}

// The floor a cave darkens: warm stripes over the whole view.
void writeFloor(const std::filesystem::path& path)
{
    GLTest::RgbImage image;
    image.width = 8;
    image.height = 8;
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Halving x + y makes the diagonal stripes two texels wide: sums 0 and 1 are light, 2
            // and 3 dark, 4 and 5 light again.
            const bool light = ((x + y) / 2) % 2 == 0;
            image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(light ? 250 : 200),
                                                     static_cast<uint8_t>(light ? 200 : 140),
                                                     static_cast<uint8_t>(light ? 150 : 110)});
        }
    }
    std::string error;
    ASSERT_TRUE(GLTest::writePng(path.string(), image, error)) << error;
}

// A floor beyond the view under a fully faded-in cave: dark but for two soft pools around the characters.
TEST_F(CaveTest, DarkensTheViewButAroundTheCharacters)
{
    const std::filesystem::path root = PresentationTest::getCatalogueRootFolder();
    // The floor texture must be in the catalogue folder before the quad below asks for it by name.
    writeFloor(root / "content/textures/cavefloor.png");
    Ruviv::PApplication& application = PresentationTest::getApplication();
    GameContext context(&application, layers[0], application.getRenderInterface(), getRootDirectory());
    // The game's zoom over the frame's 100 units: the quad reaches past the view on every side.
    client.zoom = CAMERA_ZOOM;
    // The game camera's view on every layer: the frame's size about the eye.
    Matrix4 eye = Matrix4::identity();
    eye.setTranslation(Vector3(0.0f, 0.0f, 30.0f));
    for (Ruviv::PCameraNode* camera : scene->getCameras()) {
        // This replaces the fixture's eye at (400, -300) for each layer, so floor and cave are
        // seen from the same place.
        camera->setLocalMatrix(eye);
        camera->setOrthographic(-50.0f, 50.0f, -60.0f, 60.0f);
    }
    client.positions[0][0] = -0.45f;
    client.positions[0][1] = 0.35f;
    client.positions[1][0] = 0.4f;
    client.positions[1][1] = -0.4f;

    Ruviv::PDatabase* floorLayer = lockDatabase(layers[0], kDatabaseExclusive);
    // The floor reaches 20 units past the view on every side: 70 against 50 across, 80 against 60
    // up and down.
    std::unique_ptr<SceneGeometryNode> floor(Scene::addTexturedQuad(
        floorLayer, scene->getRootNode(0), "cavefloor", Rectanglef(-70.0f, -80.0f, 140.0f, 160.0f)));
    // The lock is given back before the check below, since a failing ASSERT leaves the test at
    // once and would keep the layer locked.
    unlockDatabase(layers[0]);
    ASSERT_NE(floor, nullptr);
    {
        Cave cave;
        cave.show();
        cave.update(1.0f);
        ASSERT_EQ(cave.getState(), Cave::kShown);

        Ruviv::PRenderInterface* renderInterface = application.getRenderInterface();
        // Magenta is not a floor colour, so a gap in the floor would stand out in the frame.
        renderInterface->setClearColour(1.0f, 0.0f, 1.0f, 1.0f);
        const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
        backEnd.beginScene(renderInterface, 3);
        // Layers are drawn from the lowest up, so the cave's overlay, the last one, darkens what
        // is already there.
        for (uint32_t layer : layers) {
            EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, PresentationTest::kFrameWidth,
                                                   PresentationTest::kFrameHeight, 0xFFFFFFFFu, nullptr,
                                                   nullptr),
                      Ruviv::PE_RESULT_NO_ERROR);
        }
        backEnd.endScene(renderInterface);
        const GLTest::RgbImage image = readFrame(renderInterface);
        // An empty verdict means the frame matched; otherwise its text becomes the failure
        // message.
        const std::string verdict = GLTest::compareWithGolden("cave_overlay", image, 6);
        EXPECT_TRUE(verdict.empty()) << verdict;
    }
    floor.reset();
}

} // namespace
