/*
 * Checks the meshes that extrudeOutline makes from flat outlines, by measuring them instead of
 * comparing them with stored vertices. Small vector helpers read corners out of the flat vertex
 * streams, and from these the tests work out volume, bounds, triangle direction and creases. Good
 * outlines must give a closed solid that faces outwards, whichever way round they are drawn. Bad
 * ones must be refused with a message that names the reason and with an empty mesh.
 */
#include "ruvvbuild/ExtrudedOutline.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using RuvvBuild::extrudeOutline;
using RuvvBuild::Mesh;
using Vec = std::array<float, 3>;

// A stream holds three floats per vertex, so vertex 2 starts at float 6.
Vec vertex(const std::vector<float>& stream, uint32_t index)
{
    return {stream[3 * index], stream[3 * index + 1], stream[3 * index + 2]};
}

Vec minus(Vec a, Vec b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// The product of two edges taken in counter-clockwise order points towards the viewer; the facing
// test further down relies on this.
Vec cross(Vec a, Vec b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(Vec a, Vec b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The volume the triangles enclose (divergence theorem): the outline's area times the depth for a
// closed, outward-facing surface with sharp edges, and negative when the triangles face inwards.
double enclosedVolume(const Mesh& mesh)
{
    // Adds the signed volume of the tetrahedron between each triangle and the origin. Parts
    // outside the solid are added by one triangle and taken off by another, so the origin may lie
    // anywhere. For example, the triangle (1,0,0), (0,1,0), (0,0,1) adds 1/6.
    double volume = 0.0;
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const Vec a = vertex(mesh.positions, mesh.indices[t]);
        const Vec b = vertex(mesh.positions, mesh.indices[t + 1]);
        const Vec c = vertex(mesh.positions, mesh.indices[t + 2]);
        volume += dot(a, cross(b, c)) / 6.0;
    }
    return volume;
}

// Points run counter-clockwise from (radius, 0) as x, y pairs. The first point is not repeated at
// the end, because the outline closes itself and a repeated point is refused.
std::vector<float> circle(int points, float radius)
{
    std::vector<float> outline;
    for (int i = 0; i < points; ++i) {
        const float angle = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(points);
        outline.push_back(radius * std::cos(angle));
        outline.push_back(radius * std::sin(angle));
    }
    return outline;
}

// A three-point crown: a band with a notch either side of its tallest point, drawn clockwise.
const std::vector<float> kCrown = {-6, 0, -6, 6, -4, 3, -2, 5, 0, 9, 2, 5, 4, 3, 6, 6, 6, 0};
// Counter-clockwise, unlike the crown, with side 2 and area 4.
const std::vector<float> kSquare = {-1, -1, 1, -1, 1, 1, -1, 1};

TEST(ExtrudedOutline, EveryShapeIsClosedFacesOutwardsAndStaysInItsBox)
{
    struct Case
    {
        const char* name;
        std::vector<float> points;
        float depth;
        float bevel;
        // The outline's exact area. For the crown, strips 2 wide under its left half give 9 + 8 +
        // 14 = 31, and the mirrored half makes it 62.
        double area;
    };
    // The area of the 32-sided polygon itself, 32 triangles with two sides of length 2: about
    // 12.49, where a true circle would have 12.57.
    const double circleArea = 0.5 * 32 * 4.0 * std::sin(2.0 * 3.14159265 / 32);
    const Case cases[] = {
        {"square", kSquare, 2.0f, 0.0f, 4.0},
        {"clockwise triangle", {0, 0, 0, 3, 4, 0}, 1.0f, 0.0f, 6.0},
        {"crown", kCrown, 1.5f, 0.0f, 62.0},
        {"bevelled crown", kCrown, 1.5f, 0.3f, 62.0},
        {"square rounded all over", kSquare, 0.5f, 0.25f, 4.0},
        {"circle", circle(32, 2.0f), 1.0f, 0.2f, circleArea},
        {"collinear corner", {-1, -1, 0, -1, 1, -1, 1, 1, -1, 1}, 1.0f, 0.1f, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        std::string error;
        // Fatal on failure, like the size checks after it, because the loops below index the
        // streams by these sizes.
        ASSERT_TRUE(extrudeOutline(c.points, c.depth, c.bevel, mesh, error)) << error;
        const size_t vertices = mesh.positions.size() / 3;
        ASSERT_EQ(mesh.normals.size(), 3 * vertices);
        ASSERT_EQ(mesh.texCoords.size(), 2 * vertices);
        ASSERT_EQ(mesh.indices.size() % 3, 0u);
        // Sharp edges enclose the whole prism; a bevel takes some of it off, but never half.
        const double volume = enclosedVolume(mesh);
        // In the square rounded all over, the bevel of 0.25 is half the depth of 0.5, so the front
        // and back bevels meet and no straight side is left.
        const double prism = c.area * c.depth;
        if (c.bevel == 0.0f) {
            EXPECT_NEAR(volume, prism, 1e-4 * prism);
        } else {
            EXPECT_LT(volume, prism);
            EXPECT_GT(volume, 0.5 * prism);
        }
        // The box starts at the first point and grows over the rest; a bevel may cut into the
        // outline but not push it outwards.
        float low[2] = {c.points[0], c.points[1]};
        float high[2] = {low[0], low[1]};
        for (size_t i = 0; i < c.points.size(); i += 2) {
            for (int axis = 0; axis < 2; ++axis) {
                low[axis] = std::fmin(low[axis], c.points[i + axis]);
                high[axis] = std::fmax(high[axis], c.points[i + axis]);
            }
        }
        for (uint32_t i = 0; i < vertices; ++i) {
            const Vec p = vertex(mesh.positions, i);
            EXPECT_GE(p[0], low[0] - 1e-5f);
            EXPECT_LE(p[0], high[0] + 1e-5f);
            EXPECT_GE(p[1], low[1] - 1e-5f);
            EXPECT_LE(p[1], high[1] + 1e-5f);
            // The solid is centred on z = 0, so it reaches half the depth to either side.
            EXPECT_LE(std::fabs(p[2]), 0.5f * c.depth + 1e-5f);
            // The squared length, which is 1 for a unit normal.
            EXPECT_NEAR(dot(vertex(mesh.normals, i), vertex(mesh.normals, i)), 1.0f, 1e-4f) << i;
            for (int k = 0; k < 2; ++k) {
                EXPECT_GE(mesh.texCoords[2 * i + k], -1e-5f);
                EXPECT_LE(mesh.texCoords[2 * i + k], 1.0f + 1e-5f);
            }
        }
        // Each triangle turns the way its corners' normals point: outwards.
        for (size_t t = 0; t < mesh.indices.size(); t += 3) {
            const Vec a = vertex(mesh.positions, mesh.indices[t]);
            const Vec facing = cross(minus(vertex(mesh.positions, mesh.indices[t + 1]), a),
                                     minus(vertex(mesh.positions, mesh.indices[t + 2]), a));
            // A triangle with almost no area has no reliable direction, so it is left out.
            if (dot(facing, facing) < 1e-12f) {
                continue;
            }
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_GT(dot(facing, vertex(mesh.normals, mesh.indices[t + k])), 0.0f) << "triangle " << t / 3;
            }
        }
    }
}

// Where two side vertices meet, their normals agree at a gentle corner and differ at a sharp one.
TEST(ExtrudedOutline, GentleCornersShadeSmoothAndSharpOnesKeepTheirCrease)
{
    // Counts pairs of vertices at the same place whose normals differ by more than about 2.6
    // degrees (a cosine below 0.999). Starting j at i + 1 counts each pair once.
    auto creases = [](const Mesh& mesh) {
        int count = 0;
        const size_t vertices = mesh.positions.size() / 3;
        for (uint32_t i = 0; i < vertices; ++i) {
            for (uint32_t j = i + 1; j < vertices; ++j) {
                const Vec d = minus(vertex(mesh.positions, i), vertex(mesh.positions, j));
                const Vec n = vertex(mesh.normals, i);
                const Vec m = vertex(mesh.normals, j);
                // Side vertices only: the faces' own vertices point straight along z.
                if (dot(d, d) < 1e-12f && std::fabs(n[2]) < 0.99f && std::fabs(m[2]) < 0.99f &&
                    dot(n, m) < 0.999f) {
                    ++count;
                }
            }
        }
        return count;
    };
    Mesh round;
    Mesh square;
    std::string error;
    // The 24-point circle turns by only 15 degrees at a corner, the square by 90.
    ASSERT_TRUE(extrudeOutline(circle(24, 1.0f), 1.0f, 0.0f, round, error)) << error;
    ASSERT_TRUE(extrudeOutline(kSquare, 1.0f, 0.0f, square, error)) << error;
    EXPECT_EQ(creases(round), 0);
    // Four corners, each at the front and the back ring.
    EXPECT_EQ(creases(square), 8);
}

TEST(ExtrudedOutline, BadOutlinesAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* name;
        std::vector<float> points;
        float depth;
        float bevel;
        // A fragment of the expected message, which ties each case to the check it is meant to
        // reach.
        const char* reason;
    };
    const float nan = std::nanf("");
    // Each case breaks one rule. The bow tie's edges (0,0)-(1,1) and (1,0)-(0,1) meet at (0.5,
    // 0.5). The thin strip's bevel of 0.3 passes the limit of half the depth, 0.5, but does not
    // fit into a strip only 0.2 high.
    const Case cases[] = {
        {"two points", {0, 0, 1, 1}, 1.0f, 0.0f, "3 to 256 points"},
        {"odd count", {0, 0, 1, 0, 1}, 1.0f, 0.0f, "3 to 256 points"},
        {"too many", circle(257, 1.0f), 1.0f, 0.0f, "3 to 256 points"},
        {"not finite", {0, 0, nan, 0, 1, 1}, 1.0f, 0.0f, "finite"},
        {"repeated point", {0, 0, 1, 0, 1, 0, 0, 1}, 1.0f, 0.0f, "repeats"},
        {"bow tie", {0, 0, 1, 1, 1, 0, 0, 1}, 1.0f, 0.0f, "cross"},
        {"folds back", {0, 0, 2, 0, 1, 0, 1, 1}, 1.0f, 0.0f, "fold"},
        {"flat", {0, 0, 1, 0, 2, 0}, 1.0f, 0.0f, "area"},
        {"no depth", kSquare, 0.0f, 0.0f, "depth"},
        {"infinite depth", kSquare, INFINITY, 0.0f, "depth"},
        {"negative bevel", kSquare, 1.0f, -0.1f, "bevel"},
        {"bevel over half the depth", kSquare, 1.0f, 0.6f, "bevel"},
        {"bevel wider than a thin strip", {0, 0, 10, 0, 10, 0.2f, 0, 0.2f}, 1.0f, 0.3f, "too wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        // A leftover index, so the check for an empty mesh shows that a refused call clears what
        // the caller passed in.
        mesh.indices.push_back(1);
        std::string error;
        EXPECT_FALSE(extrudeOutline(c.points, c.depth, c.bevel, mesh, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(mesh.indices.empty());
        EXPECT_TRUE(mesh.positions.empty());
    }
}

} // namespace
