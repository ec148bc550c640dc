#include "ColladaTestSupport.h"
#include "GLShaderTestSupport.h"
#include "GoldenImage.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationModule.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationSet.h"
#include "animation/PModifierJobs.h"
#include "animation/PMorphModifierWeightsUserDataObject.h"
#include "animation/PSimpleAnimation.h"
#include "animation/PTimeController.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "render/PRenderInstance.h"
#include "render/PRenderInterface.h"
#include "render/PShaderGroupPass.h"
#include "render/PVisibleTraversalRender.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PRootNode.h"
#include "scene/PTraversalContext.h"
#include "support/PrintCapture.h"

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

constexpr float kDegrees = 3.14159265f / 180.0f;

// The document of a tail skinned to the chain Base -> Middle -> Tip over a morph towards a flared
// target, its joints' bends (40 and 50 degrees) and the morph weight (0 to 1) keyed over a second,
// lit by its directional light and seen by its camera.
class CharacterDrawingGLTest : public GLTest::GLShaderFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(registerEngineModule(getAnimationEngineModule()), PE_RESULT_NO_ERROR);
        registerColladaUtilities();
        GLShaderFixture::SetUp();
        uint32_t id = 0;
        ASSERT_EQ(PDatabase::createDatabase("character", nullptr, id), PE_RESULT_NO_ERROR);
        scene = PDatabaseRegistry::getDatabase(id);
        ASSERT_NE(scene, nullptr);
        const std::string document = readFile(std::string(PIMLOX_TEST_DATA_DIR) + "/collada/character.dae");
        TestSupport::PrintCapture capture;
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        scene->getLock().lockExclusive();
        ASSERT_EQ(scene->loadFromStream(&stream), PE_RESULT_NO_ERROR) << capture.text();
        scene->getLock().unlockExclusive();
        root = first<PRootNode>();
        camera = first<PCameraNode>();
        set = first<PAnimationSet>();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->getAnimationCount(), 1u);
    }

    template <typename T> T* first() const
    {
        PDatabaseListableIterator<T> it(scene);
        return it.isValid() ? it.getCurrent() : nullptr;
    }

    // Plays the document's animation on the scene and moves the clock on by `seconds`: the
    // animation networks pose the joints and the morph weights.
    void pose(float seconds)
    {
        std::vector<PAnimationSlot> scratch(256);
        PAnimationNetworkInstance::setScratch(scratch.data(), static_cast<uint32_t>(scratch.size()));
        ASSERT_EQ(Extra::createSimpleAnimation(scene, set, set->getAnimation(0), root), PE_RESULT_NO_ERROR);
        ASSERT_EQ(PTimeController::advanceGlobalTime(seconds), PE_RESULT_NO_ERROR);
        updateAnimationNetworks(scene);
        PAnimationNetworkInstance::resetScratch();
    }

    // One frame of the document's camera on the dark background: the walk queues the instances,
    // each computes its skinned, morphed and lit vertices inline, then the list is drawn.
    GLTest::RgbImage render()
    {
        terminateModifierJobs();
        for (GLenum light = GL_LIGHT0; light < GL_LIGHT0 + 8; ++light) {
            glDisable(light);
        }
        renderInterface->setViewport(0, 0, 64, 48);
        renderInterface->setClearColour(0.1f, 0.1f, 0.15f, 1.0f);
        (void)renderInterface->setDepthTest(1, kCompareLequal);
        (void)renderInterface->setDepthMask(1);
        EXPECT_TRUE(renderInterface->beginScene(1 | 2));
        root->computeGlobalMatrixFromParent();
        camera->computeGlobalMatrixFromParent();
        camera->updateViewMatrices();
        PVisibleTraversalTransformAndRender traversal(camera, PVisibleTraversalRender::kAllPasses);
        traversal.traverseIterative(root, &PTraversalContext::create);
        PRenderQueueEntry* list = PVisibleTraversal::flattenSortTree(traversal.getOpaqueQueue(), nullptr);
        uint32_t drawn = 0;
        for (PRenderQueueEntry* entry = list; entry != nullptr; entry = entry->getNext(), ++drawn) {
            EXPECT_TRUE(entry->instance->prepareHook(reinterpret_cast<uintptr_t>(renderInterface), 0, 0));
            EXPECT_TRUE(entry->instance->finishHook(reinterpret_cast<uintptr_t>(renderInterface)));
        }
        EXPECT_EQ(drawn, 1u);
        PShaderContext* context = renderInterface->createShaderContext(camera, 0xFFFFFFFFu);
        EXPECT_NE(context, nullptr);
        GLTest::drawList(*renderInterface, context, list);
        EXPECT_TRUE(renderInterface->destroyShaderContext(context));
        EXPECT_TRUE(renderInterface->endScene());
        return readFramebuffer();
    }

    PDatabase* scene = nullptr;
    PRootNode* root = nullptr;
    PCameraNode* camera = nullptr;
    PAnimationSet* set = nullptr;
};

// The z turn of a joint's local matrix, in degrees.
float bendOf(const PNode* joint)
{
    const Vectormath::Aos::Matrix4 local = joint->getLocalMatrix();
    return std::atan2(local.getCol0().getY(), local.getCol0().getX()) / kDegrees;
}

// Half way through the second the middle joint has turned 20 degrees and the tip 25 more, and the
// tail is half way to its flared target: the strip bends up towards its widened end.
TEST_F(CharacterDrawingGLTest, TheTailPosedAtHalfASecondDrawsTheGoldenPicture)
{
    pose(0.5f);
    const auto* middle = static_cast<PJointNode*>(scene->findObject("Middle"));
    const auto* tip = static_cast<PJointNode*>(scene->findObject("Tip"));
    ASSERT_NE(middle, nullptr);
    ASSERT_NE(tip, nullptr);
    EXPECT_NEAR(bendOf(middle), 20.0f, 1e-3f);
    EXPECT_NEAR(bendOf(tip), 25.0f, 1e-3f);
    EXPECT_FLOAT_EQ(middle->getLocalMatrix().getTranslation().getX(), 1.0f);
    const auto* weights = static_cast<PMorphModifierWeightsUserDataObject*>(scene->findObject("Tail_Weights"));
    ASSERT_NE(weights, nullptr);
    ASSERT_EQ(weights->getWeightCount(), 2u);
    EXPECT_FLOAT_EQ(weights->getWeight(0), 0.5f);
    EXPECT_FLOAT_EQ(weights->getWeight(1), 0.5f);

    const GLTest::RgbImage image = render();
    const std::string verdict = GLTest::compareWithGolden("collada_character_posed", image, 6);
    EXPECT_TRUE(verdict.empty()) << verdict;
}

} // namespace
} // namespace ColladaTest
