/*
 * Turns the index lists of COLLADA primitives into flat line and triangle streams. The counter
 * adds up what an element will draw, while the two getters pass each list to an emitter that
 * writes its corners through a bounded cursor. Polygons go through ear clipping when their
 * positions can be found, and fall back to a fan from the first corner otherwise. Both ways give n
 * - 2 triangles, so the count holds without knowing which one was taken. A getter keeps one
 * emitter for the element's lists, because the cursor and the strip seam carry over from list to
 * list.
 */
#include "collada/import14/PPolygonVisitors.h"

#include "base/PMemory.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/loader/PVertexAttributeTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Ruviv {

PResult checkPolylistCorners(const domPolylist* element, uint64_t corners)
{
    // The sum is 64 bits wide so that large 32-bit vcount entries cannot wrap it below the corner
    // count.
    uint64_t claimed = 0;
    if (element != nullptr && element->vcount != nullptr) {
        for (const uint32_t v : element->vcount->getValues()) {
            claimed += v;
        }
    }
    // Only claiming too much is an error; corners left over after the last polygon are not drawn.
    if (claimed > corners) {
        colladaPrintf("PCollada Import: a polylist's vcount claims %llu corners, its p holds %llu\n",
                      static_cast<unsigned long long>(claimed), static_cast<unsigned long long>(corners));
        return PE_RESULT_CORRUPT_DATA;
    }
    return PE_RESULT_NO_ERROR;
}

uint64_t polylistTriangleCount(const domPolylist* element)
{
    uint64_t triangles = 0;
    if (element != nullptr && element->vcount != nullptr) {
        for (const uint32_t v : element->vcount->getValues()) {
            // The test keeps the unsigned v - 2 from wrapping for 0 or 1. A vcount of 4 3 2 gives
            // 2 + 1 + 0 = 3 triangles.
            triangles += v >= 3 ? v - 2 : 0;
        }
    }
    return triangles;
}

PResult PPolygonIndexCounterBase::visitList(const domP& list)
{
    // The division drops an incomplete tuple at the end of the list: 11 values at stride 3 are 3
    // corners.
    const uint64_t corners = list.getValues().size() / stride;
    largestCornerCount = std::max(largestCornerCount, static_cast<uint32_t>(corners));
    total += countList(corners);
    ++listsVisited;
    return PE_RESULT_NO_ERROR;
}

