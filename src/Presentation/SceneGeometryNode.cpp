/*
 * Tears down the engine objects of one mesh. destroyGeometryNode locks the database, takes the
 * node out of its parent and deletes the record, whose destructor then disposes of the objects
 * while the lock is still held.
 */
#include "Presentation/SceneGeometryNode.h"

#include "Presentation/NodeDeconstructor.h"
#include "Presentation/Scene.h"

#include "Foundation/DatabaseHolds.h"

#include "core/PDatabase.h"

#include "framework/PExtraGeometry.h"
#include "render/PRenderNode.h"
#include "render/PSegmentSet.h"

SceneGeometryNode::~SceneGeometryNode()
{
    if (renderNode != nullptr) {
        if (segmentSet != nullptr) {
            // The walk starts at the render node, so the shader instances have to go before it
            // does.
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

void destroyGeometryNode(SceneGeometryNode* node)
{
    if (node == nullptr) {
        return;
    }
    // The id is read now because the render node may be gone by the time of the unlock.
    Ruviv::PDatabase* database = node->renderNode != nullptr ? node->renderNode->getDatabase() : nullptr;
    const uint32_t id = database != nullptr ? database->getId() : 0;
    if (database != nullptr) {
        (void)lockDatabase(id, kDatabaseExclusive);
    }
    node->detach();
    delete node;
    if (database != nullptr) {
        unlockDatabase(id);
    }
}
