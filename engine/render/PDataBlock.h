#pragma once

#include "render/PRenderInterfaceBound.h"

#include <cstdint>

namespace Ruviv {

class PRenderType;
struct PDataType;

// One stream of a data block: its meaning, its encoding, the bytes from one element to the next
// and the offset of its first element from the start of the data. A fresh definition holds the
// "NULL" render type and the "NULL" data type.
struct PDataBlockStream
{
    PDataBlockStream();

    const PRenderType* renderType;
    const PDataType* dataType;
    uint32_t stride = 0;
    uint32_t offset = 0;
};

// A (data type id, render type) pair that defines one stream from types.
struct PDataBlockStreamType
{
    uint32_t dataTypeId = 0;
    const PRenderType* renderType = nullptr;
};

// The engine's vertex data ("DATABLOCK"): one buffer of N elements in which several streams are
// interleaved element after element. Render streams point at one of its streams. Files hold
// multi-byte components most significant byte first; memory holds them in the machine's order.
// Main thread, under the database's lock.
class PDataBlock : public PRenderInterfaceBound
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor streamClass;
    static PClassDescriptor dataClass;

    PDataBlock(PDatabase* database, const char* name);
    // Releases its handles on the live render interfaces, frees its owned buffer and definitions.
    ~PDataBlock() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // 0 without change for the current count; otherwise n fresh definitions replace the old ones
    // (13 without memory, the old ones kept; 0 frees them).
    [[nodiscard]] PResult setStreamCount(uint32_t n);
    // With local data on: a new buffer of `bytes` (plus 16 spare bytes, 128-byte aligned) replaces
    // the old one (13 without memory, nothing changed), and the bindings are marked dirty (contents,
    // and size when it differs). With local data off only the size is stored (size marked dirty when
    // it differs). The contents of a new buffer are undefined.
    [[nodiscard]] virtual PResult setDataSize(uint32_t bytes);
    // Defines n interleaved streams of the definitions' types (their stride and offset are
    // recomputed: offsets cumulative, every stride the total element size), sizes the data for
    // elementCount elements and stores the count. 1 for null definitions; 3 when the data would
    // pass 4 GiB; else the first failure of the steps.
    [[nodiscard]] PResult setStreams(uint32_t elementCount, uint32_t n, const PDataBlockStream* definitions);
    // setStreams from (data type id, render type) pairs: 1 for null pairs, 5 for an id without data
    // type or a null render type.
    [[nodiscard]] PResult setStreamsFromTypes(uint32_t elementCount, uint32_t n, const PDataBlockStreamType* pairs);
    [[nodiscard]] PResult initSingleStream(uint32_t elementCount, const PDataType* dataType,
                                           const PRenderType* renderType);
    // Stores the count only: nothing is reallocated or marked.
    void setElementCount(uint32_t n) { elementCount = n; }
    // 3 when i is not below the stream count.
    [[nodiscard]] PResult setStreamRenderType(uint32_t i, const PRenderType* renderType);
    // 3 when i is not below the stream count; 1 for a null data type.
    [[nodiscard]] PResult setStreamDataType(uint32_t i, const PDataType* dataType);
    // Stride and offset of stream i, taken as given (the caller keeps them inside the size); 3 when
    // i is not below the stream count.
    [[nodiscard]] PResult setStreamLayout(uint32_t i, uint32_t stride, uint32_t offset);
    // Frees an owned buffer and uses `memory` of `bytes` bytes, which the caller keeps alive and the
    // block never frees; the bindings are marked dirty.
    void attachExternalData(void* memory, uint32_t bytes);
    // Definition i; null when i is not below the stream count.
    const PDataBlockStream* getStream(uint32_t i) const { return i < streamCount ? &streams[i] : nullptr; }
    uint32_t getStreamCount() const { return streamCount; }
    uint32_t getSize() const { return size; }
    uint32_t getElementCount() const { return elementCount; }
    // Tells the local-data manager, then the buffer (null without local data).
    uint8_t* getData();
    bool ownsData() const { return owned; }

    // Converts a buffer laid out like the block's data (getSize bytes) between file and memory
    // byte order: 2-byte components swap their bytes, 4-byte ones reverse them, 1-byte ones stay.
    // 1 for a null buffer. Streams that would pass the size are left alone.
    [[nodiscard]] PResult swapStreamBytes(uint8_t* buffer) const;
    // True when every stream's last element ends within the size (64-bit arithmetic).
    bool streamsFitData() const;

    // 6 for a missing "streamCount", "elementCount" or "size", a stream without "stride", "offset"
    // or a known "dataType", a stream that passes the size, or missing data; 13 without memory.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

    PRenderInterfaceBoundData* createRenderInterfaceData(PRenderInterface& renderInterface) override;
    PRenderInterfaceBoundData* updateRenderInterfaceData(PRenderInterface& renderInterface,
                                                         PRenderInterfaceBoundData* handle,
                                                         uint32_t dirtyMask) override;
    void releaseRenderInterfaceData(PRenderInterface& renderInterface, PRenderInterfaceBoundData* handle) override;
    // setDataSize with the recorded size when it is not 0.
    [[nodiscard]] PResult allocateLocalData() override;
    // Gives an owned buffer to the local-data manager.
    void freeLocalData() override;

private:
    [[nodiscard]] PResult loadStreams(PParser& parser, uint32_t count);
    [[nodiscard]] PResult loadData(PParser& parser);
    // Takes a buffer of the current size in place of the old one.
    void adoptBuffer(uint8_t* buffer);
    void freeBuffer();

    PDataBlockStream* streams = nullptr;
    uint32_t streamCount = 0;
    uint32_t size = 0;
    uint8_t* data = nullptr;
    uint32_t elementCount = 0;
    bool owned = false;
};

// The engine's shared scratch buffer for per-frame processing. Frees the current buffer when it is
// owned; a size of 0 leaves none; with `memory` that memory is used (not owned), otherwise size
// bytes are allocated at 128-byte alignment (13 without memory, leaving none). Main thread.
[[nodiscard]] PResult setProcessBuffer(uint32_t size, void* memory);
void* getProcessBuffer();
uint32_t getProcessBufferSize();

} // namespace Ruviv
