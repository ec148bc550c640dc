/*
 * Drops the back-facing and out-of-frustum triangles of a packet and renumbers the surviving
 * vertices into a dense set. The two build functions fill a parameter block with camera, frustum
 * and box; cullTriangles turns it into planes and an eye in the space of the vertices and writes
 * the kept indices. cullKernel, instantiated by index width and stream count, calls it, then
 * rewrites those indices in place and copies the vertices they use. cullSizing reports the output
 * limits and the temporary memory that the kernel divides up, so the two have to change together.
 */
#include "animation/PModifierCullTri.h"

#include "animation/PModifierSetup.h"
#include "core/PDataType.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderType.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ruviv {

namespace {

// Marks a vertex without an output number. Real numbers stay below it as long as a packet keeps
// fewer than 65536 distinct vertices.
constexpr uint16_t kUnmapped = 0xFFFF;

// A point lies on the outer side when its dot product with x, y, z plus w is above 0. The normal
// need not be unit length, since outcode looks at the sign alone.
struct Plane
{
    float x, y, z, w;
};

float dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Reads m as four columns of four floats and ignores the bottom row, so there is no divide by w.
// out must not overlap p, because p is read again for each row.
void transformAffinePoint(const float* m, const float* p, float* out)
{
    for (uint32_t r = 0; r < 3; ++r) {
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    }
}

// Leaves out the translation column, so a direction does not pick up the matrix's position.
void rotate(const float* m, const float* v, float* out)
{
    for (uint32_t r = 0; r < 3; ++r) {
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2];
    }
}

// The six planes of the view-projection, facing out (a point is outside when the plane's dot
// product with it is above 0), carried into vertex space.
void buildPlanes(const PCullTriParameters& block, Plane* planes)
{
    const float* m = block.viewProjection;
    const auto row = [m](uint32_t i, uint32_t c) { return m[4 * c + i]; };
    // Sign and row pair up to w+x, w-x, w-y, w+y, w+z and w-z, which are the clip limits -w <= x,
    // y, z <= w.
    static constexpr int kSign[6] = {1, -1, -1, 1, 1, -1};
    static constexpr uint32_t kRow[6] = {0, 0, 1, 1, 2, 2};
    for (uint32_t p = 0; p < 6; ++p) {
        float plane[4];
        for (uint32_t c = 0; c < 4; ++c) {
            plane[c] = row(3, c) + static_cast<float>(kSign[p]) * row(kRow[p], c);
        }
        // The sums are positive inside, so the negative scale turns the normal outward while
        // making it unit length. With an identity matrix, plane 1 starts as (-1, 0, 0, 1) and
        // becomes (1, 0, 0, -1); x = 2 then gives 1, which is outside.
        const float scale = -1.0f / std::sqrt(dot3(plane, plane));
        for (float& v : plane) {
            v *= scale;
        }
        // The normal times its negated distance is a point on the plane only because the normal
        // has unit length by now: (1, 0, 0, -1) gives (1, 0, 0).
        const float point[3] = {plane[0] * -plane[3], plane[1] * -plane[3], plane[2] * -plane[3]};
        float movedPoint[3];
        float movedNormal[3];
        transformAffinePoint(block.vertexSpace, point, movedPoint);
        rotate(block.vertexSpace, plane, movedNormal);
        // Rebuilding the distance from the moved point keeps the plane passing through it,
        // whatever length the moved normal has.
        planes[p] = {movedNormal[0], movedNormal[1], movedNormal[2], -dot3(movedNormal, movedPoint)};
    }
}

// Plane 0 ends in bit 5; a not-a-number dot product counts as inside.
uint32_t outcode(const Plane* planes, const float* p)
{
    uint32_t code = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        const float d = planes[i].x * p[0] + planes[i].y * p[1] + planes[i].z * p[2] + planes[i].w;
        code = code * 2 + (d > 0.0f ? 1 : 0);
    }
    return code;
}

