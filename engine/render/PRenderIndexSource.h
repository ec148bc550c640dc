#pragma once

#include "render/PRenderInterfaceBound.h"

#include <cstdint>

namespace Ruviv {

struct PDataType;
struct PEnumEntry;

// Primitive kinds of indexed and non-indexed drawing; files store them by name.
enum PPrimitive : uint32_t {
    kPrimitivePoints = 0,
    kPrimitiveLines = 1,
    kPrimitiveLineLoop = 2,
    kPrimitiveLineStrip = 3,
    kPrimitiveTriangles = 4,
    kPrimitiveTriangleStrip = 5,
    kPrimitiveTriangleFan = 6,
    kPrimitiveQuads = 7,
    kPrimitiveQuadStrip = 8,
    kPrimitivePointSprite = 9,
    // No kind; also what a name not in the table reads as.
    kPrimitiveNone = 10,
};

// The name table of the primitive kinds ("points" ... "pointsprite"), for enumValueFromName and
// enumNameFromValue; its terminator answers kPrimitiveNone.
const PEnumEntry* getPrimitiveTable();

// The indices a render data source is drawn with ("RENDERINDEXSOURCE"): their type ("uchar",
// "ushort" or "uint"), the primitive kind they form, the range of vertex indices they use and an
// optional primitive-restart value. With local data on it owns its index array. Main thread, under
// the database's lock.
class PRenderIndexSource : public PRenderInterfaceBound
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor dataClass;

    PRenderIndexSource(PDatabase* database, const char* name);
    // Releases its handles on the live render interfaces and frees owned indices.
    ~PRenderIndexSource() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // With local data on, a new array of count indices of the type (plus 16 spare bytes, 128-byte
    // aligned; 13 without memory, nothing changed) replaces the old one; the bindings are marked
    // dirty (contents, and size when type or count changed). With local data off only the type and
    // count change.
    [[nodiscard]] PResult allocateIndices(const PDataType* type, uint32_t count);
    // 5 unless the type is an index type. Stores the primitive, clears the range and allocates the
    // indices (without local data: external indices without memory).
    [[nodiscard]] virtual PResult setIndexFormat(const PDataType* type, uint32_t count, uint32_t primitive);
    // Uses caller memory (kept alive by the caller, not owned) for count indices of the type.
    [[nodiscard]] virtual PResult setExternalIndices(uint32_t count, const PDataType* type, void* indices);
    // Drops the indices and resets type (to none), count and range.
    [[nodiscard]] virtual PResult clearIndices();

    PResult setIndexRange(uint32_t minimum, uint32_t maximum);
    PResult clearIndexRange();
    void setPrimitiveRestart(bool enabled, uint32_t value);
    bool isPrimitiveRestartEnabled() const { return restartEnabled; }
    uint32_t getPrimitiveRestartValue() const { return restartValue; }
    uint32_t getPrimitive() const { return primitive; }
    void setPrimitive(uint32_t kind) { primitive = kind; }
    const PDataType* getIndexType() const { return indexType; }
    void* getIndices() const { return indices; }
    uint32_t getCount() const { return count; }
    uint32_t getMinimumIndex() const { return minimumIndex; }
    uint32_t getMaximumIndex() const { return maximumIndex; }

    // Stores the smallest and largest index (restart values skipped while restart is on). 7 without
    // indices; 5 for a type that is not an index type or when every index is the restart value
    // (the range is then kept).
    [[nodiscard]] PResult computeIndexRange();
    // Whether the indices fit vertices low to high; prints one line per violation.
    bool validateIndexRange(uint32_t low, uint32_t high) const;
    // The render interface's indexed draw when there are indices, else its non-indexed draw of
    // vertexCount vertices of this source's primitive.
    bool draw(PRenderInterface& renderInterface, uint32_t vertexCount);

    // 6 for a "primitive" not in the table, a missing "count" or "format", a "format" that names no
    // type (or no index type while there are indices) and missing index data; 13 without memory.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

    PRenderInterfaceBoundData* createRenderInterfaceData(PRenderInterface& renderInterface) override;
    PRenderInterfaceBoundData* updateRenderInterfaceData(PRenderInterface& renderInterface,
                                                         PRenderInterfaceBoundData* handle,
                                                         uint32_t dirtyMask) override;
    void releaseRenderInterfaceData(PRenderInterface& renderInterface, PRenderInterfaceBoundData* handle) override;
    // setIndexFormat with the current type, count and primitive.
    [[nodiscard]] PResult allocateLocalData() override;
    void freeLocalData() override;

protected:
    void storeFormat(const PDataType* type, uint32_t newCount, uint32_t kind)
    {
        indexType = type;
        count = newCount;
        primitive = kind;
    }

private:
    [[nodiscard]] PResult loadIndices(PParser& parser);

    const PDataType* indexType;
    uint8_t* indices = nullptr;
    uint32_t count = 0;
    uint32_t allocatedCount = 0;
    bool owned = false;
    uint32_t minimumIndex = 0;
    uint32_t maximumIndex = 0;
    uint32_t primitive = kPrimitiveNone;
    uint32_t restartValue = 0xFFFFFFFFu;
    bool restartEnabled = false;
};

} // namespace Ruviv
