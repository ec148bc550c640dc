/*
 * Holds a texture's shape, sampling settings and image blocks, and computes where each mip level
 * lies within a block. A shape change goes through setShape, which refreshes the derived values
 * first, then replaces the storage if local data is on, and finally marks the bindings dirty.
 * Level addresses are derived on demand from shape and format and checked against the block's
 * size, so a block that no longer fits yields null. The block array owns the texel buffers, and
 * growing or resizing it moves the entries. The render interface hooks only forward to the texture
 * calls of the given interface.
 */
#include "render/PTexture.h"

#include "base/PMemory.h"
#include "core/PDataType.h"
#include "render/detail/PLocalBlock.h"
#include "render/PRenderInterface.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

// One row of the format table: the name used in files, the bits per texel, and the data type id
// for file transfer. Block-compressed formats carry their average, such as 4 bits for dxt1, whose
// 4x4 block takes 8 bytes.
struct TexelFormat
{
    const char* name;
    uint32_t bits;
    uint32_t fileType;
};

// Indexed by PTexelFormat. The file type decides in which units the binary form's byte order
// applies: "u8x2" travels as 16-bit units while the 16-bit channel formats travel as bytes.
const TexelFormat kTexelFormats[] = {
    {"u8", 8, kDataTypeUchar},        {"s8", 8, kDataTypeUchar},        {"u8x2", 16, kDataTypeUshort},
    {"s8x2", 16, kDataTypeUchar},     {"u16", 16, kDataTypeUchar},      {"s16", 16, kDataTypeUchar},
    {"u16x2", 32, kDataTypeUchar},    {"u5551", 16, kDataTypeUshort},   {"u4444", 16, kDataTypeUshort},
    {"u565", 16, kDataTypeUshort},    {"u8x3", 24, kDataTypeUchar},     {"s8x3", 24, kDataTypeUchar},
    {"u8x4", 32, kDataTypeUchar},     {"s8x4", 32, kDataTypeUchar},     {"ui8x3", 24, kDataTypeUchar},
    {"si8x3", 24, kDataTypeUchar},    {"ui8x4", 32, kDataTypeUchar},    {"si8x4", 32, kDataTypeUchar},
    {"u10x3u2", 32, kDataTypeUchar},  {"s10x3s2", 32, kDataTypeUchar},  {"u16x4", 64, kDataTypeUchar},
    {"s16x4", 64, kDataTypeUchar},    {"dxt1", 4, kDataTypeUchar},      {"dxt3", 8, kDataTypeUchar},
    {"dxt5", 8, kDataTypeUchar},      {"f16x4", 64, kDataTypeUshort},   {"f32x4", 128, kDataTypeUint},
    {"f16", 16, kDataTypeUshort},     {"f32", 32, kDataTypeUint},       {"f16x2", 32, kDataTypeUshort},
    {"f32x2", 64, kDataTypeUint},     {"depth16", 16, kDataTypeUchar},  {"depth24", 24, kDataTypeUchar},
    {"depth32", 32, kDataTypeUchar},
};
// Catches a missing or surplus row but not a swapped one: a new format needs its row at the
// position of its enum value.
static_assert(sizeof(kTexelFormats) / sizeof(kTexelFormats[0]) == kTexelFormatNone);

// The block types that hold plain texel data, one per cube face, with raw itself in the first
// place. Types are compared by address, so these must be the static type objects themselves.
PTextureImageBlockType* const kRawTypes[] = {
    &PTextureImageBlockType::raw,          &PTextureImageBlockType::rawNegativeX,
    &PTextureImageBlockType::rawPositiveY, &PTextureImageBlockType::rawNegativeY,
    &PTextureImageBlockType::rawPositiveZ, &PTextureImageBlockType::rawNegativeZ,
};

// Size of one dimension at a mip level, never below 1: 5 becomes 2 at level 1 and 1 at level 3.
// Shifting a 32-bit value by 32 or more is undefined, hence the separate case.
uint32_t halve(uint32_t value, uint32_t level)
{
    return level >= 32 ? 1u : std::max(1u, value >> level);
}

} // namespace

