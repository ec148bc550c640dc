#pragma once

#include "base/PError.h"
#include "base/PFreelistAllocator.h"
#include "math/Vectormath.h"

#include <cstdint>
#include <string>

namespace Ruviv {

class daeElement;
class daeElementTransform;
class domChannel;
class domNode;
class domSampler;
class domSource;
struct PDaeChannelGroup;

// Selector kinds of a parsed target: what part of the element a channel drives.
enum colladaTargetKind : uint32_t {
    kColladaTargetError = 0,
    // One value, by member letter or by one index.
    kColladaTargetValue = 1,
    // One value of an element addressed by column and row.
    kColladaTargetRowValue = 2,
    // Every value of the element.
    kColladaTargetWhole = 3,
};

// A channel's "target" parsed: "node1/rotateY.ANGLE" is the element id node1, the sub name
// rotateY and the member ANGLE (value 3). The selector is looked for after the first '/' when there
// is one, so element ids may hold dots ("Box.001/translate"). Owns its copy of the text.
class colladaTargetPath
{
public:
    // The part after the first '#' (the whole target when there is none) up to the first '/'.
    const char* getElementId() const { return text.c_str(); }
    // The part after that '/' cut before its selector, or null when there is no '/'.
    const char* getSubName() const { return hasSubName ? text.c_str() + subNameOffset : nullptr; }

    uint32_t kind = kColladaTargetError;
    int32_t firstIndex = 0;
    int32_t secondIndex = 0;
    // PE_RESULT_CORRUPT_DATA when a '(' has no ')' after it.
    PResult error = PE_RESULT_NO_ERROR;

private:
    friend void parseTargetPath(const char* target, colladaTargetPath& path);

    std::string text;
    size_t subNameOffset = 0;
    bool hasSubName = false;
};

// Fills the path from a target text (null reads as empty).
void parseTargetPath(const char* target, colladaTargetPath& path);
// From the channel's "target" attribute.
void parseTargetPath(const domChannel& channel, colladaTargetPath& path);
// The value a path selects in an element whose rows are rowLength values long: the first index for
// one value, second index times row length plus first index for a row value, -1 (all) otherwise.
int32_t getTargetComponent(const colladaTargetPath& path, uint32_t rowLength);
// strcmp of the element ids, then of the sub names when both have one; so a path without a sub
// name equals every path with its element id.
int compareTargetPaths(const colladaTargetPath& a, const colladaTargetPath& b);

// The value of a member letter ('X' 0, 'Y' 1, 'Z' 2, 'W' 3, and their kin of colours and texture
// coordinates); every other byte, lower case included, selects 0.
uint32_t getColladaMemberLetterValue(char letter);
// Fills the member-letter table; the import plug-in's initialise calls it.
void fillColladaMemberLetters();

// One sampler driving one value of an animated element: which value of the sampler's OUTPUT tuple
// (sampler component) goes to which value of the element (target component). The sampler's INPUT
// and OUTPUT sources, their arrays and the keys they give are found once, when the entry is made,
// so the entry reads the document's arrays as they were then; sortedTimes is set when its INPUT
// times are numbers in non-decreasing order, so the keys around a time are found by halving rather
// than by a walk from the first key.
struct PDaeAnimationOverrideBindingSampler
{
    PDaeAnimationOverrideBindingSampler* next = nullptr;
    const domSampler* sampler = nullptr;
    const domSource* input = nullptr;
    const domSource* output = nullptr;
    uint32_t samplerComponent = 0;
    int32_t targetComponent = 0;
    bool sortedTimes = false;
    // The INPUT times and the OUTPUT values with their stride; keyCount is the number of keys
    // sampled (see evaluateBinding), 0 when a link is missing or the stride is below 1.
    const float* times = nullptr;
    const float* values = nullptr;
    uint64_t stride = 0;
    uint64_t keyCount = 0;
};

// The freelist the sampler entries of one animation build come from; they live as long as it.
class PDaeBindingSamplerFreelist final : public PFreelistAllocator
{
public:
    static constexpr uint32_t kEntriesPerBlock = 32;
    PDaeBindingSamplerFreelist()
        : PFreelistAllocator(sizeof(PDaeAnimationOverrideBindingSampler), kEntriesPerBlock,
                             "PDaeAnimationOverrideBindingSampler")
    {
    }
};

// The samplers of one animated element (a transform, or another target when transform is null),
// newest first.
struct PDaeAnimationOverrideBinding
{
    const PDaeChannelGroup* group = nullptr;
    const daeElementTransform* transform = nullptr;
    PDaeAnimationOverrideBindingSampler* samplers = nullptr;
};

// Adds the entries of the channel to the binding: one for a one-value target, one per value (of
// valueCount) for a whole-element target, none for a path in error. PE_RESULT_CORRUPT_DATA when
// the channel's "source" does not lead to a sampler, PE_RESULT_OUT_OF_MEMORY without an entry.
PResult addSamplerBindings(PDaeBindingSamplerFreelist& freelist, PDaeAnimationOverrideBinding& binding,
                           const domChannel& channel, uint32_t valueCount, uint32_t rowLength);
// The value of the target component at the time, sampled linearly between the keys of its
// sampler: the first value up to the first key, the last from the last key on. The default when
// the binding (null allowed) has no sampler for the component or the sampler no usable keys; keys
// whose value lies past the OUTPUT array are not used, and two equal key times give the later value.
float evaluateBinding(const PDaeAnimationOverrideBinding* binding, int32_t targetComponent,
                      float defaultValue, float time);
// The values of target components 0 to count - 1 (at most 32) at the time, each as evaluateBinding
// gives it with the value in values as the default, written over those defaults; the entries are
// walked once, and entries over the same INPUT times search their keys once.
void evaluateBindingValues(const PDaeAnimationOverrideBinding* binding, float* values, uint32_t count,
                           float time);

// The element itself when it is a transform with that sid (strcmp), else the first such element
// below it, depth first in document order; null when none.
daeElementTransform* findTransformBySid(daeElement* element, const char* sid);
// The first child whose sid equals the name without regard to case (an absent sid is the empty
// text); when none does, the same search below each child in order. Null when none.
daeElement* findDescendantBySid(daeElement* element, const char* sid);

// The node's local matrix at the time: the identity times the matrix of each transform child in
// document order, each through the last of the bindings (bindingCount of them, or none) made for it.
Vectormath::Aos::Matrix4& composeNodeMatrix(Vectormath::Aos::Matrix4& result, const domNode& node,
                                            const PDaeAnimationOverrideBinding* bindings,
                                            uint32_t bindingCount, float time);

} // namespace Ruviv
