// A framework program over a small scene: the application skeleton binds the scene, sizes the
// animation scratch and runs the frames; the hooks only build the scene and advance the clock.
#include "LitCharacterScene.h"

#include "support/SkinnedBarMesh.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationSet.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PSimpleAnimation.h"
#include "animation/PTimeController.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "framework/FWMain.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderInterface.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PSkinNode.h"
#include "render/gl/PCoreGLShader.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"
#include "scene/PSkeleton.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr uint32_t kSkinTransformLight = 4;
// Columns of the bar: pairs of vertices from x = 0 to x = 2.
constexpr uint16_t kColumns = 9;

// Builds the scene in a fixed order: root, camera, lights, then character() and animation(). The
// order matters because the channel made in animation() targets the tip joint, which character()
// names and hangs below the root. Failures gather in ok, which never turns true again, so a failed
// step makes build() return false; nothing here removes what was already created.
class SceneBuilder
{
public:
    explicit SceneBuilder(PDatabase* database) : database(database) {}

    bool build(bool lit)
    {
        root = make<PRootNode>("root");
        auto* camera = make<PCameraNode>("camera");
        if (root == nullptr || camera == nullptr || database->addScene(root) != PE_RESULT_NO_ERROR) {
            return false;
        }
        camera->setFOV(50.0f);
        camera->setNearPlane(0.5f);
        camera->setFarPlane(50.0f);
        ok = ok && root->addChild(camera) == PE_RESULT_NO_ERROR;
        // With lit false the loop never starts, so the dark scene differs from the lit one only by
        // its missing light nodes.
        for (uint32_t i = 0; lit && i < LitCharacter::kLightCount; ++i) {
            const LitCharacter::Light& light = LitCharacter::kLights[i];
            auto* node = make<PLightNode>("light" + std::to_string(i));
            if (node == nullptr) {
                return false;
            }
            node->setColor(Vector4(light.colour[0], light.colour[1], light.colour[2], light.colour[3]));
            node->setLocalMatrix(
                Matrix4::translation(Vector3(light.position[0], light.position[1], light.position[2])));
            ok = ok && root->addChild(node) == PE_RESULT_NO_ERROR;
        }
        return ok && character() && animation();
    }

private:
    // After a first failure this returns null without asking the database again, so a caller may
    // make several objects in a row and test ok once before using them.
    template <typename T> T* make(const std::string& name)
    {
        T* object = nullptr;
        ok = ok && database->createObject(name.c_str(), object) == PE_RESULT_NO_ERROR;
        return ok ? object : nullptr;
    }

    // The bar's two joints and its skin node below the body, drawn through the skinning network
    // with the colour the network lights in, in a fixed-function pass.
    bool character()
    {
        auto* body = make<PNode>("body");
        auto* base = make<PJointNode>("base");
        auto* tip = make<PJointNode>("tip");
        auto* skeleton = make<PSkeleton>("skeleton");
        auto* skin = make<PSkinNode>("skin");
        auto* group = make<PShaderGroup>("litColour");
        auto* instance = make<PModifierNetworkInstance>("barInstance");
        PRenderDataSource* data = TestSupport::makeSkinnedBarMesh(database, "barMesh", kColumns);
        if (!ok || data == nullptr) {
            return false;
        }
        const float* at = LitCharacter::kBodyPosition;
        body->setLocalMatrix(Matrix4::translation(Vector3(at[0], at[1], at[2])));
        // base gets no matrix of its own here, and tip sits 1 along x from it, halfway along the
        // bar of length 2. The inverse bind matrix of joint 1 below moves by -1, so at rest the
        // two cancel (1 - 1 = 0) and skinning leaves the vertices where the mesh has them.
        tip->setLocalMatrix(Matrix4::translation(Vector3(1.0f, 0.0f, 0.0f)));
        // The bounds are fixed, with room for the bent tip. Their centre, x = (-1 + 2.5) / 2 =
        // 0.75 from the body, is what the test uses to pick the four nearest lights, so a change
        // here has to be made in its lightingSum as well.
        skin->setUpdateBounds(false);
        skin->setBounds(Point3(-1.0f, -2.5f, -1.0f), Point3(2.5f, 2.5f, 1.0f));
        // The nickname "tip" is the same word that animation() passes to addChannel, so the two
        // must change together. The counts are set before a joint or matrix is stored by index.
        ok = ok && tip->setNickname("tip") == PE_RESULT_NO_ERROR && root->addChild(body) == PE_RESULT_NO_ERROR &&
             body->addChild(base) == PE_RESULT_NO_ERROR && base->addChild(tip) == PE_RESULT_NO_ERROR &&
             body->addChild(skin) == PE_RESULT_NO_ERROR && skeleton->setMatrixCount(2) == PE_RESULT_NO_ERROR &&
             skeleton->setInverseBindMatrix(1, Matrix4::translation(Vector3(-1.0f, 0.0f, 0.0f))) ==
                 PE_RESULT_NO_ERROR &&
             skin->setJointCount(2) == PE_RESULT_NO_ERROR &&
             skin->setJoint(0, base, getDefaultLinkHandler()) == PE_RESULT_NO_ERROR &&
             skin->setJoint(1, tip, getDefaultLinkHandler()) == PE_RESULT_NO_ERROR &&
             skin->setSkeleton(skeleton, getDefaultLinkHandler()) == PE_RESULT_NO_ERROR;
        ok = ok && group->setStreamInputCount(2) == PE_RESULT_NO_ERROR &&
             group->setStreamInput(0, "position", &PRenderType::screenVertex) == PE_RESULT_NO_ERROR &&
             group->setStreamInput(1, "colour", &PRenderType::color) == PE_RESULT_NO_ERROR &&
             group->setPassCount(1) == PE_RESULT_NO_ERROR &&
             PCoreGLShader::createFixedFunctionShader(group) == PE_RESULT_NO_ERROR;
        // The shader instance is made only after the group has its inputs and its pass; a null
        // result fails the method just as an error code does.
        PShaderInstance* material = ok ? group->createShaderInstance(database, "litMaterial", nullptr) : nullptr;
        return ok && material != nullptr && instance->addSource(data, getDefaultLinkHandler()) == PE_RESULT_NO_ERROR &&
               instance->setIndices(data, getDefaultLinkHandler()) == PE_RESULT_NO_ERROR &&
               instance->setNetwork(getBuiltInModifierNetwork(kSkinTransformLight), true) == PE_RESULT_NO_ERROR &&
               instance->setShaderInstance(material, true) == PE_RESULT_NO_ERROR &&
               skin->addRenderInstance(instance) == PE_RESULT_NO_ERROR;
    }

