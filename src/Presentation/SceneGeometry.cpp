/*
 * Turns rectangles or loose vertices into the flat lists of a mesh, flipping y from down to up on
 * the way. Building starts from cleared lists and brings each vertex in through addVertex, which
 * keeps indices, positions, normals and bounds in step; texture coordinates are appended
 * separately. The integer variant only converts its rectangles and hands them on to
 * fromRectangles.
 */
#include "Presentation/SceneGeometry.h"

#include <algorithm>

void SceneGeometry::clear()
{
    indices.clear();
    positions.clear();
    normals.clear();
    texCoords.clear();
    boundsMin = Vectormath::Aos::Vector3(0.0f, 0.0f, 0.0f);
    boundsMax = Vectormath::Aos::Vector3(0.0f, 0.0f, 0.0f);
}

void SceneGeometry::addVertex(float x, float y, float z)
{
    boundsMin.setX(std::min(boundsMin.getX(), x));
    boundsMax.setY(std::max(boundsMax.getY(), y));
    boundsMax.setX(std::max(boundsMax.getX(), x));
    boundsMin.setY(std::min(boundsMin.getY(), y));
    // The list's size before the push is the new vertex's number, so vertices count 0, 1, 2 and
    // none is shared between quads.
    indices.push_back(static_cast<uint32_t>(indices.size()));
    positions.insert(positions.end(), {x, y, z});
    normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
}

void SceneGeometry::fromRectangles(const std::vector<Rectanglef>& rectangles, float z)
{
    clear();
    for (const Rectanglef& rectangle : rectangles) {
        const float left = rectangle.getLeft();
        const float right = rectangle.getRight();
        // Negation keeps top above bottom: a single rectangle at y 20 with height 5 gets top -20
        // and bottom -25, and bounds reaching from -25 to 0.
        const float top = -rectangle.getTop();
        const float bottom = -rectangle.getBottom();
        addVertex(left, top, z);
        addVertex(right, top, z);
        addVertex(right, bottom, z);
        addVertex(left, bottom, z);
        texCoords.insert(texCoords.end(), {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f});
    }
}

void SceneGeometry::fromIntRectangles(const std::vector<Rectanglei>& rectangles, float z)
{
    std::vector<Rectanglef> converted;
    converted.reserve(rectangles.size());
    for (const Rectanglei& r : rectangles) {
        converted.emplace_back(static_cast<float>(r.left), static_cast<float>(r.top),
                               static_cast<float>(r.right - r.left), static_cast<float>(r.bottom - r.top));
    }
    fromRectangles(converted, z);
}

void SceneGeometry::fromVertices(const std::vector<Vectormath::Aos::Vector3>& vertices,
                                 const std::vector<Vector2>& uvs)
{
    clear();
    for (const Vectormath::Aos::Vector3& vertex : vertices) {
        addVertex(vertex.getX(), -vertex.getY(), vertex.getZ());
    }
    for (const Vector2& uv : uvs) {
        texCoords.insert(texCoords.end(), {uv.x, uv.y});
    }
}
