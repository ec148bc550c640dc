/*
 * Computes on the CPU what a mesh needs for transform, four-light diffuse lighting and
 * matrix-palette skinning. The setup helpers come first: they multiply matrices, choose and pack
 * lights, build the palette and bring skin indices into range. Their results are the parameter
 * blocks that the stream kernels then receive as untyped pointers. The kernels keep no state
 * between calls and check neither pointers nor indices, so clampSkinIndices has to run on the
 * index stream before a skinning kernel reads it.
 */
#include "animation/PModifierKernels.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Ruviv {

namespace {

struct Float3
{
    float x, y, z;
};

Float3 load3(const float* p)
{
    return {p[0], p[1], p[2]};
}

void store3(float* p, float x, float y, float z)
{
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

// M x (x, y, z, 1), component k.
float transformPoint(const float* m, uint32_t k, Float3 p)
{
    // The translation is added straight after the x term. Float addition is not associative, so
    // another order can change the last bits of the result. With k = 3 this yields the w row.
    return ((m[k] * p.x + m[12 + k]) + m[4 + k] * p.y) + m[8 + k] * p.z;
}

// Leaves out the translation, since directions do not move. The matrix is used as it is and the
// result is not normalised, so a scale of 2 doubles the length.
float rotateComponent(const float* m, uint32_t k, Float3 n)
{
    return (m[k] * n.x + m[4 + k] * n.y) + m[8 + k] * n.z;
}

// The blended position of one vertex over its four influences, summed as ((t0 + t1) + t2) + t3.
Float3 skinVertex(const float* palette, Float3 p, const float* w, const uint8_t* index)
{
    // The weights are taken as they are. If they sum to 0.5 under four equal matrices, the vertex
    // lands halfway between the origin and its full position.
    float t[4][3];
    for (int k = 3; k >= 0; --k) {
        // Nothing checks the index here: each of the four must name an existing palette matrix,
        // even where its weight is 0, because the matrix is read anyway.
        const float* m = palette + size_t{index[k]} * kPaletteMatrixFloats;
        for (uint32_t c = 0; c < 3; ++c) {
            t[k][c] = w[k] * transformPoint(m, c, p);
        }
    }
    return {((t[0][0] + t[1][0]) + t[2][0]) + t[3][0], ((t[0][1] + t[1][1]) + t[2][1]) + t[3][1],
            ((t[0][2] + t[1][2]) + t[2][2]) + t[3][2]};
}

void rotateInto(const float* m, const float* in, float* out)
{
    // The copy is taken before anything is stored, so in and out may be the same element.
    const Float3 n = load3(in);
    store3(out, rotateComponent(m, 0, n), rotateComponent(m, 1, n), rotateComponent(m, 2, n));
}

float squaredDistance(const float* a, const float* b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

void multiplyAffine(const float* left, const float* right, float* out)
{
    // Built in a local array so that out may be the same matrix as left or right.
    float result[16];
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t r = 0; r < 3; ++r) {
            float sum =
                left[r] * right[4 * c] + left[4 + r] * right[4 * c + 1] + left[8 + r] * right[4 * c + 2];
            // Only the fourth column of right is a point and picks up the translation of left.
            // Moving by 2 in x and then by 1 gives 1 x 2 + 1 = 3.
            result[4 * c + r] = c == 3 ? sum + left[12 + r] : sum;
        }
        result[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
    }
    std::memcpy(out, result, sizeof(result));
}

// Differs from multiplyAffine in computing all four rows, because a projection has a meaningful
// bottom row. The bottom row of world is never read.
void multiplyByAffine(const float* projection, const float* world, float* out)
{
    float result[16];
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t r = 0; r < 4; ++r) {
            float sum = projection[r] * world[4 * c] + projection[4 + r] * world[4 * c + 1] +
                        projection[8 + r] * world[4 * c + 2];
            result[4 * c + r] = c == 3 ? sum + projection[12 + r] : sum;
        }
    }
    std::memcpy(out, result, sizeof(result));
}

uint32_t chooseNearestLights(const float* centre, const PModifierLight* lights, uint32_t count,
                             uint32_t* chosen)
{
    if (lights == nullptr || count == 0) {
        return 0;
    }
    // With four or fewer there is nothing to reject, so centre is not read and no order by
    // distance is made.
    if (count <= 4) {
        for (uint32_t i = 0; i < count; ++i) {
            chosen[i] = i;
        }
        return count;
    }
    float distance[4];
    for (uint32_t k = 0; k < 4; ++k) {
        // The largest float lets the first finite distances fill the slots. A NaN distance
        // compares false everywhere and is never inserted.
        distance[k] = std::numeric_limits<float>::max();
        chosen[k] = 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const float d = squaredDistance(centre, lights[i].position);
        for (uint32_t k = 0; k < 4; ++k) {
            // Insertion into a sorted list of four; the strict comparison keeps the earlier light
            // first on a tie. Squared distances 9, 4, 4, 1, 16 give the indices 3, 1, 2, 0, and
            // the fifth light finds no slot.
            if (d < distance[k]) {
                // Shifts from the back so that each value is copied before it is overwritten; the
                // farthest of the four drops out.
                for (uint32_t later = 3; later > k; --later) {
                    distance[later] = distance[later - 1];
                    chosen[later] = chosen[later - 1];
                }
                distance[k] = d;
                chosen[k] = i;
                // Without this the same light would go on to fill the later slots too.
                break;
            }
        }
    }
    return 4;
}

