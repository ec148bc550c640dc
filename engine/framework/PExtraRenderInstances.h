#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PModifierNetwork;
class PObject;
class PRenderDataSource;
class PSegmentSet;
class PShaderInstance;
class PVisibleRenderNode;

namespace Extra {

// Creators that attach drawable content to a render node: each makes render instances in the
// node's database (names made unique from the base named below), adds them to the node and links
// their sources, index source ("indices") and shader instance. A creator that fails deletes the
// instance it was building and returns the engine's failure; 1 for a null node or data source. The
// segment-set forms run the single-source form for each non-null data source of the set in index
// order and stop at the first failure, keeping the instances made before it. Main thread, with the
// database held for writing when other threads may load into it.

// A render stream instance "instance..." drawing dataSource with its own index source.
[[nodiscard]] PResult createRenderInstance(PVisibleRenderNode* node, PRenderDataSource* dataSource,
                                           PShaderInstance* shaderInstance);
[[nodiscard]] PResult createRenderInstances(PVisibleRenderNode* node, PSegmentSet* segmentSet,
                                            PShaderInstance* shaderInstance);
// A render stream multi-instance "multiInstance..." drawing dataSource instanceCount times, with
// instanceDataSource as its second, per-instance source.
[[nodiscard]] PResult createMultiInstance(PVisibleRenderNode* node, PRenderDataSource* dataSource,
                                          PRenderDataSource* instanceDataSource,
                                          PShaderInstance* shaderInstance, uint32_t instanceCount);
[[nodiscard]] PResult createMultiInstances(PVisibleRenderNode* node, PSegmentSet* segmentSet,
                                           PRenderDataSource* instanceDataSource,
                                           PShaderInstance* shaderInstance, uint32_t instanceCount);
// For each plain render stream instance of sourceNode (modifier network instances are left out), a
// multi-instance "instancedInstance..." on targetNode with the same sources plus instanceDataSource
// and the same index source. shader is a shader instance to use, or a shader group: then each new
// instance gets a new shader instance "<group>Instance..." of it carrying the old instance's
// parameter values. 5 when shader is neither. The old instances stay. The first failure (that
// instance and its new shader instance are deleted).
[[nodiscard]] PResult createInstancedInstances(PVisibleRenderNode* targetNode, PVisibleRenderNode* sourceNode,
                                               PRenderDataSource* instanceDataSource, uint32_t instanceCount,
                                               PObject* shader);

// A modifier network instance "instance..." drawing dataSource through network: the network is set
// before the shader instance, so the shader's stream inputs bind to the network's outputs.
[[nodiscard]] PResult createModifierNetworkInstance(PVisibleRenderNode* node, PRenderDataSource* dataSource,
                                                    PShaderInstance* shaderInstance,
                                                    PModifierNetwork* network);
[[nodiscard]] PResult createModifierNetworkInstances(PVisibleRenderNode* node, PSegmentSet* segmentSet,
                                                     PShaderInstance* shaderInstance,
                                                     PModifierNetwork* network);
// A modifier network multi-instance "multiInstance..." drawing dataSource through network
// instanceCount times, with instanceDataSource as its second source. 5 for a packet (culling)
// network, which a multi-instance does not take.
[[nodiscard]] PResult createModifierNetworkMultiInstance(PVisibleRenderNode* node,
                                                         PRenderDataSource* dataSource,
                                                         PRenderDataSource* instanceDataSource,
                                                         PShaderInstance* shaderInstance,
                                                         PModifierNetwork* network, uint32_t instanceCount);
[[nodiscard]] PResult createModifierNetworkMultiInstances(PVisibleRenderNode* node, PSegmentSet* segmentSet,
                                                          PRenderDataSource* instanceDataSource,
                                                          PShaderInstance* shaderInstance,
                                                          PModifierNetwork* network, uint32_t instanceCount);
// Replaces every render stream instance of the node that has a shader instance and draws a data
// source of the node's segment set by a modifier network instance "mni..." of network with the same
// shader instance. Its sources are the old instance's, or with replacementSegmentSet the data sources
// at the same indices of that set (an instance whose index has none there stays as it is). The old
// instance is deleted once the new one is built; a new one that fails is deleted and the old one
// keeps drawing. 0 without converting anything when the node draws no segment set; otherwise the
// last instance's result, or the first failure to make an instance.
[[nodiscard]] PResult convertToModifierNetworkInstances(PVisibleRenderNode* node, PModifierNetwork* network,
                                                        PSegmentSet* replacementSegmentSet);

} // namespace Extra

} // namespace Ruviv
