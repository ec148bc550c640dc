#pragma once

#include "base/PError.h"
#include "render/PDataBlock.h"

#include <cstdint>

namespace Ruviv {

class PDatabase;
class PSegmentSet;

namespace ProceduralDetail {

// Indexed shapes use 16-bit indices: a shape has fewer vertices than this.
constexpr uint32_t kVertexLimit = 65536;
constexpr float kPi = 3.14159265f;

// A new segment set of one shape and where its data goes: stream i's tightly packed floats and the
// 16-bit indices (null for a shape without indices).
struct Shape
{
    PSegmentSet* set = nullptr;
    float* streams[4] = {};
    uint16_t* indices = nullptr;
};

// A segment set named uniquely from `base` with `vertices` elements in each of the streams and
// indexCount 16-bit indices of triangles (none: drawn as `primitive`). False, with the reason in
// result (may be null), when the set cannot be made: 5 for 0 or kVertexLimit vertices and more.
bool makeShape(PDatabase* database, const char* base, uint32_t vertices, uint32_t indexCount,
               uint32_t primitive, uint32_t streamCount, const PDataBlockStreamType* streams, PResult* result,
               Shape& shape);
// After the indices are written: the index source's range. The set; null (the set deleted) on failure.
PSegmentSet* finishShape(Shape& shape, PResult* result);

} // namespace ProceduralDetail

} // namespace Ruviv
