/*
 * Converts between DDS streams and textures. Both reading paths first reduce the header to a
 * DDSShape, check its size against the limits and the stream, and only then touch texture storage;
 * readDDS creates a new texture, while loadDDS fills one the caller owns. The level data is read
 * straight into that storage and patched in place where the file's bit layout or missing alpha
 * calls for it. Writing goes the other way, choosing header values that the reading side maps back
 * to the same texel format.
 */
#include "framework/PDDSReader.h"

#include "core/PStream.h"
#include "framework/detail/ImageTexture.h"
#include "render/PCubeMapTexture.h"
#include "render/PTexture.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

using ImageDetail::readLittle32;

constexpr uint8_t kMagic[4] = {'D', 'D', 'S', ' '};
constexpr size_t kHeaderSize = 124;
// Header offsets (from the end of the magic).
constexpr size_t kHeightOffset = 8;
constexpr size_t kWidthOffset = 12;
constexpr size_t kDepthOffset = 20;
constexpr size_t kMipCountOffset = 24;
constexpr size_t kPixelFlagsOffset = 76;
constexpr size_t kFourCCOffset = 80;
constexpr size_t kBitCountOffset = 84;
constexpr size_t kAlphaMaskOffset = 100;
constexpr size_t kCaps2Offset = 108;
constexpr uint32_t kCubeMap = 0x200;
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kLuminance = 0x80000;

// Packs the first character into the lowest byte, matching how the header field is read: "DXT1"
// becomes 0x31545844. The array reference of length 5 accepts four characters and the closing NUL,
// so a literal of another length does not compile.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

struct CodeFormat
{
    uint32_t code;
    uint32_t format;
};
// The plain numbers sit in the same header field as the four-character codes, so one search covers
// both kinds.
constexpr CodeFormat kCodeFormats[] = {
    {fourCC("DXT1"), kTexelFormatDxt1},
    {fourCC("DXT3"), kTexelFormatDxt3},
    {fourCC("DXT5"), kTexelFormatDxt5},
    {111, kTexelFormatF16},
    {112, kTexelFormatF16x2},
    {113, kTexelFormatF16x4},
    {114, kTexelFormatF32},
    {115, kTexelFormatF32x2},
    {116, kTexelFormatF32x4},
    {63, kTexelFormatS8x4},
};

// What a DDS header says: the shape, the texel format and the left rotation its 16-bit values
// need.
struct DDSShape
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    // Counts the levels after level 0, as the texture does, so 0 means a single image.
    uint32_t levels = 0;
    uint32_t format = kTexelFormatNone;
    uint32_t rotation = 0;
    bool cube = false;
    // A 32-bit format whose file gives no alpha (the alpha flag clear): every texel's alpha byte
    // becomes 255.
    bool opaque = false;
};

// Chooses the format from the alpha mask, and sets the rotation when the file keeps alpha in the
// top bits but the texel format wants it in the lowest. The rotation is left alone otherwise, so
// the caller must start it at 0.
uint32_t sixteenBitFormat(uint32_t flags, uint32_t alphaMask, uint32_t& rotation)
{
    if ((flags & kAlphaPixels) == 0) {
        return (flags & kLuminance) != 0 ? kTexelFormatU8x2 : kTexelFormatU565;
    }
    switch (alphaMask) {
    case 0xF000:
        rotation = 4;
        return kTexelFormatU4444;
    case 0x000F:
        return kTexelFormatU4444;
    case 0x8000:
        rotation = 1;
        return kTexelFormatU5551;
    case 0x0001:
        return kTexelFormatU5551;
    case 0xFF00:
        return kTexelFormatU8x2;
    default:
        return kTexelFormatNone;
    }
}

