#include "ClientTestSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/ClientSeams.h"

#include "Levels/DecorationObjects.h"
#include "Levels/DecorationSettings.h"
#include "Levels/LevelChunk.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Presentation/Camera.h"
#include "Presentation/DecorationModel.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/Scene.h"

#include "../engine/framework/SceneGLTestSupport.h"

#include "core/PDatabase.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using PresentationTest::kFrameHeight;
using PresentationTest::kFrameWidth;

// Per channel: room for rounding differences between Mesa versions, far below a misplaced model.
constexpr int kTolerance = 6;

// The staged palm models, the decoration programs and the default palette in the catalogue's root.
void copyDecorationContent(const std::filesystem::path& root)
{
    const std::filesystem::path staged = PIMLOX_STAGED_ROOT;
    const auto options = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::create_directories(root / "content/models");
    for (const char* model : {"palm_small", "palm_bent", "palm_big", "palm_twin"}) {
        const std::string file = std::string("content/models/") + model + ".ruvv";
        std::filesystem::copy_file(staged / file, root / file, options);
    }
    for (const auto& entry : std::filesystem::directory_iterator(staged / "content/shaders")) {
        std::filesystem::copy_file(entry.path(), root / "content/shaders" / entry.path().filename(), options);
    }
    for (const char* texture : {"color-base.png", "radial_gradient.png"}) {
        std::filesystem::copy_file(staged / "content/textures" / texture, root / "content/textures" / texture,
                                   options);
    }
}

// A started client world over the game's layers in a real OpenGL window: decorations make their models
// through the client seam, as in the game.
class ClientDecorationGL : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override
    {
        copyDecorationContent(PresentationTest::getCatalogueRootFolder());
        setLevelServices(&level);
        registerClientSeams();
        static int counter = 0;
        for (int i = 0; i < DRAW_ORDER_COUNT; ++i) {
            const std::string name = "clientDecorationGL" + std::to_string(++counter);
            uint32_t id = 0;
            ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
            databases.push_back(id);
        }
        setMainRenderDatabase(databases[1]);
        Client::getInstance().init(databases, DRAW_ORDER_DEFAULT, nullptr);
    }
    void TearDown() override
    {
        Client::getInstance().shutdown();
        setMainRenderDatabase(0);
        for (uint32_t id : databases) {
            releaseDatabase(id);
        }
        setLevelServices(nullptr);
    }

    // The camera at the centre (cells, y down), zoom cells wide, applied to every layer.
    void look(Vector2 centre, float zoom)
    {
        Client& client = Client::getInstance();
        client.getCamera()->setPosition(centre);
        client.getCamera()->setZoom(zoom);
        client.getCamera()->applyToScene(*client.getTopScene());
    }
    // The camera node's translation, as the level hands it to its decorations.
    Vectormath::Aos::Vector3 cameraTranslation() const
    {
        return Client::getInstance().getTopScene()->getCameras()[0]->getLocalMatrix().getTranslation();
    }
    // Every layer in draw order over a dusk backdrop.
    GLTest::RgbImage frame()
    {
        Ruviv::PRenderInterface* renderInterface = PresentationTest::getApplication().getRenderInterface();
        renderInterface->setClearColour(0.93f, 0.78f, 0.7f, 1.0f);
        const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
        backEnd.beginScene(renderInterface, 3);
        for (uint32_t layer : databases) {
            EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, kFrameWidth, kFrameHeight,
                                                   0xFFFFFFFFu, nullptr, nullptr),
                      Ruviv::PE_RESULT_NO_ERROR);
        }
        backEnd.endScene(renderInterface);
        return readFrame(renderInterface);
    }

    ClientTest::FakeLevel level;
    TestNetworkRole network{0, false};
    std::vector<uint32_t> databases;
};

// A palm of the upper world with its box's top-left corner at the position (cells), in the swatches a
// chunk map gives when it names none: the near swatch for its trunk, the light one for its leaves.
DecorationSettings palm(Vector2 position, float depth, float scale)
{
    DecorationSettings settings;
    settings.position = position;
    settings.size = Vector2(4.0f * scale, 4.0f * scale);
    settings.scale = Vector2(scale, scale);
    settings.depth = depth;
    settings.swatch1Column = DECORATION_DEFAULT_SWATCH1_NEAR_COLUMN;
    settings.swatch1Row = DECORATION_DEFAULT_SWATCH1_NEAR_UP_ROW;
    settings.swatch2Column = DECORATION_DEFAULT_SWATCH2_COLUMN;
    settings.swatch2Row = DECORATION_DEFAULT_SWATCH2_UP_ROW;
    return settings;
}

// A chunk of the upper world (the stencil left at 0) with the four palms of the set: a big one far back,
// a bent mirrored one nearer and two in front of the play layer, each model made by the client world, in
// its layer and palette colours, at its parallax place for a camera over the chunk's middle.
TEST_F(ClientDecorationGL, ADecoratedChunkShowsItsModelsInTheirLayers)
{
    LevelChunk chunk(nullptr, Vector2i(80, 80), "decorated");
    DecorationSettings bent = palm(Vector2(42.0f, 22.0f), 2.0f, 4.0f);
    bent.mirror = true;
    chunk.addNamedDecoration(palm(Vector2(14.0f, 10.0f), 4.0f, 5.0f), "palm_big");
    chunk.addNamedDecoration(bent, "palm_bent");
    chunk.addNamedDecoration(palm(Vector2(18.0f, 46.0f), 0.5f, 3.0f), "palm_small");
    chunk.addNamedDecoration(palm(Vector2(50.0f, 50.0f), 0.0f, 3.0f), "palm_twin");
    chunk.createDecorations();
    const DecorationObjects& decorations = chunk.getDecorations();
    ASSERT_EQ(decorations.getCount(), 4u);
    for (size_t i = 0; i < decorations.getCount(); ++i) {
        SCOPED_TRACE(decorations.at(i).getModelName());
        const DecorationModel* model = decorations.at(i).getModel();
        ASSERT_NE(model, nullptr) << "the client world makes every staged model";
        ASSERT_NE(model->getRootNode(), nullptr);
        ASSERT_NE(model->getPaletteController(), nullptr);
    }
    look(Vector2(40.0f, 40.0f), 80.0f);
    chunk.getDecorations().update(0.016f, cameraTranslation());
    const std::string verdict = GLTest::compareWithGolden("client_decorated_chunk", frame(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
}

} // namespace
