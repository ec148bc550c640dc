/*
 * Holds one material's parameter values on top of a shader group, which supplies the parameter
 * definitions, the defaults and the base sort priority. Linking the group comes first, because it
 * fixes the number of value slots; values are then set by index or by name through the inherited
 * parameter group code. The sort priority is derived from the group and the textures held, so the
 * texture setters, load and onCloneComplete recompute it. Save writes attributes, base object data
 * and values in the order in which load reads them.
 */
#include "render/PShaderInstance.h"

#include "base/PHashName.h"
#include "base/PPrint.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "render/PShaderGroup.h"
#include "render/PShaderParameterObject.h"
#include "render/PTexture.h"
#include "scene/PNode.h"

namespace Ruviv {

namespace {

// Load and save pass these ids to the parser. The table below holds their addresses, so they are
// variables rather than constants.
uint32_t shaderGroupId = 0;
uint32_t parameterCountId = 0;
uint32_t parameterSavedCountId = 0;
uint32_t renderSortPriorityId = 0;

const PAttributeDescriptor kInstanceAttributes[] = {
    {"shaderGroup", &shaderGroupId, PAttributeType::String},
    {"parameterCount", &parameterCountId, PAttributeType::Integer},
    {"parameterSavedCount", &parameterSavedCountId, PAttributeType::Integer},
    {"renderSortPriority", &renderSortPriorityId, PAttributeType::Integer},
};

// Parameters of an instance read from a file: more would be a damaged count, not a material
// (the per-value slots are allocated before the group is known).
constexpr uint32_t kMaxLoadedParameterCount = 65536;

} // namespace

PClassDescriptor PShaderInstance::classDescriptor("SHADERINSTANCE", &createInstance<PShaderInstance>,
                                                  &PObject::classDescriptor, kInstanceAttributes,
                                                  sizeof(kInstanceAttributes) /
                                                      sizeof(kInstanceAttributes[0]));

PShaderInstance::PShaderInstance(PDatabase* database, const char* name)
    : PObject(database, name), PShaderParameterGroup(true, this)
{
}

PShaderInstance::~PShaderInstance()
{
    PShaderInstance::releaseLinks();
}

// A group can be linked once per instance. A null group passes through the link call and returns
// before any slots are made, so a real group can still be set later.
PResult PShaderInstance::setShaderGroup(PShaderGroup* group, PLinkHandler& handler)
{
    if (shaderGroup != nullptr) {
        return PE_RESULT_SET_ONCE;
    }
    PResult result = Ruviv::setLink(handler, this, group, shaderGroup);
    if (result != PE_RESULT_NO_ERROR || group == nullptr) {
        return result;
    }
    // Both the starting priority and the slot count come from the group, so this runs only after
    // the link has succeeded.
    renderSortPriority = group->getDefaultRenderSortPriority();
    return PShaderParameterGroup::setParameterCount(group->getParameterCount(), this);
}

const PShaderParameterDefinition* PShaderInstance::getParameterDefinition(uint32_t index) const
{
    return shaderGroup != nullptr ? shaderGroup->getParameterDefinition(index) : nullptr;
}

// Builds the sort key from the group's top four bits and a 16-bit hash of the textures, so
// instances with the same textures and base get the same key. Names are combined by XOR, which
// makes slot order irrelevant, but two equal hashes cancel out.
void PShaderInstance::updateRenderSortPriority()
{
    const uint32_t base = shaderGroup != nullptr ? shaderGroup->getDefaultRenderSortPriority() : 0;
    uint32_t h = 0;
    for (uint32_t i = 0; i < getParameterCount(); ++i) {
        const PShaderParameterValue* value = getValue(i);
        if (value == nullptr || value->type != kShaderParameterTexture || value->texture == nullptr) {
            continue;
        }
        if (const char* name = value->texture->getName()) {
            h ^= hashName(name);
        }
        const PDatabase* database = value->texture->getDatabase();
        if (database != nullptr && database->getName() != nullptr) {
            h ^= hashName(database->getName());
        }
    }
    // Bits 4-19 of the hash land in bits 12-27 and the low 12 bits stay 0. With base 0x20000ABC
    // and h 0x12345678, the shift gives 0x34567800, the mask leaves 0x04567000 and the result is
    // 0x24567000.
    renderSortPriority = (base & 0xF0000000u) | ((h << 8) & 0x0FFFF000u);
}

PResult PShaderInstance::setParameterObject(uint32_t index, PTexture* texture, PLinkHandler& handler)
{
    // The priority is recomputed whatever the result, since it depends only on the values held
    // afterwards.
    PResult result = setParameterTexture(index, this, texture, handler);
    updateRenderSortPriority();
    return result;
}

PResult PShaderInstance::setParameterObjectByName(const char* name, PTexture* texture, uint32_t start,
                                                  PLinkHandler& handler)
{
    PResult result = setParameterTextureByName(name, this, texture, start, handler);
    updateRenderSortPriority();
    return result;
}

// Leaves the sort priority as it was, which avoids a rehash per texture when several are set in a
// row. The priority reflects the new textures only after updateRenderSortPriority has run.
PResult PShaderInstance::setParameterObjectByNameNoUpdate(const char* name, PTexture* texture, uint32_t start,
                                                          PLinkHandler& handler)
{
    return setParameterTextureByName(name, this, texture, start, handler);
}

// Copies by parameter name, so the two instances may use different groups with other indices. A
// parameter not set here is taken from this instance's group default, unless the target's group
// already has a default of the same name and type.
PResult PShaderInstance::copyParameterValuesTo(PShaderInstance& target, PLinkHandler& handler)
{
    if (shaderGroup == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    for (uint32_t i = 0; i < shaderGroup->getParameterCount(); ++i) {
        const PShaderParameterDefinition* definition = shaderGroup->getParameterDefinition(i);
        if (definition->name == nullptr) {
            continue;
        }
        const PShaderParameterValue* source = getValue(i);
        if (source == nullptr) {
            // The target keeps its own group's default of that name and type.
            PShaderGroup* targetGroup = target.getShaderGroup();
            const PShaderParameterValue* targetDefault =
                targetGroup != nullptr ? targetGroup->findValue(definition->name, 0) : nullptr;
            if (targetDefault != nullptr && targetDefault->type == definition->type) {
                continue;
            }
            source = shaderGroup->getValue(i);
        }
        PResult result = PE_RESULT_NO_ERROR;
        if (source->type == kShaderParameterTexture && source->texture != nullptr) {
            result = target.setParameterObjectByName(definition->name, source->texture, 0, handler);
        } else if (isLightParameterType(definition->type) && source->light != nullptr) {
            result = target.setParameterLightByName(definition->name, &target, source->light, 0, handler);
        } else {
            result = target.setParameterMatrix4ByName(definition->name, source->getMatrix4(), 0);
        }
        // Only running out of memory ends the copy. Other failures, such as a name the target
        // can't accept, are dropped so that the remaining parameters still get their turn.
        if (result == PE_RESULT_OUT_OF_MEMORY) {
            return result;
        }
        // A value can carry an object link besides its data, so the link is copied in a separate
        // step.
        if (source->object != nullptr &&
            target.setParameterObjectLinkByName(definition->name, &target, source->object, 0, handler) ==
                PE_RESULT_OUT_OF_MEMORY) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PShaderInstance::load(PParser& parser)
{
    const char* text = nullptr;
    int32_t parameters = 0;
    int32_t saved = 0;
    int32_t priority = 0;
    if (!parser.readStringAttribute(shaderGroupId, text) ||
        !parser.getAttributeValue(parameterCountId, &parameters) ||
        !parser.getAttributeValue(parameterSavedCountId, &saved) ||
        !parser.getAttributeValue(renderSortPriorityId, &priority)) {
        printf("PShaderInstance::load : a shader instance needs \"shaderGroup\", \"parameterCount\", "
               "\"parameterSavedCount\" and \"renderSortPriority\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    // The cast also catches negative counts: -1 becomes 4294967295, which is above the limit.
    if (static_cast<uint32_t>(parameters) > kMaxLoadedParameterCount) {
        printf("PShaderInstance::load : a shader instance of %u parameters is damaged\n",
               static_cast<uint32_t>(parameters));
        return PE_RESULT_CORRUPT_DATA;
    }
    // The resolver gets the address of shaderGroup rather than returning a group, so the code
    // below takes the slot count from the file and doesn't read it from the group.
    PResult result = PLinkResolver::requestLink(this, text, PLinkProxy<PShaderGroup>(&shaderGroup));
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    (void)setParameterCount(static_cast<uint32_t>(parameters), this);
    renderSortPriority = static_cast<uint32_t>(priority);
    result = PObject::load(parser);
    if (result == PE_RESULT_NO_ERROR) {
        result = loadValues(parser, this, static_cast<uint32_t>(saved));
    }
    // Replaces the priority read from the file, even when reading the values failed. While
    // shaderGroup is null the top four bits come out as 0.
    updateRenderSortPriority();
    return result;
}

PResult PShaderInstance::save(PParser& parser)
{
    const auto parameters = static_cast<int32_t>(getParameterCount());
    // Counts only the values that are set; load hands this number to loadValues to know how many
    // to read.
    const auto saved = static_cast<int32_t>(getSetValueCount());
    const auto priority = static_cast<int32_t>(renderSortPriority);
    PResult result = parser.writeLinkAttribute(shaderGroupId, PAttributeType::Link,
                                               PLinkProxy<PShaderGroup>(&shaderGroup));
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(parameterCountId, PAttributeType::Integer, &parameters);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(parameterSavedCountId, PAttributeType::Integer, &saved);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(renderSortPriorityId, PAttributeType::Integer, &priority);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    return result == PE_RESULT_NO_ERROR ? saveValues(parser) : result;
}

PResult PShaderInstance::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    // The cast is unchecked, so clone must be a PShaderInstance. It must also have no group yet,
    // or setShaderGroup returns PE_RESULT_SET_ONCE.
    auto* copy = static_cast<PShaderInstance*>(clone);
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->setShaderGroup(shaderGroup, handler);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Has to follow setShaderGroup, which resets the priority to the group's default.
    copy->renderSortPriority = renderSortPriority;
    return copy->copyValuesFrom(*this, copy, handler);
}

// The value links go before the group link, so the group that describes the values is let go last.
void PShaderInstance::releaseLinks()
{
    PObject::releaseLinks();
    (void)releaseValueLinks(this);
    (void)PLinkResolver::releaseLink(this, PLinkProxy<PShaderGroup>(&shaderGroup));
}

// Checks that the values still fit the linked group: the counts must match and each set value
// needs the defined type. Without a group there is nothing to compare.
PResult PShaderInstance::onCloneComplete()
{
    if (shaderGroup == nullptr) {
        return PObject::onCloneComplete();
    }
    if (getParameterCount() != shaderGroup->getParameterCount()) {
        return PE_RESULT_LINK_INVALIDATED;
    }
    for (uint32_t i = 0; i < getParameterCount(); ++i) {
        const PShaderParameterValue* value = getValue(i);
        const PShaderParameterDefinition* definition = shaderGroup->getParameterDefinition(i);
        if (value == nullptr || definition == nullptr) {
            continue;
        }
        // A wider format than the definition asks for is accepted, a narrower one is not: width 4
        // passes for a defined width of 3, width 2 fails.
        if (value->type != definition->type || getShaderParameterFormatWidth(value->format) <
                                                   getShaderParameterFormatWidth(definition->format)) {
            return PE_RESULT_LINK_INVALIDATED;
        }
    }
    updateRenderSortPriority();
    return PObject::onCloneComplete();
}

} // namespace Ruviv