namespace {

// Polygons of more corners keep the fan: clipping takes time that grows with the cube of the count.
constexpr uint32_t kLargestClippedPolygon = 256;

// Twice the signed area of the triangle a b c in the plane.
double cross2(const double* a, const double* b, const double* c)
{
    // Positive when a, b, c turn counter-clockwise, zero when they lie on one line.
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

} // namespace

// Walks a ring of the remaining corners and cuts off one ear at a time. For (0,4) (0,0) (4,0)
// (1,1), corner 3 is the notch: the first candidate, 3 0 1, holds no other corner and is cut,
// leaving 1 2 3. The fan's 0 1 2 would have covered the notch.
std::vector<uint32_t> clipPolygonEars(const float* points, uint32_t n)
{
    std::vector<uint32_t> triangles;
    if (n <= 3 || n > kLargestClippedPolygon) {
        return triangles;
    }
    // Newell's normal; the plane drops its largest axis.
    double normal[3] = {0.0, 0.0, 0.0};
    for (uint32_t i = 0; i < n; ++i) {
        const float* p = points + size_t{i} * 3;
        const float* q = points + size_t{(i + 1) % n} * 3;
        normal[0] += (double{p[1]} - q[1]) * (double{p[2]} + q[2]);
        normal[1] += (double{p[2]} - q[2]) * (double{p[0]} + q[0]);
        normal[2] += (double{p[0]} - q[0]) * (double{p[1]} + q[1]);
    }
    const double ax = std::fabs(normal[0]);
    const double ay = std::fabs(normal[1]);
    const double az = std::fabs(normal[2]);
    // Corners on one line sum to zero. The negated comparison also catches NaN, which fails every
    // ordering test.
    if (!(ax + ay + az > 0.0) || !std::isfinite(ax + ay + az)) {
        return triangles;
    }
    // A polygon whose corners leave its plane has no outline to clip in it: it keeps the fan.
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    double centre[3] = {0.0, 0.0, 0.0};
    double low[3] = {points[0], points[1], points[2]};
    double high[3] = {points[0], points[1], points[2]};
    for (uint32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double value = points[size_t{i} * 3 + c];
            centre[c] += value / n;
            low[c] = std::min(low[c], value);
            high[c] = std::max(high[c], value);
        }
    }
    const double extent = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    for (uint32_t i = 0; i < n; ++i) {
        double height = 0.0;
        for (int c = 0; c < 3; ++c) {
            height += (points[size_t{i} * 3 + c] - centre[c]) * normal[c] / length;
        }
        // The tolerance scales with the polygon: one 10 units wide may leave its plane by 0.01.
        if (!(std::fabs(height) <= 1e-3 * extent)) {
            return triangles;
        }
    }
    const int drop = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
    // Taking the two axes in cyclic order keeps the winding for a positive normal: dropping z
    // gives x, y. For a negative normal the sign below mirrors the second axis.
    const int u = (drop + 1) % 3;
    const int v = (drop + 2) % 3;
    // Projected so that the polygon winds counter-clockwise.
    const double sign = normal[drop] >= 0.0 ? 1.0 : -1.0;
    std::vector<double> plane(size_t{n} * 2);
    for (uint32_t i = 0; i < n; ++i) {
        plane[size_t{i} * 2] = points[size_t{i} * 3 + u];
        plane[size_t{i} * 2 + 1] = sign * points[size_t{i} * 3 + v];
    }
    auto at = [&](uint32_t i) { return plane.data() + size_t{i} * 2; };
    bool convex = true;
    for (uint32_t i = 0; i < n && convex; ++i) {
        convex = cross2(at((i + n - 1) % n), at(i), at((i + 1) % n)) >= 0.0;
    }
    if (convex) {
        return triangles;
    }
    std::vector<uint32_t> ring(n);
    for (uint32_t i = 0; i < n; ++i) {
        ring[i] = i;
    }
    triangles.reserve(size_t{n - 2} * 3);
    size_t k = 0;
    size_t misses = 0;
    while (ring.size() > 3) {
        const size_t m = ring.size();
        const uint32_t a = ring[(k + m - 1) % m];
        const uint32_t b = ring[k % m];
        const uint32_t c = ring[(k + 1) % m];
        // Strictly positive, so reflex corners and corners on a straight edge are no ears.
        bool ear = cross2(at(a), at(b), at(c)) > 0.0;
        for (size_t j = 0; j < m && ear; ++j) {
            const uint32_t p = ring[j];
            if (p == a || p == b || p == c) {
                continue;
            }
            // A corner on the triangle's border blocks the ear too, as does another corner at the
            // same position as a, b or c.
            ear = !(cross2(at(a), at(b), at(p)) >= 0.0 && cross2(at(b), at(c), at(p)) >= 0.0 &&
                    cross2(at(c), at(a), at(p)) >= 0.0);
        }
        // A polygon that crosses itself may have no ear left: the corner is clipped all the same.
        if (ear || misses >= m) {
            triangles.insert(triangles.end(), {a, b, c});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(k % m));
            // Steps back to the corner before the clipped one, since its neighbour has changed and
            // it may be an ear now.
            k = (k % m) == 0 ? 0 : (k % m) - 1;
            misses = 0;
        } else {
            k = (k + 1) % m;
            // Reaching m misses means each remaining corner was tried once since the last cut,
            // which bounds the loop.
            ++misses;
        }
    }
    triangles.insert(triangles.end(), {ring[0], ring[1], ring[2]});
    return triangles;
}

// corners and tuples run in parallel: corner first + i is the same one in both, whatever is
// written for it.
bool PPolygonEmitter::putPolygon(const uint32_t* corners, uint32_t width, uint64_t first, uint32_t count,
                                 const uint32_t* tuples, uint32_t tupleStride)
{
    std::vector<uint32_t> triangles;
    if (count > 3 && count <= kLargestClippedPolygon && tuples != nullptr && positions.values != nullptr &&
        positions.column < tupleStride) {
        std::vector<float> points(size_t{count} * 3);
        bool found = true;
        for (uint32_t i = 0; i < count && found; ++i) {
            const uint64_t at =
                uint64_t{tuples[(first + i) * tupleStride + positions.column]} * positions.accessorStride;
            // All three floats must lie inside the values: index 2 at accessor stride 3 starts at
            // 6 and needs a valueCount of at least 9. One corner outside sends the whole polygon
            // to the fan.
            found = at + 3 <= positions.valueCount;
            if (found) {
                std::copy(positions.values + at, positions.values + at + 3, points.data() + size_t{i} * 3);
            }
        }
        if (found) {
            triangles = clipPolygonEars(points.data(), count);
        }
    }
    bool fits = true;
    if (triangles.empty()) {
        // Five corners give 0 1 2, 0 2 3, 0 3 4; fewer than three give nothing.
        for (uint64_t j = 1; j + 1 < count && fits; ++j) {
            fits = put(corners, width, first) && put(corners, width, first + j) &&
                   put(corners, width, first + j + 1);
        }
        return fits;
    }
    for (size_t t = 0; t < triangles.size() && fits; ++t) {
        // Clipped corner numbers count from the polygon's own start, so first is added.
        fits = put(corners, width, first + triangles[t]);
    }
    return fits;
}

