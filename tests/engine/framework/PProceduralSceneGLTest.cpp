/*
 * Renders one frame of a scene made of procedural shapes, a sky box and two texts, and compares it
 * with a stored picture. A builder class fills a database with nodes, materials, textures and
 * segment sets; the test opens a window first, has the scene built, marks the database as loaded
 * and hands its id to the application to draw. After the frame it checks the sky box's world
 * matrix, then reads the pixels back. Scene, database and window are taken down in that order.
 */
#include "SceneGLTestSupport.h"

#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "framework/FWGLWindow.h"
#include "framework/PApplication.h"
#include "framework/PExtraRenderInstances.h"
#include "framework/PFont.h"
#include "framework/PProceduralSegmentSets.h"
#include "framework/PSkyBoxNode.h"
#include "framework/PText.h"
#include "render/PRenderInterface.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"
#include "render/PVisibleRenderNode.h"
#include "render/gl/PCoreGLFixedFunctionState.h"
#include "render/gl/PCoreGLShader.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"
#include "support/MakeObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

constexpr int kTolerance = 6;
// The size asked of the window. The stored picture belongs to this size, so a change here needs a
// new picture.
constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 96;

// The scene of the picture: a sky box below a turned and scaled node, the procedural shapes (cube,
// cylinder, ellipsoid and floor in the scene, a screen-space quad in a corner and the full-screen
// triangle laid faintly over everything), a text placed on the screen
// and a text card standing in the scene. The shapes show their normals as colours.
class ProceduralScene
{
public:
    explicit ProceduralScene(PDatabase* database) : database(database) {}

    // Returns nothing because the ASSERT macros leave the function they stand in. Helpers that
    // return a value, such as placed and material, have to use EXPECT and carry on.
    void build()
    {
        // The root is registered as the database's scene first; camera, sky parent and shapes are
        // then hung below it.
        root = make<PRootNode>("root");
        ASSERT_EQ(database->addScene(root), PE_RESULT_NO_ERROR);
        // The camera gets no matrix of its own, so the shapes are placed in front of it at
        // negative z, from -3 to -5, well between the near and far planes.
        auto* camera = make<PCameraNode>("camera");
        camera->setFOV(60.0f);
        camera->setNearPlane(0.5f);
        camera->setFarPlane(60.0f);
        ASSERT_EQ(root->addChild(camera), PE_RESULT_NO_ERROR);

        PTexture* bright = checker("brightChecker", false);
        PShaderInstance* normals = material(normalColourGroup(), "normalColour", nullptr);
        PShaderInstance* checkered = material(texturedGroup("checkerGroup", false), "floorMaterial", bright);
        PShaderInstance* overlay =
            material(texturedGroup("overlayGroup", true), "overlayMaterial", checker("faintChecker", true));
        // material puts the texture into parameter 0, so this built-in group must take its texture
        // there, like the groups made by texturedGroup.
        PShaderInstance* corner = material(getBuiltInShaderGroup(2), "cornerMaterial", bright);

        auto* skyParent = make<PNode>("skyParent");
        // Turn and scale are there to be undone: the sky box must ignore them, which the test
        // checks after rendering. There is no translation, so the sky box's world matrix should
        // end up as the identity.
        skyParent->setLocalMatrix(Matrix4::rotationY(0.8f) * Matrix4::rotationX(0.3f) *
                                  Matrix4::scale(Vector3(2.5f, 2.5f, 2.5f)));
        ASSERT_EQ(root->addChild(skyParent), PE_RESULT_NO_ERROR);
        auto* sky = make<Extra::PSkyBoxNode>("sky");
        ASSERT_EQ(skyParent->addChild(sky), PE_RESULT_NO_ERROR);
        draw(sky, Extra::createSkyboxSegmentSet(database, 12.0f, nullptr), normals);

        // The factors apply from right to left: the cube is turned about its own centre first and
        // then moved. In the other order it would swing around the origin.
        draw(placed("cube", Matrix4::translation(Vector3(-1.5f, 0.7f, -4.5f)) * Matrix4::rotationY(0.6f) *
                                Matrix4::rotationX(0.5f)),
             Extra::createCubeSegmentSet(database, 0.45f, 0.0f, 0.0f, 2, nullptr), normals);
        draw(placed("cylinder", Matrix4::translation(Vector3(0.0f, 0.7f, -4.5f)) * Matrix4::rotationX(0.6f)),
             Extra::createCylinderSegmentSet(database, true, true, 0.5f, 0.35f, 0.0f, 2, 12, nullptr),
             normals);
        draw(placed("sphere", Matrix4::translation(Vector3(1.5f, 0.7f, -4.5f))),
             Extra::createSphereSegmentSet(database, 0.55f, 0.45f, 0.0f, 8, 12, nullptr), normals);
        draw(placed("floor", Matrix4::translation(Vector3(0.0f, -1.2f, -5.0f))),
             Extra::createFloorSegmentSet(database, 2.5f, 1.5f, 4.0f, 3.0f, nullptr), checkered);
        // This quad and the full-screen shape below lie in screen space, so their nodes keep the
        // identity and the position comes from the coordinates passed to the creating functions.
        draw(placed("corner", Matrix4::identity()),
             Extra::createCameraSpaceSegmentSet(database, -0.95f, -0.6f, -0.95f, -0.55f, nullptr), corner);
        draw(placed("screen", Matrix4::identity()),
             Extra::createFullscreenSegmentSet(database, 3.0f, 2.0f, true, nullptr), overlay);

        texts();
    }

