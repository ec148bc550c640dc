/*
 * Turns the channels of COLLADA animations into PAnimation objects whose keys are sampled at the
 * input times of the document's samplers. processAnimations collects the animations of each clip,
 * or of each library when there are no clip libraries, and createColladaAnimation builds one
 * PAnimation from them. It groups channels by target, sorts the groups so that those of one node
 * lie together, resolves them to elements, then makes node channels, makes record channels, folds
 * constant ones and attaches the rest, in that order. PAnimationBuild tracks the objects made on
 * the way so that an error can undo them, and PColladaNodeBakes carries sampled node keys from one
 * animation to the next.
 */
#include "collada/import14/PColladaAnimations.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationSet.h"
#include "collada/dom/domAnimations.h"
#include "collada/dom/domAny.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domLibraries.h"
#include "collada/dom/domParams.h"
#include "collada/dom/domTransforms.h"
#include "collada/import14/PCgPassVisitors.h"
#include "collada/import14/PColladaAnimationTargets.h"
#include "collada/import14/PColladaConverted.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PMatrixDecomposition.h"
#include "collada/import14/colladaPrintf.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "scene/PNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <strings.h>

namespace Ruviv {

using Vectormath::Aos::Matrix4;

// Lives as long as one processAnimations call and is shared by the animations built in it. The map
// is only searched and added to here, so the pointer order of its keys does not show in the
// result.
struct PColladaNodeBakes
{
    // The keys of one run of groups of the same node: its times, and for each of Translation,
    // Rotation and Scale whether the run animates it, its values at those times and whether its
    // channel is dropped again as unchanged.
    struct Run
    {
        // Ascending and without duplicates once bakeNodeRun is done. Empty means that the run
        // makes no channels at all.
        std::vector<float> times;
        // A mask of the kComponentBits values, not an index or a count.
        uint32_t animated = 0;
        // Index 0 is Translation, 1 Rotation, 2 Scale, packed key after key with 3, 4 and 3
        // floats: five keys give 20 floats of rotation. A component that is not animated keeps an
        // empty vector, and bakeNodeRun uses that emptiness as its test.
        std::vector<float> values[3];
        // Set only for a component that has values, so buildNodeRun has a channel in hand for each
        // flag it acts on.
        bool dropped[3] = {};
    };
    // The key is the list of addresses made by bakeKey, so a stored run is meaningful only while
    // the document's elements stay where they are.
    std::map<std::vector<const void*>, Run> runs;
};

namespace {

// Used for rotation and scale, which come out of a decomposition; translation is compared exactly.
constexpr float kUnchangedTolerance = 1.0f / 1048576.0f; // 2 to the power -20

// The float array behind the sampler input of that semantic, through the source's accessor; null
// when a link is missing.
const domFloat_Array* findInputArray(const domSampler& sampler, const char* semantic)
{
    // The first input with the semantic decides. If its links lead nowhere the result is null, and
    // later inputs of the same semantic are not tried.
    for (uint32_t i = 0; i < sampler.input.getCount(); ++i) {
        const domInput* input = sampler.input.get(i);
        if (input == nullptr || strcasecmp(input->semantic.get(), semantic) != 0) {
            continue;
        }
        const domSource* source = daeCast<domSource>(input->source.getTarget());
        const domAccessor* accessor = PColladaLoader1_4::getSourceAccessor(source);
        return accessor != nullptr ? daeCast<domFloat_Array>(accessor->source.getTarget()) : nullptr;
    }
    return nullptr;
}

// The key times of the channel's sampler: as many INPUT values as the array's count, never more
// than it holds. Times that are not finite are left out, so the times sort.
void appendInputTimes(const domChannel& channel, std::vector<float>& times)
{
    // Adds nothing when the source is not a sampler or the array is missing or empty. The times
    // are appended in the array's order, unsorted: addRotationSplitTimes pairs neighbours as they
    // stand, the other callers run sortUnique afterwards.
    const domSampler* sampler = daeCast<domSampler>(channel.source.getTarget());
    const domFloat_Array* array = sampler != nullptr ? findInputArray(*sampler, "INPUT") : nullptr;
    if (array == nullptr || array->count.value <= 0) {
        return;
    }
    const std::vector<float>& values = array->getValues();
    // The declared count and the stored values may disagree: a count of 10 over 8 values reads 8,
    // a count of 5 over 8 values reads 5.
    const size_t count = std::min<size_t>(static_cast<size_t>(array->count.value), values.size());
    for (size_t i = 0; i < count; ++i) {
        if (std::isfinite(values[i])) {
            times.push_back(values[i]);
        }
    }
}

// Makes one time line out of the times of several samplers: 0, 1, 2 and 0, 1.5, 2 become 0, 1,
// 1.5, 2. std::unique removes only equal neighbours, so the sort has to come first. Equality is
// exact, so times that differ in the last bit both stay as keys.
void sortUnique(std::vector<float>& times)
{
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
}

// Counts channels that groupChannels later leaves out or joins to a group as well, so the sum is
// an upper bound on the number of groups, good for reserving space.
void countChannels(const domAnimation& animation, uint32_t& count)
{
    count += animation.channel.getCount();
    for (uint32_t i = 0; i < animation.animation.getCount(); ++i) {
        if (const domAnimation* nested = animation.animation.get(i)) {
            countChannels(*nested, count);
        }
    }
}

// Looks at direct children only; transforms of child nodes do not count.
bool hasChildOfType(const domNode& node, uint32_t type)
{
    for (const daeElement* child = node.getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getTypeId() == type) {
            return true;
        }
    }
    return false;
}

// The "translate_keyed" (1), "rotate_keyed" (2) and "scale_keyed" (4) flags of the node's RUVV
// techniques.
uint32_t readKeyedFlags(const domNode& node)
{
    // The presence of the element sets the flag, its content is not read. Zero means that the node
    // says nothing about its keys, and bakeNodeRun then drops no channel.
    uint32_t flags = 0;
    for (uint32_t e = 0; e < node.extra.getCount(); ++e) {
        const domExtra* extra = node.extra.get(e);
        for (uint32_t t = 0; extra != nullptr && t < extra->technique.getCount(); ++t) {
            const domTechnique* technique = extra->technique.get(t);
            if (technique == nullptr || std::strcmp(technique->profile.get(), "RUVV") != 0) {
                continue;
            }
            for (const daeElement* child = technique->getFirstChild(); child != nullptr;
                 child = child->getNextSibling()) {
                const char* name = child->getElementName();
                flags |= std::strcmp(name, "translate_keyed") == 0 ? kTransformAffectsTranslation
                         : std::strcmp(name, "rotate_keyed") == 0  ? kTransformAffectsRotation
                         : std::strcmp(name, "scale_keyed") == 0   ? kTransformAffectsScale
                                                                   : 0u;
            }
        }
    }
    return flags;
}

// The last dynamic attribute of the node's extras named by the sub name, or null.
daeElement* findDynamicAttribute(const domNode& node, const char* subName)
{
    // The search goes on after a match, which is what makes the last one win. The technique's
    // profile is not looked at, and names are compared with regard to case. The sub name must not
    // be null; resolveTargets returns before the call in that case.
    daeElement* found = nullptr;
    for (uint32_t e = 0; e < node.extra.getCount(); ++e) {
        const domExtra* extra = node.extra.get(e);
        for (uint32_t t = 0; extra != nullptr && t < extra->technique.getCount(); ++t) {
            const domTechnique* technique = extra->technique.get(t);
            for (const daeElement* holder = technique != nullptr ? technique->getFirstChild() : nullptr;
                 holder != nullptr; holder = holder->getNextSibling()) {
                if (daeCast<domAny>(holder) == nullptr ||
                    std::strcmp(holder->getElementName(), "dynamic_attributes") != 0) {
                    continue;
                }
                for (daeElement* child = holder->getFirstChild(); child != nullptr;
                     child = child->getNextSibling()) {
                    if (daeCast<domAny>(child) != nullptr &&
                        std::strcmp(child->getElementName(), subName) == 0) {
                        found = child;
                    }
                }
            }
        }
    }
    return found;
}

// Everything one animation build makes, so that a failure takes it all back.
struct PAnimationBuild
{
    PAnimationBuild(PColladaLoader1_4& loader, PDatabase* database, PColladaNodeBakes* bakes)
        : loader(loader), database(database), bakes(bakes)
    {
    }

