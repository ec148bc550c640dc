/*
 * Creates render instances driven by a modifier network on a node, either from data sources or by
 * converting the stream instances the node already has. The creating functions pass a setup
 * callback to buildNodeRenderInstance that links the sources, then sets the network, then the
 * shader instance, stopping at the first failure. The segment set variants repeat this for the
 * sources that forEachSegmentSource visits. Conversion walks the node's instance list, matches
 * sources to the node's segment set by index, and swaps each old instance for a new one only once
 * the new one is fully set up.
 */
#include "framework/PExtraRenderInstances.h"

#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PModifierNetworkMultiInstance.h"
#include "core/PLinkHandler.h"
#include "framework/PExtraScene.h"
#include "framework/detail/ExtraInstanceCreation.h"
#include "framework/detail/ExtraSegmentSources.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStreamInstance.h"
#include "render/PSegmentSet.h"
#include "render/PShaderInstance.h"
#include "render/PVisibleRenderNode.h"

namespace Ruviv::Extra {

namespace {

// Marks a missing source. It is the largest uint32_t, so it cannot collide with an index returned
// by indexInSet, which is below the segment count.
constexpr uint32_t kNotInSet = 0xFFFFFFFFu;

// A null source is never looked up, so an empty segment slot cannot match it; the result is
// kNotInSet.
uint32_t indexInSet(const PSegmentSet& set, const PRenderDataSource* source)
{
    for (uint32_t i = 0; source != nullptr && i < set.getSegmentCount(); ++i) {
        if (set.getRenderDataSource(i) == source) {
            return i;
        }
    }
    return kNotInSet;
}

// The index within the node's set of the first of the instance's sources that the set owns.
uint32_t firstSetSource(const PSegmentSet& set, const PRenderStreamInstance& instance)
{
    // The search ends at the first source owned by the set, even if indexInSet then fails to find
    // it among the segments. Sources with another owner are passed over.
    for (uint32_t i = 0; i < instance.getSourceCount(); ++i) {
        const PRenderDataSource* source = instance.getSource(i);
        if (source != nullptr && source->getOwner() == &set) {
            return indexInSet(set, source);
        }
    }
    return kNotInSet;
}

// The old instance's sources on the new one: the same ones, or their counterparts in the
// replacement set; the index source follows its source.
PResult copyConvertedSources(const PRenderStreamInstance& old, PModifierNetworkInstance& converted,
                             const PSegmentSet& set, const PSegmentSet& target)
{
    PLinkHandler& handler = getDefaultLinkHandler();
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < old.getSourceCount() && result == PE_RESULT_NO_ERROR; ++i) {
        PRenderDataSource* source = old.getSource(i);
        if (source == nullptr) {
            continue;
        }
        PRenderDataSource* replacement = source;
        // Comparing addresses tells the two modes apart. With the same set, every non-null source
        // is carried over, including those the set does not hold. With a replacement, source 2 of
        // the old set becomes source 2 of the new one, and a source without a counterpart is left
        // out.
        if (&target != &set) {
            const uint32_t index = indexInSet(set, source);
            replacement = index != kNotInSet ? target.getRenderDataSource(index) : nullptr;
            if (replacement == nullptr) {
                continue;
            }
        }
        result = converted.addSource(replacement, handler);
        // The test uses the old source, because `replacement` may be a different object; the new
        // instance gets the replacement as its index source, right after it was added.
        if (result == PE_RESULT_NO_ERROR && old.getIndices() == source) {
            result = converted.setIndices(replacement, handler);
        }
    }
    return result;
}

// One conversion: the new instance replaces the old one on success. `made` is false when no
// instance could be created, which ends the whole operation.
PResult convertInstance(PVisibleRenderNode* node, PRenderStreamInstance* old, PModifierNetwork* network,
                        const PSegmentSet& set, const PSegmentSet& target, bool& made)
{
    PResult result = PE_RESULT_NO_ERROR;
    PRenderInstance* created =
        detail::createNodeRenderInstance(node, &PModifierNetworkInstance::classDescriptor, "mni", result);
    // Only creation decides `made`. Later failures are returned with `made` true, which lets the
    // caller go on with the next instance.
    made = result == PE_RESULT_NO_ERROR;
    if (!made) {
        detail::discardNodeRenderInstance(created);
        return result;
    }
    auto* converted = static_cast<PModifierNetworkInstance*>(created);
    result = copyConvertedSources(*old, *converted, set, target);
    if (result == PE_RESULT_NO_ERROR) {
        result = converted->setNetwork(network, true);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = converted->setShaderInstance(old->getShaderInstance(), true);
    }
    // Exactly one of the two is discarded: the old instance after a complete setup, otherwise the
    // new one. The old instance must live until here, since its sources and shader instance are
    // read above.
    detail::discardNodeRenderInstance(result == PE_RESULT_NO_ERROR ? static_cast<PRenderInstance*>(old)
                                                                   : created);
    return result;
}

} // namespace

