#pragma once

#include "base/PError.h"
#include "render/PSegmentSet.h"

namespace Ruviv {

class PClassDescriptor;
class PRenderDataSource;
class PRenderInstance;
class PVisibleRenderNode;

namespace Extra::detail {

// Creates an object of the render instance class `descriptor` named uniquely from baseName in the
// node's database and adds it to the node's list. result: 13 when it cannot be named or made, the
// database's failure to file it, else the node's failure to take it. The object is returned
// whenever it was made, also when the node refused it.
PRenderInstance* createNodeRenderInstance(PVisibleRenderNode* node, const PClassDescriptor* descriptor,
                                          const char* baseName, PResult& result);

// createNodeRenderInstance of class T, then build(T*) while the result is 0; on failure the
// instance is deleted. build answers a PResult.
template <typename T, typename Build>
PResult buildNodeRenderInstance(PVisibleRenderNode* node, const char* baseName, Build build)
{
    PResult result = PE_RESULT_NO_ERROR;
    T* instance = static_cast<T*>(createNodeRenderInstance(node, &T::classDescriptor, baseName, result));
    if (result == PE_RESULT_NO_ERROR) {
        result = build(instance);
    }
    if (result != PE_RESULT_NO_ERROR) {
        // The instance leaves the node's list and its links as it is destroyed.
        delete instance;
    }
    return result;
}

// create(source) for each non-null data source of the set in index order; the first failure ends
// the walk and is returned. 1 for a null set.
template <typename Create> PResult forEachSegmentSource(const PSegmentSet* segmentSet, Create create)
{
    if (segmentSet == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    for (uint32_t i = 0; i < segmentSet->getSegmentCount(); ++i) {
        if (PRenderDataSource* source = segmentSet->getRenderDataSource(i)) {
            PResult result = create(source);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Extra::detail

} // namespace Ruviv
