/*
 * Builds the vertices and indices of a cylinder and a sphere as indexed triangles. Both builders
 * work out their counts first, have makeShape set up the streams, fill these row by row from the
 * top down and pass the shape to finishShape. A row is a ring of s + 1 vertices, so vertex k of
 * row r has index r * (s + 1) + k, and the index loops depend on that order. Counts and writing
 * loops must agree, since the cursors are not checked against the end of a stream.
 */
#include "framework/PProceduralSegmentSets.h"

#include "core/PDataType.h"
#include "framework/detail/ProceduralShape.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderType.h"

#include <cmath>

namespace Ruviv::Extra {

namespace {

using ProceduralDetail::finishShape;
using ProceduralDetail::kPi;
using ProceduralDetail::kVertexLimit;
using ProceduralDetail::makeShape;
using ProceduralDetail::Shape;

const PDataBlockStreamType kRoundStreams[] = {{kDataTypeFloat3, &PRenderType::vertex},
                                              {kDataTypeFloat3, &PRenderType::normal},
                                              {kDataTypeFloat2, &PRenderType::st}};

// Angle k of a ring of s slices; the last vertex closes the ring at angle 0 exactly.
float ringAngle(uint32_t k, uint32_t s)
{
    // The float value of 2 * kPi does not give a sine of exactly 0, so the closing vertex takes
    // the angle of vertex 0 and lands on the very same position.
    return k == s ? 0.0f : 2.0f * kPi * static_cast<float>(k) / static_cast<float>(s);
}

// A vertex count as the shape would have it, or 0 (refused) when it reaches the 16-bit limit.
uint32_t checkedCount(uint64_t vertices)
{
    return vertices < kVertexLimit ? static_cast<uint32_t>(vertices) : 0;
}

// count copies of (x, y, z); the advanced cursor.
float* writeRepeated(float* cursor, uint32_t count, float x, float y, float z)
{
    for (uint32_t k = 0; k < count; ++k) {
        *cursor++ = x;
        *cursor++ = y;
        *cursor++ = z;
    }
    return cursor;
}

// The two triangles of the quad between ring vertices p0 (row r, slice k) and the next row, as the
// side rows use them; the first or second alone for the rows next to a sphere's poles.
uint16_t* writeQuad(uint16_t* index, uint32_t p0, uint32_t s, bool first, bool second)
{
    // With s = 4 and p0 = 0 the other corners are 1, 5 and 6, which gives the triangles (1, 0, 6)
    // and (0, 5, 6). Both are counter-clockwise from outside because slices run from +z towards +x
    // and rows run downwards.
    const uint32_t p1 = p0 + 1;
    const uint32_t p2 = p0 + s + 1;
    const uint32_t p3 = p2 + 1;
    if (first) {
        *index++ = static_cast<uint16_t>(p1);
        *index++ = static_cast<uint16_t>(p0);
        *index++ = static_cast<uint16_t>(p3);
    }
    if (second) {
        *index++ = static_cast<uint16_t>(p0);
        *index++ = static_cast<uint16_t>(p2);
        *index++ = static_cast<uint16_t>(p3);
    }
    return index;
}

} // namespace

// Writes 3 * (slices + 1) floats. The first position is repeated at the end because the texture
// coordinate there is 1 instead of 0.
float* writeRing(float* positions, uint32_t slices, float radiusX, float y, float radiusZ)
{
    for (uint32_t k = 0; k <= slices; ++k) {
        const float angle = ringAngle(k, slices);
        *positions++ = std::sin(angle) * radiusX;
        *positions++ = y;
        *positions++ = std::cos(angle) * radiusZ;
    }
    return positions;
}

float* writeTextureRow(float* texCoords, uint32_t slices, float v)
{
    for (uint32_t k = 0; k <= slices; ++k) {
        *texCoords++ = static_cast<float>(k) / static_cast<float>(slices);
        *texCoords++ = v;
    }
    return texCoords;
}

PSegmentSet* createCylinderSegmentSet(PDatabase* database, bool capped, bool separateCapVertices,
                                      float halfHeight, float radiusX, float radiusZ, uint32_t a, uint32_t s,
                                      PResult* result)
{
    const uint64_t ring = uint64_t{s} + 1;
    // Extra rings exist only for caps. Clearing the flag keeps the count and the writing below in
    // step for an open cylinder.
    separateCapVertices = separateCapVertices && capped;
    // Summed in 64 bits: a = s = 65535 with caps gives 4,294,967,298, which 32 bits would cut down
    // to 2. For a = 1 and s = 4 with separate caps the sum is 10 + 2 + 10 = 22.
    const uint32_t vertices = a == 0 || s == 0 ? 0
                                               : checkedCount(ring * (uint64_t{a} + 1) + (capped ? 2 : 0) +
                                                              (separateCapVertices ? 2 * ring : 0));
    const uint32_t indexCount = vertices == 0 ? 0 : 6 * a * s + (capped ? 6 * s : 0);
    Shape shape;
    // A refused count of 0 ends here, which also keeps a 0 out of the divisions by a and s below.
    if (!makeShape(database, "cylinderSegmentSet", vertices, indexCount, kPrimitiveTriangles, 3,
                   kRoundStreams, result, shape)) {
        return nullptr;
    }
    const float h = halfHeight;
    // radiusX must be settled first because radiusZ falls back to the result: halfHeight 2 with
    // both radii 0 gives 2 and 2.
    radiusX = radiusX == 0.0f ? h : radiusX;
    radiusZ = radiusZ == 0.0f ? radiusX : radiusZ;
    float* positions = shape.streams[0];
    float* normals = shape.streams[1];
    float* texCoords = shape.streams[2];
    for (uint32_t r = 0; r <= a; ++r) {
        positions = writeRing(positions, s, radiusX,
                              h - 2.0f * h * static_cast<float>(r) / static_cast<float>(a), radiusZ);
        texCoords = writeTextureRow(texCoords, s, static_cast<float>(r) / static_cast<float>(a));
        for (uint32_t k = 0; k <= s; ++k) {
            const float angle = ringAngle(k, s);
            // The normal of an ellipse divides by the radii where the position multiplies by them.
            // Radii 2 and 1 at 45 degrees give (0.354, 0.707), scaled to (0.447, 0.894).
            const float nx = std::sin(angle) / radiusX;
            const float nz = std::cos(angle) / radiusZ;
            const float scale = 1.0f / std::sqrt(nx * nx + nz * nz);
            normals = writeRepeated(normals, 1, nx * scale, 0.0f, nz * scale);
        }
    }
    if (separateCapVertices) {
        // These rings repeat the rim positions so that they can carry vertical normals; a shared
        // rim keeps the outward normals of the side.
        positions = writeRing(positions, s, radiusX, h, radiusZ);
        positions = writeRing(positions, s, radiusX, -h, radiusZ);
        normals = writeRepeated(normals, s + 1, 0.0f, 1.0f, 0.0f);
        normals = writeRepeated(normals, s + 1, 0.0f, -1.0f, 0.0f);
        texCoords = writeTextureRow(texCoords, s, 0.0f);
        texCoords = writeTextureRow(texCoords, s, 1.0f);
    }
    if (capped) {
        const float centres[2][3] = {{0.0f, h, 0.0f}, {0.0f, -h, 0.0f}};
        // The centres go last, top then bottom, because the cap triangles find them at vertices -
        // 2 and vertices - 1.
        for (int c = 0; c < 2; ++c) {
            positions = writeRepeated(positions, 1, centres[c][0], centres[c][1], centres[c][2]);
            normals = writeRepeated(normals, 1, 0.0f, c == 0 ? 1.0f : -1.0f, 0.0f);
            *texCoords++ = 0.5f;
            *texCoords++ = static_cast<float>(c);
        }
    }
    uint16_t* index = shape.indices;
    for (uint32_t r = 0; r < a; ++r) {
        for (uint32_t k = 0; k < s; ++k) {
            index = writeQuad(index, static_cast<uint32_t>(ring) * r + k, s, true, true);
        }
    }
    if (capped) {
        const uint32_t sideVertices = static_cast<uint32_t>(ring) * (a + 1);
        // For a = 1 and s = 4 the separate rings start at 10 and 15, while shared caps use the
        // first and last side rows, starting at 0 and 5.
        const uint32_t top = separateCapVertices ? sideVertices : 0;
        const uint32_t bottom = separateCapVertices ? sideVertices + s + 1 : static_cast<uint32_t>(ring) * a;
        for (uint32_t k = 0; k < s; ++k) {
            const uint16_t triangles[6] = {
                static_cast<uint16_t>(top + k),        static_cast<uint16_t>(top + k + 1),
                static_cast<uint16_t>(vertices - 2),   static_cast<uint16_t>(vertices - 1),
                static_cast<uint16_t>(bottom + k + 1), static_cast<uint16_t>(bottom + k)};
            for (uint16_t corner : triangles) {
                *index++ = corner;
            }
        }
    }
    return finishShape(shape, result);
}

PSegmentSet* createSphereSegmentSet(PDatabase* database, float radiusX, float radiusY, float radiusZ,
                                    uint32_t t, uint32_t s, PResult* result)
{
    const uint64_t ring = uint64_t{s} + 1;
    // One stack would join the poles directly: no triangle would have an area.
    const uint32_t vertices = t < 2 || s == 0 ? 0 : checkedCount(ring * (uint64_t{t} + 1));
    Shape shape;
    // The first and last rows have one triangle per slice, the rows between them two: t = 3 and s
    // = 4 gives 4 + 8 + 4 = 16 triangles, or 48 indices.
    if (!makeShape(database, "sphereSegmentSet", vertices, vertices == 0 ? 0 : 6 * s * (t - 1),
                   kPrimitiveTriangles, 3, kRoundStreams, result, shape)) {
        return nullptr;
    }
    radiusY = radiusY == 0.0f ? radiusX : radiusY;
    radiusZ = radiusZ == 0.0f ? radiusX : radiusZ;
    float* positions = shape.streams[0];
    float* normals = shape.streams[1];
    float* texCoords = shape.streams[2];
    for (uint32_t r = 0; r <= t; ++r) {
        // The poles are exact: cos would leave a ring of tiny radius there.
        const float c =
            r == 0 ? 1.0f : (r == t ? -1.0f : std::cos(kPi * static_cast<float>(r) / static_cast<float>(t)));
        // The ring's radius on a unit sphere, 0 at the poles. fmax keeps rounding from putting a
        // negative number under the root.
        const float d = std::sqrt(std::fmax(0.0f, 1.0f - c * c));
        positions = writeRing(positions, s, radiusX * d, radiusY * c, radiusZ * d);
        for (uint32_t k = 0; k <= s; ++k) {
            const float angle = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(s);
            normals = writeRepeated(normals, 1, std::sin(angle) * d, c, std::cos(angle) * d);
        }
        texCoords = writeTextureRow(texCoords, s, static_cast<float>(r) / static_cast<float>(t));
    }
    uint16_t* index = shape.indices;
    for (uint32_t r = 0; r < t; ++r) {
        for (uint32_t k = 0; k < s; ++k) {
            // In row 0 both p0 and p1 lie on the pole, so the first triangle would have no area;
            // in row t - 1 the same goes for p2 and p3 and the second triangle.
            index = writeQuad(index, static_cast<uint32_t>(ring) * r + k, s, r != 0, r != t - 1);
        }
    }
    return finishShape(shape, result);
}

} // namespace Ruviv::Extra