PResult createModifierNetworkInstance(PVisibleRenderNode* node, PRenderDataSource* dataSource,
                                      PShaderInstance* shaderInstance, PModifierNetwork* network)
{
    if (node == nullptr || dataSource == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // The callback's result tells buildNodeRenderInstance whether the setup worked. Each step runs
    // only if the one before it succeeded, so the shader instance is set last, on an instance that
    // has its sources and network.
    return detail::buildNodeRenderInstance<PModifierNetworkInstance>(
        node, "instance", [&](PModifierNetworkInstance* instance) {
            PResult result = detail::linkSources(instance, dataSource, nullptr, dataSource);
            if (result == PE_RESULT_NO_ERROR) {
                result = instance->setNetwork(network, true);
            }
            return result == PE_RESULT_NO_ERROR ? instance->setShaderInstance(shaderInstance, true) : result;
        });
}

PResult createModifierNetworkInstances(PVisibleRenderNode* node, PSegmentSet* segmentSet,
                                       PShaderInstance* shaderInstance, PModifierNetwork* network)
{
    // Node and source are checked for null inside createModifierNetworkInstance, once per visited
    // source, so there is no check here.
    return detail::forEachSegmentSource(segmentSet, [&](PRenderDataSource* source) {
        return createModifierNetworkInstance(node, source, shaderInstance, network);
    });
}

PResult createModifierNetworkMultiInstance(PVisibleRenderNode* node, PRenderDataSource* dataSource,
                                           PRenderDataSource* instanceDataSource,
                                           PShaderInstance* shaderInstance, PModifierNetwork* network,
                                           uint32_t instanceCount)
{
    if (node == nullptr || dataSource == nullptr || instanceDataSource == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    return detail::buildNodeRenderInstance<PModifierNetworkMultiInstance>(
        node, "multiInstance", [&](PModifierNetworkMultiInstance* instance) {
            // Differs from the single-instance setup in two ways: the instance count is set before
            // the sources are linked, and a second source with the per-instance data is linked
            // along with the geometry.
            instance->setInstanceCount(instanceCount);
            PResult result = detail::linkSources(instance, dataSource, instanceDataSource, dataSource);
            if (result == PE_RESULT_NO_ERROR) {
                result = instance->setNetwork(network, true);
            }
            return result == PE_RESULT_NO_ERROR ? instance->setShaderInstance(shaderInstance, true) : result;
        });
}

PResult createModifierNetworkMultiInstances(PVisibleRenderNode* node, PSegmentSet* segmentSet,
                                            PRenderDataSource* instanceDataSource,
                                            PShaderInstance* shaderInstance, PModifierNetwork* network,
                                            uint32_t instanceCount)
{
    // Every instance made here shares the same instance data source and the same count; only the
    // geometry source changes from one to the next.
    return detail::forEachSegmentSource(segmentSet, [&](PRenderDataSource* source) {
        return createModifierNetworkMultiInstance(node, source, instanceDataSource, shaderInstance, network,
                                                  instanceCount);
    });
}

PResult convertToModifierNetworkInstances(PVisibleRenderNode* node, PModifierNetwork* network,
                                          PSegmentSet* replacementSegmentSet)
{
    if (node == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PSegmentSet* set = findSegmentSetOfNode(node, nullptr);
    // A node without a segment set has nothing to convert, which counts as success.
    if (set == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    // Without a replacement, `target` refers to the node's own set, and copyConvertedSources
    // recognises this by address. Passing that same set explicitly therefore acts just like
    // passing null.
    const PSegmentSet& target = replacementSegmentSet != nullptr ? *replacementSegmentSet : *set;
    PResult result = PE_RESULT_NO_ERROR;
    // The next instance is taken before the current one may be deleted; new instances go to the
    // head of the list, so the walk never meets them.
    PRenderInstance* next = nullptr;
    for (PRenderInstance* instance = node->getFirstRenderInstance(); instance != nullptr; instance = next) {
        next = instance->getNextRenderInstance();
        // The class test must come before the cast below. Instances without a shader instance stay
        // as they are, since there would be none to hand to the new instance.
        if (instance->getShaderInstance() == nullptr ||
            !instance->isA(&PRenderStreamInstance::classDescriptor)) {
            continue;
        }
        auto* old = static_cast<PRenderStreamInstance*>(instance);
        const uint32_t index = firstSetSource(*set, *old);
        // Leaves alone instances that draw nothing from this set, and those whose segment has no
        // source in the target.
        if (index == kNotInSet || target.getRenderDataSource(index) == nullptr) {
            continue;
        }
        bool made = false;
        result = convertInstance(node, old, network, *set, target, made);
        // Stops only when no instance could be created. If a later setup step fails, the old
        // instance stays on the node and the walk continues, so the value returned at the end
        // belongs to the last conversion tried.
        if (!made) {
            return result;
        }
    }
    return result;
}

} // namespace Ruviv::Extra
