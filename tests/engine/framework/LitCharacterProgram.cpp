// A framework program over a small scene: the application skeleton binds the scene, sizes the
// animation scratch and runs the frames; the hooks only build the scene and advance the clock.
#include "LitCharacterScene.h"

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
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "framework/FWMain.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderInterface.h"
#include "render/PRenderStream.h"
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
#include <cmath>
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
    template <typename T> T* make(const std::string& name)
    {
        T* object = nullptr;
        ok = ok && database->createObject(name.c_str(), object) == PE_RESULT_NO_ERROR;
        return ok ? object : nullptr;
    }

    // The bar's mesh: positions, normals, weights blending from the base joint to the tip joint
    // between x = 0.5 and x = 1.5, joint indices 0 and 1, and its triangles.
    PRenderDataSource* mesh()
    {
        std::vector<float> positions, normals, weights;
        std::vector<uint8_t> joints;
        for (uint16_t c = 0; c < kColumns; ++c) {
            const float x = 2.0f * static_cast<float>(c) / (kColumns - 1);
            const float tip = std::fmin(1.0f, std::fmax(0.0f, x - 0.5f));
            for (const float y : {-0.2f, 0.2f}) {
                positions.insert(positions.end(), {x, y, 0.0f});
                normals.insert(normals.end(), LitCharacter::kNormal, LitCharacter::kNormal + 3);
                weights.insert(weights.end(), {1.0f - tip, tip, 0.0f, 0.0f});
                joints.insert(joints.end(), {0, 1, 0, 0});
            }
        }
        auto* data = make<PRenderDataSource>("barMesh");
        auto* indices = make<PRenderIndexSource>("barIndices");
        if (data == nullptr || indices == nullptr || data->setStreamCount(4, false) != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
        const uint32_t vertices = 2u * kColumns;
        const struct
        {
            const PRenderType* renderType;
            uint32_t dataTypeId;
            const void* bytes;
        } streams[] = {{&PRenderType::skinnableVertex, kDataTypeFloat3, positions.data()},
                       {&PRenderType::skinnableNormal, kDataTypeFloat3, normals.data()},
                       {&PRenderType::skinWeights, kDataTypeFloat4, weights.data()},
                       {&PRenderType::skinIndices, kDataTypeUchar4, joints.data()}};
        for (uint32_t s = 0; s < 4; ++s) {
            PDataBlock* block = data->getStream(s)->getDataBlock();
            const PDataType* type = getRenderDataType(streams[s].dataTypeId);
            if (block->initSingleStream(vertices, type, streams[s].renderType) != PE_RESULT_NO_ERROR) {
                return nullptr;
            }
            std::memcpy(block->getData(), streams[s].bytes, size_t{vertices} * type->getSize());
        }
        std::vector<uint16_t> triangles;
        for (uint16_t c = 0; c + 1 < kColumns; ++c) {
            const auto a = static_cast<uint16_t>(2 * c);
            triangles.insert(triangles.end(), {a, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 1),
                                               static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2),
                                               static_cast<uint16_t>(a + 3)});
        }
        if (indices->setIndexFormat(getRenderDataType(kDataTypeUshort), static_cast<uint32_t>(triangles.size()),
                                    kPrimitiveTriangles) != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
        std::memcpy(indices->getIndices(), triangles.data(), triangles.size() * sizeof(uint16_t));
        ok = ok && indices->computeIndexRange() == PE_RESULT_NO_ERROR;
        data->setIndexSource(indices);
        return data;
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
        PRenderDataSource* data = mesh();
        if (!ok || data == nullptr) {
            return false;
        }
        const float* at = LitCharacter::kBodyPosition;
        body->setLocalMatrix(Matrix4::translation(Vector3(at[0], at[1], at[2])));
        tip->setLocalMatrix(Matrix4::translation(Vector3(1.0f, 0.0f, 0.0f)));
        skin->setUpdateBounds(false);
        skin->setBounds(Point3(-1.0f, -2.5f, -1.0f), Point3(2.5f, 2.5f, 1.0f));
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
        for (uint32_t k = 0; k < 3; ++k) {
            const Quat q = Quat::rotationZ(k == 1 ? 1.0f : 0.0f);
            const float key[4] = {q.getX(), q.getY(), q.getZ(), q.getW()};
            std::copy(key, key + 4, values->getKeys() + 4 * k);
        }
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
        for (int i = 0; i < argc; ++i) {
            lit = lit && std::strcmp(argv[i], LitCharacter::kDarkArgument) != 0;
        }
        return true;
    }

    bool InitScene() override
    {
        uint32_t id = 0;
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
    LitCharacterApplication application;
    return FWMain(argc, argv);
}