    PColladaLoader1_4& loader;
    PDatabase* database;
    PColladaNodeBakes* bakes;
    PAnimation* animation = nullptr;
    // Holds each channel from its creation on, even one whose blocks could not be set and which
    // therefore has no entry, so that discardAll can delete it.
    std::vector<PAnimationChannel*> channels;
    // Time and value blocks together, entered as soon as they exist and before their key count is
    // set, for the same reason.
    std::vector<PAnimationChannelDataBlock*> blocks;

    // The animation's channels with their targets, in the order the animation gets them: a dropped
    // channel's place goes to the last one, as PAnimation::removeChannel gives it. They join the
    // animation together once the build is done, in one resize of its channel array rather than
    // one per channel added or dropped.
    struct Entry
    {
        PAnimationChannel* channel;
        std::string target;
    };
    std::vector<Entry> entries;

    // Null comes with an error in result, so callers can return result as it is. The name goes
    // through "%s" so that a percent sign in an element id is not read as a format.
    PAnimationChannelDataBlock* createBlock(const std::string& name, const PAnimationChannelType* type,
                                            uint32_t keyCount, PResult& result)
    {
        PAnimationChannelDataBlock* block = nullptr;
        result = database->createObject(PUniqueName(database, "%s", name.c_str()).c_str(), block);
        if (block == nullptr) {
            // Covers a database that gives no object and no error either; otherwise the caller
            // would return success without a block.
            result = result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
            return nullptr;
        }
        blocks.push_back(block);
        result = block->setKeyCount(type, keyCount);
        return result == PE_RESULT_NO_ERROR ? block : nullptr;
    }

    // Links the channel to its two blocks and lists it for attachChannels. On null, result holds
    // the error and the channel, if made, is left to discardAll.
    PAnimationChannel* createChannel(const std::string& name, PAnimationChannelDataBlock* timeBlock,
                                     PAnimationChannelDataBlock* valueBlock, const std::string& target,
                                     PResult& result)
    {
        PAnimationChannel* channel = nullptr;
        result = database->createObject(PUniqueName(database, "%s", name.c_str()).c_str(), channel);
        if (channel == nullptr) {
            result = result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
            return nullptr;
        }
        channels.push_back(channel);
        result = channel->setTimeBlock(timeBlock);
        if (result == PE_RESULT_NO_ERROR) {
            result = channel->setValueBlock(valueBlock);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
        // Reached only with both blocks set, so foldConstantChannels and attachChannels never meet
        // a half-made channel.
        entries.push_back({channel, target});
        return channel;
    }

    // Takes the channel out of the entries and deletes it with its value block.
    void dropChannel(PAnimationChannel* channel)
    {
        // Read before the channel is deleted, since the pointer is needed afterwards.
        PAnimationChannelDataBlock* valueBlock = channel->getValueBlock();
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const Entry& e) { return e.channel == channel; });
        if (entry != entries.end()) {
            // Dropping B from A, B, C, D leaves A, D, C. foldConstantChannels counts on this when
            // it walks the entries from the end.
            std::iter_swap(entry, entries.end() - 1);
            entries.pop_back();
        }
        // The channel must be one of this build's channels: the result of the search is erased
        // without a test.
        channels.erase(std::find(channels.begin(), channels.end(), channel));
        delete channel;
        // Each channel here is given a value block of its own, so deleting it takes nothing from
        // another channel. The time block is shared and stays until dropUnusedBlocks.
        if (std::find(blocks.begin(), blocks.end(), valueBlock) != blocks.end()) {
            blocks.erase(std::find(blocks.begin(), blocks.end(), valueBlock));
            delete valueBlock;
        }
    }

    // Runs after folding, so the array is sized for the channels that are left. It stops at the
    // first error and leaves the clean-up to the caller's discardAll.
    PResult attachChannels()
    {
        PResult result = animation->setChannelCount(static_cast<uint32_t>(entries.size()));
        for (uint32_t i = 0; result == PE_RESULT_NO_ERROR && i < entries.size(); ++i) {
            result = animation->setChannel(i, entries[i].channel, getDefaultLinkHandler());
            if (result == PE_RESULT_NO_ERROR) {
                result = animation->setChannelTarget(i, entries[i].target.c_str());
            }
        }
        return result;
    }

