/*
 * Counts the lit pixels a white quad leaves in a frame, and uses that count to compare vertex
 * programs and drawing paths. Each draw builds its own database, white texture, shader instance
 * and quad node, renders one frame, reads it back and takes everything down again. The count from
 * the plain object-space draw is the reference that the draws through the transform network must
 * equal. Because only counts are compared, no golden image is needed.
 */
#include "PresentationGLEnvironment.h"

#include "Presentation/ContentManager.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/Shader.h"

#include "Foundation/DatabaseHolds.h"

#include "../engine/framework/SceneGLTestSupport.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"
#include "support/MakeObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class ClipSpaceProgramGL : public SceneGLTest::SceneGLFixture
{
protected:
    // The fixture's own set-up and tear-down are replaced by nothing, because drawWhiteQuad makes
    // and releases a database on each call and one test calls it several times.
    void SetUp() override {}
    void TearDown() override {}
    static size_t drawWhiteQuad(const char* vertexProgram, bool network);
};

// The lit pixels of one white quad over (-40, -20, 80, 60) drawn with the vertex program through the
// transform network or plainly.
size_t ClipSpaceProgramGL::drawWhiteQuad(const char* vertexProgram, bool network)
{
    uint32_t id = 0;
    // The name depends only on the vertex program, so the two mesh_vert draws use the same one;
    // the release at the end of the first draw comes before the second creation.
    EXPECT_EQ(Ruviv::PDatabase::createDatabase((std::string("clip_") + vertexProgram).c_str(), nullptr, id),
              Ruviv::PE_RESULT_NO_ERROR);
    Scene scene(id);
    setMainRenderDatabase(id);
    Ruviv::PDatabase* database = lockDatabase(id, kDatabaseExclusive);
    auto* white = TestSupport::makeObject<Ruviv::PTexture>(database, "white.png");
    white->setAutomipmap(false);
    EXPECT_EQ(white->initialise2D(4, 4, Ruviv::kTexelFormatU8x4, 0), Ruviv::PE_RESULT_NO_ERROR);
    // All four channels of the 4 x 4 texels become 255, 64 bytes in all, so texture times a tint
    // of ones stays opaque white.
    std::memset(white->getImageData(0), 255, 4 * 4 * 4);
    unlockDatabase(id);

    // The catalogue binds a name to the first shader made under it, so the program is part of the
    // name; with one shared name the second program would never be drawn.
    Shader* shader = ContentManager::getInstance().getShader(std::string("clip_") + vertexProgram,
                                                             vertexProgram, "font_frag", false);
    Ruviv::PShaderInstance* instance = shader->createShaderInstance();
    Ruviv::PShaderGroup* group = shader->getGroup();
    EXPECT_NE(instance, nullptr);
    if (instance == nullptr) {
        return 0;
    }
    (void)instance->setParameterVector4(static_cast<uint32_t>(group->findParameter("tint", 0)),
                                        Vectormath::Aos::Vector4(1, 1, 1, 1));
    (void)instance->setParameterTexture(static_cast<uint32_t>(group->findParameter("texture", 0)),
                                        instance, scene.loadTexture("white", 1, 0),
                                        Ruviv::getDefaultLinkHandler());
    SceneGeometry quad;
    quad.fromRectangles({Rectanglef(-40, -20, 80, 60)}, 0.0f);
    std::unique_ptr<SceneGeometryNode> node(scene.addGeometryAsNode(quad, instance, 0, network));
    // Guards the comparison itself: if the network flag had no effect, the plain and network draws
    // would be the same draw and their counts would agree without proving anything.
    EXPECT_EQ(node->modifierNetwork != nullptr, network);

    Ruviv::PRenderInterface* renderInterface = PresentationTest::getApplication().getRenderInterface();
    renderInterface->setClearColour(0, 0, 0, 1);
    const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
    backEnd.beginScene(renderInterface, 3);
    EXPECT_EQ(Ruviv::Extra::renderDatabase(id, renderInterface, PresentationTest::kFrameWidth,
                                           PresentationTest::kFrameHeight, 0xFFFFFFFFu, nullptr, nullptr),
              Ruviv::PE_RESULT_NO_ERROR);
    backEnd.endScene(renderInterface);
    const GLTest::RgbImage image = readFrame(renderInterface);
    size_t lit = 0;
    // Pixels are packed as three bytes, and the first byte of each decides. The clear colour is
    // black and the quad white, so 128 splits them with a wide margin.
    for (size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
        lit += image.pixels[i] > 128 ? 1 : 0;
    }
    // The node goes before the database its scene was built on is released.
    node.reset();
    releaseDatabase(id);
    return lit;
}

// A program whose positions arrive in clip space draws through the transform network exactly where the
// object-space program draws, plainly or through the network: its input is matched to the network's
// clip-space output, not to the untransformed vertices (which would cover the whole frame).
TEST_F(ClipSpaceProgramGL, ClipSpaceProgramsDrawThroughTheTransformNetworkWhereObjectSpaceOnesDraw)
{
    const size_t plain = drawWhiteQuad("mesh_vert", false);
    // The reference must be neither empty nor the full frame; otherwise an equal count could come
    // from two draws that both failed or both covered everything.
    EXPECT_GT(plain, 0u);
    EXPECT_LT(plain, size_t{PresentationTest::kFrameWidth} * PresentationTest::kFrameHeight);
    EXPECT_EQ(drawWhiteQuad("mesh_vert", true), plain);
    EXPECT_EQ(drawWhiteQuad("mesh_no_pos_vert", true), plain);
}

} // namespace
