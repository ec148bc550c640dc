/*
 * Builds segment sets for simple shapes: a subdivided box, a skybox, a screen-covering triangle, a
 * screen rectangle and a floor. Each create function follows the same path: makeShape sets up the
 * streams and indices for the given counts, the function writes vertices through the stream
 * pointers, and finishShape produces the result. The number of vertices and indices written must
 * match the counts given to makeShape. When makeShape fails, the function returns null at once.
 */
#include "framework/PProceduralSegmentSets.h"

#include "core/PDataType.h"
#include "framework/detail/ProceduralShape.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderType.h"

#include <cstring>

namespace Ruviv::Extra {

namespace {

using ProceduralDetail::finishShape;
using ProceduralDetail::makeShape;
using ProceduralDetail::Shape;

// Scales a corner (±1, ±1, ±1), whose length is the square root of 3, to length 1.
constexpr float kInverseSqrt3 = 0.57735026f;

// Takes the cursor by reference and moves it past what was written, so successive calls fill a
// stream without an index.
void put(float*& cursor, float a, float b)
{
    cursor[0] = a;
    cursor[1] = b;
    cursor += 2;
}

void put(float*& cursor, float a, float b, float c)
{
    cursor[0] = a;
    cursor[1] = b;
    cursor[2] = c;
    cursor += 3;
}

// The two in-face coordinates of vertex (i, j) of a face: which of them runs with i depends on the
// axis and the sign, so that every face is counter-clockwise seen from outside.
void faceCoordinates(uint32_t axis, bool positive, float along, float across, float (&p)[3],
                     const float (&h)[3])
{
    // The two axes other than axis, in ascending order: Y and Z for 0, X and Z for 1, X and Y for
    // 2.
    const uint32_t u = axis == 0 ? 1 : 0;
    const uint32_t v = axis == 2 ? 1 : 2;
    // X and Z faces take j along their first free axis when positive, Y faces when negative.
    const bool jFirst = (axis == 1) != positive;
    // Maps 0..1 to -h..h: with h = 2, a fraction of 0.25 lands at -2 + 0.25 * 2 * 2 = -1.
    p[u] = -h[u] + (jFirst ? across : along) * 2.0f * h[u];
    p[v] = -h[v] + (jFirst ? along : across) * 2.0f * h[v];
}

} // namespace

// Writes the (n + 1) * (n + 1) vertices of one face with j running fastest, so vertex (i, j) is
// number (n + 1) * i + j within the face; the index loop of createCubeSegmentSet relies on this.
// The cursors end where the next face begins. n must not be 0, as it is a divisor.
void writeCubeFace(uint32_t axis, float sign, uint32_t n, float*& positions, float*& normals,
                   float*& texCoords, float halfX, float halfY, float halfZ)
{
    const float h[3] = {halfX, halfY, halfZ};
    const float normalSign = sign < 1.0f ? -1.0f : 1.0f;
    for (uint32_t i = 0; i <= n; ++i) {
        for (uint32_t j = 0; j <= n; ++j) {
            float p[3] = {};
            p[axis] = sign * h[axis];
            faceCoordinates(axis, sign >= 0.0f, static_cast<float>(i) / static_cast<float>(n),
                            static_cast<float>(j) / static_cast<float>(n), p, h);
            put(positions, p[0], p[1], p[2]);
            float normal[3] = {};
            normal[axis] = normalSign;
            put(normals, normal[0], normal[1], normal[2]);
            put(texCoords, static_cast<float>(i) / static_cast<float>(n),
                static_cast<float>(j) / static_cast<float>(n));
        }
    }
}

// Faces do not share vertices, since normals and texture coordinates differ along the edges. With
// n = 2 there are 6 * 9 = 54 vertices and 36 * 4 = 144 indices: two triangles for each of the 4
// cells on 6 faces.
PSegmentSet* createCubeSegmentSet(PDatabase* database, float halfX, float halfY, float halfZ, uint32_t n,
                                  PResult* result)
{
    const PDataBlockStreamType streams[] = {{kDataTypeFloat3, &PRenderType::vertex},
                                            {kDataTypeFloat3, &PRenderType::normal},
                                            {kDataTypeFloat2, &PRenderType::st}};
    const uint32_t faceVertices = (n + 1) * (n + 1);
    Shape shape;
    // A count too large for 16-bit indices is refused before anything is made.
    const uint32_t vertices = n == 0 || n > 255 ? 0 : 6 * faceVertices;
    if (!makeShape(database, "cubeSegmentSet", vertices, 36 * n * n, kPrimitiveTriangles, 3, streams, result,
                   shape)) {
        return nullptr;
    }
    // A half size of 0 means "same as X", so giving only halfX makes a cube.
    halfY = halfY == 0.0f ? halfX : halfY;
    halfZ = halfZ == 0.0f ? halfX : halfZ;
    // Copies of the stream pointers: writeCubeFace advances these, while shape.streams stays put.
    float* positions = shape.streams[0];
    float* normals = shape.streams[1];
    float* texCoords = shape.streams[2];
    uint16_t* index = shape.indices;
    const uint32_t w = n + 1;
    for (uint32_t f = 0; f < 6; ++f) {
        // Faces come in the order -X, +X, -Y, +Y, -Z, +Z: f = 3 is axis 1 with sign 1.
        writeCubeFace(f / 2, (f & 1) != 0 ? 1.0f : -1.0f, n, positions, normals, texCoords, halfX, halfY,
                      halfZ);
        const uint32_t base = f * faceVertices;
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < n; ++j) {
                // Splits cell (i, j) into two triangles. For n = 1 the first face gives 0, 1, 2
                // and 1, 3, 2. Both go round the same way, and faceCoordinates is matched to that
                // direction: changing one without the other turns faces inside out.
                const uint32_t corners[6] = {base + w * i + j,           base + w * i + j + 1,
                                             base + w * (i + 1) + j,     base + w * i + j + 1,
                                             base + w * (i + 1) + j + 1, base + w * (i + 1) + j};
                for (uint32_t corner : corners) {
                    *index++ = static_cast<uint16_t>(corner);
                }
            }
        }
    }
    return finishShape(shape, result);
}