PClassDescriptor PTexture::imageClass("TEXTUREIMAGE", nullptr, nullptr, nullptr, 0);
PClassDescriptor PTexture::mipMapClass("TEXTUREMIPMAP", nullptr, nullptr, nullptr, 0);

PTexture::PTexture(PDatabase* database, const char* name) : PRenderInterfaceBound(database, name) {}

// Blocks go through setImageBlockCount(0), which returns at once when the count is already 0. An
// array emptied by removeImageBlocks is still allocated then, so it is freed here as well; after a
// normal drop the pointer is null.
PTexture::~PTexture()
{
    releaseBindings();
    PTexture::freeLocalData();
    PMemory::freeAligned(imageBlocks);
}

// A linear, case-sensitive search. Null and unknown names both give kTexelFormatNone, for which
// getTexelFormatBits answers 0.
uint32_t PTexture::getTexelFormatByName(const char* name)
{
    if (name != nullptr) {
        for (uint32_t format = 0; format < kTexelFormatNone; ++format) {
            if (std::strcmp(kTexelFormats[format].name, name) == 0) {
                return format;
            }
        }
    }
    return kTexelFormatNone;
}

const char* PTexture::getTexelFormatName(uint32_t format)
{
    return format < kTexelFormatNone ? kTexelFormats[format].name : "UNKNOWN";
}

uint32_t PTexture::getTexelFormatBits(uint32_t format)
{
    return format < kTexelFormatNone ? kTexelFormats[format].bits : 0;
}

bool PTexture::isCompressedFormat(uint32_t format)
{
    return format == kTexelFormatDxt1 || format == kTexelFormatDxt3 || format == kTexelFormatDxt5;
}

const PDataType* PTexture::getTexelFileType(uint32_t format)
{
    // Formats outside the table fall back to single bytes.
    return getRenderDataType(format < kTexelFormatNone ? kTexelFormats[format].fileType : kDataTypeUchar);
}

bool PTexture::isRawBlockType(const PTextureImageBlockType* type)
{
    return std::find(std::begin(kRawTypes), std::end(kRawTypes), type) != std::end(kRawTypes);
}

uint64_t PTexture::getLevelSize(uint32_t levelWidth, uint32_t levelHeight, uint32_t levelDepth) const
{
    // Zero stands for the texture's own dimension. levelShape never produces a zero, so sizes
    // computed for mip levels always use the halved values.
    uint64_t w = levelWidth != 0 ? levelWidth : width;
    uint64_t h = levelHeight != 0 ? levelHeight : height;
    const uint64_t d = levelDepth != 0 ? levelDepth : depth;
    if (isCompressedFormat(texelFormat)) {
        // Compressed levels consist of whole 4x4 blocks, so both sides round up to a multiple of
        // 4. A dxt1 level of 5x3 counts as 8x4: 32 texels of 4 bits, or 16 bytes.
        w = (w + 3) & ~uint64_t{3};
        h = (h + 3) & ~uint64_t{3};
    }
    // Up to 2^34 x 2^34 x 2^32 x 128 bits: the product needs more than 64 bits before it saturates.
    const unsigned __int128 bits = static_cast<unsigned __int128>(w) * h * d * bitsPerTexel;
    const unsigned __int128 bytes = bits / 8;
    return bytes > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(bytes);
}

void PTexture::levelShape(uint32_t level, uint32_t& w, uint32_t& h, uint32_t& d) const
{
    w = halve(width, level);
    h = halve(height, level);
    d = halve(depth, level);
}

// Adds up the levels before n, with no padding between them. For a dxt1 texture of 8x8 with 3 mip
// levels the sizes are 32, 8, 8 and 8 bytes, so level 2 starts at 40 and the chain takes 56.
uint64_t PTexture::getLevelOffset(uint32_t n) const
{
    uint64_t offset = 0;
    for (uint32_t level = 0; level < n; ++level) {
        uint32_t w = 0;
        uint32_t h = 0;
        uint32_t d = 0;
        levelShape(level, w, h, d);
        const uint64_t size = getLevelSize(w, h, d);
        // Saturates instead of wrapping, so an oversized chain fails the later size tests rather
        // than looking small.
        offset = size > UINT64_MAX - offset ? UINT64_MAX : offset + size;
    }
    return offset;
}

