/*
 * Works as a stack of detached nodes, popping and destroying one per update.
 */
#include "Presentation/NodeDeconstructor.h"

#include "Presentation/Scene.h"

#include "scene/PNode.h"

void NodeDeconstructor::add(Ruviv::PNode* node)
{
    if (node == nullptr) {
        return;
    }
    (void)node->detach();
    queue.push_back(node);
}

void NodeDeconstructor::update()
{
    if (queue.empty()) {
        return;
    }
    Ruviv::PNode* node = queue.back();
    queue.pop_back();
    // Has to come before the delete, while the node still exists.
    Scene::replaceShadersInNodeAndDelete(node, nullptr, true);
    delete node;
}
