/*
 * Turns shader parameter types and formats into their file names and back, and loads, saves,
 * copies and moves the parameter values built from them. Loading reads the type name first,
 * because the type decides which member of a value's shared storage is live: numbers, a texture, a
 * light or a custom entry. Texture, light and object targets pass through the link resolver or a
 * link handler, while custom entries are plain pointers found by name in a registry. Values also
 * carry stamps from one shared counter. Values created on demand come from a freelist that must be
 * initialised first and must outlive them.
 */
#include "render/PShaderParameter.h"

#include "base/PFreelistAllocator.h"
#include "base/PMemory.h"
#include "base/PNamedRegistry.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "render/detail/PLocalBlock.h"
#include "render/detail/PShaderText.h"
#include "render/PShaderParameterObject.h"
#include "render/PTexture.h"
#include "scene/PNode.h"

#include <atomic>
#include <cstring>
#include <new>
#include <strings.h>

namespace Ruviv {

namespace {

// The position in this table is the type's number, so the order must match the constants in the
// header: "texture" is entry 3, "lightColor" to "lightPositionCS" are 4 to 13, "custom" is 49 and
// "unknown" is 50. An entry inserted in the middle would shift the types after it and break the
// light range test.
const char* const kTypeNames[] = {
    "constant",
    "color",
    "textureMatrix",
    "texture",
    "lightColor",
    "lightAttenuation",
    "lightInnerConeAngle",
    "lightOuterConeAngle",
    "lightDirectionOS",
    "lightPositionOS",
    "lightDirectionWS",
    "lightPositionWS",
    "lightDirectionCS",
    "lightPositionCS",
    "eyeDirectionOS",
    "eyePositionOS",
    "eyeDirectionWS",
    "eyePositionWS",
    "model",
    "modelview",
    "modelviewproj",
    "modeli",
    "modelviewi",
    "modelviewproji",
    "modelit",
    "modelviewit",
    "modelviewprojit",
    "modelt",
    "modelviewt",
    "modelviewprojt",
    "projection",
    "view",
    "viewi",
    "viewit",
    "viewprojection",
    "cameraNear",
    "cameraFar",
    "cameraNearFar",
    "cameraFarMinusNear",
    "cameraFarMinusNearI",
    "viewportWidth",
    "viewportHeight",
    "viewportWidthInv",
    "viewportHeightInv",
    "screenWidth",
    "screenHeight",
    "screenWidthInv",
    "screenHeightInv",
    "boneCount",
    "custom",
    "unknown",
};
// 51 entries, so the first number without a name is 51, which is kShaderParameterNoType.
constexpr int32_t kTypeNameCount = sizeof(kTypeNames) / sizeof(kTypeNames[0]);

// The table below holds the addresses of these ids, not their values, so they must stay variables
// with static lifetime. They read 0 until something writes through those pointers.
uint32_t definitionNameId = 0;
uint32_t definitionTypeId = 0;
uint32_t definitionFormatId = 0;

const PAttributeDescriptor kDefinitionAttributes[] = {
    {"name", &definitionNameId, PAttributeType::String},
    {"type", &definitionTypeId, PAttributeType::String},
    {"format", &definitionFormatId, PAttributeType::String},
};

// Same arrangement as for the definition's ids: the input table points at these variables, and
// load and save pass their current values to the parser.
uint32_t parameterIdId = 0;
uint32_t inputTypeId = 0;
uint32_t inputFormatId = 0;
uint32_t inputCustomId = 0;
uint32_t inputTextureId = 0;
uint32_t inputLightId = 0;
uint32_t inputObjectId = 0;

const PAttributeDescriptor kInputAttributes[] = {
    {"parameterID", &parameterIdId, PAttributeType::Integer},
    {"type", &inputTypeId, PAttributeType::String},
    {"format", &inputFormatId, PAttributeType::String},
    {"custom", &inputCustomId, PAttributeType::String},
    {"texture", &inputTextureId, PAttributeType::String},
    {"light", &inputLightId, PAttributeType::String},
    {"object", &inputObjectId, PAttributeType::String},
};

// Constant-initialised, so a value constructed while other static objects are being set up already
// gets a valid stamp.
constinit std::atomic<uint32_t> changeCounter{0};

// The registry is built on the first call, so an entry can be registered from a static constructor
// without depending on the order in which source files are initialised.
PNamedRegistry<PShaderCustomParameter>& customRegistry()
{
    static PNamedRegistry<PShaderCustomParameter> registry;
    return registry;
}

// Null before initialise and after terminate; createShaderParameterValue then returns null instead
// of a value.
PThreadSafeFreelistAllocator* valueFreelist = nullptr;

// The name of a format as files write it: null for 37 and for ids without a named data type.
const char* formatName(uint32_t format)
{
    if (format == kShaderParameterNoFormat) {
        return nullptr;
    }
    const PDataType* dataType = getRenderDataType(format);
    return dataType != nullptr ? dataType->getName() : nullptr;
}

// The data type a numeric value's element travels as: half types as the float type of the same
// component count; null when the format has no data type or one larger than a value's 16 floats.
const PDataType* fileDataType(uint32_t format)
{
    // 37 means "no format" and is sorted out before the lookup, so it is not taken for a data type
    // id.
    const PDataType* dataType = format == kShaderParameterNoFormat ? nullptr : getRenderDataType(format);
    if (dataType == nullptr || dataType->getSize() == 0) {
        return nullptr;
    }
    // Values are held as floats, so half data has to be read and written as floats too. This
    // relies on the float types having consecutive ids by component count: a half type with 3
    // components becomes kDataTypeFloat + 2.
    if (dataType->getBaseType() == kDataTypeHalf) {
        dataType = getRenderDataType(kDataTypeFloat + dataType->getComponentCount() - 1);
    }
    // The limit is the 64 bytes of the data array. The parser reads straight into that array, so a
    // larger type would write past its end.
    return dataType->getSize() <= sizeof(float) * 16 ? dataType : nullptr;
}

// A format without a name writes no attribute and still counts as success. readFormat gives 37 for
// a missing attribute, so 37 survives a save and a load, and an id without a name comes back as
// 37.
PResult writeFormat(PParser& parser, uint32_t attribute, uint32_t format)
{
    const char* name = formatName(format);
    return name != nullptr ? parser.setAttributeValue(attribute, PAttributeType::String, name)
                           : PE_RESULT_NO_ERROR;
}

uint32_t readFormat(PParser& parser, uint32_t attribute)
{
    const char* text = nullptr;
    if (!parser.readStringAttribute(attribute, text)) {
        return kShaderParameterNoFormat;
    }
    return findRenderDataTypeId(text);
}

} // namespace

PClassDescriptor PShaderParameterDefinition::classDescriptor("SHADERINPUTDEFINITION", nullptr, nullptr,
                                                             kDefinitionAttributes,
                                                             sizeof(kDefinitionAttributes) /
                                                                 sizeof(kDefinitionAttributes[0]));
PClassDescriptor PShaderParameterValue::inputClass("SHADERINPUT", nullptr, nullptr, kInputAttributes,
                                                   sizeof(kInputAttributes) / sizeof(kInputAttributes[0]));

const char* getShaderParameterTypeName(PShaderParameterType type)
{
    if (type < 0) {
        return "UNKNOWN";
    }
    // Type 51 gives the empty text, which matches no table entry, so a saved type 51 loads as 50.
    // The "UNKNOWN" of a negative type also loads as 50, since the name search ignores letter
    // case.
    return type < kTypeNameCount ? kTypeNames[type] : "";
}

PShaderParameterType getShaderParameterTypeFromName(const char* name)
{
    if (name == nullptr) {
        return kShaderParameterUnknown;
    }
    for (int32_t type = 0; type < kTypeNameCount; ++type) {
        if (strcasecmp(kTypeNames[type], name) == 0) {
            return type;
        }
    }
    return kShaderParameterUnknown;
}

uint32_t getShaderParameterFormatWidth(uint32_t format)
{
    // The width counts components, not bytes, so a half type and a float type with 3 components
    // both give 3.
    const PDataType* dataType = format == kShaderParameterNoFormat ? nullptr : getRenderDataType(format);
    return dataType != nullptr ? dataType->getComponentCount() : 0;
}

PResult PShaderParameterDefinition::assign(const char* newName, PShaderParameterType newType,
                                           uint32_t newFormat)
{
    // The name is replaced first because it is the step that can fail; on failure the type and
    // format keep their old values.
    PResult result = detail::replaceText(name, newName);
    if (result == PE_RESULT_NO_ERROR) {
        type = newType;
        format = newFormat;
    }
    return result;
}

void PShaderParameterDefinition::releaseName()
{
    detail::freeText(name);
}

PResult PShaderParameterDefinition::load(PParser& parser)
{
    // An error the parser already has is passed on unchanged, rather than being reported as
    // corrupt data by the element test below.
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    const char* typeText = nullptr;
    if (!parser.isCurrentElement(&classDescriptor) ||
        !parser.readStringAttribute(definitionTypeId, typeText)) {
        printf("PShaderParameterDefinition::load : expected a SHADERINPUTDEFINITION with a \"type\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    // The name is optional, so the result is dropped on purpose; save likewise leaves the
    // attribute out for a null name.
    const char* nameText = nullptr;
    (void)parser.readStringAttribute(definitionNameId, nameText);
    // The parser moves on after the assignment has succeeded. If the name cannot be copied, it is
    // still at this element when the error is returned.
    PResult result =
        assign(nameText, getShaderParameterTypeFromName(typeText), readFormat(parser, definitionFormatId));
    return result == PE_RESULT_NO_ERROR
               ? detail::advance(parser, 2, "PShaderParameterDefinition::load", nameText)
               : result;
}

// A definition consists of attributes alone, so it closes as an empty element. The first failing
// step stops the steps after it and its result is returned.
PResult PShaderParameterDefinition::save(PParser& parser) const
{
    PResult result = parser.beginElement(&classDescriptor);
    if (result == PE_RESULT_NO_ERROR && name != nullptr) {
        result = parser.setAttributeValue(definitionNameId, PAttributeType::String, name);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(definitionTypeId, PAttributeType::String,
                                          getShaderParameterTypeName(type));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeFormat(parser, definitionFormatId, format);
    }
    return result == PE_RESULT_NO_ERROR ? parser.endEmptyElement() : result;
}

PResult PShaderCustomParameter::registerCustomParameter(PShaderCustomParameter& entry)
{
    return customRegistry().add(entry);
}

PResult PShaderCustomParameter::unregisterCustomParameter(PShaderCustomParameter& entry)
{
    customRegistry().remove(entry);
    return PE_RESULT_NO_ERROR;
}

PShaderCustomParameter* PShaderCustomParameter::findCustomParameter(const char* name)
{
    return customRegistry().find(name);
}

uint32_t takeShaderParameterChangeStamp()
{
    // Returns the count before the increment, so the first stamp is 0. Relaxed order is enough
    // because the counter orders no other memory. It wraps to 0 after 2^32 stamps, so a larger
    // stamp does not strictly mean a later change.
    return changeCounter.fetch_add(1, std::memory_order_relaxed);
}

// The array is the largest union member, so clearing it clears the whole union and the texture,
// light and custom pointers read as null.
PShaderParameterValue::PShaderParameterValue() : data{}, changeStamp(takeShaderParameterChangeStamp()) {}

// The set functions store their data first and finish here, so the new stamp is taken after the
// data is in place. load and moveFrom write these fields themselves.
void PShaderParameterValue::setTypeAndFormat(PShaderParameterType newType, uint32_t newFormat)
{
    type = newType;
    format = newFormat;
    changeStamp = takeShaderParameterChangeStamp();
}

void PShaderParameterValue::setFloat(float value, PShaderParameterType newType, uint32_t newFormat)
{
    // Writes element 0 and leaves elements 1 to 15 as they were.
    data[0] = value;
    setTypeAndFormat(newType, newFormat);
}

void PShaderParameterValue::setVector4(const Vectormath::Aos::Vector4& value, PShaderParameterType newType,
                                       uint32_t newFormat)
{
    for (int i = 0; i < 4; ++i) {
        data[i] = value[i];
    }
    setTypeAndFormat(newType, newFormat);
}

void PShaderParameterValue::setMatrix4(const Vectormath::Aos::Matrix4& value, PShaderParameterType newType,
                                       uint32_t newFormat)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // Columns are stored one after another: column 3, row 1 goes to element 13. getMatrix4
            // relies on the same layout.
            data[column * 4 + row] = value.getElem(column, row);
        }
    }
    setTypeAndFormat(newType, newFormat);
}

