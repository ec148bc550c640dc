/*
 * Describes the joint class and moves a joint among its siblings, but not when the base class
 * refuses the parent.
 */
#include "scene/PJointNode.h"

namespace Ruviv {

PClassDescriptor PJointNode::classDescriptor("JOINTNODE", &createInstance<PJointNode>,
                                             &PNode::classDescriptor, nullptr, 0);

PResult PJointNode::setParent(PNode* parent)
{
    PResult result = PNode::setParent(parent);
    return result == PE_RESULT_NO_ERROR ? moveToFront() : result;
}

} // namespace Ruviv