    // Null until build has made it. placed adds its nodes here, so it can be used only after that.
    PRootNode* root = nullptr;

private:
    // The object is created in the scene's database under this name, by which it can be looked up
    // later, as the test does with "sky".
    template <typename T> T* make(const std::string& name)
    {
        return TestSupport::makeObject<T>(database, name);
    }

    PVisibleRenderNode* placed(const std::string& name, const Matrix4& matrix)
    {
        // The suffix keeps the node's name apart from that of the object it shows: the text "card"
        // hangs on "cardNode".
        auto* node = make<PVisibleRenderNode>(name + "Node");
        node->setLocalMatrix(matrix);
        EXPECT_EQ(root->addChild(node), PE_RESULT_NO_ERROR);
        return node;
    }

    // Connects a node, a mesh and a material. A missing set stops here, before it is passed on,
    // and a failure names the node. The parameter hides the member function also called material.
    void draw(PVisibleRenderNode* node, PSegmentSet* set, PShaderInstance* material)
    {
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(Extra::createRenderInstances(node, set, material), PE_RESULT_NO_ERROR) << node->getName();
    }

    // Unlit positions whose colour is the normal.
    PShaderGroup* normalColourGroup()
    {
        auto* group = make<PShaderGroup>("normalColourGroup");
        // The count is set before the inputs, which are then filled by index; the pass count
        // likewise comes before anything that concerns pass 0.
        EXPECT_EQ(group->setStreamInputCount(2), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(0, "position", &PRenderType::vertex), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(1, "normal", &PRenderType::normal), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setPassCount(1), PE_RESULT_NO_ERROR);
        EXPECT_EQ(PCoreGLShader::createFixedFunctionShader(group), PE_RESULT_NO_ERROR);
        // One entry for each stream input, in the same order. Input 1, the normal, is fed to the
        // fixed pipeline's colour, and this is what makes the normals visible.
        const uint32_t streams[] = {kFixedStreamVertex, kFixedStreamColor};
        // The cast relies on the line above having just created the group's first shader as a
        // PCoreGLShader, so the mapping cannot be set any earlier.
        EXPECT_EQ(static_cast<PCoreGLShader*>(group->getFirstShader())->setPassStreamMappings(0, streams),
                  PE_RESULT_NO_ERROR);
        return group;
    }

