/*
 * Starts the engine with the scene and render modules registered ahead of the base set-up, and
 * lends network instances a scratch buffer owned by the fixture. The other helpers fill the
 * fixture's database with animations, channels and nodes. restart runs a full tear-down and
 * set-up, so a test has to make its objects after calling it.
 */
#include "NetworkTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationSet.h"
#include "core/PAnimationChannelType.h"
#include "core/PEngineModule.h"
#include "render/PRenderModule.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"
#include "scene/PSceneModule.h"

namespace AnimationTest {

void NetworkFixture::SetUp()
{
    ASSERT_EQ(Ruviv::registerEngineModule(Ruviv::getSceneEngineModule()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::registerEngineModule(Ruviv::getRenderEngineModule()), Ruviv::PE_RESULT_NO_ERROR);
    AnimationFixture::SetUp();
}

void NetworkFixture::TearDown()
{
    AnimationFixture::TearDown();
    // The scratch setting is static and points into this fixture's vector, so it is cleared before
    // the vector is destroyed.
    Ruviv::PAnimationNetworkInstance::setScratch(nullptr, 0);
}

void NetworkFixture::useScratch(uint32_t units)
{
    // assign may move the storage, so the pointer is handed over again after each resize.
    scratch.assign(units, Ruviv::PAnimationSlot{});
    Ruviv::PAnimationNetworkInstance::setScratch(scratch.data(), units);
}

void NetworkFixture::restart(uint32_t workers, uint32_t units)
{
    TearDown();
    // The count is set while the engine is down, so that the next start uses it.
    Ruviv::setWorkerThreadCount(workers);
    SetUp();
    useScratch(units);
}

Ruviv::PAnimation* NetworkFixture::addAnimation(Ruviv::PAnimationSet* set, const std::string& name)
{
    auto* animation = make<Ruviv::PAnimation>(name.c_str());
    EXPECT_EQ(set->addAnimation(animation), Ruviv::PE_RESULT_NO_ERROR);
    return animation;
}

void NetworkFixture::addChannel(Ruviv::PAnimation* animation, const char* target, const char* keyType,
                                const std::vector<float>& times, const std::vector<float>& values)
{
    const std::string name = std::string(animation->getName()) + "-" + target + "-" + keyType;
    EXPECT_EQ(animation->addChannel(makeChannel(database, name, keyType, times, values), target),
              Ruviv::PE_RESULT_NO_ERROR);
}

void NetworkFixture::addTarget(Ruviv::PAnimation* animation, const char* target, const char* keyType)
{
    // A key needs one value per component, so a Translation key gets three zeros.
    const uint32_t components = Ruviv::PAnimationChannelType::find(keyType)->getComponentCount();
    addChannel(animation, target, keyType, {0.0f}, std::vector<float>(components, 0.0f));
}

Ruviv::PRootNode* NetworkFixture::makeRoot(const char* name)
{
    auto* root = make<Ruviv::PRootNode>(name);
    EXPECT_EQ(database->addScene(root), Ruviv::PE_RESULT_NO_ERROR);
    return root;
}

// Returns nothing because the ASSERT macros need a void function; a failure ends this helper but
// not its caller.
void NetworkFixture::attach(Ruviv::PNode* parent, Ruviv::PNode* node, const char* nickname)
{
    ASSERT_NE(node, nullptr);
    if (nickname != nullptr) {
        ASSERT_EQ(node->setNickname(nickname), Ruviv::PE_RESULT_NO_ERROR);
    }
    if (parent != nullptr) {
        ASSERT_EQ(parent->appendChild(node), Ruviv::PE_RESULT_NO_ERROR);
    }
}

} // namespace AnimationTest
