#include "RenderNodeTestSupport.h"
#include "RenderTestSupport.h"

#include "base/PScratchHeap.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PVisibleTraversalRender.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"
#include "support/RecordingRenderInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace RenderNodeTest;
using Ruviv::PDatabase;
using Ruviv::PE_RESULT_NO_ERROR;
using Ruviv::PNode;
using Ruviv::PRenderDataSource;
using Ruviv::PRenderNode;
using Ruviv::PRenderStreamInstance;
using Ruviv::PShaderInstance;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

using Names = std::vector<std::string>;

// A level written by the test and read back: a root with a light, the camera, and render nodes of
// quads (indexed, each with its own index source) and strips (not indexed, of several lengths),
// some of them culled, disabled or below a node that stops the walk.
class RenderTraversalScene : public RenderNodeFixture
{
protected:
    void SetUp() override
    {
        RenderNodeFixture::SetUp();
        solid = streamMaterial("solid", false);
        glass = streamMaterial("glass", true);
        world = make<Ruviv::PRootNode>("world");
        ASSERT_EQ(world->addChild(make<Ruviv::PLightNode>("sun")), PE_RESULT_NO_ERROR);
        ASSERT_EQ(world->addChild(camera), PE_RESULT_NO_ERROR);
        ASSERT_EQ(database->addScene(world), PE_RESULT_NO_ERROR);
        // Every quad shares its vertices, so the opaque ones share their stream hash and sort by depth.
        const Ruviv::PDataBlockStreamType position[] = {
            {Ruviv::kDataTypeFloat3, &Ruviv::PRenderType::vertex}};
        quadVertices = make<PRenderDataSource>("quadVertices");
        ASSERT_EQ(quadVertices->setInterleavedStreams(1, position, 4), PE_RESULT_NO_ERROR);
    }

    // A group of one pass with one vertex-position input, and an instance of it.
    PShaderInstance* streamMaterial(const char* name, bool sorting)
    {
        PShaderInstance* shader = material(name, sorting);
        Ruviv::PShaderGroup* group = shader->getShaderGroup();
        EXPECT_EQ(group->setPassCount(1), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInputCount(1), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(0, "position", &Ruviv::PRenderType::vertex), PE_RESULT_NO_ERROR);
        return shader;
    }

    // A source of `vertices` positions, drawn as one triangle strip.
    PRenderDataSource* strip(const std::string& name, uint32_t vertices)
    {
        auto* s = make<PRenderDataSource>(name.c_str());
        const Ruviv::PDataBlockStreamType position[] = {
            {Ruviv::kDataTypeFloat3, &Ruviv::PRenderType::vertex}};
        EXPECT_EQ(s->setInterleavedStreams(1, position, vertices), PE_RESULT_NO_ERROR);
        s->setPrimitive(Ruviv::kPrimitiveTriangleStrip);
        return s;
    }

    // A source holding only an index source "<name>Indices" of two triangles over four vertices.
    PRenderDataSource* quadIndices(const std::string& name)
    {
        auto* s = make<PRenderDataSource>(name.c_str());
        auto* indices = make<Ruviv::PRenderIndexSource>((name + "Indices").c_str());
        EXPECT_EQ(indices->setIndexFormat(Ruviv::getRenderDataType(Ruviv::kDataTypeUshort), 6,
                                          Ruviv::kPrimitiveTriangles),
                  PE_RESULT_NO_ERROR);
        const uint16_t values[] = {0, 1, 2, 2, 1, 3};
        std::memcpy(indices->getIndices(), values, sizeof(values));
        s->setIndexSource(indices);
        return s;
    }

