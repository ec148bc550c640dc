/*
 * Installs the bytes a reader decodes and restarts decoding at their beginning.
 */
#include "Foundation/BaseFile.h"

#include <algorithm>

void BaseFile::setReadBuffer(std::vector<uint8_t> buffer, size_t readableSize)
{
    data = std::move(buffer);
    // Measured after the move, so the limit never exceeds the new buffer.
    this->readableSize = std::min(readableSize, data.size());
    cursor = 0;
}
