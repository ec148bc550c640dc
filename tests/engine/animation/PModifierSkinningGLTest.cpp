/*
 * Draws two jointed bars through a built-in skinning network and compares the framebuffer with one
 * stored image. SkinnedScene builds nodes, joints, meshes and a shared material in the fixture's
 * database; the fixture then runs a frame either by hand (prepare, release the pool, finish, draw)
 * or through the render-list executor. Every test reaches the same two joint angles by its own
 * route, so one golden image serves all three. Whether modifier jobs run inline or on a pool is
 * state outside the fixture: the tests switch it with terminateModifierJobs and
 * initialiseModifierJobs, and leave it terminated.
 */
#include "AnimationTestSupport.h"
#include "GLShaderTestSupport.h"
#include "GoldenImage.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationModule.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationSet.h"
#include "animation/PModifierJobs.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PSimpleAnimation.h"
#include "animation/PTimeController.h"
#include "base/PMemory.h"
#include "base/PThreadPool.h"
#include "core/PEngineModule.h"
#include "core/PLinkHandler.h"
#include "framework/PRenderListExecution.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PSkinNode.h"
#include "render/PVisibleTraversalRender.h"
#include "render/gl/PCoreGLShader.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PRootNode.h"
#include "scene/PSkeleton.h"
#include "scene/PTraversalContext.h"
#include "support/MakeObject.h"
#include "support/SkinnedBarMesh.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;

// Applies only to the comparison with the golden image. Inline and pooled frames are compared with
// each other exactly.
constexpr int kTolerance = 6;
constexpr uint32_t kSkinTransformLight = 4;
// Columns of the bar: 9 pairs of vertices from x = 0 to x = 2.
constexpr uint16_t kColumns = 9;

// Two jointed bars, each a skin node whose tip joint is turned about z at the middle of the bar, one
// up and one down, drawn through the built-in "skinTransformLight" network (black: the scene has no
// lights) on a light background.
class SkinnedScene
{
public:
    // The database is borrowed. Every object of the scene is made in it and none is released here,
    // so the pointers kept are good only as long as the database keeps the objects.
    explicit SkinnedScene(PDatabase* database) : database(database) {}

    // Reads two angles in radians, the first for "upper" and the second for "lower". The material
    // has to exist before character() runs, because both bars use the same one.
    void build(const float* angles)
    {
        root = make<PRootNode>("root");
        auto* camera = make<PCameraNode>("camera");
        // The same 64 by 48 shape as the viewport set in beginFrame; if only one of them changes,
        // the picture is stretched and no longer matches the golden image.
        camera->setAspect(64.0f / 48.0f);
        camera->setFOV(50.0f);
        camera->setNearPlane(0.5f);
        camera->setFarPlane(50.0f);
        EXPECT_EQ(root->addChild(camera), PE_RESULT_NO_ERROR);
        group = make<PShaderGroup>("silhouette");
        // The count comes first, since it makes room for the inputs 0 and 1 filled in below. These
        // two types are what the skinning network has to deliver to the shader.
        EXPECT_EQ(group->setStreamInputCount(2), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(0, "position", &PRenderType::screenVertex), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setStreamInput(1, "colour", &PRenderType::color), PE_RESULT_NO_ERROR);
        EXPECT_EQ(group->setPassCount(1), PE_RESULT_NO_ERROR);
        EXPECT_EQ(PCoreGLShader::createFixedFunctionShader(group), PE_RESULT_NO_ERROR);
        PResult result = PE_RESULT_NO_ERROR;
        material = group->createShaderInstance(database, "silhouetteMaterial", &result);
        EXPECT_NE(material, nullptr);
        // The bar runs from x = 0 to x = 2, so a shift of -1 centres it on x = 0. The y offsets
        // keep the two bars apart.
        character("upper", Vector3(-1.0f, 0.45f, -3.2f), angles[0]);
        character("lower", Vector3(-1.0f, -0.65f, -3.2f), angles[1]);
    }

    PRootNode* root = nullptr;

private:
    template <typename T> T* make(const std::string& name)
    {
        return TestSupport::makeObject<T>(database, name);
    }

