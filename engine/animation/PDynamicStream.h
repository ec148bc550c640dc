#pragma once

#include "base/PCompactArray.h"
#include "base/PError.h"
#include "render/PRenderStream.h"

#include <cstdint>

namespace Ruviv {

class PDataBlock;
class PRenderType;
struct PDataType;

// A render stream made at run time for one network output ("DYNAMICSTREAM"): it names stream i of
// the data block that holds an instance's per-frame output, or a source stream that an output is
// written back into. Its file element and its copy are those of a render stream: the output id is
// kept by the owning instance. Main thread, under the database's lock.
class PDynamicStream : public PRenderStream
{
public:
    static PClassDescriptor classDescriptor;

    PDynamicStream(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // The index of the network output the stream carries; 0 when constructed.
    uint32_t getId() const { return id; }
    void setId(uint32_t value) { id = value; }

private:
    uint32_t id = 0;
};

// A set of dynamic streams and, optionally, the data block that holds their memory (stream i of
// the set names stream i of the block). The set owns its streams and its block and deletes them
// when it is destroyed. A member of the instance that owns it; main thread, under the database's
// lock.
class PDynamicStreamArray
{
public:
    PDynamicStreamArray() = default;
    // Deletes the streams, then the block.
    ~PDynamicStreamArray();
    PDynamicStreamArray(const PDynamicStreamArray&) = delete;
    PDynamicStreamArray& operator=(const PDynamicStreamArray&) = delete;

    uint32_t getCount() const { return streams.getCount(); }
    // Null past the count or where no stream was made.
    PDynamicStream* getStream(uint32_t i) const;
    PDataBlock* getBlock() const { return block; }

    // Shrinking deletes the streams past count (and lowers the block's stream count); growing
    // replaces every stream by a new one named from "dynamicStream" in the owner's database, and
    // makes the block ("dynamicBlock") first when there is none and withBlock is set. 13 when the
    // new list cannot be had (nothing changes); else the first creation failure, with the streams
    // made before it kept.
    [[nodiscard]] PResult resize(PObject* owner, uint32_t count, bool withBlock);

    // Lays the block's streams one after another for elementCount elements, each starting at a
    // multiple of 128 bytes, and sets the data size to the end of the last. 17 when a non-zero limit
    // is below that size (the size is set either way); the data allocation's failure otherwise.
    [[nodiscard]] static PResult allocateStorage(PDataBlock& block, uint32_t elementCount, uint32_t limit);
    // The block uses caller memory from now on (an owned buffer is freed).
    static void attachExternalStorage(PDataBlock& block, void* memory, uint32_t size);
    // 3 when i is not below the block's stream count.
    [[nodiscard]] static PResult setStreamRenderType(PDataBlock& block, uint32_t i,
                                                     const PRenderType* renderType);
    [[nodiscard]] static PResult setStreamDataType(PDataBlock& block, uint32_t i, const PDataType* dataType);

private:
    void deleteStreams(uint32_t from);
    [[nodiscard]] PResult createBlock(PObject* owner);
    [[nodiscard]] PResult createStream(PObject* owner, uint32_t i);

    PCompactArray<PDynamicStream*> streams;
    PDataBlock* block = nullptr;
};

} // namespace Ruviv