// Looks at the format code first. A code that is set but not in the table is refused instead of
// falling through to the bit count, which is consulted just for files with code 0.
uint32_t pixelFormat(const uint8_t* header, uint32_t& rotation)
{
    const uint32_t flags = readLittle32(header + kPixelFlagsOffset);
    const uint32_t code = readLittle32(header + kFourCCOffset);
    for (const CodeFormat& entry : kCodeFormats) {
        if (entry.code == code) {
            return entry.format;
        }
    }
    if (code != 0) {
        return kTexelFormatNone;
    }
    switch (readLittle32(header + kBitCountOffset)) {
    case 32: {
        static constexpr uint32_t kPlainMasks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
        bool plain = true;
        for (size_t i = 0; i < 4; ++i) {
            // The four masks lie next to each other and end with alpha, so 12 bytes before the
            // alpha mask is the red one. Red in the lowest byte gives u8x4; other mask layouts are
            // taken as kTexelFormatUi8x4.
            plain = plain && readLittle32(header + kAlphaMaskOffset - 12 + 4 * i) == kPlainMasks[i];
        }
        return plain ? kTexelFormatU8x4 : kTexelFormatUi8x4;
    }
    case 24:
        return flags == 0x40 ? kTexelFormatUi8x3 : kTexelFormatNone;
    case 16:
        return sixteenBitFormat(flags, readLittle32(header + kAlphaMaskOffset), rotation);
    case 8:
        return kTexelFormatU8;
    default:
        return kTexelFormatNone;
    }
}