void PShaderParameterValue::setCustom(PShaderCustomParameter* entry, PShaderParameterType newType,
                                      uint32_t newFormat)
{
    // A plain pointer, not a link: releaseLinks does not touch it, and the entry has to outlive
    // its use here.
    custom = entry;
    setTypeAndFormat(newType, newFormat);
}

Vectormath::Aos::Matrix4 PShaderParameterValue::getMatrix4() const
{
    using Vectormath::Aos::Vector4;
    return {Vector4(data[0], data[1], data[2], data[3]), Vector4(data[4], data[5], data[6], data[7]),
            Vector4(data[8], data[9], data[10], data[11]), Vector4(data[12], data[13], data[14], data[15])};
}

// The source's type and target choose the path. Links are set through the handler so that they
// belong to the new owner, and the type is set before the target it describes.
PResult PShaderParameterValue::copyFrom(const PShaderParameterValue& source, PObject* owner,
                                        PLinkHandler& handler)
{
    PResult result = PE_RESULT_NO_ERROR;
    if (source.type == kShaderParameterCustom && source.custom != nullptr) {
        setCustom(source.custom, kShaderParameterCustom, source.format);
    } else if (source.type == kShaderParameterTexture && source.texture != nullptr) {
        setTypeAndFormat(kShaderParameterTexture, source.format);
        result = setLink(handler, owner, source.texture, texture);
    } else if (isLightParameterType(source.type) && source.light != nullptr) {
        setTypeAndFormat(source.type, source.format);
        result = setLink(handler, owner, source.light, light);
    } else {
        // Takes numeric values and also texture, light and custom sources whose target is null.
        // All 16 floats are copied whatever the format, so a null target arrives as null without a
        // call to the handler.
        setMatrix4(source.getMatrix4(), source.type, source.format);
    }
    if (source.object != nullptr) {
        result = setLink(handler, owner, source.object, object);
    }
    return result;
}

