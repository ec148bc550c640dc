/*
 * Builds meshes that carry morph weights and the animation network that plays into them. In
 * makePlayer a clock feeds a controller, the controller feeds a morph-target blender, and the
 * blender becomes the root of the returned instance. The animation must already be in the
 * fixture's database, because it is looked up by name. Failed setters are recorded with EXPECT and
 * building goes on.
 */
#include "MorphTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationNetworkInstanceMorphTarget.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationTargetBlenderMorphTarget.h"
#include "animation/PModifier.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PTimeIntervalController.h"
#include "core/PLinkHandler.h"

#include <string>

namespace AnimationTest {

Ruviv::PModifierNetwork* MorphFixture::makeMorphNetwork(const char* name)
{
    auto* network = make<Ruviv::PModifierNetwork>(name);
    EXPECT_EQ(network->setModifierCount(1), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(network->setModifier(0, Ruviv::PModifier::findModifier("Morph23")), Ruviv::PE_RESULT_NO_ERROR);
    // The network is prepared only once its single modifier is in place.
    EXPECT_EQ(network->prepare(), Ruviv::PE_RESULT_NO_ERROR);
    return network;
}

Ruviv::PModifierNetworkInstance* MorphFixture::makeMesh(const char* name, Ruviv::PModifierNetwork* network)
{
    auto* mesh = make<Ruviv::PModifierNetworkInstance>(name);
    EXPECT_EQ(mesh->setNetwork(network, true), Ruviv::PE_RESULT_NO_ERROR);
    return mesh;
}

Ruviv::PAnimationNetworkInstanceMorphTarget*
MorphFixture::makePlayer(const char* name, Ruviv::PAnimationSet* set, const char* animation)
{
    Ruviv::PLinkHandler& links = Ruviv::getDefaultLinkHandler();
    const std::string base = name;
    auto* played = Ruviv::linkCast<Ruviv::PAnimation>(database->findObject(animation));
    float start = 0.0f;
    float end = 0.0f;
    EXPECT_NE(played, nullptr) << animation;
    EXPECT_EQ(played->getTimeRange(start, end), Ruviv::PE_RESULT_NO_ERROR);
    auto* clock = make<Ruviv::PTimeIntervalController>((base + "Clock").c_str());
    clock->setLocalBase(start);
    // The clock takes a start and a length, not an end: an animation from 2 to 5 gives base 2 and
    // range 3.
    clock->setLocalRange(end - start);
    auto* controller = make<Ruviv::PAnimationController>((base + "Controller").c_str());
    EXPECT_EQ(controller->setAnimationSet(set, links), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(controller->setAnimation(played, links), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(controller->setTimeController(clock, links), Ruviv::PE_RESULT_NO_ERROR);
    auto* blender = make<Ruviv::PAnimationTargetBlenderMorphTarget>((base + "Blender").c_str());
    // The blender gets the same set as the controller, so both refer to one target table.
    EXPECT_EQ(blender->setAnimationSet(set, links), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(blender->setDataSource(controller, links), Ruviv::PE_RESULT_NO_ERROR);
    auto* instance = make<Ruviv::PAnimationNetworkInstanceMorphTarget>(name);
    EXPECT_EQ(instance->setRootController(blender), Ruviv::PE_RESULT_NO_ERROR);
    return instance;
}

std::vector<float> weightsOf(Ruviv::PObject* object)
{
    const auto* mesh = Ruviv::linkCast<Ruviv::PModifierNetworkInstance>(object);
    const Ruviv::PShaderParameterValue* value = mesh != nullptr ? mesh->findValue("weights", 0) : nullptr;
    // The floats are copied out, so a test can keep them and compare them with the weights of a
    // later frame.
    return value != nullptr ? std::vector<float>(value->data, value->data + 16) : std::vector<float>{};
}

} // namespace AnimationTest