bool PPolygonOutput::put(const uint32_t* corner, uint32_t width)
{
    // Compares the room left, so a corner is written whole or not at all.
    if (static_cast<size_t>(end - cursor) < width) {
        return false;
    }
    cursor = std::copy(corner, corner + width, cursor);
    return true;
}

PResult PPolygonEmitter::emit(const uint32_t* corners, uint32_t width, uint32_t cornerCount,
                              const uint32_t* tuples, uint32_t tupleStride)
{
    bool fits = true;
    switch (pattern) {
    case PPolygonPattern::plain:
        for (uint32_t i = 0; i < cornerCount && fits; ++i) {
            fits = put(corners, width, i);
        }
        break;
    case PPolygonPattern::lineStrip:
        // Written as i + 1 < cornerCount because cornerCount - 1 would wrap for an empty list.
        // Four corners give 0 1, 1 2, 2 3.
        for (uint32_t i = 0; i + 1 < cornerCount && fits; ++i) {
            fits = put(corners, width, i) && put(corners, width, i + 1);
        }
        break;
    case PPolygonPattern::fan:
        fits = putPolygon(corners, width, 0, cornerCount, tuples, tupleStride);
        break;
    case PPolygonPattern::polylist: {
        // Checked before anything is written, as the loop below reads corners by the vcount sums
        // alone.
        if (const PResult result = checkPolylistCorners(polylist, cornerCount);
            result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (polylist == nullptr || polylist->vcount == nullptr) {
            break;
        }
        uint64_t first = 0;
        for (const uint32_t v : polylist->vcount->getValues()) {
            if (fits) {
                fits = putPolygon(corners, width, first, v, tuples, tupleStride);
            }
            first += v;
        }
        break;
    }
    case PPolygonPattern::strip:
        // An empty list leaves the earlier seam in place for the next strip.
        if (cornerCount == 0) {
            break;
        }
        if (joined) {
            // Repeating the last and the new first corner makes triangles without area. Strips 0 1
            // 2 3 and 4 5 6 7 become 0 1 2 3 3 4 4 5 6 7, ten indices as getIndexCount reckons.
            fits = output.put(seamCorner.data(), width) && put(corners, width, 0);
        }
        for (uint32_t i = 0; i < cornerCount && fits; ++i) {
            fits = put(corners, width, i);
        }
        // Copied, not pointed to, because the index getter frees its numbers after each list.
        seamCorner.assign(corners + size_t{cornerCount - 1} * width, corners + size_t{cornerCount} * width);
        joined = true;
        break;
    }
    return fits ? PE_RESULT_NO_ERROR : PE_RESULT_CORRUPT_DATA;
}

PResult PPolygonIndexGetterBase::visitList(const domP& list)
{
    const std::vector<uint32_t>& values = list.getValues();
    const size_t corners = values.size() / stride;
    auto* numbers =
        static_cast<uint32_t*>(PMemory::allocate((corners != 0 ? corners : 1) * sizeof(uint32_t)));
    if (numbers == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (size_t i = 0; i < corners; ++i) {
        numbers[i] = table->addVertex(values.data() + i * stride);
    }
    // Kept for emitList, which receives only the numbers, while polygon positions need the
    // original tuples.
    tuples = values.data();
    PResult result = PE_RESULT_OUT_OF_MEMORY;
    // Table failure is tested once after the loop; no number is emitted then.
    if (!table->hasFailed()) {
        result = emitList(listsVisited++, static_cast<uint32_t>(corners), numbers);
    }
    // Freed on success and failure alike, so an emitList override must not keep the pointer.
    PMemory::freeAligned(numbers);
    return result;
}

PResult PPolygonIndexGetterBase::emitList(uint32_t, uint32_t corners, const uint32_t* numbers)
{
    return emitter.emit(numbers, 1, corners, tuples, stride);
}

PResult PPolygonVertexGetterBase::visitList(const domP& list)
{
    const std::vector<uint32_t>& values = list.getValues();
    return emitList(listsVisited++, static_cast<uint32_t>(values.size() / stride), values.data());
}

PResult PPolygonVertexGetterBase::emitList(uint32_t, uint32_t corners, const uint32_t* values)
{
    // The tuples serve both as the values to write and as the source of the positions, so no slots
    // are allocated.
    return emitter.emit(values, stride, corners, values, stride);
}

} // namespace Ruviv
