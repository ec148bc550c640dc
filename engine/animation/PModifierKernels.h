#pragma once

#include "animation/PModifier.h"

#include <cstdint>

namespace Ruviv {

// The kernels and parameter blocks of the transform, lighting and skinning modifiers. Matrices are
// sixteen floats, four columns of four (row r, column c at 4c + r). Streams are tightly packed:
// float3 elements of 12 bytes, float4 of 16. The kernels read and write exactly the elements they
// are given, so they never touch the rounding after a stream. Any thread.

// Floats of the light block: x, y and z rows of the four light positions, then four colours.
constexpr uint32_t kLightBlockFloats = 28;
// Floats of one palette matrix.
constexpr uint32_t kPaletteMatrixFloats = 16;

// out = left x right with both taken as affine (bottom row 0, 0, 0, 1).
void multiplyAffine(const float* left, const float* right, float* out);
// out = projection x affine(world): the full product with the world's bottom row taken as 0, 0, 0, 1.
void multiplyByAffine(const float* projection, const float* world, float* out);

// One light of a node's light list as the light block reads it: the fourth column of its world
// matrix and its colour.
struct PModifierLight
{
    float position[3] = {};
    float colour[4] = {};
};

// The four lights of `lights` (count of them) nearest to `centre`, in list order when there are at
// most four; nearer first otherwise, equal distances keeping the earlier light. Writes their
// indices and answers how many were chosen.
uint32_t chooseNearestLights(const float* centre, const PModifierLight* lights, uint32_t count,
                             uint32_t* chosen);
// Fills the 28-float light block from the chosen lights; with `inverseWorld` the positions are
// carried into object space. Empty slots get position 0 and colour 0.
void buildLightBlock(const PModifierLight* lights, const uint32_t* chosen, uint32_t chosenCount,
                     const float* inverseWorld, float* block);
// Multiplies each of the block's four colours component-wise by colour.
void tintLightBlock(float* block, const float* colour);

// Palettes: palette[i] = joint matrix i x inverse bind matrix i, both affine; without inverse
// bind matrices (a skin without skeleton) the joint matrices are taken as they are. The joint
// matrices are the joints' world matrices for the world palette and the skin node's per-joint
// matrices for the local one.
void buildPalette(const float* jointMatrices, const float* inverseBindMatrices, uint32_t jointCount,
                  float* palette);
// Replaces every index byte of `count` uchar4 elements that is not below jointCount by 0, so a
// damaged index uses joint 0; run when an instance is bound to its skin. Answers how many changed.
uint32_t clampSkinIndices(uint8_t* indices, uint32_t count, uint32_t jointCount);

// Stream kernels (parameters: a matrix, the light block or the palette).
void transformPoint3ToFloat4(const void* parameters, uint32_t count, const void* const* inputs,
                             void* const* outputs, const PModifierStreamContext& context);
void transformPoint4ToFloat4(const void* parameters, uint32_t count, const void* const* inputs,
                             void* const* outputs, const PModifierStreamContext& context);
void rotateNormals(const void* parameters, uint32_t count, const void* const* inputs, void* const* outputs,
                   const PModifierStreamContext& context);
void diffuseFourLights(const void* parameters, uint32_t count, const void* const* inputs,
                       void* const* outputs, const PModifierStreamContext& context);
// Inputs: position, normal, weights, indices; outputs: position, normal.
void skinPositionNormal(const void* parameters, uint32_t count, const void* const* inputs,
                        void* const* outputs, const PModifierStreamContext& context);
// Inputs: position, normal, tangent, weights, indices; outputs: position, normal, tangent.
void skinPositionNormalTangent(const void* parameters, uint32_t count, const void* const* inputs,
                               void* const* outputs, const PModifierStreamContext& context);
// Inputs: position, weights, indices; output: position.
void skinPosition(const void* parameters, uint32_t count, const void* const* inputs, void* const* outputs,
                  const PModifierStreamContext& context);

} // namespace Ruviv
