#pragma once

#include "base/PError.h"

namespace Ruviv {

class PClassDescriptor;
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

} // namespace Extra::detail

} // namespace Ruviv
