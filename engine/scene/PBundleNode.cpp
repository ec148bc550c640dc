/*
 * Describes the node class as BUNDLENODE, derived from PNode and without attributes of its own.
 */
#include "scene/PBundleNode.h"

namespace Ruviv {

PClassDescriptor PBundleNode::classDescriptor("BUNDLENODE", &createInstance<PBundleNode>,
                                              &PNode::classDescriptor, nullptr, 0);

} // namespace Ruviv
