#pragma once

#include "base/PError.h"
#include "core/PObject.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PLinkHandler;
class PParser;

// A database object that holds an opaque byte buffer ("BINARYOBJECT"): the database load keeps a
// stream it cannot parse as one, and other code stores blobs in databases with it. Its element has
// "binaryDataSize" and, for a non-empty buffer, a "BINARYDATA" child with the bytes. Used under
// its database's lock.
class PBinaryObject : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    // The child element that carries the bytes.
    static PClassDescriptor binaryDataClass;

    // The largest file a database load keeps whole as a binary object (256 MiB); a longer file of
    // no known form is refused (PE_RESULT_OUT_OF_RANGE) before its bytes are read.
    static constexpr size_t kMaximumLoadedSize = size_t{256} << 20;

    PBinaryObject(PDatabase* database, const char* name);
    // Frees the buffer when the object owns it.
    ~PBinaryObject() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Replaces the buffer (freeing an owned one): `buffer` itself when given, owned when
    // takeOwnership is set (it must then come from PMemory::allocate); without a buffer, a new owned
    // block of size bytes (uninitialised). Size 0 without buffer leaves no buffer. PE_RESULT_OUT_OF_MEMORY
    // when the block cannot be allocated (the object then holds no buffer and size 0).
    [[nodiscard]] PResult setData(uint32_t size, void* buffer, bool takeOwnership);
    // Null when there is no buffer.
    uint8_t* getData() const { return data; }
    uint32_t getSize() const { return size; }
    bool ownsData() const { return owned; }

    // PE_RESULT_CORRUPT_DATA without "binaryDataSize" or, for a non-empty buffer, without its "BINARYDATA"
    // child; PE_RESULT_OUT_OF_MEMORY without memory; PE_RESULT_INSUFFICIENT_DATA when the bytes end early.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    // The clone gets its own copy of the buffer.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    void freeData();
    [[nodiscard]] PResult readBytes(PParser& parser, uint32_t count);

    uint8_t* data = nullptr;
    uint32_t size = 0;
    bool owned = false;
    // An owned buffer that is a piece of the parser that loaded it (PParser::allocateLoadedPiece).
    bool piece = false;
};

} // namespace Ruviv
