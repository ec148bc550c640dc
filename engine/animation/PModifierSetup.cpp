/*
 * Builds the parameter blocks that go with the modifier kernels, with one setup function for each
 * kind of block. The transform, light and palette functions go through getCachedParameterBlock,
 * handing it a build callback and a context on the stack. The culling and morph-weight blocks are
 * made anew in per-frame memory on each call. A setup function returns the block and writes its
 * byte size to size, or returns null with size 0 when the node, the camera, the memory or another
 * thing it needs is missing.
 */
#include "animation/PModifierSetup.h"

#include "animation/PModifierCullTri.h"
#include "animation/PModifierKernels.h"
#include "animation/PModifierMorph.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PModifierSetupCache.h"
#include "animation/PMorphModifierWeightsUserDataObject.h"
#include "base/PFrameAllocator.h"
#include "render/PShaderParameter.h"
#include "render/PSkinNode.h"
#include "render/PVisibleRenderNode.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PLightNode.h"
#include "scene/PNode.h"
#include "scene/PSkeleton.h"
#include "scene/PTraversalContext.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Ruviv {

namespace {

// Sixteen floats of four bytes; the static_assert further down ties this to the matrix class.
constexpr uint32_t kMatrixBytes = 64;
constexpr uint32_t kMorphBlockBytes = 16;
// Joints one palette holds: a skin index is one byte.
constexpr uint32_t kMaxPaletteJoints = 256;
// Network inputs whose sources the morph weights look up.
constexpr uint32_t kMaxMorphInputs = 64;

constexpr uint32_t kLightBlockBytes = kLightBlockFloats * sizeof(float);

// Each cached setup function has a cache of its own because the keys do not tell the kinds of
// block apart. The object clip and normal transforms, for example, both use the node, the camera
// and 64 bytes, so in a shared cache one could receive the other's matrix.
PModifierSetupCache objectClipCache;
PModifierSetupCache objectLightCache;
PModifierSetupCache worldLightCache;
PModifierSetupCache objectMaterialLightCache;
PModifierSetupCache worldMaterialLightCache;
PModifierSetupCache worldClipCache;
PModifierSetupCache normalCache;
PModifierSetupCache worldPaletteCache;
PModifierSetupCache localPaletteCache;

// Lives on the stack of transformBlock, so a build callback must not keep a pointer to it.
struct TransformContext
{
    const PNode* node;
    const PCameraNode* camera;
};

// The pointer is valid only as long as the matrix, so a computed inverse has to stay in a local
// variable while its floats are in use.
const float* floatsOf(const Vectormath::Aos::Matrix4& matrix)
{
    return reinterpret_cast<const float*>(&matrix);
}

void buildObjectClip(void* block, const void* context)
{
    const auto& transform = *static_cast<const TransformContext*>(context);
    // Joining the view-projection matrix with the node's world matrix lets the kernel take
    // object-space positions to clip space with one matrix.
    multiplyByAffine(floatsOf(transform.camera->getViewProjection()),
                     floatsOf(transform.node->getGlobalMatrix()), static_cast<float*>(block));
}

void buildWorldClip(void* block, const void* context)
{
    const auto& transform = *static_cast<const TransformContext*>(context);
    // World-space positions need no node matrix, so the content depends on the camera alone,
    // although transformBlock still keys the block by node.
    std::memcpy(block, floatsOf(transform.camera->getViewProjection()), kMatrixBytes);
}

void buildNormal(void* block, const void* context)
{
    const auto& transform = *static_cast<const TransformContext*>(context);
    // The camera is not read here, yet transformBlock still requires one and uses it as part of
    // the key.
    std::memcpy(block, floatsOf(transform.node->getGlobalMatrix()), kMatrixBytes);
}

void* transformBlock(PModifierSetupCache& cache, uint32_t frameStamp, PModifierNetworkInstance* instance,
                     PCameraNode* camera, uint32_t& size, void (*build)(void*, const void*))
{
    // Cleared first so that the early return below reports an empty block.
    size = 0;
    const PNode* node = instance != nullptr ? instance->getOwningNode() : nullptr;
    if (node == nullptr || camera == nullptr) {
        return nullptr;
    }
    const TransformContext context{node, camera};
    // Both node and camera are keys, so one node drawn by two cameras in a frame gets a block for
    // each.
    void* block = getCachedParameterBlock(cache, frameStamp, node, camera, kMatrixBytes, build, &context);
    size = block != nullptr ? kMatrixBytes : 0;
    return block;
}

// Holds the instance rather than the node, because the material variants also read the instance's
// "color" value.
struct LightContext
{
    const PModifierNetworkInstance* instance;
    bool objectSpace;
    bool material;
};

// The lights in effect at the node: those of the traversal context that last rendered it, as
// positions (the fourth column of each light's world matrix) and colours in per-frame memory.
// Null with a count of 0 when the node was rendered without lights or the memory ran out.
const PModifierLight* gatherLights(const PNode* node, uint32_t& count)
{
    count = 0;
    // The class check guards the cast. A node of another class has no traversal context to ask and
    // ends up with no lights.
    const PTraversalContext* traversal = node->isA(&PVisibleRenderNode::classDescriptor)
                                             ? static_cast<const PVisibleRenderNode*>(node)->getLastContext()
                                             : nullptr;
    const uint32_t listed = traversal != nullptr && traversal->getLights() != nullptr ? traversal->getLightCount() : 0;
    // The array is sized for the whole list, which is an upper limit. If five entries are listed
    // and one is null and another is no light, three are stored at the front and count is 3. A
    // failed allocation leaves lights null, and the loop does not run.
    auto* lights = listed != 0 ? static_cast<PModifierLight*>(perFrameAllocate(sizeof(PModifierLight) * listed))
                               : nullptr;
    for (uint32_t i = 0; lights != nullptr && i < listed; ++i) {
        const PNode* light = traversal->getLights()[i];
        if (light == nullptr || !light->isA(&PLightNode::classDescriptor)) {
            continue;
        }
        // Per-frame memory is raw, so the entry is constructed in place. As skipped lights leave
        // no gaps, positions in this array do not match those in the traversal's list.
        PModifierLight& entry = *new (&lights[count++]) PModifierLight();
        const Vectormath::Aos::Vector4 position = light->getGlobalMatrix().getCol3();
        const Vectormath::Aos::Vector4& colour = static_cast<const PLightNode*>(light)->getColor();
        for (int c = 0; c < 3; ++c) {
            entry.position[c] = position[c];
        }
        for (int c = 0; c < 4; ++c) {
            entry.colour[c] = colour[c];
        }
    }
    return lights;
}

void buildLights(void* block, const void* context)
{
    const auto& lighting = *static_cast<const LightContext*>(context);
    const PNode* node = lighting.instance->getOwningNode();
    const Vectormath::Aos::Matrix4 inverseWorld = Vectormath::Aos::inverse(node->getGlobalMatrix());
    uint32_t count = 0;
    const PModifierLight* lights = gatherLights(node, count);
    // The nearest lights to the centre of the node's box, taken to world space.
    const Vectormath::Aos::Point3 box(
        (Vectormath::Aos::Vector3(node->getBoundsMinimum()) + Vectormath::Aos::Vector3(node->getBoundsMaximum())) *
        0.5f);
    // The half sum above is the centre in the node's own space: a box from (0, 0, 0) to (2, 4, 6)
    // gives (1, 2, 3). As a point, it also receives the translation of the world matrix.
    const Vectormath::Aos::Point3 centre(node->getGlobalMatrix() * box);
    const float centreFloats[3] = {centre.getX(), centre.getY(), centre.getZ()};
    // There is room for four indices, so chooseNearestLights must not return more. They refer to
    // the gathered array. Without lights that array is null and count is 0, and a block is still
    // built.
    uint32_t chosen[4] = {};
    const uint32_t chosenCount = chooseNearestLights(centreFloats, lights, count, chosen);
    // Lights are chosen in world space for both variants, so both pick the same ones. The inverse
    // matrix is passed for an object-space block, and null for a world-space one.
    buildLightBlock(lights, chosen, chosenCount, lighting.objectSpace ? floatsOf(inverseWorld) : nullptr,
                    static_cast<float*>(block));
    // The tint works on the finished block, so it has to follow buildLightBlock.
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
    // A material block depends on the instance's colour, so two instances under one node need
    // separate entries. Plain light blocks depend on the node and can be shared. The camera key is
    // null because no camera enters the calculation.
    const void* key = material ? static_cast<const void*>(instance) : static_cast<const void*>(node);
    void* block =
        getCachedParameterBlock(cache, frameStamp, key, nullptr, kLightBlockBytes, &buildLights, &context);
    size = block != nullptr ? kLightBlockBytes : 0;
    return block;
}

struct PaletteContext
{
    const PSkinNode* skin;
    bool local;
};

// palette[i] = joint matrix i x inverse bind matrix i (identity without a skeleton). The joint
// matrix is the joint's world matrix, or for the local palette the joint's world matrix carried
// into the skin node's space. A joint that is not linked stays where the skin node is.
void buildPalettes(void* block, const void* context)
{
    const auto& palette = *static_cast<const PaletteContext*>(context);
    const PSkinNode& skin = *palette.skin;
    const PSkeleton* skeleton = skin.getSkeleton();
    // The same for each joint, so it is computed once before the loop. Only the local palette uses
    // it.
    const Vectormath::Aos::Matrix4 inverseSkin = Vectormath::Aos::inverse(skin.getGlobalMatrix());
    auto* out = static_cast<float*>(block);
    for (uint32_t i = 0; i < skin.getJointCount(); ++i) {
        const PJointNode* joint = skin.getJoint(i);
        // For an unlinked joint in the local palette this becomes the inverse of the skin node's
        // matrix times that same matrix, which is the identity, so the joint adds no movement of
        // its own.
        Vectormath::Aos::Matrix4 jointMatrix =
            joint != nullptr ? joint->getGlobalMatrix() : skin.getGlobalMatrix();
        if (palette.local) {
            jointMatrix = inverseSkin * jointMatrix;
        }
        const Vectormath::Aos::Matrix4* inverseBind =
            skeleton != nullptr ? skeleton->getInverseBindMatrix(i) : nullptr;
        // The block is sized at 64 bytes per joint, so kPaletteMatrixFloats has to stand for the
        // same amount. Joint 3 then starts at byte 192.
        float* entry = out + size_t{i} * kPaletteMatrixFloats;
        // Null covers both a skin without a skeleton and a skeleton that returns no matrix for
        // this joint.
        if (inverseBind != nullptr) {
            multiplyAffine(floatsOf(jointMatrix), floatsOf(*inverseBind), entry);
        } else {
            std::memcpy(entry, floatsOf(jointMatrix), kMatrixBytes);
        }
    }
}

// The palette of the instance's skin node, one matrix per joint, built once per frame and node.
// The skin-index sources are first checked against the joint count, so a damaged index byte reads
// joint 0 instead of a matrix past the palette.
void* paletteBlock(PModifierSetupCache& cache, uint32_t frameStamp, PModifierNetworkInstance* instance,
                   uint32_t& size, bool local)
{
    size = 0;
    PNode* node = instance != nullptr ? instance->getOwningNode() : nullptr;
    // The class check has to come before the cast to PSkinNode below.
    if (node == nullptr || !node->isA(&PSkinNode::classDescriptor)) {
        return nullptr;
    }
    const auto* skin = static_cast<const PSkinNode*>(node);
    const uint32_t jointCount = skin->getJointCount();
    // A skin with 256 joints is accepted and one with 257 gets no block, since a byte index could
    // not reach the last joint.
    if (jointCount == 0 || jointCount > kMaxPaletteJoints) {
        return nullptr;
    }
    // Done on each call, even when the palette is already cached: the block is shared by node, but
    // the index sources belong to the instance, and a second instance still needs its own checked.
    instance->clampSkinIndices(jointCount);
    const PaletteContext context{skin, local};
    // Fifty joints take 3200 bytes, and the largest palette takes 16384. The camera key is null
    // because joint matrices do not depend on the view.
    void* block = getCachedParameterBlock(cache, frameStamp, skin, nullptr, jointCount * kMatrixBytes,
                                          &buildPalettes, &context);
    size = block != nullptr ? jointCount * kMatrixBytes : 0;
    return block;
}

// The culling block of the instance's node for the camera drawn: world or local variant.
void* cullBlock(PModifierNetworkInstance* instance, PCameraNode* camera, uint32_t& size, bool local)
{
    size = 0;
    const PNode* node = instance != nullptr ? instance->getOwningNode() : nullptr;
    if (node == nullptr || camera == nullptr) {
        return nullptr;
    }
    // Allocated on each call without a cache, so nothing here has to be freed or looked up again.
    auto* block = static_cast<PCullTriParameters*>(perFrameAllocate(sizeof(PCullTriParameters)));
    if (block == nullptr) {
        return nullptr;
    }
    // The memory is raw, so the block is constructed before the functions below fill it.
    new (block) PCullTriParameters();
    const Vectormath::Aos::Point3& low = node->getBoundsMinimum();
    const Vectormath::Aos::Point3& high = node->getBoundsMaximum();
    const float minimum[3] = {low.getX(), low.getY(), low.getZ()};
    const float maximum[3] = {high.getX(), high.getY(), high.getZ()};
    const float* cameraWorld = floatsOf(camera->getGlobalMatrix());
    const float* viewProjection = floatsOf(camera->getViewProjection());
    // The third matrix differs between the variants: the local one takes the inverse of the node's
    // world matrix, the world one takes the world matrix itself. The box is passed in the node's
    // own space to both.
    if (local) {
        const Vectormath::Aos::Matrix4 inverseWorld = Vectormath::Aos::inverse(node->getGlobalMatrix());
        buildCullParametersLocal(cameraWorld, viewProjection, floatsOf(inverseWorld), minimum, maximum,
                                 *block);
    } else {
        buildCullParametersWorld(cameraWorld, viewProjection, floatsOf(node->getGlobalMatrix()), minimum,
                                 maximum, *block);
    }
    size = sizeof(PCullTriParameters);
    return block;
}

} // namespace