PResult PTexture::setShape(uint32_t w, uint32_t h, uint32_t d, uint32_t format, uint32_t mipLevels, bool allocate)
{
    const uint64_t largest = std::max({w, h, d});
    // mipLevels counts the levels below the base. For 256x64 the largest side is 256, so 8 levels
    // pass and 9 are refused. A shape whose dimensions are all 0 is refused too, since even 2^0
    // exceeds it. The limit is tested first, which keeps the shift in range.
    if (mipLevels > kMaxMipLevels || (uint64_t{1} << mipLevels) > largest) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // Nothing is allocated or marked for an unchanged shape, so repeating a call does not bring
    // back storage that was dropped.
    if (w == width && h == height && d == depth && format == texelFormat && mipLevels == numberMipMapLevels) {
        return PE_RESULT_NO_ERROR;
    }
    width = w;
    height = h;
    depth = d;
    texelFormat = format;
    numberMipMapLevels = mipLevels;
    // getLevelSize reads this cached value, so it has to be current before storage is allocated.
    bitsPerTexel = getTexelFormatBits(format);
    updateMaxMipLevel();
    if (allocate && hasLocalData()) {
        PResult result = allocateLocalData();
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    markBindingsDirty(true, true);
    return PE_RESULT_NO_ERROR;
}

PResult PTexture::initialise(uint32_t w, uint32_t h, uint32_t d, uint32_t format, uint32_t mipLevels)
{
    return setShape(w, h, d, format, mipLevels, true);
}

void PTexture::updateMaxMipLevel()
{
    uint32_t highest = numberMipMapLevels;
    // With automipmap the count follows the shape, not the stored levels: 256x64x1 needs 8
    // halvings until every side is 1. This replaces a value given to setMaxMipLevel, which
    // therefore lasts only until the next shape or automipmap change.
    if (isAutomipmap()) {
        highest = 0;
        for (uint32_t w = width, h = height, d = depth; w > 1 || h > 1 || d > 1; w >>= 1, h >>= 1, d >>= 1) {
            ++highest;
        }
    }
    if (highest != maxMipLevel) {
        maxMipLevel = highest;
        markDirty(kDirtySettings);
    }
}

// Finds a level by offset without knowing how the block was filled. The pointer goes straight into
// the block's buffer and is valid as long as that buffer is.
uint8_t* PTexture::getBlockLevel(const PTextureImageBlockType* type, uint32_t level) const
{
    const PTextureImageBlock* block = findImageBlock(type);
    if (block == nullptr || block->data == nullptr) {
        return nullptr;
    }
    uint32_t w = 0;
    uint32_t h = 0;
    uint32_t d = 0;
    levelShape(level, w, h, d);
    const uint64_t offset = getLevelOffset(level);
    const uint64_t size = getLevelSize(w, h, d);
    // Testing the offset first keeps the subtraction from wrapping. A saturated offset fails here
    // as well, because block sizes have only 32 bits.
    if (offset > block->size || size > block->size - offset) {
        return nullptr;
    }
    return block->data + offset;
}

uint8_t* PTexture::getImageData(uint32_t level)
{
    // The level equal to numberMipMapLevels is valid: the count leaves out the base level, so
    // there is one level more than it says.
    return level > numberMipMapLevels ? nullptr : getBlockLevel(&PTextureImageBlockType::raw, level);
}

PResult PTexture::setImageData(const void* source, uint32_t level)
{
    uint8_t* image = getImageData(level);
    if (image == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    uint32_t w = 0;
    uint32_t h = 0;
    uint32_t d = 0;
    levelShape(level, w, h, d);
    // Copies the full level as getLevelSize counts it, so source must hold that many bytes,
    // tightly packed and with compressed sides rounded up to whole blocks.
    std::memcpy(image, source, static_cast<size_t>(getLevelSize(w, h, d)));
    return PE_RESULT_NO_ERROR;
}

// Frees the texels and clears the entry, so that it no longer points at them. The entry keeps its
// place in the array; the callers adjust the count.
void PTexture::releaseBlockData(PTextureImageBlock& block)
{
    if (block.data != nullptr) {
        releaseLocalBlock(block.data);
    }
    block = PTextureImageBlock{};
}

// Grows the array by exactly one entry and does not look for duplicates. Pointers from
// findImageBlock or getImageBlock are invalid afterwards. On failure the array is unchanged and
// the caller still owns the block's data.
PResult PTexture::appendImageBlock(const PTextureImageBlock& block)
{
    auto* grown = static_cast<PTextureImageBlock*>(
        PMemory::allocate(size_t{imageBlockCount + 1} * sizeof(PTextureImageBlock)));
    if (grown == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Entries are copied with their data pointers, so ownership moves to the new array and the old
    // one is freed without releasing any texels.
    std::copy(imageBlocks, imageBlocks + imageBlockCount, grown);
    grown[imageBlockCount] = block;
    PMemory::freeAligned(imageBlocks);
    imageBlocks = grown;
    ++imageBlockCount;
    return PE_RESULT_NO_ERROR;
}

PResult PTexture::addImageBlock(PTextureImageBlockType* type, uint8_t* data, uint32_t size)
{
    // Refuses a second block of a type, because findImageBlock would only ever return the first.
    // The caller keeps ownership of data when this fails.
    if (findImageBlock(type) != nullptr) {
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    return appendImageBlock(PTextureImageBlock{type, data, size});
}

PTextureImageBlock* PTexture::findImageBlock(const PTextureImageBlockType* type) const
{
    for (uint32_t i = 0; i < imageBlockCount; ++i) {
        if (imageBlocks[i].type == type) {
            return &imageBlocks[i];
        }
    }
    return nullptr;
}

void PTexture::removeImageBlocks(const PTextureImageBlockType* type)
{
    // The index stays put after a removal, because the last block has just moved into this place
    // and has not been tested yet. Order among the remaining blocks is not kept.
    for (uint32_t i = 0; i < imageBlockCount;) {
        if (imageBlocks[i].type == type) {
            releaseBlockData(imageBlocks[i]);
            imageBlocks[i] = imageBlocks[imageBlockCount - 1];
            imageBlocks[imageBlockCount - 1] = PTextureImageBlock{};
            --imageBlockCount;
        } else {
            ++i;
        }
    }
}

PResult PTexture::setImageBlockCount(uint32_t n)
{
    if (n == imageBlockCount) {
        return PE_RESULT_NO_ERROR;
    }
    PTextureImageBlock* resized = nullptr;
    if (n != 0) {
        // The new array is obtained before anything is released, so running out of memory leaves
        // the blocks as they were.
        resized = static_cast<PTextureImageBlock*>(PMemory::allocate(size_t{n} * sizeof(PTextureImageBlock)));
        if (resized == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        for (uint32_t i = 0; i < n; ++i) {
            resized[i] = i < imageBlockCount ? imageBlocks[i] : PTextureImageBlock{};
        }
    }
    // Only the entries beyond the new count lose their data; those below it now belong to the
    // resized array.
    for (uint32_t i = n; i < imageBlockCount; ++i) {
        releaseBlockData(imageBlocks[i]);
    }
    PMemory::freeAligned(imageBlocks);
    imageBlocks = resized;
    imageBlockCount = n;
    return PE_RESULT_NO_ERROR;
}

// Marks the settings even when the value is the same, unlike updateMaxMipLevel, which marks only
// on a change.
void PTexture::setSetting(uint32_t& field, uint32_t value)
{
    field = value;
    markDirty(kDirtySettings);
}

void PTexture::setMinFilter(uint32_t filter)
{
    setSetting(minFilter, filter);
}

void PTexture::setMagFilter(uint32_t filter)
{
    if (filter <= 1) {
        setSetting(magFilter, filter);
    }
}

void PTexture::setWrapS(uint32_t wrap)
{
    setSetting(wrapS, wrap);
}

void PTexture::setWrapT(uint32_t wrap)
{
    setSetting(wrapT, wrap);
}

void PTexture::setWrapR(uint32_t wrap)
{
    setSetting(wrapR, wrap);
}

void PTexture::setMsaaType(uint32_t type)
{
    setSetting(msaaType, type);
}

void PTexture::setBaseMipLevel(uint32_t level)
{
    setSetting(baseMipLevel, level);
}

void PTexture::setMaxMipLevel(uint32_t level)
{
    setSetting(maxMipLevel, level);
}

void PTexture::setMaxAnisotropy(float anisotropy)
{
    maxAnisotropy = anisotropy;
    markDirty(kDirtySettings);
}

void PTexture::setLodBias(float bias)
{
    lodBias = bias;
    markDirty(kDirtySettings);
}

void PTexture::setGammaRemap(bool red, bool green, bool blue, bool alpha)
{
    setFlagBit(kGammaRemapR, red);
    setFlagBit(kGammaRemapG, green);
    setFlagBit(kGammaRemapB, blue);
    setFlagBit(kGammaRemapA, alpha);
    markDirty(kDirtySettings);
}

void PTexture::setEnableCompare(bool on)
{
    setFlagBit(kEnableCompare, on);
    markDirty(kDirtySettings);
}

void PTexture::setEnableVertexTexture(bool on)
{
    setFlagBit(kEnableVertexTexture, on);
    markDirty(kDirtySettings);
}

void PTexture::setResolveMSAA(bool on)
{
    setFlagBit(kResolveMSAA, on);
    markDirty(kDirtySettings);
}

void PTexture::setAutomipmap(bool on)
{
    setFlagBit(kAutomipmap, on);
    updateMaxMipLevel();
    // updateMaxMipLevel marks only when the highest level changes, so the flag itself needs its
    // own mark.
    markDirty(kDirtySettings);
}

// Replaces the blocks of one type with a single uninitialised one that holds the whole mip chain.
PResult PTexture::removeAndAllocate(PTextureImageBlockType* type)
{
    const uint64_t chain = getChainSize();
    // Tested before the old blocks go, so a chain too large for a block's 32-bit size leaves the
    // existing image in place.
    if (chain > UINT32_MAX) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // The old blocks are released before the new buffer is requested, so both are never held at
    // once, and addImageBlock finds no duplicate. If the allocation then fails, the texture is
    // left without a block of this type.
    removeImageBlocks(type);
    auto* buffer = static_cast<uint8_t*>(detail::allocateLocalBlock(static_cast<size_t>(chain)));
    if (buffer == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = addImageBlock(type, buffer, static_cast<uint32_t>(chain));
    // The texture did not take the buffer, so it still belongs to this method and is freed here.
    if (result != PE_RESULT_NO_ERROR) {
        PMemory::freeAligned(buffer);
    }
    return result;
}

PResult PTexture::allocateLocalData()
{
    return removeAndAllocate(&PTextureImageBlockType::raw);
}

// Drops blocks of every type, not just the raw one, and frees the array with them.
void PTexture::freeLocalData()
{
    (void)setImageBlockCount(0);
}

PRenderInterfaceBoundData* PTexture::createRenderInterfaceData(PRenderInterface& renderInterface)
{
    return renderInterface.createTextureData(this);
}

// Returns the handle that the interface answers with, which need not be the one passed in.
PRenderInterfaceBoundData* PTexture::updateRenderInterfaceData(PRenderInterface& renderInterface,
                                                               PRenderInterfaceBoundData* handle, uint32_t dirtyMask)
{
    return renderInterface.updateTextureData(this, handle, dirtyMask);
}

void PTexture::releaseRenderInterfaceData(PRenderInterface& renderInterface, PRenderInterfaceBoundData* handle)
{
    renderInterface.releaseTextureData(handle);
}

} // namespace Ruviv
