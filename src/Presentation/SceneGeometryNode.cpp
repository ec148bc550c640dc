#include "Presentation/SceneGeometryNode.h"

#include "Presentation/NodeDeconstructor.h"
#include "Presentation/Scene.h"

#include "framework/PExtraGeometry.h"
#include "render/PRenderNode.h"
#include "render/PSegmentSet.h"

SceneGeometryNode::~SceneGeometryNode()
{
    if (renderNode != nullptr) {
        if (segmentSet != nullptr) {
            Scene::replaceShadersInNodeAndDelete(renderNode, nullptr, true);
            delete renderNode;
        } else {
            NodeDeconstructor::getInstance().add(renderNode);
        }
    }
    Ruviv::Extra::destroySegmentSet(segmentSet);
}

void SceneGeometryNode::detach()
{
    if (renderNode != nullptr) {
        (void)renderNode->detach();
    }
}