    // Builds one bar as body -> base joint -> tip joint, with the skin node as a second child of
    // the body. The name prefixes every object, which keeps the two bars apart in the shared
    // database and lets the tests find "upperInstance" or name "upperTip" later.
    void character(const std::string& name, const Vector3& at, float angle)
    {
        auto* body = make<PNode>(name);
        body->setLocalMatrix(Matrix4::translation(at));
        EXPECT_EQ(root->addChild(body), PE_RESULT_NO_ERROR);
        auto* base = make<PJointNode>(name + "Base");
        auto* tip = make<PJointNode>(name + "Tip");
        // The animation test passes this same string as the target of its channel, so the two must
        // stay equal.
        EXPECT_EQ(tip->setNickname((name + "Tip").c_str()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(body->addChild(base), PE_RESULT_NO_ERROR);
        EXPECT_EQ(base->addChild(tip), PE_RESULT_NO_ERROR);
        // The turn is applied first, about the joint's own origin, and the shift to x = 1 second.
        // With the inverse bind matrix below, the bar's end (2, 0, 0) becomes (1, 0, 0), turns by
        // 0.6 to about (0.83, 0.56, 0) and lands at about (1.83, 0.56, 0).
        tip->setLocalMatrix(Matrix4::translation(Vector3(1.0f, 0.0f, 0.0f)) * Matrix4::rotationZ(angle));
        auto* skeleton = make<PSkeleton>(name + "Skeleton");
        EXPECT_EQ(skeleton->setMatrixCount(2), PE_RESULT_NO_ERROR);
        // Undoes the tip's rest position, so at angle 0 the two translations cancel and the bar
        // stays straight. The base joint is given no offset of its own, and only index 1 is set
        // here.
        EXPECT_EQ(skeleton->setInverseBindMatrix(1, Matrix4::translation(Vector3(-1.0f, 0.0f, 0.0f))),
                  PE_RESULT_NO_ERROR);
        auto* skin = make<PSkinNode>(name + "Skin");
        // The bounds are given by hand and not updated from the pose. They have to hold the bar at
        // either angle: the tip half is one unit long and pivots at x = 1, so its axis stays
        // within one unit of that point.
        skin->setUpdateBounds(false);
        skin->setBounds(Point3(-1.0f, -2.5f, -1.0f), Point3(2.5f, 2.5f, 1.0f));
        EXPECT_EQ(body->addChild(skin), PE_RESULT_NO_ERROR);
        EXPECT_EQ(skin->setJointCount(2), PE_RESULT_NO_ERROR);
        // Joint slots and inverse bind matrices share their numbering: slot 1 is the tip, as is
        // matrix 1 of the skeleton.
        EXPECT_EQ(skin->setJoint(0, base, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(skin->setJoint(1, tip, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(skin->setSkeleton(skeleton, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);

        PRenderDataSource* data = TestSupport::makeSkinnedBarMesh(database, name + "Mesh", kColumns);
        EXPECT_NE(data, nullptr);
        auto* instance = make<PModifierNetworkInstance>(name + "Instance");
        // One data source supplies both the vertex streams and the indices.
        EXPECT_EQ(instance->addSource(data, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(instance->setIndices(data, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(instance->setNetwork(getBuiltInModifierNetwork(kSkinTransformLight), true),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(instance->setShaderInstance(material, true), PE_RESULT_NO_ERROR);
        // Asked only after the source, the network and the shader instance are all set, as the
        // mapping of streams depends on each of them.
        EXPECT_TRUE(instance->isStreamMapValid());
        EXPECT_EQ(skin->addRenderInstance(instance), PE_RESULT_NO_ERROR);
    }

    PDatabase* database;
    PShaderGroup* group = nullptr;
    PShaderInstance* material = nullptr;
};

// Radians, about 34 degrees up and 52 degrees down. The golden image shows exactly these angles,
// so changing them means making a new image.
const float kPose[2] = {0.6f, -0.9f};

// Holds what the frames need beyond the GL fixture: a queued pool for the hand-driven path and a
// process buffer for the executor path. The buffer is null unless a test allocates it.
class PModifierSkinningGLTest : public GLTest::GLShaderFixture
{
protected:
    void SetUp() override
    {
        // Registration comes before the base fixture's set-up, so the animation module is already
        // known to the engine at that point.
        ASSERT_EQ(registerEngineModule(getAnimationEngineModule()), PE_RESULT_NO_ERROR);
        GLShaderFixture::SetUp();
        ASSERT_EQ(pool.start(262144, 256 * 1024), PE_RESULT_NO_ERROR);
    }

    // Starts a frame of the scene's camera: lights off, viewport, clear colour and depth test set,
    // the scene begun and the matrices of the root and the camera brought up to date.
    PCameraNode* beginFrame(PRootNode* root)
    {
        // Relies on the name SkinnedScene::build gives the camera; the cast itself checks nothing.
        auto* camera = static_cast<PCameraNode*>(database->findObject("camera"));
        // Covers GL_LIGHT0 to GL_LIGHT7, the eight lights every fixed-function OpenGL provides, so
        // no light left on by earlier code can tint the black bars.
        for (GLenum light = GL_LIGHT0; light < GL_LIGHT0 + 8; ++light) {
            glDisable(light);
        }
        renderInterface->setViewport(0, 0, 64, 48);
        renderInterface->setClearColour(0.7f, 0.75f, 0.8f, 1.0f);
        (void)renderInterface->setDepthTest(1, kCompareLequal);
        (void)renderInterface->setDepthMask(1);
        EXPECT_TRUE(renderInterface->beginScene(1 | 2));
        // Parents first: the camera's global matrix is derived from the root's, and the view
        // matrices from the camera's global matrix. Another order would use stale values.
        root->computeGlobalMatrixFromParent();
        camera->computeGlobalMatrixFromParent();
        camera->updateViewMatrices();
        return camera;
    }

    // One frame: the traversal prepares every instance, each is kicked (its job starts), the pool's
    // queue is released, each is waited for, then the list is drawn.
    GLTest::RgbImage render(PRootNode* root)
    {
        PCameraNode* camera = beginFrame(root);
        PVisibleTraversalTransformAndRender traversal(camera, PVisibleTraversalRender::kAllPasses);
        traversal.traverseIterative(root, &PTraversalContext::create);
        PRenderQueueEntry* list = PVisibleTraversal::flattenSortTree(traversal.getOpaqueQueue(), nullptr);
        for (PRenderQueueEntry* entry = list; entry != nullptr; entry = entry->getNext()) {
            EXPECT_TRUE(entry->instance->prepareHook(reinterpret_cast<uintptr_t>(renderInterface), 0, 0));
        }
        // Has to stand between the two loops. Pooled jobs sit in the queue until it is released,
        // so finishing first would mean waiting for work that cannot start.
        pool.kick();
        uint32_t drawn = 0;
        for (PRenderQueueEntry* entry = list; entry != nullptr; entry = entry->getNext(), ++drawn) {
            EXPECT_TRUE(entry->instance->finishHook(reinterpret_cast<uintptr_t>(renderInterface)));
        }
        PShaderContext* context = renderInterface->createShaderContext(camera, 0xFFFFFFFFu);
        GLTest::drawList(*renderInterface, context, list);
        // One instance per bar. A bar lost to culling is reported here by count and not just as a
        // wrong picture.
        EXPECT_EQ(drawn, 2u);
        EXPECT_TRUE(renderInterface->destroyShaderContext(context));
        EXPECT_TRUE(renderInterface->endScene());
        return readFramebuffer();
    }

    // One frame drawn by the render-list executor: the traversal queues and prepares the
    // instances, the executor computes their per-frame data into the process buffer (on the
    // engine's workers when the modifier jobs are pooled) and draws them.
    GLTest::RgbImage renderThroughExecutor(PRootNode* root)
    {
        PCameraNode* camera = beginFrame(root);
        PVisibleTraversalTransformAndRender traversal(camera, PVisibleTraversalRender::kAllPasses);
        traversal.traverseIterative(root, &PTraversalContext::create);
        // The executor takes the whole traversal, so there is no preparing, kicking or finishing
        // by hand as in render(). It needs the process buffer to be set beforehand.
        EXPECT_EQ(Extra::renderQueues(traversal, renderInterface, 0xFFFFFFFFu), PE_RESULT_NO_ERROR);
        EXPECT_TRUE(renderInterface->endScene());
        // The skinned vertices were computed into the executor's memory, not drawn from elsewhere.
        for (const char* name : {"upperInstance", "lowerInstance"}) {
            const auto* instance = static_cast<PModifierNetworkInstance*>(database->findObject(name));
            const uint8_t* data = instance->getOutputStreams().getStream(0)->getData();
            // The range is half open: an address at processBuffer + 65535 passes, one at
            // processBuffer + 65536 does not.
            EXPECT_TRUE(data >= processBuffer && data < processBuffer + kProcessBufferSize) << name;
        }
        return readFramebuffer();
    }

    static constexpr uint32_t kProcessBufferSize = 64 * 1024;
    uint8_t* processBuffer = nullptr;
    // Used only when a test hands it to initialiseModifierJobs; in other runs the kick in render()
    // finds no modifier jobs of this scene in it.
    PThreadPoolQueued pool{4, 2};
};

TEST_F(PModifierSkinningGLTest, SkinnedMeshesDrawTheirPoseInlineAndPooled)
{
    SkinnedScene scene(database);
    scene.build(kPose);
    // Puts the jobs in the inline state first, whatever ran before, so the first picture is the
    // reference for the pooled one.
    terminateModifierJobs();
    const GLTest::RgbImage inlined = render(scene.root);
    ASSERT_EQ(initialiseModifierJobs(&pool), PE_RESULT_NO_ERROR);
    ASSERT_TRUE(areModifierJobsPooled());
    const GLTest::RgbImage pooled = render(scene.root);
    // The jobs were given a pointer to the fixture's pool, so they have to let go of it before the
    // fixture is destroyed.
    terminateModifierJobs();
    // Exact equality is fair here, as both frames do the same arithmetic on the same machine. It
    // also means that comparing the inline frame alone with the golden image covers both.
    EXPECT_EQ(pooled.pixels, inlined.pixels) << "the pooled frame differs from the inline one";
    const std::string verdict = GLTest::compareWithGolden("skinned_mesh_two_poses", inlined, kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
}

TEST_F(PModifierSkinningGLTest, SkinnedMeshesDrawThroughTheExecutorInlineAndPooled)
{
    processBuffer = static_cast<uint8_t*>(PMemory::allocateAligned(kProcessBufferSize, 128));
    ASSERT_NE(processBuffer, nullptr);
    ASSERT_EQ(setProcessBuffer(kProcessBufferSize, processBuffer), PE_RESULT_NO_ERROR);
    SkinnedScene scene(database);
    scene.build(kPose);
    terminateModifierJobs();
    const GLTest::RgbImage inlined = renderThroughExecutor(scene.root);
    // The engine's queued pool, whose queue the executor releases between batches.
    setWorkerPoolSettings(262144, 256 * 1024, 1024);
    // The pool settings go in before the threads are asked for, and the pool is checked to exist
    // before initialiseModifierJobs, called without a pool of its own, relies on it.
    setWorkerThreadCount(4);
    ASSERT_NE(getThreadPoolQueued(), nullptr);
    ASSERT_EQ(initialiseModifierJobs(), PE_RESULT_NO_ERROR);
    ASSERT_TRUE(areModifierJobsPooled());
    const GLTest::RgbImage pooled = renderThroughExecutor(scene.root);
    // Teardown runs from user to resource: jobs off the pool, workers stopped, buffer withdrawn
    // from the engine, and only then the memory freed. Freeing it earlier would leave the engine
    // with a dangling pointer.
    terminateModifierJobs();
    setWorkerThreadCount(0);
    EXPECT_EQ(setProcessBuffer(0, nullptr), PE_RESULT_NO_ERROR);
    PMemory::freeAligned(processBuffer);
    EXPECT_EQ(pooled.pixels, inlined.pixels) << "the pooled frame differs from the inline one";
    const std::string verdict = GLTest::compareWithGolden("skinned_mesh_two_poses", inlined, kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
}

TEST_F(PModifierSkinningGLTest, AnimationNetworkPosesTheSkinnedMeshes)
{
    // The scene starts unposed; an animation turns each tip joint to the same angles.
    const float rest[2] = {0.0f, 0.0f};
    SkinnedScene scene(database);
    scene.build(rest);
    auto* set = make<PAnimationSet>("poses");
    auto* pose = make<PAnimation>("pose");
    ASSERT_EQ(set->addAnimation(pose), PE_RESULT_NO_ERROR);
    const char* tips[2] = {"upperTip", "lowerTip"};
    for (uint32_t i = 0; i < 2; ++i) {
        // A turn by a about z is the quaternion (0, 0, sin(a/2), cos(a/2)); for 0.6 that is about
        // (0, 0, 0.296, 0.955). It is stored twice, for the keys at 0 and 2 seconds, so any time
        // between them gives the same pose. Only the rotation is animated: the joint's shift to x
        // = 1 has to survive for the picture to match.
        const Quat q = Quat::rotationZ(kPose[i]);
        const std::vector<float> turn = {q.getX(), q.getY(), q.getZ(), q.getW(),
                                         q.getX(), q.getY(), q.getZ(), q.getW()};
        ASSERT_EQ(pose->addChannel(AnimationTest::makeChannel(database, std::string(tips[i]) + "-turn",
                                                              "Rotation", {0.0f, 2.0f}, turn),
                                   tips[i]),
                  PE_RESULT_NO_ERROR);
    }
    ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
    std::vector<PAnimationSlot> scratch(64);
    // The evaluation works in this borrowed memory, so it must outlive updateAnimationNetworks;
    // resetScratch withdraws it before the vector goes away.
    PAnimationNetworkInstance::setScratch(scratch.data(), static_cast<uint32_t>(scratch.size()));
    ASSERT_EQ(Extra::createSimpleAnimation(database, set, pose, scene.root), PE_RESULT_NO_ERROR);
    // Time moves first and the networks are updated second, so the pose is taken at 0.5, between
    // the two keys.
    ASSERT_EQ(PTimeController::advanceGlobalTime(0.5f), PE_RESULT_NO_ERROR);
    updateAnimationNetworks(database);
    PAnimationNetworkInstance::resetScratch();
    terminateModifierJobs();
    const GLTest::RgbImage image = render(scene.root);
    const std::string verdict = GLTest::compareWithGolden("skinned_mesh_two_poses", image, kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
}

} // namespace