void buildLightBlock(const PModifierLight* lights, const uint32_t* chosen, uint32_t chosenCount,
                     const float* inverseWorld, float* block)
{
    // An unused slot keeps colour 0, so diffuseFourLights can always add up four lights without
    // knowing how many are real.
    std::memset(block, 0, kLightBlockFloats * sizeof(float));
    for (uint32_t slot = 0; slot < chosenCount && slot < 4; ++slot) {
        const PModifierLight& light = lights[chosen[slot]];
        Float3 p = load3(light.position);
        if (inverseWorld != nullptr) {
            // All three components are computed from the old p before the assignment replaces it.
            p = {transformPoint(inverseWorld, 0, p), transformPoint(inverseWorld, 1, p),
                 transformPoint(inverseWorld, 2, p)};
        }
        // Positions are stored by component and colours by light: slot 2 uses floats 2, 6 and 10
        // for its position and 20 to 23 for its colour.
        block[slot] = p.x;
        block[4 + slot] = p.y;
        block[8 + slot] = p.z;
        std::memcpy(block + 12 + 4 * slot, light.colour, 4 * sizeof(float));
    }
}

// Works in place, so a second call tints again. Call it after buildLightBlock, which overwrites
// the whole block.
void tintLightBlock(float* block, const float* colour)
{
    for (uint32_t slot = 0; slot < 4; ++slot) {
        for (uint32_t c = 0; c < 4; ++c) {
            block[12 + 4 * slot + c] *= colour[c];
        }
    }
}

void buildPalette(const float* jointMatrices, const float* inverseBindMatrices, uint32_t jointCount,
                  float* palette)
{
    for (uint32_t i = 0; i < jointCount; ++i) {
        const float* joint = jointMatrices + size_t{i} * kPaletteMatrixFloats;
        float* out = palette + size_t{i} * kPaletteMatrixFloats;
        if (inverseBindMatrices != nullptr) {
            multiplyAffine(joint, inverseBindMatrices + size_t{i} * kPaletteMatrixFloats, out);
        } else {
            std::memcpy(out, joint, kPaletteMatrixFloats * sizeof(float));
        }
    }
}

// An index byte is at most 255, so a jointCount of 256 or more changes nothing.
uint32_t clampSkinIndices(uint8_t* indices, uint32_t count, uint32_t jointCount)
{
    uint32_t changed = 0;
    // Widened before the multiplication so that four times a large count cannot wrap in 32 bits.
    for (size_t i = 0; i < size_t{count} * 4; ++i) {
        if (indices[i] >= jointCount) {
            indices[i] = 0;
            ++changed;
        }
    }
    return changed;
}

// Row 3 goes into the fourth float, and no division by it takes place here.
void transformPoint3ToFloat4(const void* parameters, uint32_t count, const void* const* inputs,
                             void* const* outputs, const PModifierStreamContext&)
{
    const auto* m = static_cast<const float*>(parameters);
    const auto* in = static_cast<const float*>(inputs[0]);
    auto* out = static_cast<float*>(outputs[0]);
    for (uint32_t i = 0; i < count; ++i, in += 3, out += 4) {
        const Float3 p = load3(in);
        for (uint32_t k = 0; k < 4; ++k) {
            out[k] = transformPoint(m, k, p);
        }
    }
}

// Steps over four floats per input element but reads only three: the stored fourth component is
// ignored and taken as 1.
void transformPoint4ToFloat4(const void* parameters, uint32_t count, const void* const* inputs,
                             void* const* outputs, const PModifierStreamContext&)
{
    const auto* m = static_cast<const float*>(parameters);
    const auto* in = static_cast<const float*>(inputs[0]);
    auto* out = static_cast<float*>(outputs[0]);
    for (uint32_t i = 0; i < count; ++i, in += 4, out += 4) {
        const Float3 p = load3(in);
        for (uint32_t k = 0; k < 4; ++k) {
            out[k] = transformPoint(m, k, p);
        }
    }
}

void rotateNormals(const void* parameters, uint32_t count, const void* const* inputs, void* const* outputs,
                   const PModifierStreamContext&)
{
    const auto* m = static_cast<const float*>(parameters);
    const auto* in = static_cast<const float*>(inputs[0]);
    auto* out = static_cast<float*>(outputs[0]);
    for (uint32_t i = 0; i < count; ++i, in += 3, out += 3) {
        rotateInto(m, in, out);
    }
}