    // Deletes the time blocks no channel of the animation reads any more.
    void dropUnusedBlocks()
    {
        // Walks from the end so that an erase does not shift the blocks still to be visited.
        // Besides the time blocks of folded channels, this removes the one of a node run whose
        // channels were all dropped as unchanged.
        for (size_t b = blocks.size(); b-- > 0;) {
            bool used = false;
            for (const PAnimationChannel* channel : channels) {
                used = used || channel->getTimeBlock() == blocks[b] || channel->getValueBlock() == blocks[b];
            }
            if (!used) {
                delete blocks[b];
                blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(b));
            }
        }
    }

    // Deletes users before what they use: the animation leaves the set and goes first, then the
    // channels, then the blocks they point to. It also runs when adding to the set failed, which
    // is why the result of the removal is ignored.
    void discardAll(PAnimationSet* set)
    {
        (void)set->removeAnimation(animation);
        delete animation;
        animation = nullptr;
        for (PAnimationChannel* channel : channels) {
            delete channel;
        }
        for (PAnimationChannelDataBlock* block : blocks) {
            delete block;
        }
        channels.clear();
        blocks.clear();
    }
};

// Must outlive the sorted copies of the groups made in createColladaAnimation, because a copied
// group still points into the channel list held by this freelist.
struct PGroupedChannels
{
    PDaeChannelFreelist freelist;
    std::vector<PDaeChannelGroup> groups;
    // The parsed target of each group's first channel, by group.
    std::vector<std::unique_ptr<colladaTargetPath>> paths;
};

