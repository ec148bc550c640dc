#include "MenuGLFixture.h"

#include "MenusGLEnvironment.h"

#include "Menus/MenuBubble.h"

#include "Client/Sprite.h"

#include "Presentation/ContentManager.h"
#include "Presentation/PaletteController.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "Foundation/DatabaseHolds.h"
#include "Foundation/Random.h"

#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "engine/render/gl/GoldenImage.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kTolerance = 24;
constexpr uint32_t kCompareNotEqual = 5;
constexpr uint32_t kKeep = 0;
constexpr uint32_t kClearColourDepthStencil = 0xb;

using MenusTest::kFrameHeight;
using MenusTest::kFrameWidth;
using BubblePictureGLTest = MenusTest::MenuGL;

// A layer of its own with the menu camera.
std::unique_ptr<Scene> makeLayer(const char* name)
{
    uint32_t database = 0;
    EXPECT_EQ(Ruviv::PDatabase::createDatabase(name, nullptr, database), Ruviv::PE_RESULT_NO_ERROR);
    auto layer = std::make_unique<Scene>(database);
    const float aspect = static_cast<float>(kFrameWidth) / static_cast<float>(kFrameHeight);
    layer->getCamera()->setOrthographic(-aspect, aspect, -aspect, aspect);
    return layer;
}

// The menu state's background stand-in: a plain quad over the window, drawn only where the stencil does
// not hold 1.
SceneGeometryNode* addCover(Scene& layer)
{
    bool first = false;
    Shader* shader =
        PaletteController::obtainShader("menububbletestcover", "mesh_vert", "font_frag", false, first);
    EXPECT_NE(shader, nullptr);
    setStencil(shader->getFirstPass(), kCompareNotEqual, 1, kKeep);
    Ruviv::PShaderInstance* instance = shader->createShaderInstance();
    (void)instance->setParameterTextureByName("texture", instance, layer.loadTexture("slider_bar", 2), 0,
                                              Ruviv::getDefaultLinkHandler());
    (void)instance->setParameterVector4ByName("tint", Vectormath::Aos::Vector4(0.93f, 0.9f, 0.84f, 1.0f), 0);
    SceneGeometry quad;
    quad.fromRectangles({Rectanglef(-2.0f, -1.2f, 4.0f, 2.4f)}, 0.0f);
    return layer.addGeometryAsNode(quad, instance, -1, false);
}

// An opaque bubble (drawn, window through its own colour) on the left and a transparent one (only a
// window onto the hidden layer) on the right, between a hidden picture and a cover drawn everywhere
// else.
TEST_F(BubblePictureGLTest, TheHiddenLayerShowsOnlyInsideTheDiscs)
{
    static std::unique_ptr<Scene> hidden = makeLayer("menububblehidden");
    static std::unique_ptr<Scene> cover = makeLayer("menububblecover");

    SceneStack::getInstance().pushScene(hidden.get());
    Sprite picture("demo", 1, 1, -1, true);
    picture.setSize(Vector2(4.0f, 2.2f));
    picture.setDepth(-5.0f);
    SceneStack::getInstance().popScene();

    SceneStack::getInstance().pushScene(cover.get());
    SceneGeometryNode* coverQuad = addCover(*cover);
    SceneStack::getInstance().popScene();

    Ruviv::PRenderInterface* renderInterface = MenusTest::getApplication().getRenderInterface();
    renderInterface->setClearColour(0.0f, 0.0f, 0.0f, 1.0f);
    const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
    const auto drawFrame = [&] {
        backEnd.beginScene(renderInterface, kClearColourDepthStencil);
        for (const Scene* layer : {hidden.get(), scene, cover.get()}) {
            EXPECT_EQ(Ruviv::Extra::renderDatabase(layer->getDatabaseHandle(), renderInterface, kFrameWidth,
                                                   kFrameHeight, 0xFFFFFFFFu, nullptr, nullptr),
                      Ruviv::PE_RESULT_NO_ERROR);
        }
        backEnd.endScene(renderInterface);
    };

    // The wobbles start from random times and places: the same ones in every run.
    seedRandom(88);
    MenuBubble opaque(0);
    MenuBubble transparent(1);
    opaque.show(Vector2(-0.85f, 0.1f));
    transparent.show(Vector2(0.85f, -0.1f));
    transparent.setTransparent();
    // The bubbles place their centres through the cameras' view matrices, which drawing brings up to
    // date. In the game a frame was drawn before each update: so here, whichever test drew last.
    drawFrame();
    opaque.update(0.0f);
    transparent.update(0.0f);
    drawFrame();
    const std::string verdict =
        GLTest::compareWithGolden("menu_bubbles", readFrame(renderInterface), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
    destroyGeometryNode(coverQuad);
}

} // namespace
