#pragma once

#include "base/PError.h"
#include "base/PFreelistAllocator.h"

#include <cstdint>
#include <vector>

namespace Ruviv {

class PAnimation;
class PAnimationSet;
class PColladaLoader1_4;
class PDatabase;
class daeElement;
class daeElementTransform;
class domAnimation;
class domChannel;
class domNode;
struct PColladaNodeBakes;
struct PDaeAnimationOverrideBinding;
struct colladaAnimatedTarget;

// One channel of a group, newest first.
struct PDaeColladaChannelGroupChannel
{
    PDaeColladaChannelGroupChannel* next = nullptr;
    const domChannel* channel = nullptr;
};

// The freelist the channel entries of one animation build come from.
class PDaeChannelFreelist final : public PFreelistAllocator
{
public:
    static constexpr uint32_t kEntriesPerBlock = 32;
    PDaeChannelFreelist()
        : PFreelistAllocator(sizeof(PDaeColladaChannelGroupChannel), kEntriesPerBlock,
                             "PDaeColladaChannelGroupChannel")
    {
    }
};

// The channels that animate one element, and what their target resolves to: the node the element
// id names and its transform of the sub name, or the value element (the element itself when it is
// no node, a node's dynamic attribute of the sub name).
struct PDaeChannelGroup
{
    PDaeColladaChannelGroupChannel* channels = nullptr;
    domNode* node = nullptr;
    daeElementTransform* transform = nullptr;
    daeElement* valueElement = nullptr;
};

// The new animation of the channels of the animations (and of the animations nested in them), added
// to the set: named by the name's free form, else "RuvivAnim%p" with the owner's address. Null with
// the result on failure (13 without memory, 6 for a transform channel whose source is no sampler,
// or a creation's failure); a channel whose target has an unclosed '(' is left out with a message.
// With bakes (kept over the animations of one document), a node whose transforms an earlier call
// baked through the same channels gets objects of its own with those keys, without baking them
// again; the runs baked here are kept in them.
PAnimation* createColladaAnimation(PColladaLoader1_4& loader, PDatabase* database, PAnimationSet* set,
                                   const char* name, const daeElement* owner,
                                   const std::vector<const domAnimation*>& animations, PResult* result,
                                   PColladaNodeBakes* bakes = nullptr);

// The extra key times of a rotation angle that moves more than 90 degrees between two keys:
// k = floor(|v(t1) - v(t0)| / 90) evenly spread times between them, none for a difference that is
// not finite and at most kMaxRotationSplits a pair. Appended to times.
constexpr uint32_t kMaxRotationSplits = 1024;
PResult addRotationSplitTimes(const PDaeAnimationOverrideBinding& binding, const domChannel& channel,
                              uint32_t rowLength, std::vector<float>& times);

// The default-value readers of the animated-target records. A user attribute or a camera value: one
// float, component 0 of the binding (0 when not animated); a light colour: four floats, components
// 0 to 3; a shader parameter: as many floats as its channel type has, starting from the values of
// the effect's profile_CG newparam. Without a binding or with animating 0 they write the rest
// values (0 for the first two).
void readUserAttributeValue(const colladaAnimatedTarget& record, float* out,
                            const PDaeAnimationOverrideBinding* binding, int animating, float time);
void readLightColorValue(const colladaAnimatedTarget& record, float* out,
                         const PDaeAnimationOverrideBinding* binding, int animating, float time);
void readShaderParameterValue(const colladaAnimatedTarget& record, float* out,
                              const PDaeAnimationOverrideBinding* binding, int animating, float time);

} // namespace Ruviv
