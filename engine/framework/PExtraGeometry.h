#pragma once

#include "base/PError.h"
#include "render/PDataBlock.h"

#include <cstdint>

namespace Ruviv {

class PDatabase;
class PRenderDataSource;
class PRenderIndexSource;
class PRenderStream;
class PRenderStreamInstance;
class PSegmentSet;
struct PDataType;

namespace Extra {

// Builders and reshapers of mesh data: a segment set holds render data sources, a data source holds
// render streams and optionally an index source, and each render stream names one stream of a data
// block. Every function here runs on the main thread with the database held for writing when
// loading threads may run. Created objects get names made unique in their database; the old data
// block of a stream moved to a new block stays in the database (other streams may still use it).

// One stream of a new data source: its data type id (0-36 of the engine's table) and render type.
using StreamDefinition = PDataBlockStreamType;

// The element kinds the conversions below read and write (a data type's base type; 31 stands for
// the packed "11_11_10" type, whose base type is that of the unsigned types).
enum PStreamKind : uint32_t {
    kStreamKindFloat = 0,
    kStreamKindUint = 4,
    kStreamKindShort = 8,
    kStreamKindUshort = 12,
    kStreamKindUchar = 16,
    kStreamKindInt = 20,
    kStreamKindHalf = 24,
    kStreamKindChar = 28,
    kStreamKind11_11_10 = 31,
    kStreamKindShortun = 32,
    kStreamKindNull = 36,
};

// A data source in `database` named `name`, with streamCount streams of elementCount elements, each
// in a data block of its own, and with indexCount > 0 an index source "indexSource..." of that index
// type and primitive that the source owns; without indices the primitive is the source's own. Null
// on failure with the code in result when given: 1 for a null name or definitions, 5 for an element
// count of 0, an unknown data type id, a null render type or an index type that is not one, 14 when
// the index source cannot be made; else the engine's failure. Nothing is left behind on failure.
PRenderDataSource* createRenderDataSource(PDatabase* database, const char* name, uint32_t elementCount,
                                          uint32_t indexCount, uint32_t indexDataTypeId, uint32_t primitive,
                                          uint32_t streamCount, const StreamDefinition* streamDefinitions,
                                          PResult* result = nullptr);
// A segment set named `name` with one data source "source..." built as createRenderDataSource does;
// null on failure (the set is deleted) with the code in result when given.
PSegmentSet* createSegmentSet(PDatabase* database, const char* name, uint32_t elementCount,
                              uint32_t indexCount, uint32_t indexDataTypeId, uint32_t primitive,
                              uint32_t streamCount, const StreamDefinition* streamDefinitions,
                              PResult* result = nullptr);
// Deletes the set with its data sources, their streams and index sources, and every data block its
// streams name (a block shared by several streams once). Null is ignored.
void destroySegmentSet(PSegmentSet* segmentSet);

// A new tightly packed copy of the stream's elements (engine allocator: free it with
// PMemory::freeAligned); null without data or memory. elementCount receives the number of elements.
uint8_t* extractStreamData(const PRenderStream* stream, uint32_t* elementCount = nullptr);
// Converts a float stream of up to four components into a new data block "compressedStream..." of
// the target kind and points the stream at it: 8 short (v x 32768), 12 ushort (v x 65535), 16 uchar
// (v x 255), 24 half, 31 packed 11_11_10 (three components at least), 32 shortun (v as it is); each
// clamped to its type's range and truncated toward zero. 0 when the stream has that kind already;
// 1 for null; 5 for another source type or target kind; 7 without data; 13 without memory.
[[nodiscard]] PResult compressStream(PRenderStream* stream, uint32_t targetKind);
[[nodiscard]] PResult compressStreamToHalf(PRenderStream* stream);
// The stream's elements as floats (the inverse scaling of compressStream; engine allocator), with
// the number of floats per element in componentCount; null for integer kinds (uint, int, char),
// without data or memory.
float* unpackStreamToFloats(const PRenderStream* stream, uint32_t* componentCount);

// Replaces the stream's data by one element per index of the index source in a new data block
// "deindexedBlock..."; a triangle strip gets its first and last element repeated twice more, so
// consecutive strips join by degenerate triangles. 1 for null arguments or indices; 5 for an index
// type other than uint, ushort and uchar; 6 for an index not below the stream's element count;
// 13 without memory. The stream is left unchanged on failure.
[[nodiscard]] PResult deindexStream(PRenderStream* stream, const PRenderIndexSource* indexSource);
// De-indexes every stream of the source with its index source, then deletes the index source and
// gives the source the primitive it had; 0 without index source. The first failure.
[[nodiscard]] PResult deindexDataSource(PRenderDataSource* dataSource);
// deindexDataSource of every data source with streams; the first failure.
[[nodiscard]] PResult deindexSegmentSet(PSegmentSet* segmentSet);
// Every segment set of every database, then every render stream instance rebinds its sources; each
// database is held while it is worked on. The first failure.
[[nodiscard]] PResult deindexAllDatabases();
// Links the instance's sources again and rebuilds its stream map, so it follows streams that moved
// to new data blocks. The first failure.
[[nodiscard]] PResult rebindRenderInstanceSources(PRenderStreamInstance* renderStreamInstance);

// Moves every stream of the source into one new interleaved data block "interleavedBlock...", in
// stream order except that a stream of odd element size goes last. 1 for null; 7 for a stream
// without block data; 5 for differing element counts or two odd-sized streams; 21 without streams.
[[nodiscard]] PResult interleaveDataSource(PRenderDataSource* dataSource);
// interleaveDataSource of every data source of the set; the first failure.
[[nodiscard]] PResult interleaveSegmentSet(PSegmentSet* segmentSet);

// Points the stream at stream `index` of its data block: 21 without block, 3 for an index not below
// the block's stream count; a negative index detaches without check.
[[nodiscard]] PResult setStreamSubStream(PRenderStream* stream, int32_t index);
// The definition of the stream's sub-stream in its block, and its stride; null and 0 without block
// or for a sub-stream outside the block.
const PDataBlockStream* getStreamBlockDescription(const PRenderStream* stream);
uint32_t getStreamStride(const PRenderStream* stream);
// The element kind of a data type as the conversions read it (31 for "11_11_10").
uint32_t getStreamKind(const PDataType* dataType);
// max(low, min(value, high)); a NaN value gives low.
constexpr float clampFloat(float value, float low, float high)
{
    const float limited = high < value ? high : value;
    return low < limited ? limited : low;
}

} // namespace Extra

} // namespace Ruviv
