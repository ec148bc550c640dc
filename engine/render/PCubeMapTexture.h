#pragma once

#include "render/PTexture.h"

namespace Ruviv {

// A cube map ("CUBEMAPTEXTURE"): six square faces with their mip levels, one raw block type per
// face (0 positive X "Raw", 1 negative X, 2 positive Y, 3 negative Y, 4 positive Z, 5 negative Z).
// Wraps clamp to the edge by default.
class PCubeMapTexture : public PTexture
{
public:
    static PClassDescriptor classDescriptor;

    static constexpr uint32_t kFaceCount = 6;

    PCubeMapTexture(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // A cube map has no single image: null for every level.
    uint8_t* getImageData(uint32_t level) override;
    // The block type of a face; null above 5.
    static PTextureImageBlockType* getFaceBlockType(uint32_t face);
    // Level `level` of a face; null without the face's block or when the block is too short.
    uint8_t* getFaceImageData(uint32_t face, uint32_t level) const;
    // 21 without storage for that face level.
    [[nodiscard]] PResult setFaceImageData(uint32_t face, const void* source, uint32_t level);

    // Turns every face upside down. 5 for DXT formats, 1 when a face has no image (nothing changed).
    [[nodiscard]] PResult flipVertically() override;
    // Mirrors every face left to right, DXT blocks included, then exchanges faces 0 and 1. 5 for a
    // texel size other than 8, 16, 24, 32, 64 or 128 bits, 1 when a face has no image.
    [[nodiscard]] virtual PResult flipHorizontally();
    // Exchanges the types of the two faces' blocks (their buffers stay) and marks both faces dirty;
    // nothing for equal faces. 0.
    [[nodiscard]] virtual PResult swapFaces(uint32_t a, uint32_t b);

    // The texture's load, then faces 1-5 of the older layout.
    [[nodiscard]] PResult load(PParser& parser) override;
    // Face 0 as a texture, then the five other faces: 13 (and none of them) when one cannot be made.
    [[nodiscard]] PResult allocateLocalData() override;

private:
    bool hasEveryFace() const;
};

} // namespace Ruviv
