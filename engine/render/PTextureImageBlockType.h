#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PParser;
class PTexture;

// Reads or writes one image block's bytes through the parser.
using PTextureImageBlockFunction = PResult (*)(PParser& parser, uint8_t* data, uint32_t size, PTexture* texture);

// A named layout of texture image data ("Raw", "RawNegativeX", ... "Swizzled", ...), with the
// functions that read and write a block of it; without functions a block travels as plain bytes.
// All types form one global list, newest first, with unique names. Constructing a type registers
// it and destroying it unregisters it. Register and unregister on the main thread while no load
// runs; lookups may run on any thread.
class PTextureImageBlockType
{
public:
    PTextureImageBlockType(const char* name, PTextureImageBlockFunction load, PTextureImageBlockFunction save);
    ~PTextureImageBlockType();
    PTextureImageBlockType(const PTextureImageBlockType&) = delete;
    PTextureImageBlockType& operator=(const PTextureImageBlockType&) = delete;

    // 17 for a type without name, 18 when a registered type has the name (the type itself too).
    [[nodiscard]] static PResult registerType(PTextureImageBlockType* type);
    static void unregisterType(PTextureImageBlockType* type);
    // The registered type of exactly that name; null for null or an unknown name.
    static PTextureImageBlockType* find(const char* name);
    static PTextureImageBlockType* getFirst();
    // Registers the twelve built-in types again (those registered already are skipped); engine
    // initialise. releaseBuiltInTypes (engine terminate) takes them out.
    static void registerBuiltInTypes();
    static void releaseBuiltInTypes();

    const char* getName() const { return name; }
    PTextureImageBlockType* getNext() const { return next; }
    PTextureImageBlockFunction getLoadFunction() const { return loadFunction; }
    PTextureImageBlockFunction getSaveFunction() const { return saveFunction; }
    // The type's load or save, or the plain-byte default.
    [[nodiscard]] PResult load(PParser& parser, uint8_t* data, uint32_t size, PTexture* texture) const;
    [[nodiscard]] PResult save(PParser& parser, const uint8_t* data, uint32_t size, PTexture* texture) const;
    bool isRegistered() const { return registered; }

    // The built-in types: the image of a texture and the cube faces 1-5 in the texel format's file
    // element, then copies in another platform's swizzled layout as plain bytes.
    static PTextureImageBlockType raw;
    static PTextureImageBlockType rawNegativeX;
    static PTextureImageBlockType rawPositiveY;
    static PTextureImageBlockType rawNegativeY;
    static PTextureImageBlockType rawPositiveZ;
    static PTextureImageBlockType rawNegativeZ;
    static PTextureImageBlockType swizzled;
    static PTextureImageBlockType swizzledNegativeX;
    static PTextureImageBlockType swizzledPositiveY;
    static PTextureImageBlockType swizzledNegativeY;
    static PTextureImageBlockType swizzledPositiveZ;
    static PTextureImageBlockType swizzledNegativeZ;

private:
    const char* name;
    PTextureImageBlockType* next = nullptr;
    PTextureImageBlockFunction loadFunction;
    PTextureImageBlockFunction saveFunction;
    bool registered = false;
};

// One block of a texture's image data: its type (null marks an empty entry), its buffer (owned by
// the texture) and its size in bytes.
struct PTextureImageBlock
{
    PTextureImageBlockType* type = nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

} // namespace Ruviv