    // A render node below parent at the translation, drawing the vertices of `vertices` through
    // `indices` (the same source for strips) with `shader`.
    PRenderNode* drawn(const char* name, PNode* parent, const Vector3& at, PShaderInstance* shader,
                       PRenderDataSource* vertices, PRenderDataSource* indices)
    {
        auto* i = make<PRenderStreamInstance>((std::string(name) + "Draw").c_str());
        EXPECT_EQ(i->addSource(vertices, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(i->setIndices(indices, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(i->setShaderInstance(shader, true), PE_RESULT_NO_ERROR);
        auto* n = make<PRenderNode>(name);
        n->setLocalMatrix(Matrix4::translation(at));
        n->setBounds(Point3(-1, -1, -1), Point3(1, 1, 1));
        EXPECT_EQ(n->addRenderInstance(i), PE_RESULT_NO_ERROR);
        EXPECT_EQ(parent->appendChild(n), PE_RESULT_NO_ERROR);
        return n;
    }
    PRenderNode* quad(const char* name, PNode* parent, const Vector3& at)
    {
        return drawn(name, parent, at, solid, quadVertices, quadIndices(std::string(name) + "Quad"));
    }
    PRenderNode* pane(const char* name, PNode* parent, const Vector3& at, uint32_t vertices)
    {
        PRenderDataSource* s = strip(std::string(name) + "Strip", vertices);
        return drawn(name, parent, at, glass, s, s);
    }

    // The walk of one kind from the loaded level's root with its camera, then the opaque and the
    // sorted list drawn instance by instance; the calls the render interface received.
    Names render(PDatabase* level, bool transformWalk, bool fromRoot)
    {
        auto* root = static_cast<Ruviv::PRootNode*>(level->findObject("world"));
        auto* eye = static_cast<Ruviv::PCameraNode*>(level->findObject("camera"));
        EXPECT_NE(root, nullptr);
        EXPECT_NE(eye, nullptr);
        if (root == nullptr || eye == nullptr) {
            return {};
        }
        eye->updateGlobalMatrix();
        eye->updateViewMatrices();
        Ruviv::getGlobalScratchHeap().reset();
        TestSupport::RecordingRenderInterface recorder;
        {
            Ruviv::PVisibleTraversalTransformAndRender transformAndRender(
                eye, Ruviv::PVisibleTraversalRender::kAllPasses);
            Ruviv::PVisibleTraversalRender plain(eye, Ruviv::PVisibleTraversalRender::kAllPasses);
            Ruviv::PVisibleTraversalRender& traversal = transformWalk ? transformAndRender : plain;
            fromRoot ? traversal.traverse(root, nullptr) : traversal.traverseIterative(root, nullptr);
            Ruviv::PRenderQueueStatistics statistics;
            Ruviv::PRenderQueueEntry* opaque =
                Ruviv::PVisibleTraversal::flattenSortTree(traversal.getOpaqueQueue(), &statistics);
            Ruviv::PRenderQueueEntry* sorted =
                Ruviv::PVisibleTraversal::flattenSortTree(traversal.getSortedQueue(), &statistics);
            EXPECT_EQ(recorder.createDynamicBuffers(statistics.dynamicVertexBytes, statistics.indexCount16,
                                                    statistics.indexCount32),
                      PE_RESULT_NO_ERROR);
            for (Ruviv::PRenderQueueEntry* list : {opaque, sorted}) {
                for (Ruviv::PRenderQueueEntry* e = list; e != nullptr; e = e->getNext()) {
                    EXPECT_TRUE(e->instance->render(recorder, 0)) << e->instance->getName();
                }
            }
        }
        return recorder.calls;
    }

    PShaderInstance* solid = nullptr;
    PShaderInstance* glass = nullptr;
    Ruviv::PRootNode* world = nullptr;
    PRenderDataSource* quadVertices = nullptr;
};

TEST_F(RenderTraversalScene, ALoadedLevelDrawsOpaqueNearToFarThenSortedFarToNear)
{
    quad("far", world, Vector3(0, 0, -50));
    quad("near", world, Vector3(0, 0, -5));
    PRenderNode* group = quad("group", world, Vector3(0, 0, -20));
    // Below "group", offsets from it.
    quad("groupChild", group, Vector3(2, 0, -10));
    pane("backGlass", world, Vector3(0, 1, -30), 5);
    pane("frontGlass", world, Vector3(0, -1, -8), 7);
    pane("midGlass", group, Vector3(0, 0, 5), 6);
    // Left out: culled, disabled, and below a node that stops the walk.
    quad("behind", world, Vector3(0, 0, 40));
    pane("aside", world, Vector3(500, 0, -10), 8);
    quad("off", world, Vector3(0, 0, -12))->setEnabled(false);
    PRenderNode* stop = quad("stop", world, Vector3(0, 0, -40));
    stop->setStopTraversal(true);
    quad("belowStop", stop, Vector3(0, 0, 0));

    const Names expected = {
        "createDynamicBuffers(0,0,0)",
        // Opaque: by depth, near to far.
        "drawIndexSource(nearQuadIndices)",
        "drawIndexSource(groupQuadIndices)",
        "drawIndexSource(groupChildQuadIndices)",
        "drawIndexSource(stopQuadIndices)",
        "drawIndexSource(farQuadIndices)",
        // Sorted: far to near.
        "drawArrays(5,0,5)",
        "drawArrays(5,0,6)",
        "drawArrays(5,0,7)",
    };
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* level = makeDatabase(binary ? "binaryLevel" : "xmlLevel");
        ASSERT_EQ(RenderTest::load(level, RenderTest::save(database, binary)), PE_RESULT_NO_ERROR);
        for (bool transformWalk : {false, true}) {
            for (bool fromRoot : {false, true}) {
                SCOPED_TRACE(testing::Message() << (transformWalk ? "transform walk" : "render walk")
                                                << (fromRoot ? ", traverse" : ", traverseIterative"));
                EXPECT_EQ(render(level, transformWalk, fromRoot), expected);
            }
        }
    }
}

} // namespace