// Light positions and vertices must be in the same space, which the inverseWorld argument of
// buildLightBlock decides. Normals are not normalised here, so their length scales the light.
void diffuseFourLights(const void* parameters, uint32_t count, const void* const* inputs,
                       void* const* outputs, const PModifierStreamContext&)
{
    const auto* block = static_cast<const float*>(parameters);
    const auto* position = static_cast<const float*>(inputs[0]);
    const auto* normal = static_cast<const float*>(inputs[1]);
    auto* out = static_cast<float*>(outputs[0]);
    for (uint32_t v = 0; v < count; ++v, position += 3, normal += 3, out += 4) {
        float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t i = 0; i < 4; ++i) {
            const float dx = block[i] - position[0];
            const float dy = block[4 + i] - position[1];
            const float dz = block[8 + i] - position[2];
            const float r = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
            // The cosine between the normal and the direction to the light, for a unit normal. A
            // light at (0, 0, 2) over a vertex at the origin with normal (0, 0, 1) gives r = 0.5
            // and f = 0.5 x 2 = 1.
            float f = r * (dx * normal[0] + dy * normal[1] + dz * normal[2]);
            // A vertex exactly at the light gives infinity times zero.
            f = std::isnan(f) ? 0.0f : std::fmax(0.0f, f);
            for (uint32_t c = 0; c < 4; ++c) {
                colour[c] += block[12 + 4 * i + c] * f;
            }
        }
        for (uint32_t c = 0; c < 4; ++c) {
            // Capped after all four lights are summed, so two lights of 0.75 give 1 and not 1.5.
            out[c] = std::fmin(colour[c], 1.0f);
        }
    }
}

// The position blends all four influences, while the normal follows the first index alone,
// whatever its weight.
void skinPositionNormal(const void* parameters, uint32_t count, const void* const* inputs,
                        void* const* outputs, const PModifierStreamContext&)
{
    const auto* palette = static_cast<const float*>(parameters);
    const auto* position = static_cast<const float*>(inputs[0]);
    const auto* normal = static_cast<const float*>(inputs[1]);
    const auto* weights = static_cast<const float*>(inputs[2]);
    const auto* indices = static_cast<const uint8_t*>(inputs[3]);
    auto* outPosition = static_cast<float*>(outputs[0]);
    auto* outNormal = static_cast<float*>(outputs[1]);
    for (uint32_t v = 0; v < count; ++v) {
        rotateInto(palette + size_t{indices[4 * v]} * kPaletteMatrixFloats, normal + 3 * v,
                   outNormal + 3 * v);
        const Float3 p = skinVertex(palette, load3(position + 3 * v), weights + 4 * v, indices + 4 * v);
        store3(outPosition + 3 * v, p.x, p.y, p.z);
    }
}

void skinPositionNormalTangent(const void* parameters, uint32_t count, const void* const* inputs,
                               void* const* outputs, const PModifierStreamContext&)
{
    const auto* palette = static_cast<const float*>(parameters);
    const auto* position = static_cast<const float*>(inputs[0]);
    const auto* normal = static_cast<const float*>(inputs[1]);
    const auto* tangent = static_cast<const float*>(inputs[2]);
    const auto* weights = static_cast<const float*>(inputs[3]);
    const auto* indices = static_cast<const uint8_t*>(inputs[4]);
    auto* outPosition = static_cast<float*>(outputs[0]);
    auto* outNormal = static_cast<float*>(outputs[1]);
    auto* outTangent = static_cast<float*>(outputs[2]);
    for (uint32_t v = 0; v < count; ++v) {
        // Normal and tangent are rotated by the same matrix, which keeps the angle between them
        // when that matrix only rotates.
        const float* first = palette + size_t{indices[4 * v]} * kPaletteMatrixFloats;
        rotateInto(first, normal + 3 * v, outNormal + 3 * v);
        rotateInto(first, tangent + 3 * v, outTangent + 3 * v);
        const Float3 p = skinVertex(palette, load3(position + 3 * v), weights + 4 * v, indices + 4 * v);
        store3(outPosition + 3 * v, p.x, p.y, p.z);
    }
}

// The position blend of the other two skinning kernels alone, so all three give the same positions
// for the same inputs.
void skinPosition(const void* parameters, uint32_t count, const void* const* inputs, void* const* outputs,
                  const PModifierStreamContext&)
{
    const auto* palette = static_cast<const float*>(parameters);
    const auto* position = static_cast<const float*>(inputs[0]);
    const auto* weights = static_cast<const float*>(inputs[1]);
    const auto* indices = static_cast<const uint8_t*>(inputs[2]);
    auto* outPosition = static_cast<float*>(outputs[0]);
    for (uint32_t v = 0; v < count; ++v) {
        const Float3 p = skinVertex(palette, load3(position + 3 * v), weights + 4 * v, indices + 4 * v);
        store3(outPosition + 3 * v, p.x, p.y, p.z);
    }
}

} // namespace Ruviv
