#pragma once

#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <vector>

// A mesh described as flat lists, four consecutive vertices per quad, which a Scene turns into engine
// objects. Scratch data: built, handed to Scene::addGeometry and dropped.
struct SceneGeometry
{
    std::vector<uint32_t> indices;
    // x, y, z per vertex.
    std::vector<float> positions;
    // x, y, z per vertex.
    std::vector<float> normals;
    // u, v per vertex.
    std::vector<float> texCoords;
    Vectormath::Aos::Vector3 boundsMin{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 boundsMax{1.0f, 1.0f, 1.0f};

    // Each replaces the whole content. One quad per rectangle at depth z, the game's y axis (down)
    // turned into the scene's (up); the bounds hold the origin and keep z at 0.
    void fromRectangles(const std::vector<Rectanglef>& rectangles, float z);
    void fromIntRectangles(const std::vector<Rectanglei>& rectangles, float z);
    // One vertex per position (y negated), with its texture coordinates.
    void fromVertices(const std::vector<Vectormath::Aos::Vector3>& vertices, const std::vector<Vector2>& uvs);

    uint32_t getVertexCount() const { return static_cast<uint32_t>(indices.size()); }

private:
    // Empties the lists and sets both bounds to the origin.
    void clear();
    // Grows the bounds by (x, y) and appends the vertex (x, y, z) with the normal (0, 0, 1).
    void addVertex(float x, float y, float z);
};
