#include "animation/PModifierSetup.h"

#include "animation/PModifierKernels.h"
#include "animation/PModifierMorph.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PModifierSetupCache.h"
#include "animation/PMorphModifierWeightsUserDataObject.h"
#include "base/PFrameAllocator.h"
#include "render/PShaderParameter.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

constexpr uint32_t kMatrixBytes = 64;
constexpr uint32_t kMorphBlockBytes = 16;
// Network inputs whose sources the morph weights look up.
constexpr uint32_t kMaxMorphInputs = 64;

constexpr uint32_t kLightBlockBytes = kLightBlockFloats * sizeof(float);

PModifierSetupCache objectClipCache;
PModifierSetupCache objectLightCache;
PModifierSetupCache worldLightCache;
PModifierSetupCache objectMaterialLightCache;
PModifierSetupCache worldMaterialLightCache;
PModifierSetupCache worldClipCache;
PModifierSetupCache normalCache;

struct TransformContext
{
    const PNode* node;
    const PCameraNode* camera;
};

const float* floatsOf(const Vectormath::Aos::Matrix4& matrix)
{
    return reinterpret_cast<const float*>(&matrix);
}

void buildObjectClip(void* block, const void* context)
{
    const auto& transform = *static_cast<const TransformContext*>(context);
    multiplyByAffine(floatsOf(transform.camera->getViewProjection()),
                     floatsOf(transform.node->getGlobalMatrix()), static_cast<float*>(block));
}

void buildWorldClip(void* block, const void* context)
{
    const auto& transform = *static_cast<const TransformContext*>(context);
    std::memcpy(block, floatsOf(transform.camera->getViewProjection()), kMatrixBytes);
}

void buildNormal(void* block, const void* context)
{
    const auto& transform = *static_cast<const TransformContext*>(context);
    std::memcpy(block, floatsOf(transform.node->getGlobalMatrix()), kMatrixBytes);
}

void* transformBlock(PModifierSetupCache& cache, uint32_t frameStamp, PModifierNetworkInstance* instance,
                     PCameraNode* camera, uint32_t& size, void (*build)(void*, const void*))
{
    size = 0;
    const PNode* node = instance != nullptr ? instance->getOwningNode() : nullptr;
    if (node == nullptr || camera == nullptr) {
        return nullptr;
    }
    const TransformContext context{node, camera};
    void* block = getCachedParameterBlock(cache, frameStamp, node, camera, kMatrixBytes, build, &context);
    size = block != nullptr ? kMatrixBytes : 0;
    return block;
}

struct LightContext
{
    const PModifierNetworkInstance* instance;
    bool objectSpace;
    bool material;
};

void buildLights(void* block, const void* context)
{
    const auto& lighting = *static_cast<const LightContext*>(context);
    const PNode* node = lighting.instance->getOwningNode();
    const Vectormath::Aos::Matrix4 inverseWorld = Vectormath::Aos::inverse(node->getGlobalMatrix());
    uint32_t chosen[4] = {};
    buildLightBlock(nullptr, chosen, 0, lighting.objectSpace ? floatsOf(inverseWorld) : nullptr,
                    static_cast<float*>(block));
    if (lighting.material) {
        const PShaderParameterValue* colour = lighting.instance->findValue("color", 0);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        tintLightBlock(static_cast<float*>(block), colour != nullptr ? colour->data : white);
    }
}

void* lightBlock(PModifierSetupCache& cache, uint32_t frameStamp, PModifierNetworkInstance* instance,
                 uint32_t& size, bool objectSpace, bool material)
{
    size = 0;
    const PNode* node = instance != nullptr ? instance->getOwningNode() : nullptr;
    if (node == nullptr) {
        return nullptr;
    }
    const LightContext context{instance, objectSpace, material};
    const void* key = material ? static_cast<const void*>(instance) : static_cast<const void*>(node);
    void* block =
        getCachedParameterBlock(cache, frameStamp, key, nullptr, kLightBlockBytes, &buildLights, &context);
    size = block != nullptr ? kLightBlockBytes : 0;
    return block;
}

} // namespace

void* setupObjectLights(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode*, uint32_t& size)
{
    return lightBlock(objectLightCache, frameStamp, instance, size, true, false);
}

void* setupWorldLights(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode*, uint32_t& size)
{
    return lightBlock(worldLightCache, frameStamp, instance, size, false, false);
}

void* setupObjectMaterialLights(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode*,
                                uint32_t& size)
{
    return lightBlock(objectMaterialLightCache, frameStamp, instance, size, true, true);
}

void* setupWorldMaterialLights(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode*,
                               uint32_t& size)
{
    return lightBlock(worldMaterialLightCache, frameStamp, instance, size, false, true);
}

static_assert(sizeof(Vectormath::Aos::Matrix4) == kMatrixBytes, "matrices are sixteen packed floats");

void* setupObjectClipTransform(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                               uint32_t& size)
{
    return transformBlock(objectClipCache, frameStamp, instance, camera, size, &buildObjectClip);
}

void* setupWorldClipTransform(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                              uint32_t& size)
{
    return transformBlock(worldClipCache, frameStamp, instance, camera, size, &buildWorldClip);
}

void* setupNormalTransform(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                           uint32_t& size)
{
    return transformBlock(normalCache, frameStamp, instance, camera, size, &buildNormal);
}

void* setupWorldPalette(uint32_t, PModifierNetworkInstance*, PCameraNode*, uint32_t& size)
{
    size = 0;
    return nullptr;
}

void* setupLocalPalette(uint32_t, PModifierNetworkInstance*, PCameraNode*, uint32_t& size)
{
    size = 0;
    return nullptr;
}

void* setupMorphWeights(uint32_t, PModifierNetworkInstance* instance, PCameraNode*, uint32_t& size)
{
    const uint32_t modifierIndex = size;
    size = 0;
    const PModifierNetwork* network = instance != nullptr ? instance->getNetwork() : nullptr;
    if (network == nullptr) {
        return nullptr;
    }
    auto* block = static_cast<float*>(perFrameAllocate(kMorphBlockBytes));
    if (block == nullptr) {
        return nullptr;
    }
    uint32_t sources[kMaxMorphInputs];
    const uint32_t inputCount = std::min(instance->getModifierInputCount(), kMaxMorphInputs);
    for (uint32_t i = 0; i < inputCount; ++i) {
        sources[i] = instance->getModifierInput(i).source;
    }
    const auto* weights = static_cast<const PMorphModifierWeightsUserDataObject*>(
        instance->findUserDataOfType(&PMorphModifierWeightsUserDataObject::classDescriptor));
    const PShaderParameterValue* parameter = instance->findValue("weights", 0);
    buildMorphWeights(*network, modifierIndex, weights, sources, inputCount,
                      parameter != nullptr ? parameter->data : nullptr, block);
    size = kMorphBlockBytes;
    return block;
}

} // namespace Ruviv