// The stamp is taken over from the source rather than renewed, so moving a value to another
// address does not count as a change. Links go through the resolver because it is given the
// address of the field, which differs between the two values; copying the bytes would not tell it
// about the new address.
void PShaderParameterValue::moveFrom(PShaderParameterValue& source)
{
    type = source.type;
    format = source.format;
    changeStamp = source.changeStamp;
    if (source.type == kShaderParameterTexture && source.texture != nullptr) {
        texture = nullptr;
        (void)PLinkResolver::moveLink(PLinkProxy<PTexture>(&source.texture), PLinkProxy<PTexture>(&texture));
    } else if (isLightParameterType(source.type) && source.light != nullptr) {
        light = nullptr;
        (void)PLinkResolver::moveLink(PLinkProxy<PNode>(&source.light), PLinkProxy<PNode>(&light));
    } else {
        // Numeric data and a custom entry's pointer need no bookkeeping, so their bytes are simply
        // copied.
        std::memcpy(data, source.data, sizeof(data));
    }
    if (source.object != nullptr) {
        object = nullptr;
        (void)PLinkResolver::moveLink(PLinkProxy<PShaderParameterObject>(&source.object),
                                      PLinkProxy<PShaderParameterObject>(&object));
    }
    // Clearing the array also clears the source's texture or light pointer, which share its
    // storage. The source keeps its type, format and stamp.
    std::memset(source.data, 0, sizeof(source.data));
    source.object = nullptr;
}