// The frame stamp is unused because culling blocks are not cached.
void* setupCullWorld(uint32_t, PModifierNetworkInstance* instance, PCameraNode* camera, uint32_t& size)
{
    return cullBlock(instance, camera, size, false);
}

void* setupCullLocal(uint32_t, PModifierNetworkInstance* instance, PCameraNode* camera, uint32_t& size)
{
    return cullBlock(instance, camera, size, true);
}

// The four light functions differ in two flags, objectSpace and then material, and in their cache.
// The flags and the cache have to change together, because the cache key records neither flag.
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

// floatsOf and the copies of kMatrixBytes rely on this; padding or another element type would
// break them.
static_assert(sizeof(Vectormath::Aos::Matrix4) == kMatrixBytes, "matrices are sixteen packed floats");

// Serves ScreenTransform, ScreenTransform4f and SkinToScreenTransform, which can share one block
// for the same node, camera and frame.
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

// Serves Skin and SkinVertex, so both can use one palette per node and frame.
void* setupWorldPalette(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode*, uint32_t& size)
{
    return paletteBlock(worldPaletteCache, frameStamp, instance, size, false);
}

// Serves SkinLocal, SkinLocalTangent and SkinVertexLocal. The joint matrices are relative to the
// skin node, so the results stay in its object space.
void* setupLocalPalette(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode*, uint32_t& size)
{
    return paletteBlock(localPaletteCache, frameStamp, instance, size, true);
}

