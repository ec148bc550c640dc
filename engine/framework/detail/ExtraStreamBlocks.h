#pragma once

#include "base/PError.h"
#include "core/PLinkHandler.h"
#include "render/PDataBlock.h"
#include "render/PRenderStream.h"

#include <cstdint>

namespace Ruviv {

struct PDataType;

namespace Extra::detail {

// A data block named uniquely from baseName in the stream's database, holding one stream of count
// elements of the type with the stream's render type. The creation's or the definition's failure
// (the block is then deleted and null).
[[nodiscard]] PResult createStreamBlock(const PRenderStream* stream, const char* baseName, uint32_t count,
                                        const PDataType* dataType, PDataBlock*& block);

// Gives the stream a new block of createStreamBlock whose data fill(data) writes, marked changed,
// and points the stream at its stream 0. The first failure; the new block is deleted on failure and
// the stream keeps its old block, which always stays in the database.
template <typename Fill>
PResult replaceStreamBlock(PRenderStream* stream, const char* baseName, uint32_t count,
                           const PDataType* dataType, Fill fill)
{
    PDataBlock* block = nullptr;
    PResult result = createStreamBlock(stream, baseName, count, dataType, block);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (count != 0) {
        uint8_t* data = block->getData();
        if (data == nullptr) {
            delete block;
            return PE_RESULT_NULL_POINTER_ARGUMENT;
        }
        fill(data);
    }
    block->markBindingsDirty(true, true);
    result = stream->setDataBlock(block, 0, getDefaultLinkHandler());
    if (result != PE_RESULT_NO_ERROR) {
        delete block;
    }
    return result;
}

} // namespace Extra::detail

} // namespace Ruviv