uint32_t readIndex(const void* indices, bool wide, uint32_t i)
{
    if (wide) {
        return static_cast<const uint32_t*>(indices)[i];
    }
    return static_cast<const uint16_t*>(indices)[i];
}

// The 16-bit form cuts off the upper half of the value, so a vertex number plus its base has to
// fit in 65535 there.
void writeIndex(void* indices, bool wide, uint32_t i, uint32_t value)
{
    if (wide) {
        static_cast<uint32_t*>(indices)[i] = value;
    } else {
        static_cast<uint16_t*>(indices)[i] = static_cast<uint16_t>(value);
    }
}

// Rounds up to a multiple of 8: 8 stays 8 and 9 becomes 16. For the 16-bit tables of cullKernel
// this gives lengths that are multiples of 16 bytes.
uint32_t align8(uint32_t n)
{
    return (n + 7) & ~7u;
}

// Bits 0, 1 and 2 of k choose maximum or minimum on x, y and z, so k = 5 is (max, min, max).
// Corner 0 seeds low and high, which may therefore arrive uninitialised. The full set of eight is
// needed because a rotation can turn any corner into the extreme one.
void cornerBox(const float* world, const float* minimum, const float* maximum, float* low, float* high)
{
    for (uint32_t k = 0; k < 8; ++k) {
        const float corner[3] = {(k & 1) ? maximum[0] : minimum[0], (k & 2) ? maximum[1] : minimum[1],
                                 (k & 4) ? maximum[2] : minimum[2]};
        float moved[3];
        transformAffinePoint(world, corner, moved);
        for (uint32_t c = 0; c < 3; ++c) {
            low[c] = k == 0 ? moved[c] : std::min(low[c], moved[c]);
            high[c] = k == 0 ? moved[c] : std::max(high[c], moved[c]);
        }
    }
}

void fillCommon(const float* cameraWorld, const float* viewProjection, PCullTriParameters& block)
{
    // The fourth column, starting at float 12, is the translation and so the camera's position.
    std::memcpy(block.eye, cameraWorld + 12, 3 * sizeof(float));
    block.eye[3] = 1.0f;
    std::memcpy(block.viewProjection, viewProjection, sizeof(block.viewProjection));
}

void setCorner(float* corner, const float* v)
{
    std::memcpy(corner, v, 3 * sizeof(float));
    corner[3] = 1.0f;
}

