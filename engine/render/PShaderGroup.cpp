/*
 * Holds what the back-end shaders of one effect share: parameter definitions and values, stream
 * inputs and passes, together with the linked list of those shaders. A group is filled from the
 * programs of its passes by updateFromPrograms, from a parser by load, or from another group by
 * cloneUserData. The setters for the parameter and stream counts hand each new number on to the
 * shaders already listed, while a shader added later takes the counts as it joins. load and save
 * go through the same sequence of elements, so a change to one needs the matching change in the
 * other. The last part makes the built-in groups, remembers them in a static table, and offers
 * free functions that create groups and instances.
 */
#include "render/PShaderGroup.h"

#include "base/PHashName.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"
#include "render/detail/PLocalBlock.h"
#include "render/detail/PShaderRecords.h"
#include "render/detail/PShaderText.h"
#include "render/PRenderType.h"
#include "render/PShader.h"
#include "render/PShaderInstance.h"

#include <cstring>
#include <new>

namespace Ruviv {

namespace {

// load and save address the attributes by these ids; the table below ties each one to its name
// through its address.
uint32_t parameterCountId = 0;
uint32_t parameterSavedCountId = 0;
uint32_t parameterStreamCountId = 0;
uint32_t instancesRequireSortingId = 0;
uint32_t defaultRenderSortPriorityId = 0;
uint32_t passCountId = 0;

const PAttributeDescriptor kGroupAttributes[] = {
    {"parameterCount", &parameterCountId, PAttributeType::Integer},
    {"parameterSavedCount", &parameterSavedCountId, PAttributeType::Integer},
    {"parameterStreamCount", &parameterStreamCountId, PAttributeType::Integer},
    {"instancesRequireSorting", &instancesRequireSortingId, PAttributeType::Integer},
    {"defaultRenderSortPriority", &defaultRenderSortPriorityId, PAttributeType::Integer},
    {"passCount", &passCountId, PAttributeType::Integer},
};

uint32_t renderTypeNameId = 0;
uint32_t streamNameId = 0;
const PAttributeDescriptor kStreamDefinitionAttributes[] = {
    {"renderTypeName", &renderTypeNameId, PAttributeType::String},
    {"name", &streamNameId, PAttributeType::String},
};

// Passes of a group read from a file: more would be a damaged count, not a material.
constexpr uint32_t kMaxLoadedPassCount = 256;

// Handed to resizeRecords as the clean-up for a stream input that is dropped. The name is the only
// thing released, as the render type is merely pointed to.
void destroyStream(PShaderStreamInput& stream)
{
    detail::freeText(stream.name);
}

// A code listed once, in the order first met.
bool appendDistinct(detail::PGrowingArray<const PShaderProgramCode*>& list, const PShaderProgramCode* code)
{
    // Codes are compared by address, so equal codes at two addresses are both listed. A code found
    // here counts as success; false is left for an append that failed.
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        if (list[i] == code) {
            return true;
        }
    }
    return list.append(code);
}

// A null program adds nothing and succeeds, so callers can pass a pass's programs on without
// testing them. After a failed append the codes added before it stay in the list.
bool appendProgramCodes(detail::PGrowingArray<const PShaderProgramCode*>& list, const PShaderProgram* program)
{
    for (uint32_t i = 0; program != nullptr && i < program->getCodeCount(); ++i) {
        if (!appendDistinct(list, program->getCode(i))) {
            return false;
        }
    }
    return true;
}

// One row of the working list in addStreamsFromProgramCode. The name is borrowed from the group or
// from a program code and is not freed with the row.
struct StreamEntry
{
    const char* name;
    const PRenderType* renderType;
};

// The same kind of borrowed row for addParametersFromProgramCode, with the type and format that
// tell unnamed parameters apart.
struct DefinitionEntry
{
    const char* name;
    PShaderParameterType type;
    uint32_t format;
};

// Two named definitions match by name alone, two unnamed ones by type and format, and a named one
// never matches an unnamed one. A second "diffuse" of another type therefore counts as listed, and
// the type met first stays.
bool sameDefinition(const DefinitionEntry& a, const DefinitionEntry& b)
{
    if (a.name != nullptr && b.name != nullptr) {
        return std::strcmp(a.name, b.name) == 0;
    }
    return a.name == nullptr && b.name == nullptr && a.type == b.type && a.format == b.format;
}

// Filled by createBuiltInGroups under the same index as its table. A slot stays null when its
// group could not be created.
PShaderGroup* builtInGroups[PShaderGroup::kBuiltInGroupCount] = {};

} // namespace

PClassDescriptor PShaderGroup::classDescriptor("SHADERGROUP", &createInstance<PShaderGroup>,
                                               &PObject::classDescriptor, kGroupAttributes,
                                               sizeof(kGroupAttributes) / sizeof(kGroupAttributes[0]));
