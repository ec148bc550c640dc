/*
 * Builds render instances and attaches them to a visible render node. The public creators check
 * their pointers, then give detail::buildNodeRenderInstance a base name and a lambda that fills
 * the new instance: sources and index source first, shader instance after them. The segment-set
 * forms repeat the single-source form for the sources of a set, while the instancing form walks
 * another node's instances and copies their sources. The detail functions at the top create,
 * discard and link instances.
 */
#include "framework/PExtraRenderInstances.h"

#include "animation/PModifierNetworkInstance.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "framework/detail/ExtraInstanceCreation.h"
#include "framework/detail/ExtraSegmentSources.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStreamInstance.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PVisibleRenderNode.h"

namespace Ruviv::Extra {

namespace detail {

// Makes an instance of the described class, puts it in the node's database and then on the node. A
// null return means that nothing was made. A non-null return can still come with a failure in
// result, when addObject or addRenderInstance refused it, so the caller has to test result and
// pass the instance to discardNodeRenderInstance on failure.
PRenderInstance* createNodeRenderInstance(PVisibleRenderNode* node, const PClassDescriptor* descriptor,
                                          const char* baseName, PResult& result)
{
    if (node == nullptr) {
        result = PE_RESULT_NULL_POINTER_ARGUMENT;
        return nullptr;
    }
    PDatabase* database = node->getDatabase();
    PUniqueName name(database, "%s", baseName);
    PObject* object = nullptr;
    if (name.c_str() == nullptr ||
        database->instantiateObject(descriptor, name.c_str(), object) != PE_RESULT_NO_ERROR) {
        // Any failure of instantiateObject is reported under this one code, not only a lack of
        // memory.
        result = PE_RESULT_OUT_OF_MEMORY;
        return nullptr;
    }
    auto* instance = static_cast<PRenderInstance*>(object);
    result = database->addObject(instance);
    if (result == PE_RESULT_NO_ERROR) {
        result = node->addRenderInstance(instance);
    }
    return instance;
}

// Undoes createNodeRenderInstance in reverse: off the node, out of the database, then deleted,
// which comes last because both earlier steps still use the instance. Null is accepted because
// createNodeRenderInstance can return it, and an instance that reports no database skips the
// removal.
void discardNodeRenderInstance(PRenderInstance* instance)
{
    if (instance == nullptr) {
        return;
    }
    (void)instance->detachFromOwningNode();
    if (PDatabase* database = instance->getDatabase()) {
        database->removeObject(instance);
    }
    delete instance;
}

// Adds first, then second when there is one, then the index source, and stops at the first
// failure. The order fixes the positions: on a new instance first becomes source 0 and second
// source 1, which is why per-instance data is passed as second.
PResult linkSources(PRenderStreamInstance* instance, PRenderDataSource* first, PRenderDataSource* second,
                    PRenderDataSource* indices)
{
    PLinkHandler& handler = getDefaultLinkHandler();
    PResult result = instance->addSource(first, handler);
    if (result == PE_RESULT_NO_ERROR && second != nullptr) {
        result = instance->addSource(second, handler);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = instance->setIndices(indices, handler);
    }
    return result;
}

} // namespace detail

namespace {

using detail::linkSources;

// Copies the sources of `from` into `to` and appends the per-instance source.
PResult copySourcesAndAdd(const PRenderStreamInstance* from, PRenderStreamMultiInstance* to,
                          PRenderDataSource* instanceDataSource)
{
    PLinkHandler& handler = getDefaultLinkHandler();
    const uint32_t n = from->getSourceCount();
    // One slot per old source plus one for the instance data: with n = 2 the size is 3, slots 0
    // and 1 take the copies and slot 2 takes instanceDataSource. The copies keep their old
    // positions.
    PResult result = to->resizeSources(n + 1, false);
    for (uint32_t i = 0; i < n && result == PE_RESULT_NO_ERROR; ++i) {
        result = to->setSource(i, from->getSource(i), handler);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = to->setSource(n, instanceDataSource, handler);
    }
    if (result == PE_RESULT_NO_ERROR && from->getIndices() != nullptr) {
        result = to->setIndices(from->getIndices(), handler);
    }
    return result;
}

// A new shader instance of the group carrying the parameter values of `values` (when given).
PResult createGroupInstance(PShaderGroup* group, PShaderInstance* values, PShaderInstance*& created)
{
    // Cleared first so that the early return below leaves null and the caller can tell whether
    // there is anything to delete. A later failure can leave created set, and the caller then has
    // to delete it.
    created = nullptr;
    PDatabase* database = group->getDatabase();
    PUniqueName name(database, "%sInstance", group->getName());
    if (name.c_str() == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = database->createObject(name.c_str(), created);
    if (result == PE_RESULT_NO_ERROR) {
        result = created->setShaderGroup(group, getDefaultLinkHandler());
    }
    if (result == PE_RESULT_NO_ERROR && values != nullptr) {
        result = values->copyParameterValuesTo(*created, getDefaultLinkHandler());
    }
    return result;
}

// Makes one instanced copy of existing on targetNode. shader must already be known to be a shader
// group or a shader instance, because the else branch casts without a test. A group yields a new
// shader instance on each call; a shader instance is shared by the copies.
PResult createInstancedInstance(PVisibleRenderNode* targetNode, const PRenderStreamInstance* existing,
                                PRenderDataSource* instanceDataSource, uint32_t instanceCount,
                                PObject* shader)
{
    PShaderInstance* created = nullptr;
    PResult result = detail::buildNodeRenderInstance<PRenderStreamMultiInstance>(
        targetNode, "instancedInstance", [&](PRenderStreamMultiInstance* instance) {
            PResult made = copySourcesAndAdd(existing, instance, instanceDataSource);
            if (made != PE_RESULT_NO_ERROR) {
                return made;
            }
            PShaderInstance* material = nullptr;
            if (shader->isA(&PShaderGroup::classDescriptor)) {
                made = createGroupInstance(static_cast<PShaderGroup*>(shader), existing->getShaderInstance(),
                                           created);
                material = created;
            } else {
                material = static_cast<PShaderInstance*>(shader);
            }
            if (made == PE_RESULT_NO_ERROR) {
                made = instance->setShaderInstance(material, true);
            }
            instance->setInstanceCount(instanceCount);
            return made;
        });
    // Only a shader instance made from a group is deleted here. One supplied by the caller leaves
    // created null and stays untouched.
    if (result != PE_RESULT_NO_ERROR && created != nullptr) {
        delete created;
    }
    return result;
}

} // namespace

PResult createRenderInstance(PVisibleRenderNode* node, PRenderDataSource* dataSource,
                             PShaderInstance* shaderInstance)
{
    if (node == nullptr || dataSource == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    return detail::buildNodeRenderInstance<PRenderStreamInstance>(
        node, "instance", [&](PRenderStreamInstance* instance) {
            PResult result = linkSources(instance, dataSource, nullptr, dataSource);
            return result == PE_RESULT_NO_ERROR ? instance->setShaderInstance(shaderInstance, true) : result;
        });
}

PResult createRenderInstances(PVisibleRenderNode* node, PSegmentSet* segmentSet,
                              PShaderInstance* shaderInstance)
{
    return detail::forEachSegmentSource(segmentSet, [&](PRenderDataSource* source) {
        return createRenderInstance(node, source, shaderInstance);
    });
}

PResult createMultiInstance(PVisibleRenderNode* node, PRenderDataSource* dataSource,
                            PRenderDataSource* instanceDataSource, PShaderInstance* shaderInstance,
                            uint32_t instanceCount)
{
    if (node == nullptr || dataSource == nullptr || instanceDataSource == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    return detail::buildNodeRenderInstance<PRenderStreamMultiInstance>(
        node, "multiInstance", [&](PRenderStreamMultiInstance* instance) {
            instance->setInstanceCount(instanceCount);
            PResult result = linkSources(instance, dataSource, instanceDataSource, dataSource);
            return result == PE_RESULT_NO_ERROR ? instance->setShaderInstance(shaderInstance, true) : result;
        });
}

PResult createMultiInstances(PVisibleRenderNode* node, PSegmentSet* segmentSet,
                             PRenderDataSource* instanceDataSource, PShaderInstance* shaderInstance,
                             uint32_t instanceCount)
{
    // Each source gets its own multi-instance with the same instance data and count: 3 sources and
    // an instanceCount of 100 give 3 multi-instances of 100 each.
    return detail::forEachSegmentSource(segmentSet, [&](PRenderDataSource* source) {
        return createMultiInstance(node, source, instanceDataSource, shaderInstance, instanceCount);
    });
}

PResult createInstancedInstances(PVisibleRenderNode* targetNode, PVisibleRenderNode* sourceNode,
                                 PRenderDataSource* instanceDataSource, uint32_t instanceCount,
                                 PObject* shader)
{
    if (targetNode == nullptr || sourceNode == nullptr || shader == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Tested before the walk, so a wrong kind of object is refused before anything is created and
    // createInstancedInstance can rely on the type.
    if (!shader->isA(&PShaderGroup::classDescriptor) && !shader->isA(&PShaderInstance::classDescriptor)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // New instances go to the head of the target's list, so with the same node as source and
    // target the walk never meets them.
    for (PRenderInstance* existing = sourceNode->getFirstRenderInstance(); existing != nullptr;
         existing = existing->getNextRenderInstance()) {
        if (!existing->isA(&PRenderStreamInstance::classDescriptor) ||
            existing->isA(&PModifierNetworkInstance::classDescriptor)) {
            continue;
        }
        PResult result = createInstancedInstance(targetNode, static_cast<PRenderStreamInstance*>(existing),
                                                 instanceDataSource, instanceCount, shader);
        // Copies made from earlier instances stay on the target; there is no rollback of the whole
        // walk.
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::Extra
