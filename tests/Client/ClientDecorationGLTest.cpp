#include "ClientGLSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"

#include "Levels/DecorationObjects.h"
#include "Levels/DecorationSettings.h"
#include "Levels/LevelChunk.h"

#include "Foundation/Constants.h"
#include "Presentation/DecorationModel.h"
#include "Presentation/Scene.h"

#include "scene/PCameraNode.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The staged palm models, the decoration programs and the default palette in the catalogue's root.
void copyDecorationContent(const std::filesystem::path& root)
{
    ClientTest::copyStagedShaders(root);
    std::vector<std::string> files =
        ClientTest::modelFiles({"palm_small", "palm_bent", "palm_big", "palm_twin"});
    files.insert(files.end(), {"content/textures/color-base.png", "content/textures/radial_gradient.png"});
    ClientTest::copyStagedFiles(root, files);
}

// Decorations make their models through the client seam, as in the game, in the layers of their depths.
class ClientDecorationGL : public ClientTest::ClientGLWorld
{
protected:
    void SetUp() override
    {
        copyDecorationContent(PresentationTest::getCatalogueRootFolder());
        sceneIndex = DRAW_ORDER_DEFAULT;
        ClientGLWorld::SetUp();
    }

    // The camera node's translation, as the level hands it to its decorations.
    Vectormath::Aos::Vector3 cameraTranslation() const
    {
        return Client::getInstance().getTopScene()->getCameras()[0]->getLocalMatrix().getTranslation();
    }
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
    expectGolden("client_decorated_chunk", drawEveryLayer(ClientTest::kDuskBackdrop));
}

} // namespace