// Eight shared corners suffice because texture coordinates are three-component directions from the
// centre, equal to the normals, and need no seams at the edges.
PSegmentSet* createSkyboxSegmentSet(PDatabase* database, float size, PResult* result)
{
    static constexpr float kCorners[8][3] = {{1, 1, 1},   {-1, 1, 1},  {1, -1, 1},  {1, 1, -1},
                                             {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};
    // Triangles are counter-clockwise seen from inside the box, the opposite of the cube, because
    // a skybox is viewed from within.
    static constexpr uint16_t kIndices[36] = {2, 4, 0, 1, 0, 4, 7, 6, 3, 3, 5, 7, 5, 3, 0, 0, 1, 5,
                                              6, 7, 2, 4, 2, 7, 7, 5, 1, 1, 4, 7, 3, 6, 0, 2, 0, 6};
    const PDataBlockStreamType streams[] = {{kDataTypeFloat3, &PRenderType::vertex},
                                            {kDataTypeFloat3, &PRenderType::normal},
                                            {kDataTypeFloat3, &PRenderType::st}};
    Shape shape;
    if (!makeShape(database, "skyboxSegmentSet", 8, 36, kPrimitiveTriangles, 3, streams, result, shape)) {
        return nullptr;
    }
    for (const auto& corner : kCorners) {
        put(shape.streams[0], corner[0] * size, corner[1] * size, corner[2] * size);
        put(shape.streams[1], corner[0] * kInverseSqrt3, corner[1] * kInverseSqrt3,
            corner[2] * kInverseSqrt3);
        put(shape.streams[2], corner[0] * kInverseSqrt3, corner[1] * kInverseSqrt3,
            corner[2] * kInverseSqrt3);
    }
    std::memcpy(shape.indices, kIndices, sizeof(kIndices));
    return finishShape(shape, result);
}

// One triangle twice the size of the screen, so no diagonal edge crosses the picture. It is drawn
// without indices.
PSegmentSet* createFullscreenSegmentSet(PDatabase* database, float maxU, float maxV, bool flipV,
                                        PResult* result)
{
    const PDataBlockStreamType streams[] = {{kDataTypeFloat3, &PRenderType::screenVertex},
                                            {kDataTypeFloat2, &PRenderType::st}};
    Shape shape;
    if (!makeShape(database, "fullscreenSegmentSet", 3, 0, kPrimitiveTriangles, 2, streams, result, shape)) {
        return nullptr;
    }
    // Unflipped, the corners are (-1, -1), (3, -1) and (-1, 3), with v = 0 at the bottom. Flipping
    // mirrors y, which puts v = 0 at the top and also reverses the winding.
    const float f = flipV ? 1.0f : -1.0f;
    put(shape.streams[0], -1.0f, f, 1.0f);
    put(shape.streams[0], 3.0f, f, 1.0f);
    put(shape.streams[0], -1.0f, -3.0f * f, 1.0f);
    put(shape.streams[1], 0.0f, 0.0f);
    // Doubled because the triangle reaches to 3: the visible edge at x = 1 lies halfway from -1
    // and therefore gets exactly maxU. The same holds for maxV.
    put(shape.streams[1], 2.0f * maxU, 0.0f);
    put(shape.streams[1], 0.0f, 2.0f * maxV);
    return finishShape(shape, result);
}

PSegmentSet* createCameraSpaceSegmentSet(PDatabase* database, float x0, float x1, float y0, float y1,
                                         PResult* result)
{
    const PDataBlockStreamType streams[] = {{kDataTypeFloat2, &PRenderType::screenVertex},
                                            {kDataTypeFloat2, &PRenderType::st}};
    Shape shape;
    if (!makeShape(database, "cameraSpaceSegmentSet", 4, 0, kPrimitiveTriangleStrip, 2, streams, result,
                   shape)) {
        return nullptr;
    }
    // Each row is x, y, u, v. The order is that of a triangle strip, left and right alternating in
    // pairs, so four vertices make the rectangle without indices; v is 0 at y0 and 1 at y1.
    const float corners[4][4] = {
        {x0, y1, 0.0f, 1.0f}, {x0, y0, 0.0f, 0.0f}, {x1, y1, 1.0f, 1.0f}, {x1, y0, 1.0f, 0.0f}};
    for (const auto& corner : corners) {
        put(shape.streams[0], corner[0], corner[1]);
        put(shape.streams[1], corner[2], corner[3]);
    }
    return finishShape(shape, result);
}

PSegmentSet* createFloorSegmentSet(PDatabase* database, float halfX, float halfZ, float maxU, float maxV,
                                   PResult* result)
{
    // Both triangles are counter-clockwise seen from above (+Y) when the half sizes are positive.
    static constexpr uint16_t kIndices[6] = {0, 1, 3, 1, 2, 3};
    const PDataBlockStreamType streams[] = {{kDataTypeFloat3, &PRenderType::vertex},
                                            {kDataTypeFloat2, &PRenderType::st},
                                            {kDataTypeFloat4, &PRenderType::color}};
    Shape shape;
    if (!makeShape(database, "floorSegmentSet", 4, 6, kPrimitiveTriangles, 3, streams, result, shape)) {
        return nullptr;
    }
    // Each row is x, z, u, v; the floor lies at y = 0, and v grows from +Z towards -Z.
    const float corners[4][4] = {{-halfX, halfZ, 0.0f, 0.0f},
                                 {halfX, halfZ, maxU, 0.0f},
                                 {halfX, -halfZ, maxU, maxV},
                                 {-halfX, -halfZ, 0.0f, maxV}};
    for (const auto& corner : corners) {
        put(shape.streams[0], corner[0], 0.0f, corner[1]);
        put(shape.streams[1], corner[2], corner[3]);
        float* colour = shape.streams[2];
        // Every vertex is opaque white. No put takes four values, so the cursor is moved by hand
        // below.
        colour[0] = colour[1] = colour[2] = colour[3] = 1.0f;
        shape.streams[2] += 4;
    }
    std::memcpy(shape.indices, kIndices, sizeof(kIndices));
    return finishShape(shape, result);
}

} // namespace Ruviv::Extra
