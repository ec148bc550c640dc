#pragma once

#include <cstdint>

namespace Ruviv {

class PCameraNode;
class PModifierNetworkInstance;

// The setup functions of the registered modifiers: each builds the modifier's parameter block for
// the frame from the instance's node, the camera drawn and the instance, in per-frame scratch
// memory, and reports its size. Null (size 0) when a block cannot be built: no node or camera, or
// the scratch memory is exhausted. Main thread.

// View-projection x the node's world matrix (64 bytes), cached per (node, camera).
void* setupObjectClipTransform(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                               uint32_t& size);
// The camera's view-projection (64 bytes), cached per (node, camera).
void* setupWorldClipTransform(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                              uint32_t& size);
// The node's world matrix (64 bytes), cached per (node, camera).
void* setupNormalTransform(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                           uint32_t& size);
// The light block (112 bytes) of the four lights nearest the node, positions in object or world
// space; the material forms multiply the colours by the instance's "color". Cached per node (per
// instance for the material forms). The scene's nodes carry no light list yet, so every slot is
// empty and the diffuse kernel gives black.
void* setupObjectLights(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                        uint32_t& size);
void* setupWorldLights(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                       uint32_t& size);
void* setupObjectMaterialLights(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                                uint32_t& size);
void* setupWorldMaterialLights(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                               uint32_t& size);
// The joint palettes of the skinning modifiers (64 bytes per joint), cached per skin node: the
// instance's node must be a skin node with 1 to 256 joints, else null and the instance does not run
// (prepareForRender answers false). World: joint world matrix x inverse bind matrix; local: the
// joint's matrix in the skin node's space x inverse bind matrix. Identity inverse bind matrices
// without a skeleton.
void* setupWorldPalette(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                        uint32_t& size);
void* setupLocalPalette(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                        uint32_t& size);
// The 176-byte culling block of the instance's node for the camera drawn (world or local
// variant, the node's bounding box), from the per-frame scratch memory. No cache.
void* setupCullWorld(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                     uint32_t& size);
void* setupCullLocal(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                     uint32_t& size);
// Four morph weights (16 bytes): from the instance's weights object by the source of each input,
// else its "weights" parameter, else all 1. size holds the modifier's index on entry. No cache.
void* setupMorphWeights(uint32_t frameStamp, PModifierNetworkInstance* instance, PCameraNode* camera,
                        uint32_t& size);

} // namespace Ruviv
