/*
 * Takes an animation network apart in three stages: collect every node while the network can still
 * be asked for them, cut the links between them, then delete the instance and the nodes. The
 * collected list holds no duplicates, which is what allows the last loop to delete each entry
 * without further checks.
 */
#include "Foundation/AnimationNetworkTeardown.h"

#include "animation/PAnimationHierarchyNode.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationTargetBlenderController.h"

#include <cstdint>
#include <vector>

namespace {

void gather(std::vector<Ruviv::PAnimationHierarchyNode*>& nodes, Ruviv::PAnimationHierarchyNode* node)
{
    if (node == nullptr) {
        return;
    }
    for (const Ruviv::PAnimationHierarchyNode* known : nodes) {
        if (known == node) {
            return;
        }
    }
    nodes.push_back(node);
}

} // namespace

void destroyAnimationNetwork(Ruviv::PAnimationNetworkInstance* network)
{
    if (network == nullptr) {
        return;
    }
    std::vector<Ruviv::PAnimationHierarchyNode*> nodes;
    Ruviv::PAnimationTargetBlenderController* root = network->getTarget();
    gather(nodes, root);
    if (root != nullptr) {
        for (uint32_t i = 0; i < root->getInputCount(); ++i) {
            Ruviv::PObject* input = root->getInput(i);
            // Inputs are plain engine objects, so the type is checked before the cast; inputs of
            // other kinds are not collected and not deleted here.
            if (input != nullptr && input->getType()->isA(&Ruviv::PAnimationHierarchyNode::classDescriptor)) {
                gather(nodes, static_cast<Ruviv::PAnimationHierarchyNode*>(input));
            }
        }
    }
    for (uint32_t i = 0; i < network->getNodeCount(); ++i) {
        gather(nodes, network->getNodeRecord(i)->node);
    }
    for (Ruviv::PAnimationHierarchyNode* node : nodes) {
        // Counts down from the last input, so clearing one cannot shift those still to be visited.
        // With three inputs i takes 2, 1 and 0; with none the body never runs.
        for (uint32_t i = node->getInputCount(); i-- > 0;) {
            (void)node->setInput(i, nullptr);
        }
    }
    delete network;
    for (Ruviv::PAnimationHierarchyNode* node : nodes) {
        delete node;
    }
}