    // Positions with texture coordinates (and, for the scene's, colours) showing one texture. The
    // overlay is screen-space, blended, sorted and drawn whatever lies in front.
    PShaderGroup* texturedGroup(const char* name, bool overlay)
    {
        auto* group = make<PShaderGroup>(name);
        // The overlay has no colour stream, so it declares two inputs, and index 2 is filled only
        // for the other kind.
        EXPECT_EQ(group->setStreamInputCount(overlay ? 2 : 3), PE_RESULT_NO_ERROR);
        EXPECT_EQ(
            group->setStreamInput(0, "position", overlay ? &PRenderType::screenVertex : &PRenderType::vertex),
            PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(1, "uv", &PRenderType::st), PE_RESULT_NO_ERROR);
        if (!overlay) {
            EXPECT_EQ(group->setStreamInput(2, "colour", &PRenderType::color), PE_RESULT_NO_ERROR);
        }
        EXPECT_EQ(group->setParameterCount(1), PE_RESULT_NO_ERROR);
        // The texture is parameter 0, the index that material uses.
        EXPECT_EQ(
            group->setParameterDefinition(0, "texture", kShaderParameterTexture, kShaderParameterNoFormat),
            PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setPassCount(1), PE_RESULT_NO_ERROR);
        if (overlay) {
            // The engine's blend factors 6 and 7: source alpha, one minus source alpha.
            group->getPass(0)->setBlendState(true, 6, 7);
            // With the test off the comparison does not matter, but the call needs a value for it.
            group->getPass(0)->setDepthTestState(false, kCompareLequal);
            group->setInstancesRequireSorting(true);
        }
        // Created last, once the streams, the parameter and the pass state of the group are in
        // place.
        EXPECT_EQ(PCoreGLShader::createFixedFunctionShader(group), PE_RESULT_NO_ERROR);
        return group;
    }

    // 4 x 4 texels, nearest filtered and repeating: an orange and blue checker, or a faint purple
    // and green one of alpha 40.
    PTexture* checker(const char* name, bool faint)
    {
        auto* texture = make<PTexture>(name);
        texture->setAutomipmap(false);
        EXPECT_EQ(texture->initialise2D(4, 4, kTexelFormatU8x4, 0), PE_RESULT_NO_ERROR);
        uint8_t* texels = texture->getImageData(0);
        for (uint32_t i = 0; i < 16; ++i) {
            // Halving column and row gives blocks of 2 x 2 texels. Texel 6 is in column 2, row 1:
            // 1 + 0 is odd, so it is dark. Texel 10 is in column 2, row 2: 1 + 1 is even, so it is
            // light.
            const bool light = ((i % 4) / 2 + (i / 4) / 2) % 2 == 0;
            // Bright texels are 240,140,20 or 30,80,220 and opaque; faint ones are 200,20,200 or
            // 20,220,200. With source alpha blending an alpha of 40 adds about 16 percent of the
            // texel, so 200 over black gives about 31.
            const uint8_t rgba[4] = {static_cast<uint8_t>(faint ? (light ? 200 : 20) : (light ? 240 : 30)),
                                     static_cast<uint8_t>(faint ? (light ? 20 : 220) : (light ? 140 : 80)),
                                     static_cast<uint8_t>(faint ? 200 : (light ? 20 : 220)),
                                     static_cast<uint8_t>(faint ? 40 : 255)};
            std::memcpy(texels + i * 4, rgba, 4);
        }
        texture->setMinFilter(0);
        texture->setMagFilter(0);
        return texture;
    }

    // Makes an instance of the group and, if a texture is given, binds it to parameter 0. Groups
    // without parameters are passed a null texture. A null group or a failed creation is reported
    // and gives null, so build can go on to the next material.
    PShaderInstance* material(PShaderGroup* group, const char* name, PTexture* texture)
    {
        EXPECT_NE(group, nullptr);
        PShaderInstance* instance =
            group != nullptr ? group->createShaderInstance(database, name, nullptr) : nullptr;
        EXPECT_NE(instance, nullptr);
        if (instance != nullptr && texture != nullptr) {
            EXPECT_EQ(instance->setParameterTexture(0, instance, texture, getDefaultLinkHandler()),
                      PE_RESULT_NO_ERROR);
        }
        return instance;
    }