// Reads the magic and the header. 5 for another magic, 6 for an unsupported format or a header cut
// short.
PResult readShape(PStream* stream, DDSShape& shape)
{
    uint8_t magic[4];
    uint8_t header[kHeaderSize];
    if (stream == nullptr || stream->read(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    if (stream->read(header, kHeaderSize) != kHeaderSize) {
        return PE_RESULT_CORRUPT_DATA;
    }
    shape.height = readLittle32(header + kHeightOffset);
    shape.width = readLittle32(header + kWidthOffset);
    // Files without depth may store 0 here, which would make the size calculations come out as
    // zero.
    shape.depth = std::max<uint32_t>(1, readLittle32(header + kDepthOffset));
    const uint32_t mipCount = readLittle32(header + kMipCountOffset);
    // The file counts level 0 as well: a count of 10 gives 9 further levels, and both 0 and 1 give
    // none.
    shape.levels = mipCount > 0 ? mipCount - 1 : 0;
    shape.cube = (readLittle32(header + kCaps2Offset) & kCubeMap) != 0;
    shape.format = pixelFormat(header, shape.rotation);
    shape.opaque = (shape.format == kTexelFormatU8x4 || shape.format == kTexelFormatUi8x4) &&
                   (readLittle32(header + kPixelFlagsOffset) & kAlphaPixels) == 0;
    // A cube map's faces must be square and have no depth, and an empty side is refused before
    // sizes are computed from it.
    if (shape.format == kTexelFormatNone || shape.width == 0 || shape.height == 0 ||
        (shape.cube && (shape.width != shape.height || shape.depth != 1))) {
        return PE_RESULT_CORRUPT_DATA;
    }
    return PE_RESULT_NO_ERROR;
}

// The texture's dynamic type, not the file, decides how many faces there are, so loadDDS can
// compare the two.
uint32_t faceCount(const PTexture* texture)
{
    return dynamic_cast<const PCubeMapTexture*>(texture) != nullptr ? PCubeMapTexture::kFaceCount : 1;
}

uint8_t* levelData(PTexture* texture, uint32_t face, uint32_t level)
{
    if (faceCount(texture) == 1) {
        return texture->getImageData(level);
    }
    return static_cast<PCubeMapTexture*>(texture)->getFaceImageData(face, level);
}

// Asks for the offset one past the level, so for the last level it relies on the offset that ends
// the chain.
uint64_t levelBytes(const PTexture* texture, uint32_t level)
{
    return texture->getLevelOffset(level + 1) - texture->getLevelOffset(level);
}

// Rotates each 16-bit value left within its 16 bits. With a rotation of 4, 0xA123 becomes 0x123A,
// moving the alpha nibble from the top to the bottom. Values are taken apart and stored byte by
// byte, so the host's byte order does not matter. The rotation must be below 16.
void rotateValues(uint8_t* data, uint64_t size, uint32_t rotation)
{
    for (uint64_t i = 0; i + 1 < size; i += 2) {
        const uint32_t v = ImageDetail::readLittle16(data + i);
        const uint32_t rotated = (v << rotation | v >> (16 - rotation)) & 0xFFFF;
        data[i] = static_cast<uint8_t>(rotated);
        data[i + 1] = static_cast<uint8_t>(rotated >> 8);
    }
}

// Every face and level in file order, read straight into the texture's storage. 6 when the stream
// ends before.
PResult readLevels(PStream* stream, PTexture* texture, const DDSShape& shape)
{
    const uint32_t faces = faceCount(texture);
    for (uint32_t face = 0; face < faces; ++face) {
        // One face's whole chain comes before the next face, the order writeDDS also uses.
        for (uint32_t level = 0; level <= texture->getNumberMipMapLevels(); ++level) {
            uint8_t* out = levelData(texture, face, level);
            const auto size = static_cast<size_t>(levelBytes(texture, level));
            if (out == nullptr) {
                return PE_RESULT_NOT_INITIALIZED;
            }
            if (stream->read(out, size) != size) {
                return PE_RESULT_CORRUPT_DATA;
            }
            if (shape.rotation != 0) {
                rotateValues(out, size, shape.rotation);
            }
            // Alpha is the fourth byte of each 4-byte texel. This never meets the rotation above,
            // which is set just for 16-bit formats.
            for (size_t i = 3; shape.opaque && i < size; i += 4) {
                out[i] = 0xFF;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

// The chain's bytes before the texture storage is made, so that a header asking for more than the
// reader accepts is turned down without allocating it.
uint64_t chainBytes(const DDSShape& shape)
{
    const uint64_t bits = PTexture::getTexelFormatBits(shape.format);
    const bool compressed = PTexture::isCompressedFormat(shape.format);
    uint64_t total = 0;
    // The bound of 32 keeps the shifts below the width of the 32-bit sides whatever level count
    // the header claims. A 4x4 image of 32-bit texels with 2 further levels adds up to 64 + 16 + 4
    // = 84 bytes.
    for (uint32_t level = 0; level <= shape.levels && level < 32; ++level) {
        uint64_t w = std::max<uint64_t>(1, shape.width >> level);
        uint64_t h = std::max<uint64_t>(1, shape.height >> level);
        const uint64_t d = std::max<uint64_t>(1, shape.depth >> level);
        if (compressed) {
            // Compressed formats store whole 4x4 blocks, so a side of 10 counts as 12 and the 1x1
            // level still takes a full block.
            w = (w + 3) & ~uint64_t{3};
            h = (h + 3) & ~uint64_t{3};
        }
        total += w * h * d * bits / 8;
    }
    return total;
}

uint64_t fileDataBytes(const DDSShape& shape)
{
    return chainBytes(shape) * (shape.cube ? PCubeMapTexture::kFaceCount : 1);
}

// The tests run in this order on purpose: the sides are bounded first, then the texel count, and
// the bytes of the whole chain are summed only for a shape that passed both.
bool shapeAccepted(const DDSShape& shape)
{
    return ImageDetail::isTextureSideAccepted(shape.width, shape.height) &&
           uint64_t{shape.width} * shape.height * shape.depth <= ImageDetail::kImageSizeLimit &&
           fileDataBytes(shape) <= ImageDetail::kImageSizeLimit;
}

// Compares what determines the storage. The rotation and the opaque flag are left out because they
// change texel values, not the layout.
bool sameShape(const PTexture* texture, const DDSShape& shape)
{
    return texture->getWidth() == shape.width && texture->getHeight() == shape.height &&
           texture->getDepth() == shape.depth && texture->getNumberMipMapLevels() == shape.levels &&
           texture->getTexelFormat() == shape.format;
}

// A file with just level 0 leaves the mip chain to the texture's automipmap and keeps its filters.
// A file with levels of its own turns automipmap off and sets both filters.
void applyMipSettings(PTexture* texture, const DDSShape& shape)
{
    texture->setAutomipmap(shape.levels == 0);
    if (shape.levels != 0) {
        texture->setMinFilter(5);
        texture->setMagFilter(1);
    }
}

bool writeLittle32(PStream* stream, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    return stream->write(bytes, 4);
}

} // namespace

// Makes every header and size check before creating a texture, then initialises, reads and flips
// it. The steps share one result, so a failure skips the rest and ends in the single delete.
// Compressed cube maps are turned down here, and the caller gets null whatever the reason.
PObject* readDDS(PStream* stream, PDatabase* database)
{
    DDSShape shape;
    if (readShape(stream, shape) != PE_RESULT_NO_ERROR || !shapeAccepted(shape) ||
        (shape.cube && PTexture::isCompressedFormat(shape.format)) ||
        ImageDetail::checkPixelBytes(stream, fileDataBytes(shape)) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    PTexture* texture = nullptr;
    PResult result = PE_RESULT_NO_ERROR;
    if (shape.cube) {
        texture = ImageDetail::createNamedTexture<PCubeMapTexture>(database);
        result = texture != nullptr
                     ? texture->initialise2D(shape.width, shape.height, shape.format, shape.levels)
                     : PE_RESULT_OUT_OF_MEMORY;
    } else {
        texture = ImageDetail::createNamedTexture<PTexture>(database);
        result = texture != nullptr
                     ? texture->initialise(shape.width, shape.height, shape.depth, shape.format, shape.levels)
                     : PE_RESULT_OUT_OF_MEMORY;
    }
    if (result == PE_RESULT_NO_ERROR) {
        applyMipSettings(texture, shape);
        result = readLevels(stream, texture, shape);
    }
    if (result == PE_RESULT_NO_ERROR) {
        // Flipping comes last, once the levels have been read and patched.
        result = texture->flipVertically();
    }
    if (result != PE_RESULT_NO_ERROR) {
        delete texture;
        return nullptr;
    }
    return texture;
}

// Fills an existing texture and returns the reason for a failure instead of null. With keepTexture
// and an equal shape, the storage and the mip settings stay as they are and just the texels are
// replaced. The texture is never deleted here; when the stream fails partway it is left with the
// levels read so far.
PResult loadDDS(PStream* stream, PTexture* texture, bool keepTexture, bool flip)
{
    if (texture == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    DDSShape shape;
    PResult result = readShape(stream, shape);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // A cube file needs a cube texture and a flat file a flat one, since the face count used for
    // reading comes from the texture.
    if (!shapeAccepted(shape) || (shape.cube != (faceCount(texture) == PCubeMapTexture::kFaceCount))) {
        return PE_RESULT_CORRUPT_DATA;
    }
    result = ImageDetail::checkPixelBytes(stream, fileDataBytes(shape));
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (!keepTexture || !sameShape(texture, shape)) {
        // A texture of the same shape keeps its storage through initialise; start from none so the
        // new level data is what the file holds.
        texture->freeLocalData();
        result = texture->initialise(shape.width, shape.height, shape.depth, shape.format, shape.levels);
        // If initialise leaves the texture without an image block, one is allocated here, because
        // readLevels needs memory to write into.
        if (result == PE_RESULT_NO_ERROR && texture->getImageBlockCount() == 0) {
            result = texture->allocateLocalData();
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        applyMipSettings(texture, shape);
    }
    result = readLevels(stream, texture, shape);
    if (result == PE_RESULT_NO_ERROR && flip) {
        result = texture->flipVertically();
    }
    return result;
}

// Writes the header and then the levels exactly as they lie in memory, without flipping. Since
// readDDS flips what it reads, a texture written here comes back from it upside down, while
// loadDDS without flip returns the same rows.
PResult writeDDS(PStream* stream, PTexture* texture)
{
    if (stream == nullptr || !stream->isOpen() || texture == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    const uint32_t format = texture->getTexelFormat();
    const bool compressed = PTexture::isCompressedFormat(format);
    if (!compressed && format != kTexelFormatU8x4 && format != kTexelFormatUi8x3 &&
        format != kTexelFormatUi8x4) {
        return PE_RESULT_UNSUPPORTED;
    }
    const uint32_t faces = faceCount(texture);
    const uint32_t levels = texture->getNumberMipMapLevels() + 1;
    const uint32_t depth = texture->getDepth();
    // Every level is checked before the first byte is written, so a texture with missing data
    // leaves the stream untouched.
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < levels; ++level) {
            if (levelData(texture, face, level) == nullptr) {
                return PE_RESULT_NOT_INITIALIZED;
            }
        }
    }
    uint32_t flags = 0x1007;
    flags |= levels > 1 ? 0x20000 : 0;
    flags |= depth > 1 ? 0x800000 : 0;
    flags |= compressed ? 0x80000 : 0;
    // The reader accepts 24-bit data just with flags of exactly 0x40. The extra bit in 0x41 says
    // that alpha is present, which keeps the reader from overwriting it with 255.
    uint32_t pixelFlags = format == kTexelFormatUi8x3 ? 0x40 : 0x41;
    uint32_t code = 0;
    uint32_t bitCount = format == kTexelFormatUi8x3 ? 24 : 32;
    uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, format == kTexelFormatUi8x4 ? 0xFF000000 : 0};
    // These masks equal the reader's kPlainMasks, so the file is read back as u8x4; the defaults
    // above, with red in the third byte, lead back to kTexelFormatUi8x4.
    if (format == kTexelFormatU8x4) {
        masks[0] = 0xFF;
        masks[2] = 0xFF0000;
        masks[3] = 0xFF000000;
    }
    if (compressed) {
        pixelFlags = 0x4;
        code = format == kTexelFormatDxt1 ? fourCC("DXT1")
                                          : (format == kTexelFormatDxt3 ? fourCC("DXT3") : fourCC("DXT5"));
        bitCount = 0;
        std::fill(std::begin(masks), std::end(masks), 0);
    }
    uint32_t caps = 0x1000;
    caps |= levels > 1 ? 0x400008 : 0;
    caps |= depth != 1 ? 0x8 : 0;
    // The order is the file's order: the seven values land at offsets 0 to 24 after the magic. The
    // level count includes level 0, unlike the texture's own, and a depth or level count of 1 is
    // written as 0, which the reader turns back into 1 and no further levels.
    const uint32_t fields[] = {
        kHeaderSize,
        flags,
        texture->getHeight(),
        texture->getWidth(),
        static_cast<uint32_t>(levelBytes(texture, 0)),
        depth > 1 ? depth : 0,
        levels > 1 ? levels : 0,
    };
    // These ten values start at offset 72, so the pixel flags land at 76 and the alpha mask at
    // 100. The last one holds the cube map bit 0x200 that readShape tests, as part of 0xFE00.
    const uint32_t pixelFormatFields[] = {32,       pixelFlags, code,     bitCount, masks[0],
                                          masks[1], masks[2],   masks[3], caps,     faces > 1 ? 0xFE00u : 0u};
    static constexpr uint8_t kZeros[44] = {};
    bool written = stream->write(kMagic, 4);
    for (uint32_t value : fields) {
        written = written && writeLittle32(stream, value);
    }
    // The zeros fill the gap from offset 28 to 72; the 12 after the pixel format fields bring the
    // header from 112 to its full 124 bytes.
    written = written && stream->write(kZeros, 44);
    for (uint32_t value : pixelFormatFields) {
        written = written && writeLittle32(stream, value);
    }
    written = written && stream->write(kZeros, 12);
    for (uint32_t face = 0; face < faces && written; ++face) {
        for (uint32_t level = 0; level < levels && written; ++level) {
            written = stream->write(levelData(texture, face, level),
                                    static_cast<size_t>(levelBytes(texture, level)));
        }
    }
    // The first failed write stops the rest, so on an error the stream may hold a partial file.
    return written ? PE_RESULT_NO_ERROR : PE_RESULT_UNKNOWN_ERROR;
}

} // namespace Ruviv
