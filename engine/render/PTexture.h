#pragma once

#include "render/PRenderInterfaceBound.h"
#include "render/PTextureImageBlockType.h"

#include <cstdint>

namespace Ruviv {

struct PDataType;

// Texel formats; files store them by name ("u8" ... "depth32").
enum PTexelFormat : uint32_t {
    kTexelFormatU8 = 0, kTexelFormatS8, kTexelFormatU8x2, kTexelFormatS8x2, kTexelFormatU16, kTexelFormatS16,
    kTexelFormatU16x2, kTexelFormatU5551, kTexelFormatU4444, kTexelFormatU565, kTexelFormatU8x3, kTexelFormatS8x3,
    kTexelFormatU8x4, kTexelFormatS8x4, kTexelFormatUi8x3, kTexelFormatSi8x3, kTexelFormatUi8x4, kTexelFormatSi8x4,
    kTexelFormatU10x3u2, kTexelFormatS10x3s2, kTexelFormatU16x4, kTexelFormatS16x4, kTexelFormatDxt1,
    kTexelFormatDxt3, kTexelFormatDxt5, kTexelFormatF16x4, kTexelFormatF32x4, kTexelFormatF16, kTexelFormatF32,
    kTexelFormatF16x2, kTexelFormatF32x2, kTexelFormatDepth16, kTexelFormatDepth24, kTexelFormatDepth32,
    // No format: a new texture's, and the answer for a name not in the table.
    kTexelFormatNone = 34,
};

// An image of one to three dimensions with its mip levels, or (PCubeMapTexture) six square faces,
// and the sampling settings the render interface applies ("TEXTURE"). The texels live in typed
// image blocks in system memory; a "Raw" block holds the whole mip chain, level 0 first, each level
// its depth slices, rows and texels in order (block-compressed levels their 4x4 blocks row by row).
// Sizes are computed in 64 bits; a chain must fit a block's 32-bit size. Main thread, under the
// database's lock.
class PTexture : public PRenderInterfaceBound
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor imageClass;
    static PClassDescriptor mipMapClass;
    static PClassDescriptor imageBlockClass;
    static PClassDescriptor imageBlockDataClass;

    // Most mip levels below the base level a texture may have.
    static constexpr uint32_t kMaxMipLevels = 31;

    // Flag bits.
    static constexpr uint32_t kTransient = 1u << 0;
    static constexpr uint32_t kAutomipmap = 1u << 1;
    static constexpr uint32_t kGammaRemapR = 1u << 2;
    static constexpr uint32_t kGammaRemapG = 1u << 3;
    static constexpr uint32_t kGammaRemapB = 1u << 4;
    static constexpr uint32_t kGammaRemapA = 1u << 5;
    static constexpr uint32_t kEnableCompare = 1u << 6;
    static constexpr uint32_t kEnableVertexTexture = 1u << 7;
    static constexpr uint32_t kResolveMSAA = 1u << 8;

    PTexture(PDatabase* database, const char* name);
    // Releases its handles on the live render interfaces, then its image blocks.
    ~PTexture() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Shape and format. 3 when 2 to the power of mipLevels exceeds the largest dimension or
    // mipLevels exceeds kMaxMipLevels (nothing changed); 0 without effect for unchanged values.
    // With local data on the storage is made (its failure returned: 3 for a chain above 4 GiB,
    // 13 without memory).
    [[nodiscard]] PResult initialise(uint32_t width, uint32_t height, uint32_t depth, uint32_t format, uint32_t mipLevels);
    [[nodiscard]] PResult initialise2D(uint32_t width, uint32_t height, uint32_t format, uint32_t mipLevels)
    {
        return initialise(width, height, 1, format, mipLevels);
    }
    // Bytes of one level of that size (a 0 argument stands for the texture's own value).
    uint64_t getLevelSize(uint32_t levelWidth, uint32_t levelHeight, uint32_t levelDepth) const;
    // Offset of level n in a mip chain; getLevelOffset(mip levels + 1) is the chain's size.
    uint64_t getLevelOffset(uint32_t n) const;
    uint64_t getChainSize() const { return getLevelOffset(numberMipMapLevels + 1); }

