#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RuvvBuild {

// A mesh as the model tool puts it into a segment set: per vertex three floats of position, three of
// normal and two of texture coordinates; 16-bit indices of triangles counter-clockwise seen from
// outside.
struct Mesh
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> texCoords;
    std::vector<uint16_t> indices;
};

// The most points an outline may have.
constexpr size_t kMaximumOutlinePoints = 256;

// A closed outline of points (x y pairs, in either turning order) in the z = 0 plane, extruded from
// z = -depth / 2 to depth / 2, its edges rounded over a quarter circle of radius bevel (0 keeps them
// sharp; at most depth / 2, which rounds the whole side). Corners that turn by less than about 40
// degrees are shaded smooth, sharper ones (a crown's points) keep their crease. The side's texture
// coordinates run u along the outline and v from front to back; the faces map the outline's bounding
// square. False with the reason in error for an odd count of numbers, fewer than 3 or more than
// kMaximumOutlinePoints points, a number that is not finite, a point repeated next to itself, an
// outline that folds back, crosses itself or has no area, a depth not above 0, a bevel outside
// 0..depth / 2, or a bevel too wide for the outline's narrow parts. The mesh is left empty then.
bool extrudeOutline(const std::vector<float>& points, float depth, float bevel, Mesh& mesh, std::string& error);

} // namespace RuvvBuild