// Sorts the channels into groups by target, own channels first, then those of nested animations.
// Channels without a target or with a malformed one are passed over; running out of memory ends
// the whole build.
PResult groupChannels(const domAnimation& animation, PGroupedChannels& grouped)
{
    for (uint32_t c = 0; c < animation.channel.getCount(); ++c) {
        const domChannel* channel = animation.channel.get(c);
        if (channel == nullptr || !channel->target.present) {
            continue;
        }
        auto path = std::make_unique<colladaTargetPath>();
        parseTargetPath(*channel, *path);
        if (path->error != PE_RESULT_NO_ERROR) {
            colladaPrintf("PCollada Import: channel target \"%s\" has a '(' without ')' and is left out\n",
                          channel->target.get());
            continue;
        }
        // Takes the first group that compares equal. As a path without a sub name equals any path
        // of its element, "node1" joins an existing group of "node1/translate", and the group
        // keeps the path of its first channel.
        size_t g = 0;
        while (g < grouped.groups.size() && compareTargetPaths(*path, *grouped.paths[g]) != 0) {
            ++g;
        }
        void* memory = grouped.freelist.allocate();
        if (memory == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        auto* entry = new (memory) PDaeColladaChannelGroupChannel;
        entry->channel = channel;
        // A group is added only when the entry for its first channel exists, so no group has an
        // empty channel list. skipsRecord reads the first channel without a test because of that.
        if (g == grouped.groups.size()) {
            grouped.groups.emplace_back();
            grouped.paths.push_back(std::move(path));
        }
        // New entries go in front, so the list runs from the newest channel to the oldest.
        entry->next = grouped.groups[g].channels;
        grouped.groups[g].channels = entry;
    }
    for (uint32_t i = 0; i < animation.animation.getCount(); ++i) {
        if (const domAnimation* nested = animation.animation.get(i)) {
            const PResult result = groupChannels(*nested, grouped);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Decides which later step handles the group. "node1/rotateY.ANGLE" gives a node and a transform,
// for buildNodeRun. An element that is not a node, a node without a sub name, or a dynamic
// attribute becomes the value element, for buildRecordChannels. An id that finds nothing leaves
// all three null, and both steps pass the group over.
void resolveTargets(PColladaLoader1_4& loader, PDaeChannelGroup& group, const colladaTargetPath& path)
{
    daeElement* element = loader.findElement(path.getElementId());
    group.node = daeCast<domNode>(element);
    if (group.node == nullptr || path.getSubName() == nullptr) {
        group.valueElement = element;
        return;
    }
    group.transform = findTransformBySid(group.node, path.getSubName());
    // When no attribute is found either, the node alone remains set, and buildRecordChannels then
    // uses the node itself as the target.
    if (group.transform == nullptr) {
        group.valueElement = findDynamicAttribute(*group.node, path.getSubName());
    }
}

PDecompositionMatrix toDecomposition(const Matrix4& matrix)
{
    PDecompositionMatrix d;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // getElem takes the column first, the decomposition matrix the row first. The x
            // translation, getElem(3, 0), thus lands in m[0][3].
            d.m[r][c] = matrix.getElem(c, r);
        }
    }
    return d;
}

// What tells two runs' bakes apart: the node, then each animated transform followed by the channels
// that drive it, in the order they are sampled.
std::vector<const void*> bakeKey(const PDaeChannelGroup* groups, size_t count)
{
    // Groups without a transform are left out because they do not affect the sampled matrix. Node
    // N with transform T driven by channels C2 and C1 gives N, T, C2, C1; a clip that drives T by
    // C1 alone gets a different key and its own bake.
    std::vector<const void*> key{groups[0].node};
    for (size_t g = 0; g < count; ++g) {
        if (groups[g].transform == nullptr) {
            continue;
        }
        key.push_back(groups[g].transform);
        for (const PDaeColladaChannelGroupChannel* c = groups[g].channels; c != nullptr; c = c->next) {
            key.push_back(c->channel);
        }
    }
    return key;
}

// The three tables of this kind share one index: 0 Translation, 1 Rotation, 2 Scale.
constexpr uint32_t kComponentBits[3] = {kTransformAffectsTranslation, kTransformAffectsRotation,
                                        kTransformAffectsScale};
// Floats per key; a rotation is a quaternion in the order x, y, z, w.
constexpr uint32_t kComponentWidths[3] = {3, 4, 3};

// Samples the node's whole local matrix at each key time and splits it into parts, since several
// transforms of a node can act on the same component. Needs at least one group and a node that is
// not null. The bake stays without times when no group has a transform or the samplers give no
// times, and that counts as success.
PResult bakeNodeRun(const PDaeChannelGroup* groups, size_t count, PColladaNodeBakes::Run& bake)
{
    domNode& node = *groups[0].node;
    // Owns the sampler entries that the bindings point to, so it has to last until the last key is
    // sampled. The bake keeps only floats and can outlive it.
    PDaeBindingSamplerFreelist samplerFreelist;
    std::vector<PDaeAnimationOverrideBinding> bindings;
    for (size_t g = 0; g < count; ++g) {
        if (groups[g].transform == nullptr) {
            continue;
        }
        PDaeAnimationOverrideBinding binding;
        binding.group = &groups[g];
        binding.transform = groups[g].transform;
        for (const PDaeColladaChannelGroupChannel* c = groups[g].channels; c != nullptr; c = c->next) {
            const PResult result =
                addSamplerBindings(samplerFreelist, binding, *c->channel, binding.transform->getValueCount(),
                                   binding.transform->getRowLength());
            // One channel without a sampler fails the entire animation here, whereas
            // buildRecordChannels goes on without it.
            if (result != PE_RESULT_NO_ERROR) {
                if (result == PE_RESULT_CORRUPT_DATA) {
                    colladaPrintf("PCollada Import: channel \"%s\" has no sampler as its source\n",
                                  c->channel->target.get());
                }
                return result;
            }
        }
        bindings.push_back(binding);
    }
    if (bindings.empty()) {
        return PE_RESULT_NO_ERROR;
    }

    std::vector<float>& times = bake.times;
    uint32_t animated = 0;
    // A second pass, because addRotationSplitTimes evaluates the binding and so needs the entries
    // of all the group's channels in place.
    for (const PDaeAnimationOverrideBinding& binding : bindings) {
        const uint32_t affects = binding.transform->getAffectedComponents();
        animated |= affects;
        for (const PDaeColladaChannelGroupChannel* c = binding.group->channels; c != nullptr; c = c->next) {
            appendInputTimes(*c->channel, times);
            if ((affects & kTransformAffectsRotation) != 0) {
                const PResult result =
                    addRotationSplitTimes(binding, *c->channel, binding.transform->getRowLength(), times);
                if (result != PE_RESULT_NO_ERROR) {
                    return result;
                }
            }
        }
    }
    // From here on, every animated component of the node has a key at each time of any of its
    // channels.
    sortUnique(times);
    if (times.empty()) {
        return PE_RESULT_NO_ERROR;
    }
    // Turning next to a fixed scale, skew or matrix can change the scale found by the
    // decomposition, so Scale gets keys too. The step below does the same for Rotation. At most
    // one of them takes effect, as each needs one bit set and the other clear.
    if ((animated & kTransformAffectsRotation) != 0 && (animated & kTransformAffectsScale) == 0 &&
        (hasChildOfType(node, daeTypeMatrix) || hasChildOfType(node, daeTypeScale) ||
         hasChildOfType(node, daeTypeSkew))) {
        animated |= kTransformAffectsScale;
    }
    if ((animated & kTransformAffectsScale) != 0 && (animated & kTransformAffectsRotation) == 0 &&
        (hasChildOfType(node, daeTypeMatrix) || hasChildOfType(node, daeTypeRotate))) {
        animated |= kTransformAffectsRotation;
    }
    bake.animated = animated;

    const auto keyCount = static_cast<uint32_t>(times.size());
    const PNode* engineNode = convertedObject<PNode>(&node);
    bool changed[3] = {};
    for (uint32_t c = 0; c < 3; ++c) {
        if ((animated & kComponentBits[c]) != 0) {
            // There is at least one key at this point, so an animated component ends up with a
            // vector that is not empty, as the loops below expect.
            bake.values[c].resize(size_t(keyCount) * kComponentWidths[c]);
            // Without a converted node there is no rest position to compare with, so the component
            // counts as changed from the start and is not dropped.
            changed[c] = engineNode == nullptr;
        }
    }
    Vectormath::Aos::Vector3 rest(0.0f, 0.0f, 0.0f);
    if (engineNode != nullptr) {
        rest = engineNode->getLocalMatrix().getTranslation();
    }
    Matrix4 matrix;
    for (uint32_t k = 0; k < keyCount; ++k) {
        composeNodeMatrix(matrix, node, bindings.data(), static_cast<uint32_t>(bindings.size()), times[k]);
        const PAffineParts parts = decomposeAffine(toDecomposition(matrix));
        // Read straight from the matrix column, not from the decomposed parts, so a node at rest
        // can match its rest translation exactly.
        const float translation[3] = {matrix.getElem(3, 0), matrix.getElem(3, 1), matrix.getElem(3, 2)};
        const float rotation[4] = {parts.q.x, parts.q.y, parts.q.z, parts.q.w};
        const float scale[3] = {parts.k[0] * parts.f, parts.k[1] * parts.f, parts.k[2] * parts.f};
        if (!bake.values[0].empty()) {
            std::copy(translation, translation + 3, bake.values[0].data() + 3 * size_t(k));
            // One differing key is enough, and the flag never goes back. Translation is measured
            // against the converted node's rest position.
            changed[0] = changed[0] || translation[0] != rest.getX() || translation[1] != rest.getY() ||
                         translation[2] != rest.getZ();
        }
        if (!bake.values[1].empty()) {
            std::copy(rotation, rotation + 4, bake.values[1].data() + 4 * size_t(k));
            // Rotation is measured against the identity (0, 0, 0, 1), not against the node's rest
            // pose: a constant quarter turn about z, about (0, 0, 0.707, 0.707), counts as
            // changed. Scale is likewise measured against 1.
            changed[1] = changed[1] || std::fabs(rotation[0]) >= kUnchangedTolerance ||
                         std::fabs(rotation[1]) >= kUnchangedTolerance ||
                         std::fabs(rotation[2]) >= kUnchangedTolerance ||
                         std::fabs(1.0f - rotation[3]) >= kUnchangedTolerance;
        }
        if (!bake.values[2].empty()) {
            std::copy(scale, scale + 3, bake.values[2].data() + 3 * size_t(k));
            for (const float s : scale) {
                changed[2] = changed[2] || std::fabs(1.0f - s) >= kUnchangedTolerance;
            }
        }
    }

    // Dropping is considered only when the first animated transform is a matrix, which drives all
    // its components together and does not tell which were keyed.
    if (daeCast<domMatrix>(bindings.front().transform) != nullptr) {
        const uint32_t keyed = readKeyedFlags(node);
        for (uint32_t c = 0; c < 3; ++c) {
            // With only translate_keyed present, a Rotation that stays at the identity is dropped,
            // while one that moves is kept in spite of the missing flag.
            bake.dropped[c] =
                keyed != 0 && !bake.values[c].empty() && (keyed & kComponentBits[c]) == 0 && !changed[c];
        }
    }
    return PE_RESULT_NO_ERROR;
}

// One run of groups of the same node: its times, its Translation, Rotation and Scale channels. The
// keys come from the bakes when an earlier animation of the load baked the same run.
PResult buildNodeRun(PAnimationBuild& build, const PDaeChannelGroup* groups,
                     const colladaTargetPath* const* paths, size_t count)
{
    // bake points at the keys to use: this local run, or one stored in the map. Code below reads
    // through bake only, because fresh is moved from once it is stored.
    PColladaNodeBakes::Run fresh;
    const PColladaNodeBakes::Run* bake = &fresh;
    std::vector<const void*> key;
    if (build.bakes != nullptr) {
        key = bakeKey(groups, count);
        const auto found = build.bakes->runs.find(key);
        bake = found != build.bakes->runs.end() ? &found->second : bake;
    }
    if (bake == &fresh) {
        // A failed bake returns before it can be stored. A run that gave no times is stored like
        // others, so it is not worked out again for the next clip.
        const PResult result = bakeNodeRun(groups, count, fresh);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (build.bakes != nullptr) {
            bake = &build.bakes->runs.emplace(std::move(key), std::move(fresh)).first->second;
        }
    }
    if (bake->times.empty()) {
        return PE_RESULT_NO_ERROR;
    }

    const std::string id = paths[0]->getElementId();
    const auto keyCount = static_cast<uint32_t>(bake->times.size());
    PResult result = PE_RESULT_NO_ERROR;
    // One time block serves up to three channels of the run. For the element id node1 the objects
    // are asked for as node1_Time, node1_Translation, node1_Translation_Value and so on.
    PAnimationChannelDataBlock* timeBlock =
        build.createBlock(id + "_Time", PAnimationChannelType::find("Time"), keyCount, result);
    if (timeBlock == nullptr) {
        return result;
    }
    std::copy(bake->times.begin(), bake->times.end(), timeBlock->getKeys());

    // These are both the names by which the channel types are looked up and parts of the object
    // names, so changing one changes the lookup.
    const char* const typeNames[3] = {"Translation", "Rotation", "Scale"};
    PAnimationChannel* channels[3] = {};
    for (uint32_t c = 0; c < 3; ++c) {
        if ((bake->animated & kComponentBits[c]) == 0) {
            continue;
        }
        const PAnimationChannelType* type = PAnimationChannelType::find(typeNames[c]);
        PAnimationChannelDataBlock* valueBlock =
            build.createBlock(id + "_" + typeNames[c] + "_Value", type, keyCount, result);
        if (valueBlock == nullptr) {
            return result;
        }
        channels[c] = build.createChannel(id + "_" + typeNames[c], timeBlock, valueBlock, id, result);
        if (channels[c] == nullptr) {
            return result;
        }
        // Copies as many floats as the bake holds, so kComponentWidths has to agree with the
        // component counts of the types found above.
        std::copy(bake->values[c].begin(), bake->values[c].end(), valueBlock->getKeys());
    }
    // Channels are dropped after all have been made, which settles their order: Translation,
    // Rotation, Scale without Translation leaves Scale, Rotation.
    for (uint32_t c = 0; c < 3; ++c) {
        if (bake->dropped[c]) {
            build.dropChannel(channels[c]);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Cuts the list into stretches of neighbouring groups with the same node and builds each stretch
// in one go. This depends on the groups being sorted by element id: node1/rotateY,
// node1/translate, node2/translate gives a run of two and a run of one.
PResult buildNodeChannels(PAnimationBuild& build, const std::vector<PDaeChannelGroup>& groups,
                          const std::vector<const colladaTargetPath*>& paths)
{
    for (size_t first = 0; first < groups.size();) {
        size_t end = first + 1;
        while (end < groups.size() && groups[end].node == groups[first].node) {
            ++end;
        }
        // Groups that resolved to no node form stretches too and are left to buildRecordChannels.
        if (groups[first].node != nullptr) {
            const PResult result = buildNodeRun(build, &groups[first], &paths[first], end - first);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
        first = end;
    }
    return PE_RESULT_NO_ERROR;
}

// Whether the record's target type asks for an element the group's sub name does not find.
bool skipsRecord(const colladaAnimatedTarget& record, daeElement* target, const PDaeChannelGroup& group,
                 const colladaTargetPath& path)
{
    const char* type = record.targetType->getName();
    if (std::strcmp(type, "ShaderInstanceParameter") == 0 ||
        std::strcmp(type, "ShaderInstanceFloatParameter") == 0) {
        // The record's target name carries the Cg parameter name after its last '#', while the
        // channel gives the parameter's sid after the '/'. The sid is mapped to its Cg name so
        // that the two can be compared.
        const char* hash = std::strrchr(record.targetName.c_str(), '#');
        const char* text = group.channels->channel->target.get();
        const char* slash = std::strchr(text, '/');
        const auto* effect = daeCast<domEffect>(target);
        // With nothing to compare, the record is kept rather than skipped.
        if (hash == nullptr || slash == nullptr || effect == nullptr) {
            return false;
        }
        std::string sid(slash + 1);
        // Cuts the member off: "fx1/diffuse.R" gives "diffuse". Without a dot, find returns npos
        // and the minimum keeps the full length.
        sid.resize(std::min(sid.find('.'), sid.size()));
        return mapParameterSidToCgName(effect, sid.c_str()) != hash + 1;
    }
    // An element such as a camera can have several records. The sub name must lead to the element
    // kind that belongs to the record's type, so a channel aimed at znear does not also animate
    // CameraFov.
    const struct
    {
        const char* type;
        uint32_t element;
    } required[] = {{"LightColor", daeTypeColor},
                    {"CameraFov", daeTypeYfov},
                    {"CameraZNear", daeTypeZnear},
                    {"CameraZFar", daeTypeZfar}};
    for (const auto& r : required) {
        if (std::strcmp(type, r.type) == 0) {
            const daeElement* found = findDescendantBySid(target, path.getSubName());
            return found == nullptr || found->getTypeId() != r.element;
        }
    }
    return false;
}

// Handles the groups that buildNodeChannels does not: light, camera, shader and morph values, and
// attributes of nodes. Each group is matched with the loader's records of the same element, and
// the record's reader samples the value at each key time.
PResult buildRecordChannels(PAnimationBuild& build, const std::vector<PDaeChannelGroup>& groups,
                            const std::vector<const colladaTargetPath*>& paths)
{
    for (size_t g = 0; g < groups.size(); ++g) {
        const PDaeChannelGroup& group = groups[g];
        // Passes over groups with a transform, which already have their node channels, and groups
        // that resolved to nothing.
        if (group.valueElement == nullptr && (group.node == nullptr || group.transform != nullptr)) {
            continue;
        }
        daeElement* target = group.valueElement != nullptr ? group.valueElement : group.node;
        const std::string id = paths[g]->getElementId();
        // Made at the first matching record and shared by the group's further records, so a group
        // without a match creates no objects.
        PAnimationChannelDataBlock* timeBlock = nullptr;
        std::vector<float> times;
        for (const colladaAnimatedTarget& record : build.loader.getAnimatedTargets()) {
            if (record.element != target || record.targetType == nullptr || record.reader == nullptr ||
                skipsRecord(record, target, group, *paths[g])) {
                continue;
            }
            PResult result = PE_RESULT_NO_ERROR;
            if (timeBlock == nullptr) {
                for (const PDaeColladaChannelGroupChannel* c = group.channels; c != nullptr; c = c->next) {
                    appendInputTimes(*c->channel, times);
                }
                sortUnique(times);
                // Leaves the record loop altogether, since the other records would use the same
                // channels and find no times either.
                if (times.empty()) {
                    break;
                }
                timeBlock = build.createBlock(id + "_Time", PAnimationChannelType::find("Time"),
                                              static_cast<uint32_t>(times.size()), result);
                if (timeBlock == nullptr) {
                    return result;
                }
                std::copy(times.begin(), times.end(), timeBlock->getKeys());
            }
            const PAnimationChannelType* type = record.targetType;
            const uint32_t width = type->getComponentCount();
            // Made anew for each record because the entries depend on the width of the record's
            // type. It has to last through the reader calls below.
            PDaeBindingSamplerFreelist samplerFreelist;
            PDaeAnimationOverrideBinding binding;
            binding.group = &group;
            for (const PDaeColladaChannelGroupChannel* c = group.channels; c != nullptr; c = c->next) {
                result = addSamplerBindings(samplerFreelist, binding, *c->channel, width, width);
                // Only lack of memory ends the build. A channel without a sampler adds no entries,
                // and the reader falls back to its defaults.
                if (result == PE_RESULT_OUT_OF_MEMORY) {
                    return result;
                }
            }
            const auto keyCount = static_cast<uint32_t>(times.size());
            const std::string typeName = type->getName();
            // A morph record has valueCount weights, but each becomes a channel of its own with
            // one float per key. The reader gives all weights of one time together, so they are
            // spread over the blocks: weight i of key k goes to place k of block i.
            if (typeName == "MorphTargetWeight1") {
                const uint32_t n = record.valueCount;
                std::vector<PAnimationChannelDataBlock*> values;
                for (uint32_t i = 0; i < n; ++i) {
                    values.push_back(build.createBlock(id + "_" + typeName + "_Value" + std::to_string(i),
                                                       type, keyCount, result));
                    if (values.back() == nullptr) {
                        return result;
                    }
                }
                std::vector<float> weights(n);
                for (uint32_t k = 0; k < keyCount; ++k) {
                    record.reader(record, weights.data(), &binding, 1, times[k]);
                    for (uint32_t i = 0; i < n; ++i) {
                        values[i]->getKeys()[k] = weights[i];
                    }
                }
                for (uint32_t i = 0; i < n; ++i) {
                    // The index after '#' tells the weights apart in the channel target, as all
                    // channels of the record share one target name.
                    if (build.createChannel(id + "_" + typeName, timeBlock, values[i],
                                            record.targetName + "#" + std::to_string(i), result) == nullptr) {
                        return result;
                    }
                }
                continue;
            }
            PAnimationChannelDataBlock* valueBlock =
                build.createBlock(id + "_" + typeName + "_Value", type, keyCount, result);
            if (valueBlock == nullptr) {
                return result;
            }
            for (uint32_t k = 0; k < keyCount; ++k) {
                // Key k starts at float k * width: with a width of 4, keys 0, 1 and 2 start at 0,
                // 4 and 8. The reader must not write more than width floats, or it would run into
                // the next key.
                record.reader(record, valueBlock->getKeys() + k * width, &binding, 1, times[k]);
            }
            if (build.createChannel(id + "_" + typeName, timeBlock, valueBlock, record.targetName, result) ==
                nullptr) {
                return result;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Channels whose every key equals the first become constant entries; the animation keeps the time
// range they covered.
PResult foldConstantChannels(PAnimationBuild& build)
{
    // Has to run before attachChannels, so that a folded channel is deleted before the animation
    // refers to it.
    PAnimation& animation = *build.animation;
    float start = 0.0f;
    float end = 0.0f;
    bool ranged = animation.getExplicitTimeRange(start, end) == PE_RESULT_NO_ERROR;
    // Goes from the last entry to the first. dropChannel moves the last entry into the freed
    // place, and with this direction that entry has already been looked at.
    for (size_t i = build.entries.size(); i-- > 0;) {
        PAnimationChannel* channel = build.entries[i].channel;
        const PAnimationChannelDataBlock* values = channel->getValueBlock();
        if (values == nullptr || values->getKeyCount() == 0) {
            continue;
        }
        const uint32_t width = values->getComponentCount();
        const float* keys = values->getKeys();
        // Every key equals the first exactly when every key equals the one before it: the keys
        // compare with themselves one key on, in one pass.
        const size_t following = size_t(values->getKeyCount() - 1) * width * sizeof(float);
        // With 4 keys of 3 floats, 36 bytes are compared: floats 0 to 8 against floats 3 to 11. A
        // single key compares zero bytes and is folded as well. The comparison is by bits, so 0.0
        // and -0.0 count as different and the channel keeps its keys.
        if (std::memcmp(keys, keys + width, following) != 0) {
            continue;
        }
        const uint32_t n = animation.getConstantChannelCount();
        // Four floats are passed on; narrower types leave the rest at zero.
        float value[4] = {};
        std::copy(keys, keys + std::min(width, 4u), value);
        // The list grows by one and the new last place, n, is then filled in step by step. An
        // error half way is returned, and the caller discards the animation.
        PResult result = animation.setConstantChannelCount(n + 1);
        if (result == PE_RESULT_NO_ERROR) {
            result = animation.setConstantChannelKeyType(n, values->getKeyType());
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = animation.setConstantChannelTarget(n, build.entries[i].target.c_str());
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = animation.setConstantChannelValue(n, value);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        float first = 0.0f;
        float last = 0.0f;
        // Taken before the channel is dropped, as a constant entry has no times of its own.
        // Folding ranges 0 to 2 and 1 to 5 gives 0 to 5.
        if (channel->getTimeRange(first, last) == PE_RESULT_NO_ERROR) {
            start = ranged ? std::min(start, first) : first;
            end = ranged ? std::max(end, last) : last;
            ranged = true;
        }
        build.dropChannel(channel);
    }
    build.dropUnusedBlocks();
    // With no range set before and nothing folded, the animation is left without an explicit
    // range.
    return ranged ? animation.setExplicitTimeRange(start, end) : PE_RESULT_NO_ERROR;
}

} // namespace

// Adds times inside large turns. A quaternion key holds an orientation and not a number of turns,
// so a step of 360 degrees between two keys would otherwise look like no movement. The binding
// must already hold the entries of its channels.
PResult addRotationSplitTimes(const PDaeAnimationOverrideBinding& binding, const domChannel& channel,
                              uint32_t rowLength, std::vector<float>& times)
{
    colladaTargetPath path;
    parseTargetPath(channel, path);
    const int32_t component = getTargetComponent(path, rowLength);
    // Value 3 is the angle and -1 stands for the whole element, which includes it. A channel that
    // drives only another value adds no split times.
    if (component != 3 && component != -1) {
        return PE_RESULT_NO_ERROR;
    }
    std::vector<float> keys;
    appendInputTimes(channel, keys);
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const float t0 = keys[i];
        const float t1 = keys[i + 1];
        // Taken in double so that the difference of two large float angles does not overflow.
        const double turn = std::fabs(static_cast<double>(evaluateBinding(&binding, 3, 0.0f, t1)) -
                                      static_cast<double>(evaluateBinding(&binding, 3, 0.0f, t0)));
        // An infinite or undefined turn has no usable number of splits and could not be converted
        // to an integer.
        if (!std::isfinite(turn)) {
            continue;
        }
        // Unless the cap applies, each step stays below 90 degrees: a turn of 200 gives k = 2 and
        // three steps of about 67, a turn of exactly 90 gives k = 1 and two steps of 45.
        const auto k = static_cast<uint32_t>(std::min(std::floor(turn / 90.0), double(kMaxRotationSplits)));
        for (uint32_t s = 1; s <= k; ++s) {
            // Spaces the new times evenly and leaves out both ends, which are keys already: for t0
            // = 0, t1 = 3 and k = 2 it adds 1 and 2.
            times.push_back(t0 + static_cast<float>(s) / static_cast<float>(k + 1) * (t1 - t0));
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Returns the finished animation, already a member of the set, or null with the error in result
// when result is given. No matching targets is not an error: the animation then simply has no
// channels.
PAnimation* createColladaAnimation(PColladaLoader1_4& loader, PDatabase* database, PAnimationSet* set,
                                   const char* name, const daeElement* owner,
                                   const std::vector<const domAnimation*>& animations, PResult* result,
                                   PColladaNodeBakes* bakes)
{
    PResult status = PE_RESULT_NO_ERROR;
    // Each return goes through here so that the caller's result is filled on success and failure
    // alike. It reads status at the time of the call, so status must be set first.
    const auto finish = [&](PAnimation* animation) {
        if (result != nullptr) {
            *result = status;
        }
        return animation;
    };
    uint32_t count = 0;
    for (const domAnimation* animation : animations) {
        countChannels(*animation, count);
    }
    PGroupedChannels grouped;
    grouped.groups.reserve(count);
    grouped.paths.reserve(count);
    for (const domAnimation* animation : animations) {
        status = groupChannels(*animation, grouped);
        if (status != PE_RESULT_NO_ERROR) {
            return finish(nullptr);
        }
    }
    // Group order by target, ties in document order on every machine.
    std::vector<size_t> order(grouped.groups.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Sorts indices, so groups and paths stay in step. Groups never compare equal to each other,
    // as groupChannels would have joined them; this also keeps a path without a sub name from
    // standing beside others of its element, which would make the order inconsistent.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return compareTargetPaths(*grouped.paths[a], *grouped.paths[b]) < 0;
    });
    std::vector<PDaeChannelGroup> groups;
    std::vector<const colladaTargetPath*> paths;
    for (const size_t i : order) {
        // Copies the group and resolves the copy. The channel list and the path are shared with
        // grouped, which therefore stays alive to the end of the function.
        groups.push_back(grouped.groups[i]);
        paths.push_back(grouped.paths[i].get());
        resolveTargets(loader, groups.back(), *paths.back());
    }

    PAnimationBuild build(loader, database, bakes);
    // An animation without a name is named after its owner's address, so unnamed clips of one
    // document ask for different names.
    const PUniqueName animationName =
        name != nullptr && name[0] != '\0'
            ? PUniqueName(database, "%s", name)
            : PUniqueName(database, "RuvivAnim%p", static_cast<const void*>(owner));
    status = database->createObject(animationName.c_str(), build.animation);
    if (build.animation == nullptr) {
        status = status != PE_RESULT_NO_ERROR ? status : PE_RESULT_OUT_OF_MEMORY;
        return finish(nullptr);
    }
    // The animation joins the set before it has channels. From this point on an error must go
    // through discardAll, which takes it out again.
    status = set->addAnimation(build.animation);
    // Each step runs only when the one before succeeded. Folding needs all channels made, and
    // attaching needs the folding done, because channels are deleted until then.
    if (status == PE_RESULT_NO_ERROR) {
        status = buildNodeChannels(build, groups, paths);
    }
    if (status == PE_RESULT_NO_ERROR) {
        status = buildRecordChannels(build, groups, paths);
    }
    if (status == PE_RESULT_NO_ERROR) {
        status = foldConstantChannels(build);
    }
    if (status == PE_RESULT_NO_ERROR) {
        status = build.attachChannels();
    }
    if (status != PE_RESULT_NO_ERROR) {
        build.discardAll(set);
        return finish(nullptr);
    }
    return finish(build.animation);
}

// The mere presence of a clip library switches to clips: animations that no clip refers to are
// then not converted. The first failure ends the step, while animations finished before it stay in
// the set.
PResult PColladaLoader1_4::processAnimations(domCOLLADA& root)
{
    if (root.libraryAnimationClips.getCount() == 0 && root.libraryAnimations.getCount() == 0) {
        return PE_RESULT_NO_ERROR;
    }
    PAnimationSet* set = nullptr;
    // A set made earlier in the same database is extended. An object of that name but another
    // class is left alone, and a new set is made under a unique name.
    PObject* existing = database->findObject("animationSet");
    if (existing != nullptr && existing->isA(&PAnimationSet::classDescriptor)) {
        set = static_cast<PAnimationSet*>(existing);
    } else {
        const PResult result = database->createObject(PUniqueName(database, "animationSet").c_str(), set);
        if (set == nullptr) {
            return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
        }
    }
    PResult result = PE_RESULT_NO_ERROR;
    // Clips that share animations bake each node run once.
    PColladaNodeBakes bakes;
    if (root.libraryAnimationClips.getCount() == 0) {
        // Without clips, each library becomes one animation that holds all its top-level
        // animations and bears the library's id.
        for (uint32_t l = 0; l < root.libraryAnimations.getCount(); ++l) {
            const domAnimationLibrary* library = root.libraryAnimations.get(l);
            if (library == nullptr) {
                continue;
            }
            std::vector<const domAnimation*> animations;
            for (uint32_t a = 0; a < library->animation.getCount(); ++a) {
                if (const domAnimation* animation = library->animation.get(a)) {
                    animations.push_back(animation);
                }
            }
            if (createColladaAnimation(*this, database, set, library->getId(), library, animations, &result,
                                       &bakes) == nullptr) {
                return result;
            }
        }
    }
    for (uint32_t l = 0; l < root.libraryAnimationClips.getCount(); ++l) {
        const domAnimationClipLibrary* library = root.libraryAnimationClips.get(l);
        for (uint32_t c = 0; library != nullptr && c < library->animationClip.getCount(); ++c) {
            const domAnimationClip* clip = library->animationClip.get(c);
            if (clip == nullptr) {
                continue;
            }
            std::vector<const domAnimation*> animations;
            for (uint32_t i = 0; i < clip->instanceAnimation.getCount(); ++i) {
                const domAnimationInstance* instance = clip->instanceAnimation.get(i);
                // Instances that do not lead to an animation are passed over, and the clip is
                // still created from the others.
                if (const auto* animation =
                        instance != nullptr ? daeCast<domAnimation>(instance->url.getTarget()) : nullptr) {
                    animations.push_back(animation);
                }
            }
            PAnimation* animation = createColladaAnimation(*this, database, set, clip->clipName.get(), clip,
                                                           animations, &result, &bakes);
            if (animation == nullptr) {
                return result;
            }
            float start = clip->start.value;
            float end = clip->end.value;
            // A clip without an end runs to the end of its animation. getTimeRange overwrites both
            // ends, so the clip's own start is put back: start 1 over keys from 0 to 4 trims to 1
            // to 4.
            if (!clip->end.present && animation->getTimeRange(start, end) == PE_RESULT_NO_ERROR) {
                start = clip->start.value;
            }
            (void)animation->trim(start, end);
        }
    }
    // Done once, after the last animation has joined the set.
    return set->rebuildTargets();
}

// The readers of the animated-target records.

void readUserAttributeValue(const colladaAnimatedTarget&, float* out,
                            const PDaeAnimationOverrideBinding* binding, int animating, float time)
{
    // An attribute has one value. Zero serves as the default both without animation and when the
    // binding has no sampler for it.
    out[0] = binding != nullptr && animating == 1 ? evaluateBinding(binding, 0, 0.0f, time) : 0.0f;
}

void readLightColorValue(const colladaAnimatedTarget&, float* out,
                         const PDaeAnimationOverrideBinding* binding, int animating, float time)
{
    // Writes four floats whatever the record says, so out must have room for four. A component
    // without a sampler, such as an alpha that is not animated, reads 0.
    for (int32_t i = 0; i < 4; ++i) {
        out[i] = binding != nullptr && animating == 1 ? evaluateBinding(binding, i, 0.0f, time) : 0.0f;
    }
}

void readShaderParameterValue(const colladaAnimatedTarget& record, float* out,
                              const PDaeAnimationOverrideBinding* binding, int animating, float time)
{
    // Sixteen places, enough for the largest parameter type taken below, a 4x4 matrix.
    float defaults[16] = {};
    const char* hash = std::strrchr(record.targetName.c_str(), '#');
    const auto* effect = daeCast<domEffect>(record.element);
    // Only the effect's first Cg profile is searched for the parameter's own value.
    const domCgProfile* profile = effect != nullptr ? effect->profileCG.get(0) : nullptr;
    if (hash != nullptr && profile != nullptr) {
        // The opposite direction of the mapping in skipsRecord: from the Cg name in the record's
        // target to the sid used in the document.
        const std::string sid = mapCgNameToParameterSid(effect, hash + 1);
        for (uint32_t p = 0; p < profile->newparam.getCount(); ++p) {
            const domNewParam* param = profile->newparam.get(p);
            if (param == nullptr || std::strcmp(param->getSid(), sid.c_str()) != 0) {
                continue;
            }
            // Copies the value if the parameter has one of this type. The chain of || below stops
            // at the first type present, so at most one value is taken and the defaults otherwise
            // stay zero.
            const auto take = [&](const auto* value) {
                if (value == nullptr) {
                    return false;
                }
                std::copy(value->getValues(), value->getValues() + value->kValueCount, defaults);
                return true;
            };
            (void)(take(param->valueFloat) || take(param->valueFloat2) || take(param->valueFloat3) ||
                   take(param->valueFloat4) || take(param->valueFloat3x4) || take(param->valueFloat4x4));
            // The first parameter with the sid ends the search, even when it has no value of a
            // type listed here.
            break;
        }
    }
    // At most four floats are written, even for a matrix parameter, whose further values are read
    // but not passed on.
    const uint32_t width =
        record.targetType != nullptr ? std::min(record.targetType->getComponentCount(), 4u) : 4u;
    // Components without a sampler keep the parameter's own value: with a float3 of (1, 2, 3) and
    // only Y animated, the result is 1, the sampled Y and 3.
    for (uint32_t i = 0; i < width; ++i) {
        out[i] = binding != nullptr && animating == 1
                     ? evaluateBinding(binding, static_cast<int32_t>(i), defaults[i], time)
                     : defaults[i];
    }
}

} // namespace Ruviv
