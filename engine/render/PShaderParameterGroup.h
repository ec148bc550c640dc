#pragma once

#include "base/PError.h"
#include "math/Vectormath.h"
#include "render/PShaderParameter.h"

#include <cstdint>

namespace Ruviv {

class PLinkHandler;
class PNode;
class PObject;
class PParser;
class PShaderParameterObject;
class PTexture;

// The parameter part of a material: the values of its parameters, stored either contiguously (a
// shader group: every parameter has its default value) or per value (a shader instance: a value
// exists only where one was set; values come from the engine-wide value freelist). The embedding
// object gives itself as the owner under which value links are recorded. The definitions come
// from the embedding class (getParameterDefinition). Edited on the thread that edits the owner;
// the setters take no locks.
class PShaderParameterGroup
{
public:
    PShaderParameterGroup(bool perValue, PObject* owner) : owner(owner), perValue(perValue) {}
    // Per-value mode gives every value back to the freelist; links must be released before
    // (releaseValueLinks).
    virtual ~PShaderParameterGroup();
    PShaderParameterGroup(const PShaderParameterGroup&) = delete;
    PShaderParameterGroup& operator=(const PShaderParameterGroup&) = delete;

    // The definition of a parameter; null out of range or without definitions.
    virtual const PShaderParameterDefinition* getParameterDefinition(uint32_t index) const = 0;

    uint32_t getParameterCount() const { return parameterCount; }
    bool isPerValue() const { return perValue; }

    // Null when index >= count, and in per-value mode for a parameter without value.
    PShaderParameterValue* getValue(uint32_t index) const;
    // getValue, creating an empty value in per-value mode when create is set (null when the
    // freelist is exhausted). The index must be below the count.
    PShaderParameterValue* getOrCreateValue(uint32_t index, bool create);
    PShaderParameterValue* findValue(const char* name, uint32_t start) const;
    // Number of values that exist (per-value mode: those set; contiguous mode: the count).
    uint32_t getSetValueCount() const;

    // Grows (contiguous values moved, links included) or shrinks (links of the dropped values
    // released). 13 without memory, the storage then unchanged.
    [[nodiscard]] PResult setParameterCount(uint32_t count, PObject* linkOwner);
    // 3 out of range, 7 without storage or value; no new change stamp.
    [[nodiscard]] PResult setParameterTypeAndFormat(uint32_t index, PShaderParameterType type,
                                                    uint32_t format);
    // Typed stores into a value (made in per-value mode): 3 out of range, 7 without a value.
    [[nodiscard]] PResult setValueFloat(uint32_t index, float value, PShaderParameterType type,
                                        uint32_t format);
    [[nodiscard]] PResult setValueVector4(uint32_t index, const Vectormath::Aos::Vector4& value,
                                          PShaderParameterType type, uint32_t format);
    [[nodiscard]] PResult setValueMatrix4(uint32_t index, const Vectormath::Aos::Matrix4& value,
                                          PShaderParameterType type, uint32_t format);
    // 3 out of range. Per-value mode: a set value's links are released and the value given back;
    // contiguous values stay as they are.
    [[nodiscard]] PResult clearParameter(uint32_t index);
    [[nodiscard]] PResult clearParameterByName(const char* name, uint32_t start);

    // The first parameter from start whose definition has exactly this name; -1 for null or none.
    int32_t findParameter(const char* name, uint32_t start) const;

    // Setters of the application (results in this order: 3 without definition, 5 for a type the
    // setter does not take, 3 for an index not below the count, then 7 or the link result).
    [[nodiscard]] PResult setParameterFloat(uint32_t index, float value);
    [[nodiscard]] PResult setParameterVector4(uint32_t index, const Vectormath::Aos::Vector4& value);
    [[nodiscard]] PResult setParameterMatrix4(uint32_t index, const Vectormath::Aos::Matrix4& value);
    [[nodiscard]] PResult setParameterCustom(uint32_t index, PShaderCustomParameter* entry);
    // A null target clears the link; in per-value mode the value then goes back to the freelist.
    [[nodiscard]] PResult setParameterTexture(uint32_t index, PObject* linkOwner, PTexture* texture,
                                              PLinkHandler& handler);
    [[nodiscard]] PResult setParameterLight(uint32_t index, PObject* linkOwner, PNode* light,
                                            PLinkHandler& handler);
    // Any type; a null object only clears the object link.
    [[nodiscard]] PResult setParameterObjectLink(uint32_t index, PObject* linkOwner,
                                                 PShaderParameterObject* object, PLinkHandler& handler);
    // By name: 3 when findParameter finds none, else the by-index result.
    [[nodiscard]] PResult setParameterFloatByName(const char* name, float value, uint32_t start);
    [[nodiscard]] PResult setParameterVector4ByName(const char* name, const Vectormath::Aos::Vector4& value,
                                                    uint32_t start);
    [[nodiscard]] PResult setParameterMatrix4ByName(const char* name, const Vectormath::Aos::Matrix4& value,
                                                    uint32_t start);
    [[nodiscard]] PResult setParameterTextureByName(const char* name, PObject* linkOwner, PTexture* texture,
                                                    uint32_t start, PLinkHandler& handler);
    [[nodiscard]] PResult setParameterLightByName(const char* name, PObject* linkOwner, PNode* light,
                                                  uint32_t start, PLinkHandler& handler);
    [[nodiscard]] PResult setParameterObjectLinkByName(const char* name, PObject* linkOwner,
                                                       PShaderParameterObject* object, uint32_t start,
                                                       PLinkHandler& handler);

    // Reads savedCount "SHADERINPUT" elements (the count is set already). 6 for a wrong element, a
    // missing or out-of-range "parameterID" (a repeated id replaces the earlier value); 13 when no
    // value can be had.
    [[nodiscard]] PResult loadValues(PParser& parser, PObject* linkOwner, uint32_t savedCount);
    [[nodiscard]] PResult saveValues(PParser& parser);
    [[nodiscard]] PResult copyValuesFrom(const PShaderParameterGroup& source, PObject* linkOwner,
                                         PLinkHandler& handler);
    [[nodiscard]] PResult releaseValueLinks(PObject* linkOwner);

private:
    // The definition of index when its type is accepted and the index is below the count.
    [[nodiscard]] PResult checkSetter(uint32_t index, bool (*accepts)(PShaderParameterType),
                                      const PShaderParameterDefinition*& definition) const;
    [[nodiscard]] PResult setLinkParameter(uint32_t index, PObject* linkOwner, PObject* target,
                                           bool (*accepts)(PShaderParameterType), PLinkHandler& handler);
    void freeValue(uint32_t index);
    [[nodiscard]] PResult loadValue(PParser& parser, PObject* linkOwner, uint32_t index, bool byId);
    [[nodiscard]] PResult grow(uint32_t count);
    [[nodiscard]] PResult shrink(uint32_t count, PObject* linkOwner);

    PShaderParameterValue* values = nullptr;
    PShaderParameterValue** slots = nullptr;
    uint32_t parameterCount = 0;
    PObject* owner;
    bool perValue;
};

} // namespace Ruviv
