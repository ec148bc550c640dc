#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PDatabase;
class PSegmentSet;

namespace Extra {

// Simple generated meshes, each one segment set of one data source (built by createSegmentSet) in
// the database, named uniquely from "cubeSegmentSet", "skyboxSegmentSet", "fullscreenSegmentSet",
// "cameraSpaceSegmentSet", "cylinderSegmentSet", "sphereSegmentSet" or "floorSegmentSet". Indexed
// shapes use 16-bit indices and triangles that are counter-clockwise seen from outside (the sky box
// from inside, the floor from above). Each returns the set, or null with the reason in result (may
// be null): 5 for a segment count of 0 (a sphere needs two stacks) or a shape of 65,536 vertices or
// more, else the segment set's creation failure. Main thread, holding the database.

// A box of half extents (halfX, halfY, halfZ), each face split into n x n squares; halfY and halfZ
// of 0 stand for halfX. Streams: Vertex float3, Normal float3, ST float2.
PSegmentSet* createCubeSegmentSet(PDatabase* database, float halfX, float halfY, float halfZ,
                                  uint32_t segments, PResult* result);
// The eight corners of a cube of half extent `size` as twelve triangles facing inwards. Streams:
// Vertex float3, Normal float3 and ST float3 (the corner directions for a cube-map lookup).
PSegmentSet* createSkyboxSegmentSet(PDatabase* database, float size, PResult* result);
// One triangle covering the screen square -1..1, texture coordinates 0..maxU and 0..maxV across it,
// v = 0 at the bottom (at the top with flipV). Streams: ScreenVertex float3, ST float2.
PSegmentSet* createFullscreenSegmentSet(PDatabase* database, float maxU, float maxV, bool flipV,
                                        PResult* result);
// A screen-space rectangle x0..x1, y0..y1 as a four-vertex triangle strip with texture coordinates
// 0..1. Streams: ScreenVertex float2, ST float2.
PSegmentSet* createCameraSpaceSegmentSet(PDatabase* database, float x0, float x1, float y0, float y1,
                                         PResult* result);
// A cylinder along y from -halfHeight to halfHeight of radii radiusX and radiusZ (0 stands for
// halfHeight and radiusX), `stacks` rings high and `slices` around, optionally closed by caps that
// share the side's edge vertices or have their own. Streams: Vertex float3, Normal float3, ST float2.
PSegmentSet* createCylinderSegmentSet(PDatabase* database, bool capped, bool separateCapVertices,
                                      float halfHeight, float radiusX, float radiusZ, uint32_t stacks,
                                      uint32_t slices, PResult* result);
// An ellipsoid of radii (radiusX, radiusY, radiusZ), 0 standing for radiusX, from pole to pole in
// `stacks` rings and `slices` around. Streams: Vertex float3, Normal float3, ST float2.
PSegmentSet* createSphereSegmentSet(PDatabase* database, float radiusX, float radiusY, float radiusZ,
                                    uint32_t stacks, uint32_t slices, PResult* result);
// A rectangle in the y = 0 plane of half extents halfX and halfZ, texture coordinates 0..maxU and
// 0..maxV, facing up. Streams: Vertex float3, ST float2, Color float4 (white).
PSegmentSet* createFloorSegmentSet(PDatabase* database, float halfX, float halfZ, float maxU, float maxV,
                                   PResult* result);

// The builders' steps. Each writes through its cursors and advances them.

// The (n+1) x (n+1) vertices of one cube face: axis 0-2 (x, y, z), sign -1 or +1.
void writeCubeFace(uint32_t axis, float sign, uint32_t n, float*& positions, float*& normals,
                   float*& texCoords, float halfX, float halfY, float halfZ);
// slices + 1 positions round the ring at height y: (sin a x radiusX, y, cos a x radiusZ) with
// a = 2 pi k / slices, the last one at angle 0 again. The advanced cursor.
float* writeRing(float* positions, uint32_t slices, float radiusX, float y, float radiusZ);
// slices + 1 texture coordinates (k / slices, v). The advanced cursor.
float* writeTextureRow(float* texCoords, uint32_t slices, float v);

} // namespace Extra

} // namespace Ruviv
