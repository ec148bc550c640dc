#include "ClientGLSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/LevelSelectBubble.h"

#include "Levels/DecorationObjects.h"
#include "Levels/DecorationSettings.h"
#include "Levels/LevelChunk.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Presentation/Scene.h"

#include "scene/PCameraNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 30.0f;
constexpr int32_t kLevelNumber = 1;

// The bubble, the palm models, the shaders and the default palette in the catalogue's root.
void copyBubbleContent(const std::filesystem::path& root)
{
    ClientTest::copyStagedShaders(root);
    std::vector<std::string> files = ClientTest::modelFiles({"gravity_blob", "palm_big", "palm_small"});
    files.insert(files.end(), {"content/textures/color-base.png", "content/textures/radial_gradient.png",
                               "content/textures/gradient.png", "content/textures/level_bubble.png"});
    ClientTest::copyStagedFiles(root, files);
}

// The client world over the game's layers with the camera's place handed to the decorations.
class LevelSelectBubbleGL : public ClientTest::ClientGLWorld
{
protected:
    void SetUp() override
    {
        copyBubbleContent(PresentationTest::getCatalogueRootFolder());
        sceneIndex = DRAW_ORDER_DEFAULT;
        ClientGLWorld::SetUp();
    }

    Vectormath::Aos::Vector3 cameraTranslation() const
    {
        return Client::getInstance().getTopScene()->getCameras()[0]->getLocalMatrix().getTranslation();
    }
};

// A palm of the upper world drawn only where a bubble of the level number has written its stencil value.
DecorationSettings maskedPalm(Vector2 position, Vector2 size, int32_t levelNumber)
{
    DecorationSettings settings;
    settings.position = position;
    settings.size = size;
    settings.scale = size / 4.0f;
    settings.depth = 2.0f;
    settings.masked = true;
    settings.maskValue = levelNumber;
    settings.up = true;
    settings.swatch1Column = DECORATION_DEFAULT_SWATCH1_NEAR_COLUMN;
    settings.swatch1Row = DECORATION_DEFAULT_SWATCH1_NEAR_UP_ROW;
    settings.swatch2Column = DECORATION_DEFAULT_SWATCH2_COLUMN;
    settings.swatch2Row = DECORATION_DEFAULT_SWATCH2_UP_ROW;
    return settings;
}

// The full bubble of level 1 is the window onto its level's layer, in the teal of its texture: the palm
// masked for level 1 shows inside it and is cut off at its rim, while the palm masked for level 2, inside it too, stays away.
TEST_F(LevelSelectBubbleGL, AFullBubbleShowsOnlyItsOwnLevelsDecorationsInsideItsRim)
{
    seedRandom(83);
    const Vector2 centre(40.0f, 30.0f);
    LevelChunk chunk(nullptr, Vector2i(80, 80), "limbo");
    chunk.addNamedDecoration(maskedPalm(Vector2(16.0f, 2.0f), Vector2(48.0f, 48.0f), kLevelNumber),
                             "palm_big");
    chunk.addNamedDecoration(maskedPalm(Vector2(30.0f, 28.0f), Vector2(10.0f, 10.0f), kLevelNumber + 1),
                             "palm_small");
    chunk.createDecorations();
    ASSERT_EQ(chunk.getDecorations().getCount(), 2u);
    look(centre, 80.0f);
    LevelSelectBubble bubble(centre, 1, kLevelNumber);
    bubble.open();
    for (int i = 0; i < 30; ++i) {
        advance(kFrame, centre, 80.0f, false);
        bubble.update(kFrame);
        chunk.getDecorations().update(kFrame, cameraTranslation());
    }
    ASSERT_TRUE(bubble.isFullyOpen());
    expectGolden("level_select_bubble_reveals_its_level", drawEveryLayer(ClientTest::kDuskBackdrop));
}

} // namespace
