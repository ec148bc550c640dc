#include "ruvvbuild/ExtrudedOutline.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace RuvvBuild {

namespace {

constexpr float kPi = 3.14159265f;
// Rings of the quarter circle that rounds each edge, beyond the one where the side begins.
constexpr int kBevelSteps = 3;
// Corners whose two edge normals agree at least this much (about 41 degrees) are shaded smooth.
constexpr float kSmoothCorner = 0.75f;

struct Point
{
    float x = 0.0f;
    float y = 0.0f;
};

// Twice the signed area of the triangle o, a, b: above 0 when it turns counter-clockwise.
float turn(Point o, Point a, Point b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool onSegment(Point a, Point b, Point p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// The segments a-b and c-d cross or touch.
bool segmentsMeet(Point a, Point b, Point c, Point d)
{
    const float d1 = turn(c, d, a);
    const float d2 = turn(c, d, b);
    const float d3 = turn(a, b, c);
    const float d4 = turn(a, b, d);
    if (((d1 > 0.0f && d2 < 0.0f) || (d1 < 0.0f && d2 > 0.0f)) &&
        ((d3 > 0.0f && d4 < 0.0f) || (d3 < 0.0f && d4 > 0.0f))) {
        return true;
    }
    return (d1 == 0.0f && onSegment(c, d, a)) || (d2 == 0.0f && onSegment(c, d, b)) ||
           (d3 == 0.0f && onSegment(a, b, c)) || (d4 == 0.0f && onSegment(a, b, d));
}

// No two edges that do not follow each other meet, and no edge runs back along the one before.
bool isSimple(const std::vector<Point>& outline)
{
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        const Point a = outline[i];
        const Point b = outline[(i + 1) % n];
        const Point c = outline[(i + 2) % n];
        if (turn(a, b, c) == 0.0f && (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0.0f) {
            return false;
        }
        for (size_t j = i + 2; j < n; ++j) {
            if ((j + 1) % n != i && segmentsMeet(a, b, outline[j], outline[(j + 1) % n])) {
                return false;
            }
        }
    }
    return true;
}

float signedArea(const std::vector<Point>& outline)
{
    float twice = 0.0f;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Point a = outline[i];
        const Point b = outline[(i + 1) % outline.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5f * twice;
}

// Ear clipping of a simple counter-clockwise outline: triangles as index triples. A corner on a
// straight line between its neighbours leaves without a triangle. False when no ear is found.
bool triangulate(const std::vector<Point>& outline, std::vector<uint32_t>& triangles)
{
    std::vector<uint32_t> left(outline.size());
    std::iota(left.begin(), left.end(), 0u);
    while (left.size() >= 3) {
        const size_t m = left.size();
        bool clipped = false;
        for (size_t i = 0; i < m && !clipped; ++i) {
            const uint32_t a = left[(i + m - 1) % m];
            const uint32_t b = left[i];
            const uint32_t c = left[(i + 1) % m];
            const float corner = turn(outline[a], outline[b], outline[c]);
            if (corner < 0.0f) {
                continue;
            }
            bool empty = true;
            for (size_t k = 0; k < m && empty && corner > 0.0f; ++k) {
                const uint32_t p = left[k];
                empty = p == a || p == b || p == c || turn(outline[a], outline[b], outline[p]) < 0.0f ||
                        turn(outline[b], outline[c], outline[p]) < 0.0f ||
                        turn(outline[c], outline[a], outline[p]) < 0.0f;
            }
            if (!empty) {
                continue;
            }
            if (corner > 0.0f) {
                triangles.insert(triangles.end(), {a, b, c});
            }
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        if (!clipped) {
            return false;
        }
    }
    return true;
}

Point normalised(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    return Point{x / length, y / length};
}

// One corner of the counter-clockwise outline: the outward normals of the edges arriving and
// leaving, the direction it moves inwards along and how far it moves for a unit inset of the edges.
struct Corner
{
    Point in;
    Point out;
    Point mitre;
    float mitreLength = 1.0f;
    bool smooth = false;
};

std::vector<Corner> corners(const std::vector<Point>& outline)
{
    const size_t n = outline.size();
    std::vector<Corner> result(n);
    for (size_t i = 0; i < n; ++i) {
        const Point previous = outline[(i + n - 1) % n];
        const Point here = outline[i];
        const Point next = outline[(i + 1) % n];
        Corner& corner = result[i];
        corner.in = normalised(here.y - previous.y, previous.x - here.x);
        corner.out = normalised(next.y - here.y, here.x - next.x);
        corner.mitre = normalised(corner.in.x + corner.out.x, corner.in.y + corner.out.y);
        corner.mitreLength = 1.0f / (corner.mitre.x * corner.in.x + corner.mitre.y * corner.in.y);
        corner.smooth = corner.in.x * corner.out.x + corner.in.y * corner.out.y >= kSmoothCorner;
    }
    return result;
}

// The outline with its edges moved inwards by distance.
std::vector<Point> inset(const std::vector<Point>& outline, const std::vector<Corner>& bends, float distance)
{
    std::vector<Point> moved(outline.size());
    for (size_t i = 0; i < outline.size(); ++i) {
        const float along = distance * bends[i].mitreLength;
        moved[i] = Point{outline[i].x - bends[i].mitre.x * along, outline[i].y - bends[i].mitre.y * along};
    }
    return moved;
}

// One ring of the side: how far its corners sit inside the outline, its z, and its normal's share
// across the side and along z.
struct Ring
{
    float inset = 0.0f;
    float z = 0.0f;
    float side = 1.0f;
    float front = 0.0f;
};

std::vector<Ring> rings(float depth, float bevel)
{
    const float half = 0.5f * depth;
    const float straight = half - bevel;
    const int steps = bevel > 0.0f ? kBevelSteps : 0;
    std::vector<Ring> result;
    auto add = [&](int step, float sign) {
        const float angle = steps == 0 ? 0.0f : 0.5f * kPi * static_cast<float>(step) / static_cast<float>(steps);
        result.push_back(Ring{bevel * (1.0f - std::cos(angle)), sign * (straight + bevel * std::sin(angle)),
                              std::cos(angle), sign * std::sin(angle)});
    };
    for (int step = steps; step >= 0; --step) {
        add(step, 1.0f);
    }
    // Without a straight part the back arc starts from the front arc's last ring.
    for (int step = straight > 0.0f ? 0 : 1; step <= steps; ++step) {
        add(step, -1.0f);
    }
    return result;
}

void addVertex(Mesh& mesh, Point at, float z, float nx, float ny, float nz, float u, float v)
{
    mesh.positions.insert(mesh.positions.end(), {at.x, at.y, z});
    mesh.normals.insert(mesh.normals.end(), {nx, ny, nz});
    mesh.texCoords.insert(mesh.texCoords.end(), {u, v});
}

bool readOutline(const std::vector<float>& points, std::vector<Point>& outline, std::string& error)
{
    if (points.size() % 2 != 0 || points.size() < 6 || points.size() > 2 * kMaximumOutlinePoints) {
        error = "an outline needs x y pairs of 3 to " + std::to_string(kMaximumOutlinePoints) + " points";
        return false;
    }
    for (size_t i = 0; i < points.size(); i += 2) {
        if (!std::isfinite(points[i]) || !std::isfinite(points[i + 1])) {
            error = "an outline's points must be finite numbers";
            return false;
        }
        outline.push_back(Point{points[i], points[i + 1]});
    }
    for (size_t i = 0; i < outline.size(); ++i) {
        const Point a = outline[i];
        const Point b = outline[(i + 1) % outline.size()];
        if (a.x == b.x && a.y == b.y) {
            error = "an outline repeats a point next to itself";
            return false;
        }
    }
    const float area = signedArea(outline);
    if (!isSimple(outline) || !(std::fabs(area) > 0.0f)) {
        error = "an outline must not cross or fold back on itself and must enclose an area";
        return false;
    }
    if (area < 0.0f) {
        std::reverse(outline.begin(), outline.end());
    }
    return true;
}

} // namespace

bool extrudeOutline(const std::vector<float>& points, float depth, float bevel, Mesh& mesh, std::string& error)
{
    mesh = Mesh{};
    std::vector<Point> outline;
    if (!readOutline(points, outline, error)) {
        return false;
    }
    if (!(depth > 0.0f) || !std::isfinite(depth) || !(bevel >= 0.0f) || !(bevel <= 0.5f * depth)) {
        error = "an outline needs a depth above 0 and a bevel from 0 to half the depth";
        return false;
    }
    // Every ring of the rounded edge, down to the faces' outline, must still be the outline's shape.
    const std::vector<Corner> bends = corners(outline);
    const std::vector<Ring> side = rings(depth, bevel);
    for (const Ring& ring : side) {
        const std::vector<Point> moved = inset(outline, bends, ring.inset);
        if (!isSimple(moved) || !(signedArea(moved) > 0.0f)) {
            error = "an outline's bevel is too wide for its narrow parts";
            return false;
        }
    }
    const std::vector<Point> face = inset(outline, bends, bevel);
    std::vector<uint32_t> triangles;
    if (!triangulate(face, triangles)) {
        error = "an outline cannot be cut into triangles";
        return false;
    }

    const size_t n = outline.size();
    std::vector<float> along(n + 1, 0.0f);
    float minX = outline[0].x;
    float minY = outline[0].y;
    float maxX = minX;
    float maxY = minY;
    for (size_t i = 0; i < n; ++i) {
        const Point a = outline[i];
        const Point b = outline[(i + 1) % n];
        along[i + 1] = along[i] + std::hypot(b.x - a.x, b.y - a.y);
        minX = std::min(minX, a.x);
        minY = std::min(minY, a.y);
        maxX = std::max(maxX, a.x);
        maxY = std::max(maxY, a.y);
    }

    // The side: per ring two vertices an edge, so a crease keeps a normal on each side of it.
    for (const Ring& ring : side) {
        const std::vector<Point> corner = inset(outline, bends, ring.inset);
        const float v = (0.5f * depth - ring.z) / depth;
        for (size_t k = 0; k < n; ++k) {
            const size_t next = (k + 1) % n;
            const Point startNormal = bends[k].smooth ? bends[k].mitre : bends[k].out;
            const Point endNormal = bends[next].smooth ? bends[next].mitre : bends[next].in;
            addVertex(mesh, corner[k], ring.z, ring.side * startNormal.x, ring.side * startNormal.y, ring.front,
                      along[k] / along[n], v);
            addVertex(mesh, corner[next], ring.z, ring.side * endNormal.x, ring.side * endNormal.y, ring.front,
                      along[k + 1] / along[n], v);
        }
    }
    // The front and back faces, each with vertices of its own.
    const float size = std::max(maxX - minX, maxY - minY);
    for (const float sign : {1.0f, -1.0f}) {
        for (const Point at : face) {
            addVertex(mesh, at, sign * 0.5f * depth, 0.0f, 0.0f, sign, (at.x - minX) / size, (at.y - minY) / size);
        }
    }

    const auto ringSize = static_cast<uint32_t>(2 * n);
    for (uint32_t r = 0; r + 1 < side.size(); ++r) {
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t a0 = r * ringSize + 2 * k;
            const uint32_t b0 = a0 + ringSize;
            for (const uint32_t corner : {b0, b0 + 1, a0 + 1, b0, a0 + 1, a0}) {
                mesh.indices.push_back(static_cast<uint16_t>(corner));
            }
        }
    }
    const auto front = static_cast<uint32_t>(side.size()) * ringSize;
    const auto back = front + static_cast<uint32_t>(n);
    for (size_t t = 0; t < triangles.size(); t += 3) {
        for (const uint32_t corner : {front + triangles[t], front + triangles[t + 1], front + triangles[t + 2],
                                      back + triangles[t], back + triangles[t + 2], back + triangles[t + 1]}) {
            mesh.indices.push_back(static_cast<uint16_t>(corner));
        }
    }
    return true;
}

} // namespace RuvvBuild
