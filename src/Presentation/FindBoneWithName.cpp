/*
 * Finds a joint by the start of its name during a scene traversal, ending the walk at the match.
 */
#include "Presentation/FindBoneWithName.h"

#include "Foundation/StringUtils.h"

#include "scene/PJointNode.h"

#include <utility>

FindBoneWithName::FindBoneWithName(std::string name) : PTraversal(0), wantedName(std::move(name)) {}

Ruviv::PTraversalResult FindBoneWithName::preVisit(Ruviv::PNode* node, Ruviv::PTraversalContext*)
{
    const char* name = node->getName();
    if (node->getType()->isA(&Ruviv::PJointNode::classDescriptor) && name != nullptr &&
        startsWith(name, wantedName)) {
        // Stopping at once keeps a later match from replacing this one.
        found = node;
        return Ruviv::PTraversalResult::Stop;
    }
    return Ruviv::PTraversalResult::Continue;
}
