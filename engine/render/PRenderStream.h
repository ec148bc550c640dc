#pragma once

#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>

namespace Ruviv {

class PDataBlock;
class PRenderInterface;
class PRenderType;
struct PDataBlockStream;
struct PDataType;

// One stream of one data block ("RENDERSTREAM"): the data block, linked through the link
// resolver, and the number of the stream definition inside it. What a render instance plugs into a
// shader input. Main thread, under the database's lock.
class PRenderStream : public PObject
{
public:
    static PClassDescriptor classDescriptor;

    PRenderStream(PDatabase* database, const char* name);
    // Clears the entries of an owning data source that point at this stream, then releases the
    // stream's links.
    ~PRenderStream() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Stores the sub-stream and sets the data-block link through the handler (its result).
    [[nodiscard]] PResult setDataBlock(PDataBlock* block, int32_t subStream, PLinkHandler& handler);
    PDataBlock* getDataBlock() const { return dataBlock; }
    int32_t getSubStream() const { return subStream; }
    // The definition's render type and data type; "NULL" ones without a block or for a sub-stream
    // outside the block's streams.
    const PRenderType* getRenderType() const;
    const PDataType* getDataType() const;
    // The block's data plus the definition's offset; null without a block, data or definition.
    uint8_t* getData() const;
    // The block's element count; 0 without a block.
    uint32_t getElementCount() const;
    // Marks the block's bindings dirty (contents as told, size unchanged).
    void markDataDirty(bool dataChanged);
    void bind(PRenderInterface& renderInterface);
    void unbind(PRenderInterface& renderInterface);

    // 6 without a non-empty "dataBlock" or without "subStream"; the link request's failure.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

private:
    const PDataBlockStream* getDefinition() const;

    PDataBlock* dataBlock = nullptr;
    int32_t subStream = -1;
};

} // namespace Ruviv