// It has neither a create function nor a parent class: a stream definition is only an element that
// the group reads and writes itself, not an object of the database.
PClassDescriptor PShaderGroup::streamDefinitionClass("SHADERSTREAMDEFINITION", nullptr, nullptr,
                                                     kStreamDefinitionAttributes,
                                                     sizeof(kStreamDefinitionAttributes) /
                                                         sizeof(kStreamDefinitionAttributes[0]));

PShaderGroup::PShaderGroup(PDatabase* database, const char* name)
    : PObject(database, name), PShaderParameterGroup(false, this)
{
}

PShaderGroup::~PShaderGroup()
{
    // Links go first, while the values and passes that hold them still exist. In a destructor no
    // derived override would be called, and the qualified name makes that plain.
    PShaderGroup::releaseLinks();
    // Runs to the capacity, not the count. Entries past the count were blanked when the count
    // shrank or were never filled.
    for (uint32_t i = 0; i < definitionCapacity; ++i) {
        definitions[i].releaseName();
    }
    PMemory::freeAligned(definitions);
    (void)detail::resizeRecords(streamInputs, streamInputCount, 0, &destroyStream);
    (void)setPassCount(0);
    (void)PShaderParameterGroup::setParameterCount(0, this);
}

PResult PShaderGroup::setParameterDefinition(uint32_t index, const char* name, PShaderParameterType type,
                                             uint32_t format)
{
    if (index >= getParameterCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // An unnamed definition cannot be stored through this method. Code that copies definitions
    // writes type and format directly beforehand and ignores this refusal.
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    return definitions[index].assign(name, type, format);
}

// Keeps three things in step: the definitions array, the values in the parameter group base, and
// the count each listed shader knows.
PResult PShaderGroup::setParameterCount(uint32_t count)
{
    const uint32_t old = getParameterCount();
    if (count <= old) {
        // Dropped entries are blanked but their storage stays. Going from 8 to 3 releases the
        // names of 3 to 7 and leaves the capacity at 8, so a later growth to 6 finds blank
        // definitions and needs no new array.
        for (uint32_t i = count; i < old; ++i) {
            definitions[i].releaseName();
            definitions[i] = PShaderParameterDefinition{};
        }
    } else if (count > definitionCapacity) {
        // The new array gets exactly count entries, without reserve. The old one stays in use
        // until the new one is filled, so a lack of memory here leaves the group unchanged.
        auto* larger = static_cast<PShaderParameterDefinition*>(
            PMemory::allocate(size_t{count} * sizeof(PShaderParameterDefinition)));
        if (larger == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        for (uint32_t i = 0; i < count; ++i) {
            new (&larger[i]) PShaderParameterDefinition{};
        }
        // The raw copy hands the names over to the new array. That is why the old array is freed
        // below without releaseName, which would free text the new entries still point to.
        if (definitionCapacity > 0) {
            std::memcpy(static_cast<void*>(larger), definitions,
                        size_t{definitionCapacity} * sizeof(PShaderParameterDefinition));
        }
        PMemory::freeAligned(definitions);
        definitions = larger;
        definitionCapacity = count;
    }
    // The base takes the new count only once the definitions have room for it, so each index below
    // getParameterCount has a definition behind it.
    PResult result = PShaderParameterGroup::setParameterCount(count, this);
    // The first shader that fails ends the loop and its result is returned, although the group
    // itself has the new count by then.
    for (PShader* shader = shaders; shader != nullptr && result == PE_RESULT_NO_ERROR;
         shader = shader->getNextShader()) {
        result = shader->setParameterCount(count);
    }
    return result;
}

PResult PShaderGroup::setStreamInput(uint32_t index, const char* name, const PRenderType* renderType)
{
    if (index >= streamInputCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Copying the name is the one step that can fail, so it comes first: on failure the data type
    // and render type keep their former values.
    PResult result = detail::replaceText(streamInputs[index].name, name);
    if (result == PE_RESULT_NO_ERROR) {
        streamInputs[index].dataType = kShaderParameterNoFormat;
        streamInputs[index].renderType = renderType;
    }
    return result;
}

PResult PShaderGroup::setStreamInputCount(uint32_t count)
{
    // resizeRecords updates streamInputCount, so the former count is kept here. The loop then
    // touches just the added inputs: from 2 to 4 it sets entries 2 and 3, and when shrinking it
    // does not run.
    const uint32_t old = streamInputCount;
    PResult result = detail::resizeRecords(streamInputs, streamInputCount, count, &destroyStream);
    for (uint32_t i = old; i < streamInputCount && result == PE_RESULT_NO_ERROR; ++i) {
        streamInputs[i].dataType = 0;
    }
    for (PShader* shader = shaders; shader != nullptr && result == PE_RESULT_NO_ERROR;
         shader = shader->getNextShader()) {
        result = shader->setStreamCount(streamInputCount);
    }
    return result;
}

PResult PShaderGroup::addShader(PShader* shader)
{
    if (shader == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Taking the group as owner also gives the shader the group's counts. If it is refused, for
    // instance because it has another owner, the list is not touched.
    PResult result = shader->setShaderGroup(this);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // New shaders go to the front, so the list runs from the last one added to the first.
    shader->setNextShader(shaders);
    shaders = shader;
    return PE_RESULT_NO_ERROR;
}

// Looks for the first shader of the class or of one derived from it, and moves it to the front so
// that the next search for the same class ends at once. The call changes the order of the list, so
// do not make it while walking the shaders.
PShader* PShaderGroup::findShader(const PClassDescriptor* descriptor)
{
    PShader* previous = nullptr;
    for (PShader* shader = shaders; shader != nullptr; previous = shader, shader = shader->getNextShader()) {
        if (!shader->isA(descriptor)) {
            continue;
        }
        // With the list A, B, C and a match at B, A is linked to C and B to A, which gives B, A,
        // C. A match already at the front has no previous shader and stays where it is.
        if (previous != nullptr) {
            previous->setNextShader(shader->getNextShader());
            shader->setNextShader(shaders);
            shaders = shader;
        }
        return shader;
    }
    return nullptr;
}

PResult PShaderGroup::setPassCount(uint32_t count)
{
    // An equal count returns before the change count moves, so shaders see no reason to rebuild.
    if (count == passCount) {
        return PE_RESULT_NO_ERROR;
    }
    PShaderGroupPass* larger = nullptr;
    if (count > 0) {
        // All new passes are built before an old one is touched, so when memory runs out the group
        // keeps its passes as they were.
        larger = static_cast<PShaderGroupPass*>(PMemory::allocate(size_t{count} * sizeof(PShaderGroupPass)));
        if (larger == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        for (uint32_t i = 0; i < count; ++i) {
            new (&larger[i]) PShaderGroupPass;
            larger[i].setOwner(this);
        }
    }
    // Kept passes are copied with their links made anew, then the old ones let go of theirs.
    for (uint32_t i = 0; i < passCount && i < count; ++i) {
        (void)passes[i].copyTo(this, larger[i], getDefaultLinkHandler());
    }
    for (uint32_t i = 0; i < passCount; ++i) {
        if (count > 0) {
            passes[i].releaseLinks(this);
        }
        // The passes were built in raw storage with placement new, so each destructor has to be
        // called by hand; freeing the block would not run it.
        passes[i].~PShaderGroupPass();
    }
    PMemory::freeAligned(passes);
    passes = larger;
    passCount = count;
    // Shaders rebuild their pass lists when the count moves, also through 0 and back.
    incrementChangeCount();
    return PE_RESULT_NO_ERROR;
}

PResult PShaderGroup::copyPass(uint32_t source, uint32_t destination, PLinkHandler& handler)
{
    // An index equal to passCount is refused as well. The destination must exist already, as the
    // copy never adds a pass.
    if (source >= passCount || destination >= passCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return passes[source].copyTo(this, passes[destination], handler);
}

// Joins the masks of the passes with OR: 1, 2 and 2 give 3, and no passes give 0. A context mask
// that shares no bit with the result shares none with any pass. setPassCount and copyPass do not
// refresh it, so call this after changing passes.
void PShaderGroup::updatePassConfigMask()
{
    uint32_t mask = 0;
    for (uint32_t i = 0; i < passCount; ++i) {
        mask |= passes[i].getPassConfigMask();
    }
    passConfigMask = mask;
}

// Adds the streams and parameters that the passes' programs use and the group does not list yet.
// What the group has already keeps its index. The programs must be set on the passes beforehand,
// as createShaderGroup does.
PResult PShaderGroup::updateFromPrograms()
{
    detail::PGrowingArray<const PShaderProgramCode*> streamCodes;
    bool listed = true;
    for (uint32_t i = 0; i < passCount && listed; ++i) {
        // Streams are taken from the vertex program; the fragment program is asked only in a pass
        // that has no vertex program.
        const PShaderProgram* program = passes[i].getVertexProgram();
        listed =
            appendProgramCodes(streamCodes, program != nullptr ? program : passes[i].getFragmentProgram());
    }
    PResult result = PE_RESULT_NO_ERROR;
    if (listed) {
        result = addStreamsFromProgramCode(streamCodes.getData(), streamCodes.getCount());
    }
    if (listed && result == PE_RESULT_NO_ERROR) {
        detail::PGrowingArray<const PShaderProgramCode*> parameterCodes;
        // Parameters, unlike streams, come from both programs of a pass. A code shared by several
        // passes is still listed once.
        for (uint32_t i = 0; i < passCount && listed; ++i) {
            listed = appendProgramCodes(parameterCodes, passes[i].getVertexProgram()) &&
                     appendProgramCodes(parameterCodes, passes[i].getFragmentProgram());
        }
        if (listed) {
            result = addParametersFromProgramCode(parameterCodes.getData(), parameterCodes.getCount());
        }
    }
    for (uint32_t i = 0; i < passCount; ++i) {
        const PShaderProgram* fragment = passes[i].getFragmentProgram();
        if (fragment != nullptr && fragment->getName() != nullptr) {
            // XOR makes the outcome independent of the order of the passes. The hashes are mixed
            // into the priority the group already has rather than replacing it.
            defaultRenderSortPriority ^= hashName(fragment->getName());
        }
    }
    return result;
}

PResult PShaderGroup::addStreamsFromProgramCode(const PShaderProgramCode* const* codes, uint32_t count)
{
    // The sum is 64 bits wide so that adding up 32-bit counts cannot wrap. It only tells whether
    // the codes bring any stream at all; duplicates are sorted out later.
    uint64_t total = streamInputCount;
    for (uint32_t c = 0; c < count; ++c) {
        total += codes[c]->getStreamCount();
    }
    if (total == streamInputCount) {
        return PE_RESULT_NO_ERROR;
    }
    // The present inputs go in first and in order, so they keep their indexes and new ones follow
    // behind them.
    detail::PGrowingArray<StreamEntry> working;
    for (uint32_t i = 0; i < streamInputCount; ++i) {
        if (!working.append({streamInputs[i].name, streamInputs[i].renderType})) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    for (uint32_t c = 0; c < count; ++c) {
        for (uint32_t s = 0; s < codes[c]->getStreamCount(); ++s) {
            const char* name = codes[c]->getStreamName(s);
            const PRenderType* renderType = codes[c]->getStreamRenderType(s);
            // A stream without a name or render type could not be matched to an input, so it is
            // left out.
            if (name == nullptr || renderType == nullptr) {
                continue;
            }
            // Only the part after the last dot is used: "input.vertex.Position" becomes
            // "Position", and a name without a dot is taken whole.
            const char* dot = std::strrchr(name, '.');
            const char* inputName = dot != nullptr ? dot + 1 : name;
            bool listed = false;
            for (uint32_t i = 0; i < working.getCount() && !listed; ++i) {
                // Name and render type must both agree. The same name with another render type
                // becomes an input of its own.
                listed = working[i].renderType == renderType && working[i].name != nullptr &&
                         std::strcmp(working[i].name, inputName) == 0;
            }
            if (!listed && !working.append({inputName, renderType})) {
                return PE_RESULT_OUT_OF_MEMORY;
            }
        }
    }
    // The count is kept from before the growth, so only added inputs are filled. With 2 inputs
    // present and 3 new ones, first is 2 and the loop sets 2, 3 and 4.
    const uint32_t first = streamInputCount;
    PResult result = setStreamInputCount(working.getCount());
    for (uint32_t i = first; i < working.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        (void)setStreamInput(i, working[i].name, working[i].renderType);
    }
    return result;
}

PResult PShaderGroup::addParametersFromProgramCode(const PShaderProgramCode* const* codes, uint32_t count)
{
    const uint32_t current = getParameterCount();
    uint64_t total = current;
    for (uint32_t c = 0; c < count; ++c) {
        total += codes[c]->getParameterCount();
    }
    if (total == current) {
        return PE_RESULT_NO_ERROR;
    }
    detail::PGrowingArray<DefinitionEntry> working;
    // These names are borrowed from the definitions. Growing them later moves the array but not
    // the texts, so the pointers in the list still hold.
    for (uint32_t i = 0; i < current; ++i) {
        if (!working.append({definitions[i].name, definitions[i].type, definitions[i].format})) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    for (uint32_t c = 0; c < count; ++c) {
        for (uint32_t p = 0; p < codes[c]->getParameterCount(); ++p) {
            const PShaderParameterDefinition* parameter = codes[c]->getParameter(p);
            const DefinitionEntry entry{parameter->name, parameter->type, parameter->format};
            bool listed = false;
            // Compares with entries added in this same call too, so a parameter used by several
            // codes is listed once.
            for (uint32_t i = 0; i < working.getCount() && !listed; ++i) {
                listed = sameDefinition(working[i], entry);
            }
            if (!listed && !working.append(entry)) {
                return PE_RESULT_OUT_OF_MEMORY;
            }
        }
    }
    PResult result = setParameterCount(working.getCount());
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Starts behind the former definitions, which are neither renamed nor given another type.
    for (uint32_t i = current; i < working.getCount(); ++i) {
        // Unnamed definitions keep their type and format.
        definitions[i].type = working[i].type;
        definitions[i].format = working[i].format;
        (void)setParameterDefinition(i, working[i].name, working[i].type, working[i].format);
    }
    // Goes through all parameters, not just the added ones, and ties each custom one to the entry
    // found under its name. Without such an entry the parameter is left as it is.
    for (uint32_t i = 0; i < getParameterCount(); ++i) {
        if (definitions[i].type != kShaderParameterCustom) {
            continue;
        }
        if (PShaderCustomParameter* entry =
                PShaderCustomParameter::findCustomParameter(definitions[i].name)) {
            (void)setParameterCustom(i, entry);
        }
    }
    return result;
}

PShaderInstance* PShaderGroup::createShaderInstance(PDatabase* database, const char* name, PResult* result)
{
    PShaderInstance* instance = nullptr;
    // The database must not be null, whereas result may be. What is reported is the outcome of the
    // creation alone, and the instance is tied to this group only when that worked.
    PResult created = database->createObject(name, instance);
    if (created == PE_RESULT_NO_ERROR) {
        (void)instance->setShaderGroup(this, getDefaultLinkHandler());
    }
    if (result != nullptr) {
        *result = created;
    }
    return instance;
}

PResult PShaderGroup::loadDefinitions(PParser& parser, uint32_t count)
{
    // Gathered before the storage is made, so a count the file does not back allocates nothing.
    detail::PGrowingArray<PShaderParameterDefinition> read;
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        PShaderParameterDefinition definition;
        result = definition.load(parser);
        if (result == PE_RESULT_NO_ERROR && !read.append(definition)) {
            result = PE_RESULT_OUT_OF_MEMORY;
        }
        // A definition that did not reach the list still owns its name, so the name is released
        // here. Those in the list are dealt with by the last loop, which hands them to the group
        // or, after an error, releases them.
        if (result != PE_RESULT_NO_ERROR) {
            definition.releaseName();
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = setParameterCount(count);
    }
    for (uint32_t i = 0; i < read.getCount(); ++i) {
        if (result == PE_RESULT_NO_ERROR) {
            // The loaded names pass to the group's definitions.
            definitions[i] = read[i];
        } else {
            read[i].releaseName();
        }
    }
    return result;
}

PResult PShaderGroup::loadStreamInputs(PParser& parser, uint32_t count)
{
    // Gathered before the array is made, so a count the file does not back allocates nothing.
    detail::PGrowingArray<PShaderStreamInput> read;
    PResult result = PE_RESULT_NO_ERROR;
    // A count of -1 in the file arrives here as 4294967295. The loop then ends with an error at
    // the first element that is not a stream definition.
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        // Asked first, so that an error of the parser itself is returned as such and not reported
        // as a bad stream input.
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            result = parser.getStatus();
            break;
        }
        const char* typeName = nullptr;
        const char* name = nullptr;
        const PRenderType* renderType = nullptr;
        // The element is checked before its attributes are read. A wrong element, a missing
        // attribute and an unknown type all leave renderType null, so the one test below covers
        // them.
        if (parser.isCurrentElement(&streamDefinitionClass) &&
            parser.readStringAttribute(renderTypeNameId, typeName) &&
            parser.readStringAttribute(streamNameId, name)) {
            renderType = PRenderType::findRenderType(typeName);
        }
        if (renderType == nullptr) {
            printf("PShaderGroup::load : %s: stream input %u needs a SHADERSTREAMDEFINITION with a known "
                   "\"renderTypeName\" and a \"name\"\n",
                   getName(), i);
            result = PE_RESULT_CORRUPT_DATA;
            break;
        }
        PShaderStreamInput input;
        input.renderType = renderType;
        // The copied name belongs to the list once append has worked and is freed here when it has
        // not. If advance fails afterwards, the name is already in the list and the last loop
        // frees it.
        result = detail::replaceText(input.name, name);
        if (result == PE_RESULT_NO_ERROR && !read.append(input)) {
            detail::freeText(input.name);
            result = PE_RESULT_OUT_OF_MEMORY;
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = detail::advance(parser, 2, "PShaderGroup::load", getName());
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = setStreamInputCount(count);
    }
    // Every gathered name is freed, with or without an error, because setStreamInput makes its own
    // copy. loadDefinitions differs: there the names themselves move into the group.
    for (uint32_t i = 0; i < read.getCount(); ++i) {
        if (result == PE_RESULT_NO_ERROR) {
            result = setStreamInput(i, read[i].name, read[i].renderType);
        }
        detail::freeText(read[i].name);
    }
    return result;
}

// Reads the attributes, the object's own part, definitions, values, stream inputs, layers, passes
// and shaders. Each step begins where the one before left the parser, so the order is fixed and is
// the one save writes.
PResult PShaderGroup::load(PParser& parser)
{
    int32_t sorting = 0;
    int32_t parameters = 0;
    int32_t saved = 0;
    int32_t streams = 0;
    int32_t priority = 0;
    int32_t passTotal = 0;
    if (!parser.getAttributeValue(instancesRequireSortingId, &sorting) ||
        !parser.getAttributeValue(parameterCountId, &parameters) ||
        !parser.getAttributeValue(parameterSavedCountId, &saved) ||
        !parser.getAttributeValue(parameterStreamCountId, &streams) ||
        !parser.getAttributeValue(defaultRenderSortPriorityId, &priority) ||
        !parser.getAttributeValue(passCountId, &passTotal)) {
        printf("PShaderGroup::load : a shader group needs \"parameterCount\", \"parameterSavedCount\", "
               "\"parameterStreamCount\", \"instancesRequireSorting\", \"defaultRenderSortPriority\" and "
               "\"passCount\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    // The cast lets one comparison refuse both ends: 256 passes are accepted, 257 are not, and -1
    // becomes 4294967295 and is refused too.
    if (static_cast<uint32_t>(passTotal) > kMaxLoadedPassCount) {
        printf("PShaderGroup::load : a shader group of %u passes is damaged\n",
               static_cast<uint32_t>(passTotal));
        return PE_RESULT_CORRUPT_DATA;
    }
    instancesRequireSorting = sorting != 0;
    defaultRenderSortPriority = static_cast<uint32_t>(priority);
    // Makes blank passes now; the loop further down fills them when the parser has reached their
    // elements.
    PResult result = setPassCount(static_cast<uint32_t>(passTotal));
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::load(parser);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = loadDefinitions(parser, static_cast<uint32_t>(parameters));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = loadValues(parser, this, static_cast<uint32_t>(saved));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = loadStreamInputs(parser, static_cast<uint32_t>(streams));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PLayerUser::load(parser);
    }
    for (uint32_t i = 0; i < passCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = passes[i].load(parser, this);
    }
    if (result == PE_RESULT_NO_ERROR) {
        // The mask needs the loaded passes. Shaders come last because addShader hands them the
        // group's counts, which are final by now and replace those from the shader's own element.
        updatePassConfigMask();
        result = loadShaders(parser);
    }
    return result;
}

// The parser stands after the passes; leaves it on the group's end.
PResult PShaderGroup::loadShaders(PParser& parser)
{
    while (parser.getStatus() == PE_RESULT_NO_ERROR && parser.isCurrentElementA(&PShader::classDescriptor)) {
        PObject* object = nullptr;
        PResult result = getDatabase()->loadObject(parser, object);
        if (result != PE_RESULT_NO_ERROR || object == nullptr) {
            return result;
        }
        // Guards the cast. An object of another class is reported and passed over, and loading
        // goes on with the next element.
        if (object->isA(&PShader::classDescriptor)) {
            (void)addShader(static_cast<PShader*>(object));
        } else {
            printf("PShaderGroup::load : Expected PShader object, found %s whilst loading shaders\n",
                   object->getType()->getElementName());
        }
        // When the parser cannot move on but reports no error of its own, corrupt data is
        // returned, so the failure is not mistaken for success.
        if (!parser.nextElement(true)) {
            return parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : PE_RESULT_CORRUPT_DATA;
        }
    }
    return parser.getStatus();
}

PResult PShaderGroup::save(PParser& parser)
{
    // values and ids run in parallel: entry i of one belongs to entry i of the other. A new
    // attribute needs a place in both and a higher limit in the loop.
    const int32_t values[] = {
        static_cast<int32_t>(getParameterCount()),       static_cast<int32_t>(getSetValueCount()),
        static_cast<int32_t>(streamInputCount),          instancesRequireSorting ? 1 : 0,
        static_cast<int32_t>(defaultRenderSortPriority), static_cast<int32_t>(passCount)};
    const uint32_t ids[] = {parameterCountId,          parameterSavedCountId,       parameterStreamCountId,
                            instancesRequireSortingId, defaultRenderSortPriorityId, passCountId};
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < 6 && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.setAttributeValue(ids[i], PAttributeType::Integer, &values[i]);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    for (uint32_t i = 0; i < getParameterCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = definitions[i].save(parser);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = saveValues(parser);
    }
    for (uint32_t i = 0; i < streamInputCount && result == PE_RESULT_NO_ERROR; ++i) {
        const PShaderStreamInput& input = streamInputs[i];
        const char* typeName = input.renderType != nullptr ? input.renderType->getName() : nullptr;
        // load refuses a stream input without a name or known render type, so none is written. The
        // elements before it have gone to the parser by then.
        if (typeName == nullptr || input.name == nullptr) {
            printf("PShaderGroup::save : %s: stream input %u has no name or render type\n", getName(), i);
            return PE_RESULT_NOT_INITIALIZED;
        }
        result = parser.beginElement(&streamDefinitionClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(renderTypeNameId, PAttributeType::String, typeName);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(streamNameId, PAttributeType::String, input.name);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PLayerUser::save(parser);
    }
    for (uint32_t i = 0; i < passCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = passes[i].save(parser);
    }
    // Written from front to back, while addShader puts each loaded shader in front. A group saved
    // as A, B therefore lists B, A after loading.
    for (PShader* shader = shaders; shader != nullptr && result == PE_RESULT_NO_ERROR;
         shader = shader->getNextShader()) {
        result = shader->saveElement(parser);
    }
    return result;
}

PResult PShaderGroup::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PShaderGroup*>(clone);
    copy->instancesRequireSorting = instancesRequireSorting;
    copy->defaultRenderSortPriority = defaultRenderSortPriority;
    // The copy needs its definitions and value slots before the loop and copyValuesFrom can write
    // into them.
    result = copy->setParameterCount(getParameterCount());
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    for (uint32_t i = 0; i < getParameterCount(); ++i) {
        copy->definitions[i].type = definitions[i].type;
        copy->definitions[i].format = definitions[i].format;
        (void)copy->setParameterDefinition(i, definitions[i].name, definitions[i].type,
                                           definitions[i].format);
    }
    // Kept aside instead of returned at once: a failure with the values does not stop the rest of
    // the clone, and it is reported at the end if the later steps succeed.
    const PResult valuesResult = copy->copyValuesFrom(*this, copy, handler);
    result = copy->setStreamInputCount(streamInputCount);
    for (uint32_t i = 0; i < streamInputCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = copy->setStreamInput(i, streamInputs[i].name, streamInputs[i].renderType);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->setPassCount(passCount);
    }
    for (uint32_t i = 0; i < passCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = passes[i].copyTo(copy, copy->passes[i], handler);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The cast selects the assignment of the PLayerUser base, so only that part of the group is
    // copied.
    static_cast<PLayerUser&>(*copy) = *this;
    copy->passConfigMask = passConfigMask;
    // The clone's list runs in the reverse order of this one.
    for (PShader* shader = shaders; shader != nullptr; shader = shader->getNextShader()) {
        PObject* shaderClone = nullptr;
        result = handler.cloneObject(shader, copy->getDatabase(), shaderClone);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // A missing clone or one of another class is left out of the list without failing the
        // whole clone.
        if (shaderClone != nullptr && shaderClone->isA(&PShader::classDescriptor)) {
            (void)copy->addShader(static_cast<PShader*>(shaderClone));
        }
    }
    return valuesResult;
}

// Lets go of what the object, its parameter values and its passes link to. The passes stay in
// place with the same count.
void PShaderGroup::releaseLinks()
{
    PObject::releaseLinks();
    (void)releaseValueLinks(this);
    for (uint32_t i = 0; i < passCount; ++i) {
        passes[i].releaseLinks(this);
    }
}

void PShaderGroup::createBuiltInGroups()
{
    struct BuiltIn
    {
        const char* name;
        bool prelit;
        bool textured;
        bool sorting;
        uint32_t priority;
    };
    // The position in this table is the index that getBuiltInShaderGroup and
    // createDefaultShaderInstance take, so moving a row changes what callers get: 2 is
    // "DefaultTexturedShader".
    static constexpr BuiltIn kBuiltIns[kBuiltInGroupCount] = {
        {"DefaultUntexturedShader", false, false, false, 0x20000000u},
        {"DefaultPrelitUntexturedShader", true, false, false, 0x40000000u},
        {"DefaultTexturedShader", false, true, false, 0x60000000u},
        {"DefaultPrelitTexturedShader", true, true, false, 0xA0000000u},
        {"DefaultTexturedWithTransparencyShader", false, true, true, 0x60000000u + 0x20000000u},
        {"DefaultPrelitTexturedWithTransparencyShader", true, true, true, 0xA0000000u + 0x20000000u},
    };
    PDatabase* database = PDatabaseRegistry::getDatabase(PDatabase::getInternalDatabase());
    if (database == nullptr) {
        return;
    }
    // Held until all groups are set up. Nothing in between returns, and a failed creation goes on
    // with the next row, so the unlock at the end is reached.
    database->getLock().lockExclusive();
    for (uint32_t index = 0; index < kBuiltInGroupCount; ++index) {
        const BuiltIn& builtIn = kBuiltIns[index];
        PShaderGroup* group = nullptr;
        if (database->createObject(builtIn.name, group) != PE_RESULT_NO_ERROR) {
            continue;
        }
        builtInGroups[index] = group;
        (void)group->setPassCount(1);
        // One input for the position and one for each flag. The prelit textured groups have 3,
        // with "TexCoord" at 1 and "Color" at 2; the prelit untextured one has 2, with "Color" at
        // 1.
        const uint32_t streams = 1 + (builtIn.textured ? 1 : 0) + (builtIn.prelit ? 1 : 0);
        (void)group->setStreamInputCount(streams);
        (void)group->setStreamInput(0, "ScreenVertex", &PRenderType::screenVertex);
        uint32_t next = 1;
        if (builtIn.textured) {
            (void)group->setStreamInput(next++, "TexCoord", &PRenderType::st);
        }
        if (builtIn.prelit) {
            (void)group->setStreamInput(next, "Color", &PRenderType::color);
        }
        group->setInstancesRequireSorting(builtIn.sorting);
        // The six priorities all differ. Each group with transparency lies 0x20000000 above its
        // opaque partner: 0x60000000 becomes 0x80000000, and 0xA0000000 becomes 0xC0000000.
        group->setDefaultRenderSortPriority(builtIn.priority);
        // A textured group gets a texture parameter that starts out null, and the plain untextured
        // one a half-grey colour. The prelit untextured group has no parameter.
        if (builtIn.textured) {
            (void)group->setParameterCount(1);
            (void)group->setParameterDefinition(0, "texture", kShaderParameterTexture,
                                                kShaderParameterNoFormat);
            (void)group->setParameterTexture(0, group, nullptr, getDefaultLinkHandler());
        } else if (!builtIn.prelit) {
            (void)group->setParameterCount(1);
            (void)group->setParameterDefinition(0, "diffuse", kShaderParameterConstant, kDataTypeFloat4);
            (void)group->setParameterVector4(0, Vectormath::Aos::Vector4(0.5f, 0.5f, 0.5f, 0.5f));
        }
    }
    database->getLock().unlockExclusive();
}

// Clears the table without deleting the groups. From then on getBuiltInShaderGroup answers null
// until the groups are created again.
void PShaderGroup::forgetBuiltInGroups()
{
    for (PShaderGroup*& group : builtInGroups) {
        group = nullptr;
    }
}

PShaderGroup* getBuiltInShaderGroup(int32_t index)
{
    // The sign is tested before the cast to unsigned. Null stands both for an index outside 0 to 5
    // and for a slot without a group.
    return index >= 0 && static_cast<uint32_t>(index) < PShaderGroup::kBuiltInGroupCount
               ? builtInGroups[index]
               : nullptr;
}

PShaderGroup* createShaderGroup(PShaderProgram* vertexProgram, PShaderProgram* fragmentProgram,
                                PDatabase* database, const char* name, PResult* result)
{
    PShaderGroup* group = nullptr;
    PResult outcome = database->createObject(name, group);
    if (outcome == PE_RESULT_NO_ERROR) {
        outcome = group->setPassCount(1);
    }
    PShaderGroupPass* pass = group != nullptr ? group->getPass(0) : nullptr;
    if (outcome == PE_RESULT_NO_ERROR && pass == nullptr) {
        outcome = PE_RESULT_OUT_OF_RANGE;
    }
    // Both programs must be on the pass before updateFromPrograms, which collects the streams and
    // parameters from them.
    if (outcome == PE_RESULT_NO_ERROR) {
        outcome = pass->setVertexProgram(group, vertexProgram, getDefaultLinkHandler());
    }
    if (outcome == PE_RESULT_NO_ERROR) {
        outcome = pass->setFragmentProgram(group, fragmentProgram, getDefaultLinkHandler());
    }
    if (outcome == PE_RESULT_NO_ERROR) {
        outcome = group->updateFromPrograms();
    }
    // The caller gets either a finished group or null: one that failed halfway is deleted here,
    // and the first error is what result receives.
    if (outcome != PE_RESULT_NO_ERROR && group != nullptr) {
        delete group;
        group = nullptr;
    }
    if (result != nullptr) {
        *result = outcome;
    }
    return group;
}

PShaderInstance* createDefaultShaderInstance(int32_t index, PDatabase* database, const char* name,
                                             PResult* result)
{
    PShaderGroup* group = getBuiltInShaderGroup(index);
    // Stops before the database is used, so no instance is made for an index without a group.
    if (group == nullptr) {
        if (result != nullptr) {
            *result = PE_RESULT_INVALID_ARGUMENT;
        }
        return nullptr;
    }
    return group->createShaderInstance(database, name, result);
}

} // namespace Ruviv