// Expects VertexInputs vertex streams followed by the indices, and the index output directly after
// the vertex outputs. The answer holds the index count in the upper 32 bits and the vertex count
// in the lower. evaluatePackets takes bit 31 of the lower half as a request for another call,
// which a count masked to 16 bits cannot set.
template <bool Wide, uint32_t VertexInputs>
uint64_t cullKernel(const void* parameters, const uint32_t* inputCounts, const void* const* inputs,
                    void* const* outputs, const PModifierPacketWork& work)
{
    const auto& block = *static_cast<const PCullTriParameters*>(parameters);
    // The shortest stream sets the limit, so an index that passes cullTriangles can be read from
    // each of the vertex streams.
    uint32_t vertexCount = inputCounts[0];
    for (uint32_t i = 1; i < VertexInputs; ++i) {
        vertexCount = std::min(vertexCount, inputCounts[i]);
    }
    void* indexOutput = outputs[VertexInputs];
    const uint32_t indexCount =
        cullTriangles(block, static_cast<const float*>(inputs[0]), vertexCount, inputs[VertexInputs], Wide,
                      inputCounts[VertexInputs], indexOutput);
    if (indexCount == 0) {
        return 0;
    }
    uint32_t largest = 0;
    for (uint32_t i = 0; i < VertexInputs; ++i) {
        largest = std::max(largest, inputCounts[i]);
    }
    // Two 16-bit tables share the buffer: order maps new numbers to old ones, remap old to new.
    // The split point uses the longest stream, exactly as cullSizing does; changing one without
    // the other could run past the buffer.
    auto* order = static_cast<uint16_t*>(work.temporaryBuffer);
    uint16_t* remap = order + align8(largest);
    std::fill(remap, remap + vertexCount, kUnmapped);
    uint32_t next = 0;
    // Numbers are given in order of first use. Kept indices 7, 3, 9, 3, 7, 12 become 0, 1, 2, 1,
    // 0, 3 with order = 7, 3, 9, 12 and next = 4; an indexBase of 50 turns them into 50, 51, 52,
    // 51, 50, 53.
    for (uint32_t i = 0; i < indexCount; ++i) {
        const uint32_t v = readIndex(indexOutput, Wide, i) & 0xFFFFu;
        if (remap[v] == kUnmapped) {
            remap[v] = static_cast<uint16_t>(next);
            order[next] = static_cast<uint16_t>(v);
            next = (next + 1) & 0xFFFFu;
        }
        writeIndex(indexOutput, Wide, i, remap[v] + work.indexBase);
    }
    // Floats per element of positions, normals and texture coordinates, matching the stream tables
    // below; the kernels with two vertex inputs stop before the third.
    static constexpr uint32_t kFloats[3] = {3, 3, 2};
    for (uint32_t s = 0; s < VertexInputs; ++s) {
        const auto* in = static_cast<const float*>(inputs[s]);
        auto* out = static_cast<float*>(outputs[s]);
        for (uint32_t k = 0; k < next; ++k) {
            std::memcpy(out + size_t{k} * kFloats[s], in + size_t{order[k]} * kFloats[s],
                        kFloats[s] * sizeof(float));
        }
    }
    return (uint64_t{indexCount} << 32) | next;
}

// Culling cannot raise either count, so the input counts serve as bounds for vertices and indices.
// The third size is in bytes: a longest stream of 100 rounds to 104, and two tables of 104
// two-byte entries plus 16 make 432.
template <uint32_t VertexInputs> PResult cullSizing(uint32_t, const uint32_t* inputCounts, uint32_t* sizes)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < VertexInputs; ++i) {
        largest = std::max(largest, inputCounts[i]);
    }
    sizes[0] = largest;
    sizes[1] = inputCounts[VertexInputs];
    sizes[2] = (align8(largest) + align8(largest)) * 2 + 16;
    return PE_RESULT_NO_ERROR;
}

constexpr PModifierParameterDefinition* kNoParameters = nullptr;

// The entry order is a contract with cullKernel, which takes positions from slot 0 and the indices
// from the slot after the last vertex stream.
const PModifierStreamDefinition kWorldShort[] = {{&PRenderType::worldVertex, kDataTypeFloat3, 0},
                                                 {&PRenderType::worldNormal, kDataTypeFloat3, 0},
                                                 {&PRenderType::st, kDataTypeFloat2, 0},
                                                 {&PRenderType::triangleVertexIndex, kDataTypeUshort, 0}};
const PModifierStreamDefinition kWorldInt[] = {{&PRenderType::worldVertex, kDataTypeFloat3, 0},
                                               {&PRenderType::worldNormal, kDataTypeFloat3, 0},
                                               {&PRenderType::st, kDataTypeFloat2, 0},
                                               {&PRenderType::triangleVertexIndex, kDataTypeUint, 0}};
const PModifierStreamDefinition kLocalShort[] = {{&PRenderType::vertex, kDataTypeFloat3, 0},
                                                 {&PRenderType::normal, kDataTypeFloat3, 0},
                                                 {&PRenderType::st, kDataTypeFloat2, 0},
                                                 {&PRenderType::triangleVertexIndex, kDataTypeUshort, 0}};
const PModifierStreamDefinition kLocalInt[] = {{&PRenderType::vertex, kDataTypeFloat3, 0},
                                               {&PRenderType::normal, kDataTypeFloat3, 0},
                                               {&PRenderType::st, kDataTypeFloat2, 0},
                                               {&PRenderType::triangleVertexIndex, kDataTypeUint, 0}};