    // Level `level` inside the "Raw" block; null above numberMipMapLevels, without the block or when
    // the block is too short for it.
    virtual uint8_t* getImageData(uint32_t level);
    // Copies one level's bytes in; 21 without storage.
    [[nodiscard]] PResult setImageData(const void* source, uint32_t level);

    // Image blocks. 18 when a block of the type is there already; the texture owns `data` after
    // success (a local block of at least `size` bytes).
    [[nodiscard]] PResult addImageBlock(PTextureImageBlockType* type, uint8_t* data, uint32_t size);
    PTextureImageBlock* findImageBlock(const PTextureImageBlockType* type) const;
    // Removes every block of the type (the last block moves into each freed place).
    void removeImageBlocks(const PTextureImageBlockType* type);
    // Grows with empty entries or shrinks, releasing dropped data; 13 without memory.
    [[nodiscard]] PResult setImageBlockCount(uint32_t n);
    uint32_t getImageBlockCount() const { return imageBlockCount; }
    const PTextureImageBlock* getImageBlock(uint32_t i) const { return i < imageBlockCount ? &imageBlocks[i] : nullptr; }

    // Settings; each marks the bindings' settings bit.
    void setMinFilter(uint32_t filter);
    // Only 0 and 1 are taken.
    void setMagFilter(uint32_t filter);
    void setWrapS(uint32_t wrap);
    void setWrapT(uint32_t wrap);
    void setWrapR(uint32_t wrap);
    void setMsaaType(uint32_t type);
    void setBaseMipLevel(uint32_t level);
    void setMaxMipLevel(uint32_t level);
    void setMaxAnisotropy(float anisotropy);
    void setLodBias(float bias);
    void setGammaRemap(bool red, bool green, bool blue, bool alpha);
    void setEnableCompare(bool on);
    void setEnableVertexTexture(bool on);
    void setResolveMSAA(bool on);
    void setAutomipmap(bool on);
    // Sets the flag only.
    void setTransient(bool on) { setFlagBit(kTransient, on); }
    void setBorderColor(uint32_t color) { borderColor = color; }

    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }
    uint32_t getDepth() const { return depth; }
    uint32_t getBitsPerTexel() const { return bitsPerTexel; }
    uint32_t getTexelFormat() const { return texelFormat; }
    uint32_t getWrapS() const { return wrapS; }
    uint32_t getWrapT() const { return wrapT; }
    uint32_t getWrapR() const { return wrapR; }
    uint32_t getMinFilter() const { return minFilter; }
    uint32_t getMagFilter() const { return magFilter; }
    uint32_t getNumberMipMapLevels() const { return numberMipMapLevels; }
    uint32_t getBaseMipLevel() const { return baseMipLevel; }
    uint32_t getMaxMipLevel() const { return maxMipLevel; }
    float getMaxAnisotropy() const { return maxAnisotropy; }
    float getLodBias() const { return lodBias; }
    uint32_t getBorderColor() const { return borderColor; }
    uint32_t getMsaaType() const { return msaaType; }
    uint32_t getTextureFlags() const { return textureFlags; }
    // The four gamma-remap flags, red in bit 0.
    uint32_t getGammaRemap() const { return (textureFlags >> 2) & 15u; }
    bool isAutomipmap() const { return (textureFlags & kAutomipmap) != 0; }
    bool isTransient() const { return (textureFlags & kTransient) != 0; }
    bool isEnableCompare() const { return (textureFlags & kEnableCompare) != 0; }
    bool isEnableVertexTexture() const { return (textureFlags & kEnableVertexTexture) != 0; }
    bool isResolveMSAA() const { return (textureFlags & kResolveMSAA) != 0; }
    // The highest level the device samples: the halvings of the shape with automipmap, else the
    // mip level count. Marks the settings bit when it changes.
    void updateMaxMipLevel();

    // The format of a name (kTexelFormatNone for one not in the table), its name ("UNKNOWN" outside
    // the table), its bits per texel (0 from kTexelFormatNone on), and whether it is DXT1/3/5.
    static uint32_t getTexelFormatByName(const char* name);
    static const char* getTexelFormatName(uint32_t format);
    static uint32_t getTexelFormatBits(uint32_t format);
    static bool isCompressedFormat(uint32_t format);
    // The data type texels of the format travel as in files ("uchar", "ushort" or "uint").
    static const PDataType* getTexelFileType(uint32_t format);
    // True for "Raw" and the five other raw cube-face types.
    static bool isRawBlockType(const PTextureImageBlockType* type);

    // Reads or writes size bytes as the texture format's file elements (a remainder that makes no
    // whole element is zero on read and not written).
    [[nodiscard]] static PResult readTexelData(PParser& parser, uint8_t* data, uint32_t size, PTexture* texture);
    [[nodiscard]] static PResult writeTexelData(PParser& parser, uint8_t* data, uint32_t size, PTexture* texture);

    // Turns the image upside down in place, every level and slice, DXT blocks included. 1 without
    // image data. Does not mark the bindings.
    [[nodiscard]] virtual PResult flipVertically();

    // 6 for a missing or unknown "texelFormat", missing "width" or "height", a mip count above 31,
    // a chain above 4 GiB, a raw block smaller than the chain or a malformed block; 13 without memory.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

    PRenderInterfaceBoundData* createRenderInterfaceData(PRenderInterface& renderInterface) override;
    PRenderInterfaceBoundData* updateRenderInterfaceData(PRenderInterface& renderInterface,
                                                         PRenderInterfaceBoundData* handle,
                                                         uint32_t dirtyMask) override;
    void releaseRenderInterfaceData(PRenderInterface& renderInterface, PRenderInterfaceBoundData* handle) override;
    // A new "Raw" block the size of the chain in place of the old ones.
    [[nodiscard]] PResult allocateLocalData() override;
    // Drops every image block.
    void freeLocalData() override;