    // "Pim" fixed on the screen with a colour per corner, and "Lox" as a card in the scene.
    void texts()
    {
        auto* font = make<PFont>("font");
        // Both texts share this font. If the type face cannot be loaded, the function ends here
        // and the picture lacks the texts, while the shapes are already in place.
        ASSERT_EQ(font->setTypeFace("LiberationSans-Regular.ttf", 24), PE_RESULT_NO_ERROR);
        auto* onScreen = make<PText>("onScreen");
        ASSERT_EQ(placed("onScreen", Matrix4::identity())->addRenderInstance(onScreen), PE_RESULT_NO_ERROR);
        ASSERT_EQ(onScreen->setFont(font), PE_RESULT_NO_ERROR);
        ASSERT_EQ(onScreen->setText("Pim"), PE_RESULT_NO_ERROR);
        onScreen->setRelativeXY(false, 0.55f, 0.7f);
        onScreen->setRelativeZ(false, -0.9f);
        onScreen->setLineHeight(0.35f);
        // The first argument is a set of bits, one for each corner: 1 is red here, 2 green, and 4
        // and 8 together white. The card below uses 15, all four corners, for a single yellow.
        onScreen->setColours(1, 255, 60, 60, 255);
        onScreen->setColours(2, 60, 255, 60, 255);
        onScreen->setColours(4 | 8, 255, 255, 255, 255);

        auto* card = make<PText>("card");
        // The card takes its place and turn from its node, unlike the text above, whose node keeps
        // the identity and which is placed with setRelativeXY and setRelativeZ.
        PVisibleRenderNode* cardNode =
            placed("card", Matrix4::translation(Vector3(0.9f, -0.55f, -3.0f)) * Matrix4::rotationY(-0.5f));
        ASSERT_EQ(cardNode->addRenderInstance(card), PE_RESULT_NO_ERROR);
        ASSERT_EQ(card->setFont(font), PE_RESULT_NO_ERROR);
        ASSERT_EQ(card->setText("Lox"), PE_RESULT_NO_ERROR);
        card->set3d(true, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        card->setLineHeight(0.5f);
        card->setColours(15, 255, 230, 40, 255);
    }

    // Borrowed from the test, which removes it through its id. The scene class deletes none of the
    // objects it creates.
    PDatabase* database;
};

using PProceduralSceneGLTest = SceneGLTest::SceneGLFixture;

TEST_F(PProceduralSceneGLTest, TextsSkyBoxAndShapesDrawTheGoldenPicture)
{
    PApplication application;
    // Mode and size must be set before the window is made, since the window is constructed from
    // this display info.
    application.getDisplayInfo().mode = 0;
    application.getDisplayInfo().width = kWidth;
    application.getDisplayInfo().height = kHeight;
    // Declared after the application whose settings it is built from, so it is also destroyed
    // before it.
    auto window =
        std::make_unique<FWGLWindow>(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    ASSERT_TRUE(window->isInitialised());
    PRenderInterface* renderInterface = application.getRenderInterface();
    ASSERT_NE(renderInterface, nullptr);

    uint32_t databaseId = 0;
    // Creation gives back an id, and the registry turns it into the pointer the scene builder
    // needs. The id is kept, because the application and the removal at the end both take it.
    ASSERT_EQ(PDatabase::createDatabase("proceduralScene", nullptr, databaseId), PE_RESULT_NO_ERROR);
    PDatabase* database = PDatabaseRegistry::getDatabase(databaseId);
    ProceduralScene scene(database);
    scene.build();
    // Marked as loaded only once the scene is complete, and before the application is told to draw
    // it.
    database->setLoaded();
    application.setSceneDatabase(databaseId);

    renderInterface->setClearColour(0.0f, 0.0f, 0.0f, 1.0f);
    (void)renderInterface->setDepthTest(1, kCompareLequal);
    (void)renderInterface->setDepthMask(1);
    // A single frame is enough. It must come before the matrix check as well as the read-back,
    // because the sky box is aligned while the scene is drawn.
    ASSERT_TRUE(application.Render());

    // The walk aligned the sky box: its world matrix is the parent's position alone.
    auto* sky = static_cast<Extra::PSkyBoxNode*>(database->findObject("sky"));
    ASSERT_NE(sky, nullptr);
    const Matrix4& skyWorld = sky->getGlobalMatrix();
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // The parent sits at the origin, so the expected matrix is the identity. If its turn
            // and scale were still in it, the first element would be 2.5 times cos(0.8), about
            // 1.74, instead of 1.
            EXPECT_NEAR(skyWorld.getCol(column)[row], column == row ? 1.0f : 0.0f, 1e-5f);
        }
    }

    const GLTest::RgbImage image = readFrame(renderInterface);
    // The verdict is a text that is empty when the picture matches; otherwise it is printed with
    // the failure.
    const std::string verdict = GLTest::compareWithGolden("procedural_scene", image, kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;

    // The application lets go of the scene before its database is removed, so it does not keep the
    // id of a database that is gone. The window is closed last.
    application.setSceneDatabase(0);
    (void)PDatabaseRegistry::removeDatabase(databaseId);
    window->close();
}

} // namespace