    // The tip turns about z from 0 to 1 radian over the first second and back over the next.
    bool animation()
    {
        auto* set = make<PAnimationSet>("moves");
        auto* bend = make<PAnimation>("bend");
        auto* times = make<PAnimationChannelDataBlock>("bendTimes");
        auto* values = make<PAnimationChannelDataBlock>("bendValues");
        auto* channel = make<PAnimationChannel>("bendTip");
        if (!ok || times->setKeyCount(PAnimationChannelType::find("Time"), 3) != PE_RESULT_NO_ERROR ||
            values->setKeyCount(PAnimationChannelType::find("Rotation"), 3) != PE_RESULT_NO_ERROR) {
            return false;
        }
        const float keyTimes[3] = {0.0f, 1.0f, 2.0f};
        std::copy(keyTimes, keyTimes + 3, times->getKeys());
        // A rotation key takes four floats, so key k starts at float 4 * k. Only the middle key
        // turns: for 1 radian about z it is (0, 0, sin 0.5, cos 0.5), about (0, 0, 0.479, 0.878),
        // stored at floats 4 to 7. The first and last keys are equal, so the loop closes without a
        // jump.
        for (uint32_t k = 0; k < 3; ++k) {
            const Quat q = Quat::rotationZ(k == 1 ? 1.0f : 0.0f);
            const float key[4] = {q.getX(), q.getY(), q.getZ(), q.getW()};
            std::copy(key, key + 4, values->getKeys() + 4 * k);
        }
        // The targets are rebuilt once the channel is in bend and bend is in the set, and the
        // simple animation is created last, from the finished set.
        return channel->setTimeBlock(times) == PE_RESULT_NO_ERROR &&
               channel->setValueBlock(values) == PE_RESULT_NO_ERROR &&
               bend->addChannel(channel, "tip") == PE_RESULT_NO_ERROR && set->addAnimation(bend) == PE_RESULT_NO_ERROR &&
               set->rebuildTargets() == PE_RESULT_NO_ERROR &&
               Extra::createSimpleAnimation(database, set, bend, root) == PE_RESULT_NO_ERROR;
    }

    PDatabase* database;
    PRootNode* root = nullptr;
    bool ok = true;
};

class LitCharacterApplication final : public PApplication
{
public:
    LitCharacterApplication()
    {
        displayInfo.mode = 0;
        displayInfo.width = LitCharacter::kWidth;
        displayInfo.height = LitCharacter::kHeight;
    }

    bool InitApplication(char** argv, int argc) override
    {
        // One argument equal to kDarkArgument is enough to turn the lights off; others, such as a
        // script's "@run.txt", are passed over.
        for (int i = 0; i < argc; ++i) {
            lit = lit && std::strcmp(argv[i], LitCharacter::kDarkArgument) != 0;
        }
        return true;
    }

    bool InitScene() override
    {
        uint32_t id = 0;
        // The checks run from left to right, so the id is looked up only after createDatabase
        // succeeded. The database is bound as the scene further down, once the build is complete.
        if (renderInterface == nullptr ||
            PDatabase::createDatabase("litCharacter", nullptr, id) != PE_RESULT_NO_ERROR ||
            !SceneBuilder(PDatabaseRegistry::getDatabase(id)).build(lit)) {
            print("The lit character scene cannot be built\n");
            return false;
        }
        setSceneDatabase(id);
        const float* background = LitCharacter::kBackground;
        renderInterface->setClearColour(background[0], background[1], background[2], 1.0f);
        (void)renderInterface->setDepthTest(1, kCompareLequal);
        (void)renderInterface->setDepthMask(1);
        return true;
    }

    // The clock moves by the frame's time and the scene's animation networks pose it.
    bool Animate() override
    {
        // The clock moves first so that the networks pose the scene at this frame's time, not at
        // the one before.
        if (PTimeController::advanceGlobalTime(static_cast<float>(frameTime)) != PE_RESULT_NO_ERROR) {
            return false;
        }
        updateAnimationNetworks(PDatabaseRegistry::getDatabase(getSceneDatabase()));
        return true;
    }

private:
    bool lit = true;
};

} // namespace

int main(int argc, char** argv)
{
    installCoreGLRenderBackEnd();
    // FWMain is not handed the application, so the object has to be constructed before the call,
    // although nothing names it afterwards.
    LitCharacterApplication application;
    return FWMain(argc, argv);
}
