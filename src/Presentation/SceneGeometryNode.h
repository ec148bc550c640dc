#pragma once

namespace Ruviv {
class PModifierNetwork;
class PRenderNode;
class PSegmentSet;
class PShaderInstance;
} // namespace Ruviv

// The engine objects Scene::addGeometry made for one mesh, owned by the record: its render node (with
// the render instances and their shader instances) and its segment set with the data behind it. Main
// thread; the database the objects live in is held exclusively while a record is destroyed.
struct SceneGeometryNode
{
    SceneGeometryNode() = default;
    SceneGeometryNode(const SceneGeometryNode&) = delete;
    SceneGeometryNode& operator=(const SceneGeometryNode&) = delete;
    // With a segment set: the render node's shader instances are deleted and the node with them; without
    // one the node goes to the NodeDeconstructor. Then the segment set with its data.
    ~SceneGeometryNode();

    // Takes the render node out of its parent; the record keeps it.
    void detach();

    Ruviv::PRenderNode* renderNode = nullptr;
    Ruviv::PSegmentSet* segmentSet = nullptr;
    // The built-in network the mesh is drawn through, null when drawn plainly; not owned.
    Ruviv::PModifierNetwork* modifierNetwork = nullptr;
    // The default instance addGeometry created; null when the caller gave one. Not released here: the
    // render node's shader instances go with it.
    Ruviv::PShaderInstance* shader = nullptr;
};

// Takes the record's node out of its scene and deletes the record, holding its database exclusively
// meanwhile; null does nothing.
void destroyGeometryNode(SceneGeometryNode* node);
