/*
 * Writes the current frame to disk as a 24-bit BMP. saveScreenshot takes the frame from the render
 * back end if it offers both read-back calls, otherwise from the window. It reads the pixels into
 * one block behind space kept for the header, swaps their colour order, fills in the header and
 * writes the block in one go. The block is freed on every path after its allocation.
 */
#include "framework/PApplication.h"

#include "framework/FWWindow.h"

#include "base/PMemory.h"
#include "core/PFileStream.h"

#include <cstring>

namespace Ruviv {

namespace {

constexpr size_t kBmpHeaderSize = 54;

void put16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    // Low half first, and put16 does the same with bytes: a width of 640, 0x280, is stored as 80
    // 02 00 00.
    put16(at, static_cast<uint16_t>(value));
    put16(at + 2, static_cast<uint16_t>(value >> 16));
}

// The 54-byte header of a 24-bit bottom-up BMP, little-endian; sizes and resolutions left 0.
void fillBmpHeader(uint8_t* header, uint32_t width, uint32_t height)
{
    std::memset(header, 0, kBmpHeaderSize);
    header[0] = 'B';
    header[1] = 'M';
    // The pixels follow the 14-byte file header and the 40-byte info header, hence 54.
    put32(header + 10, kBmpHeaderSize);
    put32(header + 14, 40);
    put32(header + 18, width);
    put32(header + 22, height);
    put16(header + 26, 1);
    put16(header + 28, 24);
}

} // namespace

PResult PApplication::saveScreenshot(const char* fileName)
{
    if (fileName == nullptr || fileName[0] == '\0') {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const PRenderBackEnd* backEnd = getRenderBackEnd();
    // Both calls are required, so that size and pixels come from the same source.
    bool fromRenderInterface = renderInterface != nullptr && backEnd != nullptr &&
                               backEnd->getFrameBufferInfo != nullptr && backEnd->readFrameBuffer != nullptr;
    FWWindow* window = getWindow();
    if (!fromRenderInterface && window == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
    uint32_t pitch = 0;
    PResult info = fromRenderInterface
                       ? backEnd->getFrameBufferInfo(renderInterface, frameWidth, frameHeight, pitch)
                       : window->getFrameBufferInfo(frameWidth, frameHeight, pitch);
    // A frame that cannot be described or read is a failure, and leaves no file.
    if (info != PE_RESULT_NO_ERROR || frameWidth == 0 || frameHeight == 0 || pitch < 3 * frameWidth) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    // Widened before multiplying so that a large frame does not wrap at 32 bits. For 640 by 480
    // with a pitch of 1920 this is 921600 + 54 = 921654 bytes.
    size_t bytes = static_cast<size_t>(pitch) * frameHeight + kBmpHeaderSize;
    uint8_t* block = static_cast<uint8_t*>(PMemory::allocate(bytes));
    if (block == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    uint8_t* pixels = block + kBmpHeaderSize;
    PResult read = fromRenderInterface ? backEnd->readFrameBuffer(renderInterface, pixels)
                                       : window->readFrameBuffer(pixels);
    if (read != PE_RESULT_NO_ERROR) {
        PMemory::freeAligned(block);
        return PE_RESULT_UNKNOWN_ERROR;
    }
    // BMP stores blue first, so the first and third bytes change places. Rows are stepped by
    // pitch, leaving padding alone, and the earlier check that pitch is at least 3 * frameWidth
    // keeps the swaps inside each row.
    for (uint32_t row = 0; row < frameHeight; ++row) {
        uint8_t* pixel = pixels + static_cast<size_t>(row) * pitch;
        for (uint32_t column = 0; column < frameWidth; ++column, pixel += 3) {
            uint8_t red = pixel[0];
            pixel[0] = pixel[2];
            pixel[2] = red;
        }
    }
    fillBmpHeader(block, frameWidth, frameHeight);
    PFileStream* stream = new PFileStream(fileName, nullptr, false);
    if (stream == nullptr) {
        PMemory::freeAligned(block);
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = PE_RESULT_NO_ERROR;
    if (stream->isOpen()) {
        // The file replaces an old one only when the write and the close both succeeded.
        bool written = stream->write(block, bytes);
        // close stands first in the condition so that it runs even after a failed write.
        if (!stream->close() || !written) {
            result = PE_RESULT_UNKNOWN_ERROR;
        }
    } else {
        result = stream->getStatus();
    }
    delete stream;
    PMemory::freeAligned(block);
    return result;
}

} // namespace Ruviv