void* setupMorphWeights(uint32_t, PModifierNetworkInstance* instance, PCameraNode*, uint32_t& size)
{
    // Here size is also an input: on entry it holds the index of the modifier in the network. It
    // has to be saved before it is cleared, or buildMorphWeights would be told modifier 0 each
    // time.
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
    // Limits the copy to the stack array. With 70 inputs the first 64 are recorded, and inputCount
    // tells buildMorphWeights how many entries are filled.
    const uint32_t inputCount = std::min(instance->getModifierInputCount(), kMaxMorphInputs);
    for (uint32_t i = 0; i < inputCount; ++i) {
        sources[i] = instance->getModifierInput(i).source;
    }
    // The lookup by class makes the cast valid. Both this object and the "weights" value below may
    // be null and are passed on as null, so buildMorphWeights has to cope with either one missing.
    const auto* weights = static_cast<const PMorphModifierWeightsUserDataObject*>(
        instance->findUserDataOfType(&PMorphModifierWeightsUserDataObject::classDescriptor));
    const PShaderParameterValue* parameter = instance->findValue("weights", 0);
    buildMorphWeights(*network, modifierIndex, weights, sources, inputCount,
                      parameter != nullptr ? parameter->data : nullptr, block);
    // Set only once the block is filled, so the earlier returns keep reporting size 0.
    size = kMorphBlockBytes;
    return block;
}

} // namespace Ruviv