// The untextured variants: positions, normals and the index input.
const PModifierStreamDefinition kWorldShortUntex[] = {kWorldShort[0], kWorldShort[1], kWorldShort[3]};
const PModifierStreamDefinition kWorldIntUntex[] = {kWorldInt[0], kWorldInt[1], kWorldInt[3]};
const PModifierStreamDefinition kLocalShortUntex[] = {kLocalShort[0], kLocalShort[1], kLocalShort[3]};
const PModifierStreamDefinition kLocalIntUntex[] = {kLocalInt[0], kLocalInt[1], kLocalInt[3]};
const PModifierStreamDefinition kShortIndexOutput = {&PRenderType::vertexIndex, kDataTypeUshort, 0};
const PModifierStreamDefinition kIntIndexOutput = {&PRenderType::vertexIndex, kDataTypeUint, 0};

// In the table index, bit 0 selects 32-bit indices, bit 1 local space and bit 2 the untextured
// form, so 6 is CullTriUShortLSUntex. The kernel's template arguments must agree with the stream
// tables and counts of the same row.
PModifier cullModifiers[kCullTriModifierCount] = {
    {"CullTriUShortWSTex", &setupCullWorld, &cullKernel<false, 3>, 4, 3, kWorldShort, kWorldShort,
     &kShortIndexOutput, 0, kNoParameters, &cullSizing<3>, kPrimitiveTriangles, 0, 0},
    {"CullTriUIntWSTex", &setupCullWorld, &cullKernel<true, 3>, 4, 3, kWorldInt, kWorldInt, &kIntIndexOutput,
     0, kNoParameters, &cullSizing<3>, kPrimitiveTriangles, 0, 0},
    {"CullTriUShortLSTex", &setupCullLocal, &cullKernel<false, 3>, 4, 3, kLocalShort, kLocalShort,
     &kShortIndexOutput, 0, kNoParameters, &cullSizing<3>, kPrimitiveTriangles, 0, 0},
    {"CullTriUIntLSTex", &setupCullLocal, &cullKernel<true, 3>, 4, 3, kLocalInt, kLocalInt, &kIntIndexOutput,
     0, kNoParameters, &cullSizing<3>, kPrimitiveTriangles, 0, 0},
    {"CullTriUShortWSUntex", &setupCullWorld, &cullKernel<false, 2>, 3, 2, kWorldShortUntex, kWorldShortUntex,
     &kShortIndexOutput, 0, kNoParameters, &cullSizing<2>, kPrimitiveTriangles, 0, 0},
    {"CullTriUIntWSUntex", &setupCullWorld, &cullKernel<true, 2>, 3, 2, kWorldIntUntex, kWorldIntUntex,
     &kIntIndexOutput, 0, kNoParameters, &cullSizing<2>, kPrimitiveTriangles, 0, 0},
    {"CullTriUShortLSUntex", &setupCullLocal, &cullKernel<false, 2>, 3, 2, kLocalShortUntex, kLocalShortUntex,
     &kShortIndexOutput, 0, kNoParameters, &cullSizing<2>, kPrimitiveTriangles, 0, 0},
    {"CullTriUIntLSUntex", &setupCullLocal, &cullKernel<true, 2>, 3, 2, kLocalIntUntex, kLocalIntUntex,
     &kIntIndexOutput, 0, kNoParameters, &cullSizing<2>, kPrimitiveTriangles, 0, 0},
};

} // namespace

// World-space vertices need no carrying, hence the identity vertexSpace; here the box is moved
// instead.
void buildCullParametersWorld(const float* cameraWorld, const float* viewProjection, const float* nodeWorld,
                              const float* boundsMinimum, const float* boundsMaximum,
                              PCullTriParameters& block)
{
    fillCommon(cameraWorld, viewProjection, block);
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(block.vertexSpace, kIdentity, sizeof(kIdentity));
    float low[3];
    float high[3];
    cornerBox(nodeWorld, boundsMinimum, boundsMaximum, low, high);
    setCorner(block.boxA, high);
    setCorner(block.boxB, low);
}

