/*
 * Draws small scenes through the engine's shader protocol and provides the meshes, data sources
 * and in-memory database streams that go with them. drawScene brings the matrices up to date, lets
 * a traversal sort the visible instances into an opaque and a sorted queue, and passes each queue
 * as a linked list to drawList before it reads the frame back. cubeMesh produces plain arrays that
 * makeDataSource copies into engine objects, so the layout of the floats has to agree with the
 * stream types given there.
 */
#include "GLShaderTestSupport.h"
#include "support/MemoryStream.h"

#include "core/PDataType.h"
#include "core/PLinkResolver.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderInstance.h"
#include "render/PRenderInterface.h"
#include "render/PRenderQueue.h"
#include "render/PRenderStream.h"
#include "render/PShader.h"
#include "render/PShaderGroupPass.h"
#include "render/PVisibleTraversalRender.h"
#include "render/gl/PUtilityCoreGL.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"
#include "scene/PTraversalContext.h"

#include <GL/gl.h>

#include <cstring>

namespace GLTest {

void GLShaderFixture::SetUp()
{
    // The utilities are registered ahead of the base set-up, because that one initialises the
    // engine and creates the render interface.
    Ruviv::registerCoreGLUtility();
    GLFixture::SetUp();
}

// The calls nest strictly: shader, pass, shader instance, render instance, streams, draw, and then
// the matching ends in reverse. The shader is looked up and begun anew for every entry, even when
// neighbours share a group. A null entry is an empty list and draws nothing.
void drawList(Ruviv::PRenderInterface& renderInterface, Ruviv::PShaderContext* context,
              Ruviv::PRenderQueueEntry* entry)
{
    for (; entry != nullptr; entry = entry->getNext()) {
        Ruviv::PRenderInstance* instance = entry->instance;
        Ruviv::PShaderInterface* shader = renderInterface.getShaderInterface(instance->getShaderGroup());
        // Returns from drawList alone: the remaining entries are skipped, but drawScene carries on
        // and still closes its scene.
        ASSERT_NE(shader, nullptr);
        const uint32_t passes = shader->beginShader(context);
        for (uint32_t pass = 0; pass < passes; ++pass) {
            // A pass that is disabled or does not begin has nothing to end, so it skips endPass as
            // well.
            if (!shader->isPassEnabled(context, pass) || !shader->beginPass(context, pass)) {
                continue;
            }
            EXPECT_TRUE(shader->bindShaderInstance(context, instance->getShaderInstance()));
            // A false answer here or from bindStreams is no test failure; it leaves out the draw
            // and the unbind that belongs to the refused bind, while the outer levels are still
            // closed.
            if (shader->bindRenderInstance(context, instance)) {
                if (shader->bindStreams(context, instance)) {
                    EXPECT_TRUE(instance->draw(renderInterface)) << instance->getName();
                    EXPECT_TRUE(shader->unbindStreams(context, instance));
                }
                EXPECT_TRUE(shader->unbindRenderInstance(context, instance));
            }
            EXPECT_TRUE(shader->unbindShaderInstance(context, instance->getShaderInstance()));
            EXPECT_TRUE(shader->endPass(context, pass));
        }
        EXPECT_TRUE(shader->endShader(context));
    }
}

RgbImage drawScene(Ruviv::PRenderInterface& renderInterface, Ruviv::PRootNode* root,
                   Ruviv::PCameraNode* camera)
{
    using namespace Ruviv;
    // The tests share one GL context: lights other tests left on would light this scene too.
    for (GLenum light = GL_LIGHT0; light < GL_LIGHT0 + 8; ++light) {
        // GL guarantees at least eight lights, and their enums are consecutive from GL_LIGHT0.
        glDisable(light);
    }
    renderInterface.setViewport(0, 0, 64, 48);
    renderInterface.setClearColour(0.1f, 0.1f, 0.15f, 1.0f);
    (void)renderInterface.setDepthTest(1, kCompareLequal);
    (void)renderInterface.setDepthMask(1);
    EXPECT_TRUE(renderInterface.beginScene(1 | 2));
    // The root comes before the camera, so a camera directly below it finds its parent's matrix up
    // to date. The view matrices follow the camera's global matrix, and all of this precedes the
    // traversal, which is built on the camera.
    root->computeGlobalMatrixFromParent();
    camera->computeGlobalMatrixFromParent();
    camera->updateViewMatrices();
    PVisibleTraversalTransformAndRender traversal(camera, PVisibleTraversalRender::kAllPasses);
    // The walk's contexts carry the root's lights down to the render nodes.
    traversal.traverseIterative(root, &PTraversalContext::create);
    PShaderContext* context = renderInterface.createShaderContext(camera, 0xFFFFFFFFu);
    EXPECT_NE(context, nullptr);
    // Both lists are drawn with the same context, so it may be destroyed only after the second.
    drawList(renderInterface, context,
             PVisibleTraversal::flattenSortTree(traversal.getOpaqueQueue(), nullptr));
    drawList(renderInterface, context,
             PVisibleTraversal::flattenSortTree(traversal.getSortedQueue(), nullptr));
    EXPECT_TRUE(renderInterface.destroyShaderContext(context));
    EXPECT_TRUE(renderInterface.endScene());
    return readBackImage(renderInterface);
}

// Appends to both vectors without clearing them, yet numbers the vertices from 0. They should
// therefore arrive empty, or the indices would point at vertices that were there before.
void cubeMesh(bool withUV, std::vector<float>& values, std::vector<uint16_t>& indices)
{
    using Vectormath::Aos::Vector3;
    // Each face: its normal n, two axes u and v with u x v = n, four corners.
    const float faces[6][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 1, 0, 1, 0},
                               {0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, -1, 0, 1, 0, 0, 0, 0, 1},
                               {0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}};
    for (uint16_t f = 0; f < 6; ++f) {
        const Vector3 n(faces[f][0], faces[f][1], faces[f][2]);
        const Vector3 u(faces[f][3], faces[f][4], faces[f][5]);
        const Vector3 v(faces[f][6], faces[f][7], faces[f][8]);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // Starts at the face's centre and moves along both axes: for the first face the corner
            // (-1, -1) becomes (1, -1, -1) and, scaled, (0.6, -0.6, -0.6).
            const Vector3 p = (n + u * c[0] + v * c[1]) * 0.6f;
            values.insert(values.end(), {p.getX(), p.getY(), p.getZ(), n.getX(), n.getY(), n.getZ()});
            if (withUV) {
                // Maps corner coordinates from -1..1 to 0..1 and makes a vertex eight floats long
                // instead of six.
                values.insert(values.end(), {(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
            }
        }
        // Each face has four vertices of its own, since its normal differs from its neighbours'.
        // Face 2 starts at 8 and gives the triangles 8, 9, 10 and 8, 10, 11. As u x v = n, the
        // corners run counter-clockwise seen from outside.
        const auto base = static_cast<uint16_t>(f * 4);
        indices.insert(indices.end(),
                       {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                        static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
    }
}

Ruviv::PRenderDataSource* makeDataSource(Ruviv::PDatabase* database, const std::string& name,
                                         const std::vector<Ruviv::PDataBlockStreamType>& types,
                                         const std::vector<float>& values, uint32_t vertices,
                                         const std::vector<uint16_t>& indices)
{
    using namespace Ruviv;
    PRenderDataSource* data = nullptr;
    EXPECT_EQ(database->createObject(name.c_str(), data), PE_RESULT_NO_ERROR) << name;
    EXPECT_EQ(data->setInterleavedStreams(static_cast<uint32_t>(types.size()), types.data(), vertices),
              PE_RESULT_NO_ERROR);
    uint8_t* bytes = data->getStream(0)->getDataBlock()->getData();
    // The copy is sized by the values, not by the block, so they must hold exactly the floats of
    // all vertices. A cube with texture coordinates has 24 x 8 = 192 floats, or 768 bytes. Stream
    // 0's block serves for every stream because they are interleaved.
    std::memcpy(bytes, values.data(), values.size() * sizeof(float));
    PRenderIndexSource* indexSource = nullptr;
    EXPECT_EQ(database->createObject((name + "Indices").c_str(), indexSource), PE_RESULT_NO_ERROR);
    EXPECT_EQ(indexSource->setIndexFormat(getRenderDataType(kDataTypeUshort),
                                          static_cast<uint32_t>(indices.size()), kPrimitiveTriangles),
              PE_RESULT_NO_ERROR);
    std::memcpy(indexSource->getIndices(), indices.data(), indices.size() * sizeof(uint16_t));
    // The range is worked out from the indices themselves, so this has to follow the copy.
    EXPECT_EQ(indexSource->computeIndexRange(), PE_RESULT_NO_ERROR);
    data->setIndexSource(indexSource);
    return data;
}

std::vector<uint8_t> saveDatabase(Ruviv::PDatabase* database, bool binary)
{
    // The written bytes are taken after the stream is closed, and returned as a copy that outlives
    // it.
    TestSupport::MemoryStream stream(std::vector<uint8_t>{});
    EXPECT_EQ(database->saveToStream(&stream, binary), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(stream.close());
    return stream.written;
}

Ruviv::PResult loadDatabase(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes)
{
    TestSupport::MemoryStream stream(bytes);
    // The exclusive lock covers the loading alone and is released before the database is marked
    // loaded. Links are resolved last, when the objects they may refer to exist. These steps also
    // run after a failed load, and the caller gets the load's result.
    database->getLock().lockExclusive();
    Ruviv::PResult result = database->loadFromStream(&stream);
    database->getLock().unlockExclusive();
    database->setLoaded();
    (void)Ruviv::PLinkResolver::resolvePendingLinksOfDatabase(database->getId());
    return result;
}

std::string textOf(const std::vector<uint8_t>& bytes)
{
    // Building from the range keeps zero bytes inside binary data, which a C string would cut off.
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace GLTest
