#pragma once

#include "base/PError.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ruviv {

class PDatabase;
class PObject;
class PStream;
struct InflateDecoder;

// The alpha (low byte of the value) that image readers give texels of images without alpha; 128
// at start. Any thread.
void setImageDefaultAlpha(uint32_t value);
uint32_t getImageDefaultAlpha();

// Texel formats a PNG image turns into (the texture's texel format numbers).
enum class PPNGTexelFormat : uint32_t {
    U8 = 0,
    U8x2 = 2,
    U8x4 = 12,
};

// Reads one PNG file (ISO/IEC 15948) in two steps, so that its texels can be decoded straight
// into a texture made in between: readChunks reads the header chunks and gathers the image data,
// decode inflates it with the engine's own decoder, undoes the line filters (Adam7 interlacing
// included) and writes 8 bits per channel, rows bottom-up. Greyscale becomes "u8", greyscale with
// alpha "u8x2", the others "u8x4" (red in the lowest byte); images without alpha take the default
// alpha. Chunk CRCs are not checked. One load per reader; one thread at a time.
class PPNGReader
{
public:
    PPNGReader();
    ~PPNGReader();
    PPNGReader(const PPNGReader&) = delete;
    PPNGReader& operator=(const PPNGReader&) = delete;

    // Reads the signature, the chunks up to IHDR, IHDR, PLTE and tRNS, and the first run of IDAT
    // chunks. 24 when the stream is no PNG file (wrong signature: another reader may take it); 6
    // for a broken one: no IHDR, an IHDR that is not 13 bytes, a colour type or bit depth the
    // format does not allow, a zero size or one whose bytes overflow 31 bits, a PLTE over 768 or
    // a tRNS over 256 bytes, an indexed image without PLTE, no image data; 13 without memory.
    [[nodiscard]] PResult readChunks(PStream* stream);

    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }
    PPNGTexelFormat getTexelFormat() const { return texelFormat; }
    uint32_t getBytesPerTexel() const { return bytesPerTexel; }
    // Bytes of the whole decoded image: width × height × bytes per texel.
    size_t getImageSize() const;

    // Decodes the gathered data into texels (getImageSize bytes, row 0 the image's last row). 6
    // when the data is damaged or ends before the image does (the texels are then incomplete); 13
    // without memory; 21 before a successful readChunks.
    [[nodiscard]] PResult decode(uint8_t* texels);

private:
    [[nodiscard]] PResult readHeader(PStream* stream, uint32_t& length, uint32_t& type);
    [[nodiscard]] PResult readImageHeader(PStream* stream, uint32_t length);
    [[nodiscard]] PResult gatherImageData(PStream* stream, uint32_t length);
    [[nodiscard]] bool decodePass(int pass, uint8_t* texels);
    void convertLine(const uint8_t* line, uint32_t count, uint8_t* row, uint32_t column, uint32_t step) const;

    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    uint8_t interlace = 0;
    uint32_t samples = 0;
    uint32_t bytesPerTexel = 0;
    PPNGTexelFormat texelFormat = PPNGTexelFormat::U8;
    uint32_t filterStep = 1;
    uint32_t paletteCount = 0;
    bool hasTransparency = false;
    bool ready = false;
    uint8_t palette[768] = {};
    uint8_t alphaTable[256] = {};
    std::unique_ptr<uint8_t[]> imageData;
    size_t imageDataSize = 0;
    std::unique_ptr<InflateDecoder> decoder;
    std::unique_ptr<uint8_t[]> lines;
    size_t lineStride = 0;
};

// The "png" image reader: a new PTexture of the file's size and texel format (no mip levels) with
// the decoded texels, or null with nothing left in the database when the stream is no PNG file or a
// broken one.
PObject* readPNG(PStream* stream, PDatabase* database);

} // namespace Ruviv
