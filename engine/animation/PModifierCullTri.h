#pragma once

#include "animation/PModifier.h"

#include <cstdint>

namespace Ruviv {

// The triangle-culling packet modifiers: they drop the triangles of a packet that face away from
// the camera or lie wholly outside one frustum plane, and emit the rest over a compacted vertex
// set in order of first use. Any thread for the kernels.

// The 176-byte parameter block.
struct PCullTriParameters
{
    // The camera position, w = 1.
    float eye[4] = {};
    float viewProjection[16] = {};
    // Identity for world-space vertices, the node's inverse world matrix for local ones.
    float vertexSpace[16] = {};
    float boxA[4] = {};
    float boxB[4] = {};
};

// World variants: corner A is the maximum and B the minimum of the box around the local box's
// eight corners carried to world space. Matrices are four columns of four floats.
void buildCullParametersWorld(const float* cameraWorld, const float* viewProjection, const float* nodeWorld,
                              const float* boundsMinimum, const float* boundsMaximum,
                              PCullTriParameters& block);
// Local variants: corner A the box minimum, B the maximum.
void buildCullParametersLocal(const float* cameraWorld, const float* viewProjection,
                              const float* inverseWorld, const float* boundsMinimum,
                              const float* boundsMaximum, PCullTriParameters& block);

// The cull and compaction core. Keeps whole triangles of indices (a trailing one or two indices are
// ignored) and drops those with an index at or above vertexCount; writes the kept indices to
// `kept` and answers how many.
uint32_t cullTriangles(const PCullTriParameters& block, const float* positions, uint32_t vertexCount,
                       const void* indices, bool wideIndices, uint32_t indexCount, void* kept);

// The eight descriptors: UShort/UInt x WS/LS x Tex/Untex.
constexpr uint32_t kCullTriModifierCount = 8;
PModifier* getCullTriModifier(uint32_t index);
void registerCullTriModifiers();

} // namespace Ruviv
