/*
 * Stores a cube map as six image blocks in one texture, told apart by block type. Lookups go from
 * face number to type to block, so exchanging two types moves faces without copying pixels.
 * Loading and allocation leave face 0 to the base class and then add faces 1 to 5.
 */
#include "render/PCubeMapTexture.h"

#include "base/PMemory.h"
#include "core/PParser.h"
#include "render/detail/PLocalBlock.h"

#include <cstring>

namespace Ruviv {

namespace {

// Indexed by face number; load, allocateLocalData and getFaceBlockType all depend on this order.
PTextureImageBlockType* const kFaceTypes[PCubeMapTexture::kFaceCount] = {
    &PTextureImageBlockType::raw,          &PTextureImageBlockType::rawNegativeX,
    &PTextureImageBlockType::rawPositiveY, &PTextureImageBlockType::rawNegativeY,
    &PTextureImageBlockType::rawPositiveZ, &PTextureImageBlockType::rawNegativeZ,
};

} // namespace

PClassDescriptor PCubeMapTexture::classDescriptor("CUBEMAPTEXTURE", &createInstance<PCubeMapTexture>,
                                                  &PTexture::classDescriptor, nullptr, 0);

PCubeMapTexture::PCubeMapTexture(PDatabase* database, const char* name) : PTexture(database, name)
{
    wrapS = 2;
    wrapT = 2;
    wrapR = 2;
}

uint8_t* PCubeMapTexture::getImageData(uint32_t)
{
    return nullptr;
}

PTextureImageBlockType* PCubeMapTexture::getFaceBlockType(uint32_t face)
{
    return face < kFaceCount ? kFaceTypes[face] : nullptr;
}

uint8_t* PCubeMapTexture::getFaceImageData(uint32_t face, uint32_t level) const
{
    PTextureImageBlockType* type = getFaceBlockType(face);
    return type != nullptr ? getBlockLevel(type, level) : nullptr;
}

PResult PCubeMapTexture::setFaceImageData(uint32_t face, const void* source, uint32_t level)
{
    uint8_t* image = getFaceImageData(face, level);
    if (image == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    uint32_t w = 0;
    uint32_t h = 0;
    uint32_t d = 0;
    // The level's shape gives the byte count, so source must hold that whole level.
    levelShape(level, w, h, d);
    std::memcpy(image, source, static_cast<size_t>(getLevelSize(w, h, d)));
    return PE_RESULT_NO_ERROR;
}

PResult PCubeMapTexture::swapFaces(uint32_t a, uint32_t b)
{
    if (a == b) {
        return PE_RESULT_NO_ERROR;
    }
    PTextureImageBlock* first = findImageBlock(getFaceBlockType(a));
    PTextureImageBlock* second = findImageBlock(getFaceBlockType(b));
    // Faces are found by type, so this is the whole exchange; with either block absent nothing
    // moves.
    if (first != nullptr && second != nullptr) {
        std::swap(first->type, second->type);
    }
    // Face f has dirty bit 5 + f: faces 0 and 1 give 32 | 64 = 96.
    markDirty((32u << a) | (32u << b));
    return PE_RESULT_NO_ERROR;
}

PResult PCubeMapTexture::load(PParser& parser)
{
    PResult result = PTexture::load(parser);
    for (uint32_t face = 1; face < kFaceCount && result == PE_RESULT_NO_ERROR; ++face) {
        // The first element that is not an image ends the loop without an error, so fewer faces
        // are accepted.
        if (!parser.isCurrentElement(&imageClass)) {
            break;
        }
        result = loadOlderImage(parser, kFaceTypes[face]);
    }
    return result;
}

PResult PCubeMapTexture::allocateLocalData()
{
    PResult result = PTexture::allocateLocalData();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const uint64_t chain = getChainSize();
    uint8_t* faces[kFaceCount] = {};
    bool complete = true;
    // All five buffers are made before a block is added, so a failed allocation leaves faces 1 to
    // 5 without blocks.
    for (uint32_t face = 1; face < kFaceCount; ++face) {
        removeImageBlocks(kFaceTypes[face]);
        faces[face] = static_cast<uint8_t*>(detail::allocateLocalBlock(static_cast<size_t>(chain)));
        complete = complete && faces[face] != nullptr;
    }
    for (uint32_t face = 1; face < kFaceCount; ++face) {
        if (complete) {
            result = addImageBlock(kFaceTypes[face], faces[face], static_cast<uint32_t>(chain));
            complete = result == PE_RESULT_NO_ERROR;
        }
        // No block has taken this buffer, so it is freed here; it may be null after a failed
        // allocation.
        if (!complete) {
            PMemory::freeAligned(faces[face]);
        }
    }
    return complete ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY;
}

} // namespace Ruviv
