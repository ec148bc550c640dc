#pragma once

#include "base/PError.h"
#include "base/PSimpleList.h"
#include "core/PClassDescriptor.h"
#include "math/Vectormath.h"

#include <cstdint>

namespace Ruviv {

class PLinkHandler;
class PNode;
class PObject;
class PParser;
class PShaderParameterObject;
class PTexture;

// Where a parameter's value comes from; the names are the file vocabulary.
using PShaderParameterType = int32_t;

constexpr PShaderParameterType kShaderParameterConstant = 0;
constexpr PShaderParameterType kShaderParameterColor = 1;
constexpr PShaderParameterType kShaderParameterTextureMatrix = 2;
constexpr PShaderParameterType kShaderParameterTexture = 3;
constexpr PShaderParameterType kShaderParameterLightColor = 4;
constexpr PShaderParameterType kShaderParameterLightPositionCS = 13;
constexpr PShaderParameterType kShaderParameterBoneCount = 48;
constexpr PShaderParameterType kShaderParameterCustom = 49;
constexpr PShaderParameterType kShaderParameterUnknown = 50;
// No type at all: a program's new parameter record; its name is the empty text.
constexpr PShaderParameterType kShaderParameterNoType = 51;

// The format of a value without element data (textures, lights, custom and unknown parameters).
constexpr uint32_t kShaderParameterNoFormat = 37;

// The name of a type: "UNKNOWN" for a negative value, "" from 51 on.
const char* getShaderParameterTypeName(PShaderParameterType type);
// The type of a name, letter case ignored; kShaderParameterUnknown for null or an unknown name.
PShaderParameterType getShaderParameterTypeFromName(const char* name);
constexpr bool isLightParameterType(PShaderParameterType type)
{
    return type >= kShaderParameterLightColor && type <= kShaderParameterLightPositionCS;
}
constexpr bool isNumericParameterType(PShaderParameterType type)
{
    return type >= kShaderParameterConstant && type <= kShaderParameterTextureMatrix;
}
// The component count of a format's data type; 0 for a format without one (37).
uint32_t getShaderParameterFormatWidth(uint32_t format);

// A parameter's name, type and format ("SHADERINPUTDEFINITION"). The name is an owned copy; the
// record is copied only through assign. Whoever holds it (a shader group, a program code) frees the
// name with releaseName.
struct PShaderParameterDefinition
{
    static PClassDescriptor classDescriptor;

    char* name = nullptr;
    PShaderParameterType type = kShaderParameterUnknown;
    uint32_t format = kShaderParameterNoFormat;

    // Copies name (unless it is the very text stored), type and format; 13 without memory.
    [[nodiscard]] PResult assign(const char* newName, PShaderParameterType newType, uint32_t newFormat);
    void releaseName();
    // 6 for a wrong element or a missing "type"; 13 without memory. Steps past the element.
    [[nodiscard]] PResult load(PParser& parser);
    [[nodiscard]] PResult save(PParser& parser) const;
};

// A registered provider of a custom parameter (type 49), which the shader back-end calls to fill
// the value. The registrant builds the entry and keeps it alive while it is registered. Register and
// unregister on the main thread.
class PShaderCustomParameterProvider;

class PShaderCustomParameter : public PNamedListEntry<PShaderCustomParameter>
{
public:
    // kind 0: the provider fills the value once per drawn object; 1: once per material.
    PShaderCustomParameter(const char* name, PShaderCustomParameterProvider* provider, uint32_t kind)
        : PNamedListEntry(name), provider(provider), kind(kind)
    {
    }

    PShaderCustomParameterProvider* getProvider() const { return provider; }
    uint32_t getKind() const { return kind; }

    // 17 for an entry without name, 18 when an entry of that name is registered, else listed first.
    [[nodiscard]] static PResult registerCustomParameter(PShaderCustomParameter& entry);
    // Always PE_RESULT_NO_ERROR; nothing when the entry is not listed.
    static PResult unregisterCustomParameter(PShaderCustomParameter& entry);
    // Exact comparison; null for a null or unknown name.
    static PShaderCustomParameter* findCustomParameter(const char* name);

private:
    PShaderCustomParameterProvider* provider;
    uint32_t kind;
};

// The global change counter: each assignment of a value's type and format takes its current value
// as the value's stamp and advances it. Any thread.
uint32_t takeShaderParameterChangeStamp();

// One parameter value: up to 16 floats (a float in element 0, a Vector4 in 0-3, a Matrix4 column
// after column), or, for texture, light and custom types, the target (texture, light node or
// custom entry), plus an optional link to a parameter object whose value supplies this one. The
// texture, light and object fields are links: they are set through a link handler and released
// with releaseLinks under the owner they were set for. Edited by the thread that edits its owner.
struct PShaderParameterValue
{
    union {
        float data[16];
        PTexture* texture;
        PNode* light;
        PShaderCustomParameter* custom;
    };
    PShaderParameterType type = kShaderParameterUnknown;
    uint32_t format = kShaderParameterNoFormat;
    PShaderParameterObject* object = nullptr;
    uint32_t changeStamp;

    // All data zero, type 50, format 37, no object, a fresh stamp.
    PShaderParameterValue();
    PShaderParameterValue(const PShaderParameterValue&) = delete;
    PShaderParameterValue& operator=(const PShaderParameterValue&) = delete;

    void setTypeAndFormat(PShaderParameterType newType, uint32_t newFormat);
    void setFloat(float value, PShaderParameterType newType, uint32_t newFormat);
    void setVector4(const Vectormath::Aos::Vector4& value, PShaderParameterType newType, uint32_t newFormat);
    void setMatrix4(const Vectormath::Aos::Matrix4& value, PShaderParameterType newType, uint32_t newFormat);
    // Stores the custom entry as the target (type 49 values).
    void setCustom(PShaderCustomParameter* entry, PShaderParameterType newType, uint32_t newFormat);
    Vectormath::Aos::Matrix4 getMatrix4() const;
    bool hasTarget() const { return texture != nullptr; }

    // Copies source into this value under owner through handler (links set anew); the handler's
    // result.
    [[nodiscard]] PResult copyFrom(const PShaderParameterValue& source, PObject* owner,
                                   PLinkHandler& handler);
    // Moves source (its links included) into this freshly constructed value; the source's link
    // fields are cleared.
    void moveFrom(PShaderParameterValue& source);
    // Releases the texture or light link and the object link; the first failure.
    [[nodiscard]] PResult releaseLinks(PObject* owner);
    // Reads one "SHADERINPUT": 6 for a wrong element, a missing "type" or an unknown custom name;
    // link texts become link requests under owner. Steps past the element.
    [[nodiscard]] PResult load(PParser& parser, PObject* owner);
    [[nodiscard]] PResult save(PParser& parser, uint32_t parameterIndex);

    static PClassDescriptor inputClass;
    // The attribute id of "parameterID" (for the value loaders of parameter groups).
    static uint32_t getParameterIdAttribute();
};

// The engine-wide freelist of values created on demand ("PShaderParameterValue", 20 per block).
// Created by engine initialise (13 without memory; a second call does nothing), destroyed by
// terminate. Any thread.
[[nodiscard]] PResult initialiseShaderParameterValueFreelist();
void terminateShaderParameterValueFreelist();
// Gives the freelist's wholly free blocks back.
void releaseShaderParameterValueFreeBlocks();
// A new value from the freelist; null when it is exhausted or does not exist.
PShaderParameterValue* createShaderParameterValue();
// Destroys a value of the freelist (its links must be released) and gives it back; null ignored.
void destroyShaderParameterValue(PShaderParameterValue* value);

} // namespace Ruviv
