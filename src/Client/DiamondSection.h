#pragma once

#include "Foundation/Vector2.h"
#include "Presentation/SceneGeometry.h"

#include <utility>

namespace Ruviv {
class PNode;
class PShaderInstance;
} // namespace Ruviv

struct SceneGeometryNode;

// One of the three flat pieces of a scoreboard's diamond frame: its geometry, its render node and its
// own instance of the scoreboard shader. Positions are scene-node coordinates (y up). Without a node
// every operation does nothing. Main thread only.
class DiamondSection
{
public:
    explicit DiamondSection(SceneGeometry geometry) : geometry(std::move(geometry)) {}
    // Destroys the node with its shader instances, which leave the main render database with it.
    virtual ~DiamondSection();
    DiamondSection(const DiamondSection&) = delete;
    DiamondSection& operator=(const DiamondSection&) = delete;

    // The node's translation := (x, y, 0); its scale stays.
    void setPosition(const Vector2& position);
    Vector2 getPosition() const;
    // The node's transform := a scale of (s.x, s.y, 1) with the translation kept.
    void setScale(const Vector2& scale);
    // Takes ownership of the node record.
    void setNode(SceneGeometryNode* newNode) { node = newNode; }
    void setShaderInstance(Ruviv::PShaderInstance* instance) { shaderInstance = instance; }

    const SceneGeometry& getGeometry() const { return geometry; }
    // The render node; null without one.
    Ruviv::PNode* getNode() const;
    Ruviv::PShaderInstance* getShaderInstance() const { return shaderInstance; }
    // Takes the render node out of its parent; the piece keeps it.
    void detach();

private:
    SceneGeometryNode* node = nullptr;
    SceneGeometry geometry;
    // Owned by the main render database; deleted with the node.
    Ruviv::PShaderInstance* shaderInstance = nullptr;
};
