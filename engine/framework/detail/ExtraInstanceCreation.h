#pragma once

#include "base/PError.h"

namespace Ruviv {

class PClassDescriptor;
class PRenderDataSource;
class PRenderInstance;
class PRenderStreamInstance;
class PVisibleRenderNode;

namespace Extra::detail {

// Creates an object of the render instance class `descriptor` named uniquely from baseName in the
// node's database and adds it to the node's list. result: 13 when it cannot be named or made, the
// database's failure to file it, else the node's failure to take it. The object is returned
// whenever it was made, also when the node refused it.
PRenderInstance* createNodeRenderInstance(PVisibleRenderNode* node, const PClassDescriptor* descriptor,
                                          const char* baseName, PResult& result);

// Deletes an instance a creator made or replaced: it first leaves the node's list and its database,
// so nothing finds it while it is destroyed.
void discardNodeRenderInstance(PRenderInstance* instance);

// Appends the sources to the instance (second may be null), then links `indices` as the one it
// draws with. The first failure.
PResult linkSources(PRenderStreamInstance* instance, PRenderDataSource* first, PRenderDataSource* second,
                    PRenderDataSource* indices);

// createNodeRenderInstance of class T, then build(T*) while the result is 0; on failure the
// instance is discarded. build answers a PResult.
template <typename T, typename Build>
PResult buildNodeRenderInstance(PVisibleRenderNode* node, const char* baseName, Build build)
{
    PResult result = PE_RESULT_NO_ERROR;
    T* instance = static_cast<T*>(createNodeRenderInstance(node, &T::classDescriptor, baseName, result));
    if (result == PE_RESULT_NO_ERROR) {
        result = build(instance);
    }
    if (result != PE_RESULT_NO_ERROR) {
        discardNodeRenderInstance(instance);
    }
    return result;
}

} // namespace Extra::detail

} // namespace Ruviv
