/*
 * Keeps the global list of texture image block types and routes each block's load and save. The
 * static types below link themselves in while they are constructed, and a lookup by name then
 * walks the list. A type found this way moves a block through its own function or, lacking one,
 * through the parser. The list head and each type's link and registered flag must agree, so only
 * registerType and unregisterType change them.
 */
#include "render/PTextureImageBlockType.h"

#include "core/PDataType.h"
#include "core/PParser.h"
#include "render/PTexture.h"

#include <cstring>

namespace Ruviv {

namespace {

// Constant-initialised to null, so it is ready before any static constructor, here or in another
// source file, pushes a type onto it.
PTextureImageBlockType* registeredTypes = nullptr;

} // namespace

// The six raw types share the same two functions; only the name tells them apart. Construction
// runs from top to bottom, so of these twelve the last one defined ends up nearest the head.
PTextureImageBlockType PTextureImageBlockType::raw("Raw", &PTexture::readTexelData, &PTexture::writeTexelData);
PTextureImageBlockType PTextureImageBlockType::rawNegativeX("RawNegativeX", &PTexture::readTexelData,
                                                            &PTexture::writeTexelData);
PTextureImageBlockType PTextureImageBlockType::rawPositiveY("RawPositiveY", &PTexture::readTexelData,
                                                            &PTexture::writeTexelData);
PTextureImageBlockType PTextureImageBlockType::rawNegativeY("RawNegativeY", &PTexture::readTexelData,
                                                            &PTexture::writeTexelData);
PTextureImageBlockType PTextureImageBlockType::rawPositiveZ("RawPositiveZ", &PTexture::readTexelData,
                                                            &PTexture::writeTexelData);
PTextureImageBlockType PTextureImageBlockType::rawNegativeZ("RawNegativeZ", &PTexture::readTexelData,
                                                            &PTexture::writeTexelData);
PTextureImageBlockType PTextureImageBlockType::swizzled("Swizzled", nullptr, nullptr);
PTextureImageBlockType PTextureImageBlockType::swizzledNegativeX("SwizzledNegativeX", nullptr, nullptr);
PTextureImageBlockType PTextureImageBlockType::swizzledPositiveY("SwizzledPositiveY", nullptr, nullptr);
PTextureImageBlockType PTextureImageBlockType::swizzledNegativeY("SwizzledNegativeY", nullptr, nullptr);
PTextureImageBlockType PTextureImageBlockType::swizzledPositiveZ("SwizzledPositiveZ", nullptr, nullptr);
PTextureImageBlockType PTextureImageBlockType::swizzledNegativeZ("SwizzledNegativeZ", nullptr, nullptr);

namespace {

PTextureImageBlockType* const kBuiltInTypes[] = {
    &PTextureImageBlockType::raw,
    &PTextureImageBlockType::rawNegativeX,
    &PTextureImageBlockType::rawPositiveY,
    &PTextureImageBlockType::rawNegativeY,
    &PTextureImageBlockType::rawPositiveZ,
    &PTextureImageBlockType::rawNegativeZ,
    &PTextureImageBlockType::swizzled,
    &PTextureImageBlockType::swizzledNegativeX,
    &PTextureImageBlockType::swizzledPositiveY,
    &PTextureImageBlockType::swizzledNegativeY,
    &PTextureImageBlockType::swizzledPositiveZ,
    &PTextureImageBlockType::swizzledNegativeZ,
};

} // namespace

// The name pointer is kept as it is, so the text must outlive the type. A refused registration is
// dropped here: with a name already taken the object still exists, but stays out of the list, and
// isRegistered tells.
PTextureImageBlockType::PTextureImageBlockType(const char* name, PTextureImageBlockFunction load,
                                               PTextureImageBlockFunction save)
    : name(name), loadFunction(load), saveFunction(save)
{
    (void)registerType(this);
}

PTextureImageBlockType::~PTextureImageBlockType()
{
    unregisterType(this);
}

PResult PTextureImageBlockType::registerType(PTextureImageBlockType* type)
{
    if (type == nullptr || type->name == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    // The flag test also keeps a linked type from being pushed twice, which would overwrite its
    // link and break the chain.
    if (type->registered || find(type->name) != nullptr) {
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    type->next = registeredTypes;
    registeredTypes = type;
    type->registered = true;
    return PE_RESULT_NO_ERROR;
}

void PTextureImageBlockType::unregisterType(PTextureImageBlockType* type)
{
    if (type == nullptr || !type->registered) {
        return;
    }
    // Walks the address of each link rather than the types, so the head needs no special case.
    // With C, B, A in the list, removing B stops at C's link and points it to A.
    for (PTextureImageBlockType** link = &registeredTypes; *link != nullptr; link = &(*link)->next) {
        if (*link == type) {
            *link = type->next;
            break;
        }
    }
    // Cleared only after the splice, which reads it. A caller that unregisters while walking must
    // fetch getNext first.
    type->next = nullptr;
    type->registered = false;
}

PTextureImageBlockType* PTextureImageBlockType::find(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // The comparison is case-sensitive. Names need no null check, as registerType refuses a type
    // without one.
    for (PTextureImageBlockType* type = registeredTypes; type != nullptr; type = type->next) {
        if (std::strcmp(type->name, name) == 0) {
            return type;
        }
    }
    return nullptr;
}

PTextureImageBlockType* PTextureImageBlockType::getFirst()
{
    return registeredTypes;
}

void PTextureImageBlockType::registerBuiltInTypes()
{
    for (PTextureImageBlockType* type : kBuiltInTypes) {
        if (!type->registered) {
            (void)registerType(type);
        }
    }
}

void PTextureImageBlockType::releaseBuiltInTypes()
{
    // The objects live on, merely unlinked, so registerBuiltInTypes can link them again. Types
    // registered from elsewhere stay in the list.
    for (PTextureImageBlockType* type : kBuiltInTypes) {
        unregisterType(type);
    }
}

PResult PTextureImageBlockType::load(PParser& parser, uint8_t* data, uint32_t size, PTexture* texture) const
{
    if (loadFunction != nullptr) {
        return loadFunction(parser, data, size, texture);
    }
    // Elements are single bytes here, so the byte size serves as the element count as well. The
    // texture is not used.
    return parser.readData(getRenderDataType(kDataTypeUchar), data, size);
}

PResult PTextureImageBlockType::save(PParser& parser, const uint8_t* data, uint32_t size, PTexture* texture) const
{
    if (saveFunction != nullptr) {
        // Both directions share one function type with a writable pointer, hence the cast. A save
        // function must still only read the data, since the caller passed it as const.
        return saveFunction(parser, const_cast<uint8_t*>(data), size, texture);
    }
    return parser.writeData(getRenderDataType(kDataTypeUchar), data, size);
}

} // namespace Ruviv