protected:
    // The address of a level inside a block of a type; null when missing or too short.
    uint8_t* getBlockLevel(const PTextureImageBlockType* type, uint32_t level) const;
    // The row exchange of a vertical flip on one level of an uncompressed image.
    void flipLevelRows(uint8_t* image, uint32_t level) const;
    // The block-compressed flips, for DXT1, DXT3 and DXT5.
    void flipCompressed(uint8_t* image, uint32_t level) const;
    // One slice of a block-compressed level whose height is not a multiple of 4, re-encoded.
    void flipCompressedUnaligned(uint8_t* image, uint32_t width, uint32_t height) const;
    void flipCompressedHorizontally(uint8_t* image, uint32_t level) const;
    void levelShape(uint32_t level, uint32_t& w, uint32_t& h, uint32_t& d) const;
    // Reads the image element of the older layout into level 0 (then the mip levels) of a block.
    [[nodiscard]] PResult loadOlderImage(PParser& parser, PTextureImageBlockType* type);
    [[nodiscard]] PResult removeAndAllocate(PTextureImageBlockType* type);

private:
    void setFlagBit(uint32_t bit, bool on) { textureFlags = on ? (textureFlags | bit) : (textureFlags & ~bit); }
    void setSetting(uint32_t& field, uint32_t value);
    [[nodiscard]] PResult setShape(uint32_t w, uint32_t h, uint32_t d, uint32_t format, uint32_t mipLevels,
                                   bool allocate);
    [[nodiscard]] PResult loadImageBlock(PParser& parser, PTextureImageBlock& block);
    [[nodiscard]] PResult saveImageBlock(PParser& parser, const PTextureImageBlock& block);
    [[nodiscard]] PResult appendImageBlock(const PTextureImageBlock& block);
    void releaseBlockData(PTextureImageBlock& block);

    PTextureImageBlock* imageBlocks = nullptr;
    uint32_t imageBlockCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t bitsPerTexel = 0;
    uint32_t texelFormat = kTexelFormatNone;
    uint32_t wrapS = 1;
    uint32_t wrapT = 1;
    uint32_t wrapR = 1;
    uint32_t minFilter = 5;
    uint32_t magFilter = 1;
    uint32_t numberMipMapLevels = 0;
    uint32_t baseMipLevel = 0;
    uint32_t maxMipLevel = 0;
    float maxAnisotropy = 1.0f;
    float lodBias = 0.0f;
    uint32_t borderColor = 0;
    uint32_t msaaType = 0;
    uint32_t textureFlags = kAutomipmap | kResolveMSAA;

    friend class PCubeMapTexture;
};

} // namespace Ruviv
