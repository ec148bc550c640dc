/*
 * Checks the application's parameter writes against the definitions and passes them on to the
 * value storage. A by-name setter resolves its name with findParameter and calls the by-index
 * setter, which goes through checkSetter. Plain data then goes to the setValue functions, while
 * textures, lights and objects share setLinkParameter, which records the link through the
 * PLinkHandler.
 */
#include "render/PShaderParameterGroup.h"

#include "core/PLinkHandler.h"
#include "render/PShaderParameterObject.h"
#include "render/PTexture.h"
#include "scene/PNode.h"

#include <cstring>

// The application's setters of the parameter part. Every one checks, in this order, that the
// parameter has a definition (3), that the definition's type is one the setter takes (5) and that
// the index is below the count (3); the value then takes the definition's type and format with a
// new change stamp.

namespace Ruviv {

namespace {

// The accepts functions are passed to checkSetter as the type test. The addresses of acceptsAny
// and acceptsTexture also tell setLinkParameter which field to link, so a new link setter needs
// its own function and a branch there.
bool acceptsNumeric(PShaderParameterType type)
{
    return isNumericParameterType(type);
}

bool acceptsCustom(PShaderParameterType type)
{
    return type == kShaderParameterCustom;
}

bool acceptsTexture(PShaderParameterType type)
{
    return type == kShaderParameterTexture;
}

bool acceptsLight(PShaderParameterType type)
{
    return isLightParameterType(type);
}

bool acceptsAny(PShaderParameterType)
{
    return true;
}

} // namespace

// A start at or past the count finds nothing. For names "a", "b", "a", start 0 gives 0 and start 1
// gives 2, so passing the last hit plus one walks through parameters of the same name.
int32_t PShaderParameterGroup::findParameter(const char* name, uint32_t start) const
{
    if (name == nullptr) {
        return -1;
    }
    for (uint32_t i = start; i < parameterCount; ++i) {
        const PShaderParameterDefinition* definition = getParameterDefinition(i);
        // Parameters without a definition or name are skipped and do not end the search.
        if (definition != nullptr && definition->name != nullptr &&
            std::strcmp(definition->name, name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The definition is written even when the check fails, so callers use it only on success. The type
// is tested before the count: if the count is 2 but index 3 has a texture definition, a float
// setter gets PE_RESULT_INVALID_ARGUMENT, not PE_RESULT_OUT_OF_RANGE.
PResult PShaderParameterGroup::checkSetter(uint32_t index, bool (*accepts)(PShaderParameterType),
                                           const PShaderParameterDefinition*& definition) const
{
    definition = getParameterDefinition(index);
    if (definition == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (!accepts(definition->type)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return index < parameterCount ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_RANGE;
}

// The float, vector and matrix setters accept the same numeric types, so the check does not tie
// the data's shape to the definition. The value is tagged with the definition's type, whichever
// setter was used.
PResult PShaderParameterGroup::setParameterFloat(uint32_t index, float value)
{
    const PShaderParameterDefinition* definition = nullptr;
    PResult result = checkSetter(index, &acceptsNumeric, definition);
    return result == PE_RESULT_NO_ERROR ? setValueFloat(index, value, definition->type, definition->format)
                                        : result;
}

PResult PShaderParameterGroup::setParameterVector4(uint32_t index, const Vectormath::Aos::Vector4& value)
{
    const PShaderParameterDefinition* definition = nullptr;
    PResult result = checkSetter(index, &acceptsNumeric, definition);
    return result == PE_RESULT_NO_ERROR ? setValueVector4(index, value, definition->type, definition->format)
                                        : result;
}

PResult PShaderParameterGroup::setParameterMatrix4(uint32_t index, const Vectormath::Aos::Matrix4& value)
{
    const PShaderParameterDefinition* definition = nullptr;
    PResult result = checkSetter(index, &acceptsNumeric, definition);
    return result == PE_RESULT_NO_ERROR ? setValueMatrix4(index, value, definition->type, definition->format)
                                        : result;
}

PResult PShaderParameterGroup::setParameterCustom(uint32_t index, PShaderCustomParameter* entry)
{
    const PShaderParameterDefinition* definition = nullptr;
    PResult result = checkSetter(index, &acceptsCustom, definition);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    PShaderParameterValue* value = getOrCreateValue(index, true);
    if (value == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    // acceptsCustom lets through just this one type, so the constant equals the definition's type.
    value->setCustom(entry, kShaderParameterCustom, definition->format);
    return PE_RESULT_NO_ERROR;
}

// The texture, light and object setters: a value is made only for a non-null target; type and
// format are set before the link.
PResult PShaderParameterGroup::setLinkParameter(uint32_t index, PObject* linkOwner, PObject* target,
                                                bool (*accepts)(PShaderParameterType), PLinkHandler& handler)
{
    const PShaderParameterDefinition* definition = nullptr;
    PResult result = checkSetter(index, accepts, definition);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // With a null target nothing is created, so a missing value means there is no link to clear,
    // and that counts as success.
    PShaderParameterValue* value = getOrCreateValue(index, target != nullptr);
    if (value == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    // Returns before the freeing step below: clearing the object link keeps the value, with
    // whatever other data it holds, even in per-value mode.
    if (accepts == &acceptsAny) {
        value->setTypeAndFormat(definition->type, definition->format);
        return handler.setLink(linkOwner, target, PLinkProxy<PShaderParameterObject>(&value->object));
    }
    if (accepts == &acceptsTexture) {
        value->setTypeAndFormat(kShaderParameterTexture, definition->format);
        result = handler.setLink(linkOwner, target, PLinkProxy<PTexture>(&value->texture));
    } else {
        value->setTypeAndFormat(definition->type, definition->format);
        result = handler.setLink(linkOwner, target, PLinkProxy<PNode>(&value->light));
    }
    // Runs after setLink has been asked to clear the field. The whole value is then dropped, so
    // the parameter counts as unset again; the result returned is still that of setLink.
    if (perValue && target == nullptr) {
        freeValue(index);
    }
    return result;
}

PResult PShaderParameterGroup::setParameterTexture(uint32_t index, PObject* linkOwner, PTexture* texture,
                                                   PLinkHandler& handler)
{
    return setLinkParameter(index, linkOwner, texture, &acceptsTexture, handler);
}

PResult PShaderParameterGroup::setParameterLight(uint32_t index, PObject* linkOwner, PNode* light,
                                                 PLinkHandler& handler)
{
    return setLinkParameter(index, linkOwner, light, &acceptsLight, handler);
}

// Takes every parameter type because the link goes into the value's object field, apart from its
// texture and light fields.
PResult PShaderParameterGroup::setParameterObjectLink(uint32_t index, PObject* linkOwner,
                                                      PShaderParameterObject* object, PLinkHandler& handler)
{
    return setLinkParameter(index, linkOwner, object, &acceptsAny, handler);
}

// A found name still passes through checkSetter. If the first match has a type the setter does not
// take, the call fails with PE_RESULT_INVALID_ARGUMENT; it does not try a later parameter of the
// same name. The other by-name setters work alike.
PResult PShaderParameterGroup::setParameterFloatByName(const char* name, float value, uint32_t start)
{
    const int32_t index = findParameter(name, start);
    return index < 0 ? PE_RESULT_OUT_OF_RANGE : setParameterFloat(static_cast<uint32_t>(index), value);
}

PResult PShaderParameterGroup::setParameterVector4ByName(const char* name,
                                                         const Vectormath::Aos::Vector4& value,
                                                         uint32_t start)
{
    const int32_t index = findParameter(name, start);
    return index < 0 ? PE_RESULT_OUT_OF_RANGE : setParameterVector4(static_cast<uint32_t>(index), value);
}

PResult PShaderParameterGroup::setParameterMatrix4ByName(const char* name,
                                                         const Vectormath::Aos::Matrix4& value,
                                                         uint32_t start)
{
    const int32_t index = findParameter(name, start);
    return index < 0 ? PE_RESULT_OUT_OF_RANGE : setParameterMatrix4(static_cast<uint32_t>(index), value);
}

// A null texture is passed on and clears the link, so an unknown name is an error while clearing
// an unset parameter is not.
PResult PShaderParameterGroup::setParameterTextureByName(const char* name, PObject* linkOwner,
                                                         PTexture* texture, uint32_t start,
                                                         PLinkHandler& handler)
{
    const int32_t index = findParameter(name, start);
    return index < 0 ? PE_RESULT_OUT_OF_RANGE
                     : setParameterTexture(static_cast<uint32_t>(index), linkOwner, texture, handler);
}

PResult PShaderParameterGroup::setParameterLightByName(const char* name, PObject* linkOwner, PNode* light,
                                                       uint32_t start, PLinkHandler& handler)
{
    const int32_t index = findParameter(name, start);
    return index < 0 ? PE_RESULT_OUT_OF_RANGE
                     : setParameterLight(static_cast<uint32_t>(index), linkOwner, light, handler);
}

// Here start limits only the name search; the index passed on counts from the first parameter, not
// from start.
PResult PShaderParameterGroup::setParameterObjectLinkByName(const char* name, PObject* linkOwner,
                                                            PShaderParameterObject* object, uint32_t start,
                                                            PLinkHandler& handler)
{
    const int32_t index = findParameter(name, start);
    return index < 0 ? PE_RESULT_OUT_OF_RANGE
                     : setParameterObjectLink(static_cast<uint32_t>(index), linkOwner, object, handler);
}

} // namespace Ruviv