// Vertices and bounds stay local, and vertexSpace carries the eye and the planes to them. Corners
// A and B are swapped compared with the world builder, which does not matter to cullTriangles, as
// it tries each mix of the two.
void buildCullParametersLocal(const float* cameraWorld, const float* viewProjection,
                              const float* inverseWorld, const float* boundsMinimum,
                              const float* boundsMaximum, PCullTriParameters& block)
{
    fillCommon(cameraWorld, viewProjection, block);
    std::memcpy(block.vertexSpace, inverseWorld, sizeof(block.vertexSpace));
    setCorner(block.boxA, boundsMinimum);
    setCorner(block.boxB, boundsMaximum);
}

uint32_t cullTriangles(const PCullTriParameters& block, const float* positions, uint32_t vertexCount,
                       const void* indices, bool wideIndices, uint32_t indexCount, void* kept)
{
    Plane planes[6];
    buildPlanes(block, planes);
    float eye[3];
    transformAffinePoint(block.vertexSpace, block.eye, eye);
    const float s = block.eye[3];
    // Gathers the planes that some box corner is outside of. Zero means the whole box is inside
    // the frustum, and so is whatever it encloses, which lets the loop skip the plane tests. The
    // bounds must therefore really enclose the vertices.
    uint32_t boxCode = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        const float corner[3] = {(k & 1) ? block.boxA[0] : block.boxB[0],
                                 (k & 2) ? block.boxA[1] : block.boxB[1],
                                 (k & 4) ? block.boxA[2] : block.boxB[2]};
        boxCode |= outcode(planes, corner);
    }
    uint32_t written = 0;
    for (uint32_t t = 0; t + 3 <= indexCount; t += 3) {
        const uint32_t i0 = readIndex(indices, wideIndices, t);
        const uint32_t i1 = readIndex(indices, wideIndices, t + 1);
        const uint32_t i2 = readIndex(indices, wideIndices, t + 2);
        // Damaged index data must not reach the vertex streams or the remap table.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
            continue;
        }
        const float* p0 = positions + size_t{i0} * 3;
        const float* p1 = positions + size_t{i1} * 3;
        const float* p2 = positions + size_t{i2} * 3;
        const float a[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
        const float b[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
        const float cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                a[0] * b[1] - a[1] * b[0]};
        // The sign tells the facing. For p0 = (0, 0, 0), p1 = (1, 0, 0), p2 = (0, 1, 0), cross is
        // (0, 0, -1). An eye at z = 5 gives +5 and keeps the triangle; at z = -5 it gives -5 and
        // drops it. Edge-on and zero-area triangles give 0 and are kept.
        const float view[3] = {p0[0] - eye[0], p0[1] - eye[1], p0[2] - eye[2]};
        if (dot3(cross, view) * s < 0.0f) {
            continue;
        }
        // A shared bit means the three corners are outside the same plane. Corners outside
        // different planes leave no shared bit, and the triangle is kept, since it may still cross
        // the view.
        if (boxCode != 0 && (outcode(planes, p0) & outcode(planes, p1) & outcode(planes, p2)) != 0) {
            continue;
        }
        // written never passes t, and the three indices were read beforehand, so output does not
        // overtake input.
        writeIndex(kept, wideIndices, written++, i0);
        writeIndex(kept, wideIndices, written++, i1);
        writeIndex(kept, wideIndices, written++, i2);
    }
    return written;
}

PModifier* getCullTriModifier(uint32_t index)
{
    return index < kCullTriModifierCount ? &cullModifiers[index] : nullptr;
}

// Hands over pointers into the static table, whose entries live as long as the program.
void registerCullTriModifiers()
{
    for (PModifier& modifier : cullModifiers) {
        (void)PModifier::registerModifier(&modifier);
    }
}

} // namespace Ruviv