// A texture or light value also releases a request still pending for its field (a value loaded
// but not resolved yet): the field's address is about to be reused.
PResult PShaderParameterValue::releaseLinks(PObject* owner)
{
    // The type decides which link is released, so this must run before the type is changed. The
    // object link is released even when the first release fails, and the earlier failure is the
    // one returned.
    PResult result = PE_RESULT_NO_ERROR;
    if (type == kShaderParameterTexture) {
        result = PLinkResolver::releaseLink(owner, PLinkProxy<PTexture>(&texture));
    } else if (isLightParameterType(type)) {
        result = PLinkResolver::releaseLink(owner, PLinkProxy<PNode>(&light));
    }
    PResult released = PLinkResolver::releaseLink(owner, PLinkProxy<PShaderParameterObject>(&object));
    return result != PE_RESULT_NO_ERROR ? result : released;
}

uint32_t PShaderParameterValue::getParameterIdAttribute()
{
    // load does not read this attribute itself. A caller that needs to know which parameter an
    // element belongs to must read it before calling load, which steps past the element.
    return parameterIdId;
}

PResult PShaderParameterValue::load(PParser& parser, PObject* owner)
{
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    const char* text = nullptr;
    if (!parser.isCurrentElement(&inputClass) || !parser.readStringAttribute(inputTypeId, text)) {
        printf("PShaderParameterValue::load : %s: expected a SHADERINPUT with a \"type\"\n",
               owner->getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // What the element gives is the whole value: no data or target of an earlier content stays.
    std::memset(data, 0, sizeof(data));
    // Set before the links are requested, because the type selects which union member the request
    // will fill.
    type = getShaderParameterTypeFromName(text);
    format = readFormat(parser, inputFormatId);
    changeStamp = takeShaderParameterChangeStamp();
    PResult result = PE_RESULT_NO_ERROR;
    // The object link is independent of the type, so a numeric value can have one as well. A
    // failed request here skips the texture and light requests below.
    if (parser.readStringAttribute(inputObjectId, text)) {
        result = PLinkResolver::requestLink(owner, text, PLinkProxy<PShaderParameterObject>(&object));
    }
    if (type == kShaderParameterTexture && result == PE_RESULT_NO_ERROR) {
        // A texture value without this attribute is accepted and keeps a null target; the same
        // holds for a light below.
        if (parser.readStringAttribute(inputTextureId, text)) {
            result = PLinkResolver::requestLink(owner, text, PLinkProxy<PTexture>(&texture));
        }
    } else if (isLightParameterType(type) && result == PE_RESULT_NO_ERROR) {
        if (parser.readStringAttribute(inputLightId, text)) {
            result = PLinkResolver::requestLink(owner, text, PLinkProxy<PNode>(&light));
        }
    } else if (type == kShaderParameterCustom && parser.readStringAttribute(inputCustomId, text)) {
        // Custom entries are looked up at once instead of being left as a request, so an entry
        // must be registered before a file naming it is loaded.
        custom = PShaderCustomParameter::findCustomParameter(text);
        if (custom == nullptr) {
            printf("PShaderParameterValue::load : %s: no custom parameter is registered as \"%s\"\n",
                   owner->getName(), text);
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Numeric types read element data, and only when the format has a usable data type. With a
    // three-component half format, three floats land in elements 0 to 2 and the rest stay zero;
    // with format 37 nothing is read and the value stays all zero.
    if (const PDataType* dataType = isNumericParameterType(type) ? fileDataType(format) : nullptr) {
        result = parser.readData(dataType, data, 1);
        if (result != PE_RESULT_NO_ERROR) {
            printf("PShaderParameterValue::load : %s: the value's data is missing\n", owner->getName());
            return result;
        }
    }
    return detail::advance(parser, 2, "PShaderParameterValue::load", owner->getName());
}

// Writes what load expects, in the order an element needs: first the attributes, then the numeric
// data. Targets that are null are left out, which load accepts.
PResult PShaderParameterValue::save(PParser& parser, uint32_t parameterIndex)
{
    // The attribute is declared as an integer and handed over by address, so the unsigned index
    // needs a signed local copy.
    const auto id = static_cast<int32_t>(parameterIndex);
    PResult result = parser.beginElement(&inputClass);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(parameterIdId, PAttributeType::Integer, &id);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result =
            parser.setAttributeValue(inputTypeId, PAttributeType::String, getShaderParameterTypeName(type));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeFormat(parser, inputFormatId, format);
    }
    if (result == PE_RESULT_NO_ERROR && object != nullptr) {
        result = parser.writeLinkAttribute(inputObjectId, PAttributeType::Link,
                                           PLinkProxy<PShaderParameterObject>(&object));
    }
    if (result == PE_RESULT_NO_ERROR && type == kShaderParameterTexture && texture != nullptr) {
        result =
            parser.writeLinkAttribute(inputTextureId, PAttributeType::Link, PLinkProxy<PTexture>(&texture));
    }
    if (result == PE_RESULT_NO_ERROR && isLightParameterType(type) && light != nullptr) {
        result = parser.writeLinkAttribute(inputLightId, PAttributeType::Link, PLinkProxy<PNode>(&light));
    }
    if (result == PE_RESULT_NO_ERROR && type == kShaderParameterCustom && custom != nullptr) {
        // Stored by name because load finds the entry again through the registry.
        result = parser.setAttributeValue(inputCustomId, PAttributeType::String, custom->getName());
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The same test as in load, so data is written exactly where load will look for it. Everything
    // else closes as an empty element.
    const PDataType* dataType = isNumericParameterType(type) ? fileDataType(format) : nullptr;
    if (dataType == nullptr) {
        return parser.endEmptyElement();
    }
    result = parser.writeData(dataType, data, 1);
    return result == PE_RESULT_NO_ERROR ? parser.endElement(&inputClass) : result;
}

PResult initialiseShaderParameterValueFreelist()
{
    if (valueFreelist != nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    // The freelist is built in memory from the engine's allocator, so terminate has to call the
    // destructor itself and then free the memory.
    void* memory = PMemory::allocate(sizeof(PThreadSafeFreelistAllocator));
    if (memory == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    valueFreelist =
        new (memory) PThreadSafeFreelistAllocator(sizeof(PShaderParameterValue), 20, "PShaderParameterValue");
    return PE_RESULT_NO_ERROR;
}

void terminateShaderParameterValueFreelist()
{
    if (valueFreelist == nullptr) {
        return;
    }
    valueFreelist->~PThreadSafeFreelistAllocator();
    PMemory::freeAligned(valueFreelist);
    // Back to null so that later create calls return null and initialise can build a new freelist.
    valueFreelist = nullptr;
}

void releaseShaderParameterValueFreeBlocks()
{
    if (valueFreelist != nullptr) {
        valueFreelist->releaseFreeBlocks();
    }
}

PShaderParameterValue* createShaderParameterValue()
{
    void* memory = valueFreelist != nullptr ? valueFreelist->allocate() : nullptr;
    // The constructor runs for reused memory too, so a recycled value starts zeroed, with type 50
    // and a fresh stamp.
    return memory != nullptr ? new (memory) PShaderParameterValue : nullptr;
}

void destroyShaderParameterValue(PShaderParameterValue* value)
{
    if (value != nullptr) {
        value->~PShaderParameterValue();
        // There is no null test for the freelist here, so values must be destroyed before
        // terminate runs. The destructor releases no links, which is why releaseLinks has to come
        // first.
        valueFreelist->free(value);
    }
}

} // namespace Ruviv
