/*
 * Keeps vertex and fragment programs as database objects and creates, loads, saves and clones
 * them. A program holds an array of plain code records that have no destructor, so what a record
 * owns is freed through the destroy callbacks given to the array resize. New code enters through
 * fillCode, which stores the bytes, lets the registered handlers derive streams and parameters,
 * and then sorts the parameters. Loaded code takes both lists from the parser instead, in the
 * order save writes them: byte block, streams, parameters. Code types and handlers are found
 * through two shared registries made on first use.
 */
#include "render/PShaderProgram.h"

#include "base/PMemory.h"
#include "base/PNamedRegistry.h"
#include "base/PPrint.h"
#include "core/PDatabase.h"
#include "core/PDataType.h"
#include "core/PParser.h"
#include "render/detail/PLocalBlock.h"
#include "render/detail/PShaderRecords.h"
#include "render/detail/PShaderText.h"
#include "render/PRenderType.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

// Load and save address attributes by these ids, and the table hands each id's address to the
// class descriptor. A new attribute therefore needs both an id and a row in the matching table.
uint32_t codeCountId = 0;
const PAttributeDescriptor kProgramAttributes[] = {
    {"codeCount", &codeCountId, PAttributeType::Integer},
};

uint32_t codeSizeId = 0;
uint32_t codeTypeId = 0;
uint32_t profileTypeId = 0;
uint32_t profileId = 0;
uint32_t codeEntryId = 0;
uint32_t parameterCountId = 0;
uint32_t streamCountId = 0;
const PAttributeDescriptor kCodeAttributes[] = {
    {"codeSize", &codeSizeId, PAttributeType::Integer},
    {"codeType", &codeTypeId, PAttributeType::String},
    {"profileType", &profileTypeId, PAttributeType::Integer},
    {"profile", &profileId, PAttributeType::Integer},
    {"codeEntry", &codeEntryId, PAttributeType::String},
    {"parameterCount", &parameterCountId, PAttributeType::Integer},
    {"streamCount", &streamCountId, PAttributeType::Integer},
};

uint32_t streamNameId = 0;
uint32_t streamDataTypeId = 0;
uint32_t streamRenderTypeId = 0;
const PAttributeDescriptor kStreamAttributes[] = {
    {"cgStreamName", &streamNameId, PAttributeType::String},
    {"cgStreamDataType", &streamDataTypeId, PAttributeType::String},
    {"cgStreamRenderType", &streamRenderTypeId, PAttributeType::String},
};

// The registry is a function-local static because code types are themselves static objects that
// register while being constructed. Its construction finishes inside the first type's constructor,
// so it is also destroyed after that type, whose destructor still uses it.
PNamedRegistry<PShaderProgramCodeType>& codeTypes()
{
    static PNamedRegistry<PShaderProgramCodeType> registry;
    return registry;
}

// Made on first use for the same reason as codeTypes, so a handler may register during static
// initialisation.
PNamedRegistry<PShaderProgramCodeHandler>& codeHandlers()
{
    static PNamedRegistry<PShaderProgramCodeHandler> registry;
    return registry;
}

void destroyStream(PShaderStreamInput& stream)
{
    detail::freeText(stream.name);
}

void destroyParameter(PShaderParameterDefinition& parameter)
{
    parameter.releaseName();
}

// Callback for resizing a program's code array; release also deletes the back-end bindings, which
// no destructor would do.
void destroyCode(PShaderProgramCode& code)
{
    code.release();
}

// A fresh parameter record of a program has no type at all.
PResult resizeParameters(PShaderParameterDefinition*& array, uint32_t& count, uint32_t n)
{
    // The old count is taken first because resizeRecords updates count. Growing from 2 to 5 then
    // marks records 2, 3 and 4, while shrinking from 5 to 2 starts the loop at 5 and touches
    // nothing.
    const uint32_t old = count;
    PResult result = detail::resizeRecords(array, count, n, &destroyParameter);
    for (uint32_t i = old; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        array[i].type = kShaderParameterNoType;
    }
    return result;
}

// Takes pointers to the ids and reads them at the time of the call. The first missing attribute
// ends the read as corrupt data, with the earlier values already written, so callers must not use
// values after a failure.
PResult readIntegers(PParser& parser, const uint32_t* const* ids, int32_t* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (!parser.getAttributeValue(*ids[i], &values[i])) {
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

PClassDescriptor PShaderProgram::classDescriptor("SHADERPROGRAM", &createInstance<PShaderProgram>,
                                                 &PObject::classDescriptor, kProgramAttributes,
                                                 sizeof(kProgramAttributes) / sizeof(kProgramAttributes[0]));
// The nested elements have neither a create function nor a base class: they are parts of a program
// that PShaderProgramCode reads and writes itself, not database objects.
PClassDescriptor PShaderProgram::codeClass("SHADERPROGRAMCODE", nullptr, nullptr, kCodeAttributes,
                                           sizeof(kCodeAttributes) / sizeof(kCodeAttributes[0]));
PClassDescriptor PShaderProgram::codeBlockClass("SHADERPROGRAMCODEBLOCK", nullptr, nullptr, nullptr, 0);
PClassDescriptor PShaderProgram::streamClass("CGSTREAM", nullptr, nullptr, kStreamAttributes,
                                             sizeof(kStreamAttributes) / sizeof(kStreamAttributes[0]));

PShaderProgramCodeType PShaderProgramCodeType::cgSource("CgSource");
PShaderProgramCodeType PShaderProgramCodeType::cgPlatformBinary("CgPlatformBinary");
PShaderProgramCodeType PShaderProgramCodeType::cgPlatformBinaryPacked("CgPlatformBinaryPacked");

// The result is dropped because a constructor cannot return it; an entry that was refused still
// exists but findCodeType does not return it.
PShaderProgramCodeType::PShaderProgramCodeType(const char* name) : PNamedListEntry(name)
{
    (void)registerCodeType();
}

// Unlisting here keeps findCodeType from returning a destroyed type. Code records hold plain
// pointers to their type, so a type must outlive the records that use it.
PShaderProgramCodeType::~PShaderProgramCodeType()
{
    codeTypes().remove(*this);
}

PResult PShaderProgramCodeType::registerCodeType()
{
    return codeTypes().add(*this);
}

PShaderProgramCodeType* PShaderProgramCodeType::findCodeType(const char* name)
{
    return codeTypes().find(name);
}

PResult PShaderProgramCodeHandler::registerHandler(PShaderProgramCodeHandler& handler)
{
    return codeHandlers().add(handler);
}

void PShaderProgramCodeHandler::unregisterHandler(PShaderProgramCodeHandler& handler)
{
    codeHandlers().remove(handler);
}

// Tries the handlers in list order. One that accepts the code but fails in analyse does not end
// the search; the next handler gets its turn on the same record.
bool PShaderProgramCodeHandler::runHandlers(PShaderProgramCode& code)
{
    PShaderProgramCodeHandler* handler = nullptr;
    {
        // The mutex covers just the reading of the list head and is released before any handler
        // runs. The walk below is unlocked, so handlers must not be registered or removed while it
        // is under way.
        PScopedMutexLock guard(PNamedRegistry<PShaderProgramCodeHandler>::getMutex());
        handler = codeHandlers().getListLocked();
    }
    for (; handler != nullptr; handler = handler->getNext()) {
        if (handler->canHandle(code) && handler->analyse(code) == PE_RESULT_NO_ERROR) {
            return true;
        }
    }
    return false;
}

// Replaces the bytes together with their type and profile. If memory runs out, the old bytes, type
// and profile stay, but the bindings are already gone, so a back-end has to build them again.
PResult PShaderProgramCode::setCode(const void* bytes, uint32_t size, PShaderProgramCodeType* type,
                                    uint32_t newProfileType, uint32_t newProfile)
{
    // Bindings were compiled from the old bytes and would be stale. Each pass takes the current
    // head, unlinks it and then deletes it, until the list is empty.
    while (bindings != nullptr) {
        PShaderProgramCodeBinding* binding = bindings;
        (void)binding->removeFromList(bindings);
        delete binding;
    }
    uint8_t* copy = nullptr;
    if (bytes != nullptr && size != 0) {
        // Widened before adding 1: with a 64-bit size_t, a size of 4294967295 asks for 4294967296
        // bytes, where 32-bit arithmetic would wrap to 0.
        copy = static_cast<uint8_t*>(PMemory::allocate(size_t{size} + 1));
        if (copy == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        std::memcpy(copy, bytes, size);
        // The extra zero is not counted in codeSize: 10 bytes of code take 11 bytes of memory and
        // codeSize stays 10.
        copy[size] = 0;
    }
    // The old block is freed after the copy is made, so bytes may point into the record's current
    // code.
    PMemory::freeAligned(code);
    code = copy;
    codeSize = copy != nullptr ? size : 0;
    codeType = type;
    profileType = newProfileType;
    profile = newProfile;
    return PE_RESULT_NO_ERROR;
}

PResult PShaderProgramCode::setEntry(const char* text)
{
    return detail::replaceText(entry, text);
}

PResult PShaderProgramCode::setStreamCount(uint32_t count)
{
    return detail::resizeRecords(streams, streamCount, count, &destroyStream);
}

PResult PShaderProgramCode::setStream(uint32_t index, const char* name, const PRenderType* renderType,
                                      uint32_t dataType)
{
    if (index >= streamCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // The types are changed only once the name is in place, so a failed name copy does not leave
    // new types beside an old name.
    PResult result = detail::replaceText(streams[index].name, name);
    if (result == PE_RESULT_NO_ERROR) {
        streams[index].renderType = renderType;
        streams[index].dataType = dataType;
    }
    return result;
}

// Goes through resizeParameters rather than resizeRecords directly, so that added records are
// marked as having no type.
PResult PShaderProgramCode::setParameterCount(uint32_t count)
{
    return resizeParameters(parameters, parameterCount, count);
}

PResult PShaderProgramCode::setParameter(uint32_t index, const char* name, PShaderParameterType type,
                                         uint32_t format)
{
    if (index >= parameterCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    return parameters[index].assign(name, type, format);
}

void PShaderProgramCode::sortParametersByType()
{
    // A stable sort keeps parameters of equal type in the order they were declared: types 4, 2, 4,
    // 2 become 2, 2, 4, 4 with both pairs in their former order. Indices taken before the sort no
    // longer hold after it.
    std::stable_sort(parameters, parameters + parameterCount,
                     [](const PShaderParameterDefinition& a, const PShaderParameterDefinition& b) {
                         return a.type < b.type;
                     });
}

PShaderProgramCodeBinding* PShaderProgramCode::findBinding(uintptr_t contextKey) const
{
    for (PShaderProgramCodeBinding* binding = bindings; binding != nullptr; binding = binding->getNext()) {
        if (binding->getContextKey() == contextKey) {
            return binding;
        }
    }
    return nullptr;
}

// Takes ownership: the record later deletes the binding, so it must come from new and must not be
// null. When the call is refused the binding is already listed and owned, and the caller must not
// delete it.
PResult PShaderProgramCode::addBinding(PShaderProgramCodeBinding* binding)
{
    for (PShaderProgramCodeBinding* listed = bindings; listed != nullptr; listed = listed->getNext()) {
        // Compares addresses, not context keys. Two bindings with one key can both be listed, and
        // findBinding then returns whichever comes first.
        if (listed == binding) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
    }
    binding->addToList(bindings);
    return PE_RESULT_NO_ERROR;
}

// Unlinks the binding before deleting it so that the list never points at freed memory. An unknown
// key does nothing.
void PShaderProgramCode::removeBinding(uintptr_t contextKey)
{
    if (PShaderProgramCodeBinding* binding = findBinding(contextKey)) {
        (void)binding->removeFromList(bindings);
        delete binding;
    }
}

// Works through the setters with empty values, so setCode deletes the bindings and the resize
// callbacks free the stream and parameter names.
void PShaderProgramCode::release()
{
    (void)setCode(nullptr, 0, nullptr, kShaderProfileTypeNone, kCgProfileUnknown);
    detail::freeText(entry);
    (void)setStreamCount(0);
    (void)setParameterCount(0);
}

// Records are gathered before the arrays are made, so a count the file does not back allocates
// nothing.
PResult PShaderProgramCode::loadStreams(PParser& parser, uint32_t count, const char* programName)
{
    // Holds the records, with their owned names, until the whole list has been read. The code's
    // own array is sized only after the last stream was found.
    detail::PGrowingArray<PShaderStreamInput> read;
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            result = parser.getStatus();
            break;
        }
        if (!parser.isCurrentElement(&PShaderProgram::streamClass)) {
            printf("PShaderProgram::load : %s: stream %u of %u is missing\n", programName, i, count);
            result = PE_RESULT_CORRUPT_DATA;
            break;
        }
        // Starts with the defaults, so a missing data type attribute leaves "no format" and a
        // missing render type leaves null; neither is an error.
        PShaderStreamInput stream;
        const char* text = nullptr;
        if (parser.readStringAttribute(streamDataTypeId, text)) {
            stream.dataType = findRenderDataTypeId(text);
        }
        if (parser.readStringAttribute(streamRenderTypeId, text)) {
            stream.renderType = PRenderType::findRenderType(text);
        }
        // Cleared because text may still hold the data type or render type string, which would
        // otherwise become the name of a stream that has none.
        text = nullptr;
        (void)parser.readStringAttribute(streamNameId, text);
        result = detail::replaceText(stream.name, text);
        // A successful append hands the name over to the gathered list; after a failed one the
        // name still belongs to this local record and is freed here.
        if (result == PE_RESULT_NO_ERROR && !read.append(stream)) {
            detail::freeText(stream.name);
            result = PE_RESULT_OUT_OF_MEMORY;
        }
        if (result == PE_RESULT_NO_ERROR) {
            // Two steps pass the stream's element and its end marker, so the next round starts on
            // the following element.
            result = detail::advance(parser, 2, "PShaderProgram::load", programName);
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = setStreamCount(count);
    }
    // On success the names move into the new array by plain assignment; otherwise they are freed
    // here, as nothing else owns them. The assignment does not free a name already in the target,
    // so load expects a fresh record.
    for (uint32_t i = 0; i < read.getCount(); ++i) {
        if (result == PE_RESULT_NO_ERROR) {
            streams[i] = read[i];
        } else {
            detail::freeText(read[i].name);
        }
    }
    return result;
}

// Gathers first and sizes the array last, as loadStreams does. Here parameter.load both checks the
// element and has to leave the parser on the next one.
PResult PShaderProgramCode::loadParameters(PParser& parser, uint32_t count)
{
    detail::PGrowingArray<PShaderParameterDefinition> read;
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        PShaderParameterDefinition parameter;
        result = parameter.load(parser);
        if (result == PE_RESULT_NO_ERROR && !read.append(parameter)) {
            result = PE_RESULT_OUT_OF_MEMORY;
        }
        // Covers a failed load as well as a failed append: in both cases the local record still
        // owns any name it got.
        if (result != PE_RESULT_NO_ERROR) {
            parameter.releaseName();
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = setParameterCount(count);
    }
    for (uint32_t i = 0; i < read.getCount(); ++i) {
        if (result == PE_RESULT_NO_ERROR) {
            parameters[i] = read[i];
        } else {
            read[i].releaseName();
        }
    }
    return result;
}

// Reads one code record, starting on its element and ending just past its end marker, where the
// next record of the program begins. On failure the record may be partly filled; its owner frees
// it through release.
PResult PShaderProgramCode::load(PParser& parser, const char* programName)
{
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    // The order fixes the meaning of values below: 0 is the code size, 1 the profile type, 2 the
    // profile, 3 the parameter count and 4 the stream count.
    const uint32_t* const ids[] = {&codeSizeId, &profileTypeId, &profileId, &parameterCountId,
                                   &streamCountId};
    int32_t values[5] = {};
    if (!parser.isCurrentElement(&PShaderProgram::codeClass) ||
        readIntegers(parser, ids, values, 5) != PE_RESULT_NO_ERROR) {
        printf("PShaderProgram::load : %s: expected a SHADERPROGRAMCODE with \"codeSize\", \"profileType\", "
               "\"profile\", \"parameterCount\" and \"streamCount\"\n",
               programName);
        return PE_RESULT_CORRUPT_DATA;
    }
    const auto size = static_cast<uint32_t>(values[0]);
    const auto parameterTotal = static_cast<uint32_t>(values[3]);
    const auto streamTotal = static_cast<uint32_t>(values[4]);
    const char* text = nullptr;
    // An unknown type name is accepted and gives a null type; save then writes no type attribute
    // for the record.
    PShaderProgramCodeType* type =
        parser.readStringAttribute(codeTypeId, text) ? PShaderProgramCodeType::findCodeType(text) : nullptr;
    const char* entryText = nullptr;
    (void)parser.readStringAttribute(codeEntryId, entryText);
    // The entry text lives only while the parser stands on this element.
    PResult result = setEntry(entryText);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    result = detail::advance(parser, 1, "PShaderProgram::load", programName);
    uint8_t* buffer = nullptr;
    // The byte block is optional, because save leaves it out for a code without bytes.
    if (result == PE_RESULT_NO_ERROR && parser.isCurrentElement(&PShaderProgram::codeBlockClass)) {
        result = detail::readLocalBlock(parser, getRenderDataType(kDataTypeUchar), size, buffer);
        if (result == PE_RESULT_NO_ERROR) {
            result = detail::advance(parser, 2, "PShaderProgram::load", programName);
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        // The announced size counts only if a block was read: a record announcing 400 bytes
        // without a block is stored with size 0.
        result = setCode(buffer, buffer != nullptr ? size : 0, type, static_cast<uint32_t>(values[1]),
                         static_cast<uint32_t>(values[2]));
    }
    // setCode made its own copy, so the buffer is freed here whether or not the steps above
    // succeeded.
    PMemory::freeAligned(buffer);
    if (result == PE_RESULT_NO_ERROR) {
        result = loadStreams(parser, streamTotal, programName);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = loadParameters(parser, parameterTotal);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The announced counts must use up the record exactly. With 3 streams in the file and a count
    // of 2, the parser would stand on the third stream here and the load fails.
    if (!parser.isCurrentElement(PParser::getEndMarker())) {
        printf("PShaderProgram::load : %s: a code record holds more than it announces\n", programName);
        return PE_RESULT_CORRUPT_DATA;
    }
    // Both counts must be 0 for the flag: a record with no streams but 3 parameters counts as
    // fully described and gets 0.
    flags = streamTotal == 0 && parameterTotal == 0 ? kStreamsFromCode : 0;
    return detail::advance(parser, 1, "PShaderProgram::load", programName);
}

PResult PShaderProgramCode::save(PParser& parser) const
{
    // Values and ids are paired by position, so the two arrays must keep the same order and the
    // loop bound must match their length.
    const int32_t values[] = {static_cast<int32_t>(codeSize), static_cast<int32_t>(profileType),
                              static_cast<int32_t>(profile), static_cast<int32_t>(parameterCount),
                              static_cast<int32_t>(streamCount)};
    const uint32_t ids[] = {codeSizeId, profileTypeId, profileId, parameterCountId, streamCountId};
    PResult result = parser.beginElement(&PShaderProgram::codeClass);
    for (uint32_t i = 0; i < 5 && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.setAttributeValue(ids[i], PAttributeType::Integer, &values[i]);
    }
    if (result == PE_RESULT_NO_ERROR && codeType != nullptr) {
        result = parser.setAttributeValue(codeTypeId, PAttributeType::String, codeType->getName());
    }
    if (result == PE_RESULT_NO_ERROR && entry != nullptr) {
        result = parser.setAttributeValue(codeEntryId, PAttributeType::String, entry);
    }
    if (result == PE_RESULT_NO_ERROR && code != nullptr && codeSize != 0) {
        result = parser.beginElement(&PShaderProgram::codeBlockClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.writeData(getRenderDataType(kDataTypeUchar), code, codeSize);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endElement(&PShaderProgram::codeBlockClass);
        }
    }
    // Streams are written before parameters because load reads them in that order. Unknown types
    // and null names are left out, and load falls back to its defaults for them.
    for (uint32_t i = 0; i < streamCount && result == PE_RESULT_NO_ERROR; ++i) {
        const PShaderStreamInput& stream = streams[i];
        const PDataType* dataType = getRenderDataType(stream.dataType);
        result = parser.beginElement(&PShaderProgram::streamClass);
        if (result == PE_RESULT_NO_ERROR && stream.name != nullptr) {
            result = parser.setAttributeValue(streamNameId, PAttributeType::String, stream.name);
        }
        if (result == PE_RESULT_NO_ERROR && dataType != nullptr && dataType->getName() != nullptr) {
            result = parser.setAttributeValue(streamDataTypeId, PAttributeType::String, dataType->getName());
        }
        if (result == PE_RESULT_NO_ERROR && stream.renderType != nullptr &&
            stream.renderType->getName() != nullptr) {
            result = parser.setAttributeValue(streamRenderTypeId, PAttributeType::String,
                                              stream.renderType->getName());
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    for (uint32_t i = 0; i < parameterCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = parameters[i].save(parser);
    }
    return result == PE_RESULT_NO_ERROR ? parser.endElement(&PShaderProgram::codeClass) : result;
}

PShaderProgram::PShaderProgram(PDatabase* database, const char* name) : PObject(database, name) {}

PShaderProgram::~PShaderProgram()
{
    (void)setCodeCount(0);
}

// The array is passed by reference and may move when resized, so pointers from getCode or
// appendCode must not be kept across a change of the count.
PResult PShaderProgram::setCodeCount(uint32_t count)
{
    return detail::resizeRecords(codes, codeCount, count, &destroyCode);
}

// Grows the array by one; the resize has already updated codeCount when the last index is taken.
// Going from 2 codes to 3 returns the record at index 2.
PShaderProgramCode* PShaderProgram::appendCode(PResult* result)
{
    PResult appended = setCodeCount(codeCount + 1);
    if (result != nullptr) {
        *result = appended;
    }
    return appended == PE_RESULT_NO_ERROR ? &codes[codeCount - 1] : nullptr;
}

PShaderProgramCode* PShaderProgram::findCodeByType(const PShaderProgramCodeType* type) const
{
    // Returns the first match. A null type is not rejected: it finds the first code without a
    // type, such as one loaded with an unknown type name.
    for (uint32_t i = 0; i < codeCount; ++i) {
        if (codes[i].codeType == type) {
            return &codes[i];
        }
    }
    return nullptr;
}

PResult PShaderProgram::fillCode(PShaderProgramCode& record, const char* code, const char* entry,
                                 uint32_t profile, uint32_t profileType, PShaderProgramCodeType* codeType,
                                 uint32_t size)
{
    // The terminating zero counts as part of the code here: a text of 5 characters is stored with
    // size 6, and setCode adds its own zero after that. Code that is not text must be given with
    // its size.
    if (size == 0) {
        size = static_cast<uint32_t>(std::strlen(code) + 1);
    }
    PResult result = record.setCode(code, size, codeType, profileType, profile);
    if (result == PE_RESULT_NO_ERROR) {
        result = record.setEntry(entry);
    }
    // Finding no suitable handler is not an error; the code is then kept without derived streams
    // and parameters, and the sort is skipped.
    if (result == PE_RESULT_NO_ERROR && PShaderProgramCodeHandler::runHandlers(record)) {
        record.sortParametersByType();
    }
    return result;
}

PResult PShaderProgram::addProgramCode(const char* code, const char* entry, uint32_t profile,
                                       uint32_t profileType, PShaderProgramCodeType* codeType, uint32_t size)
{
    // Refused only when both are unset, since the kind of program would then be unknown. Profile
    // 6145 with the vertex type passes, as does a definite profile with type 0.
    if (profile == kCgProfileUnknown && profileType == kShaderProfileTypeNone) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    if (code == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PShaderProgramCode* record = appendCode(nullptr);
    if (record == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    return fillCode(*record, code, entry, profile, profileType, codeType, size);
}

PResult PShaderProgram::load(PParser& parser)
{
    int32_t count = 0;
    // Read before PObject::load, while the parser still stands on the program's own element.
    // PObject::load must then leave it on the first code record, because the record's load tests
    // the current element at once.
    if (!parser.getAttributeValue(codeCountId, &count)) {
        printf("PShaderProgram::load : a shader program needs \"codeCount\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    PResult result = PObject::load(parser);
    // Records are appended as they are read: a count the file does not back allocates nothing.
    for (uint32_t i = 0; i < static_cast<uint32_t>(count) && result == PE_RESULT_NO_ERROR; ++i) {
        // A negative count is not tested separately: -1 becomes 4294967295 and the loop ends with
        // an error at the first record that is not there. Records appended before a failure stay
        // until the program is destroyed.
        PShaderProgramCode* record = appendCode(&result);
        if (record != nullptr) {
            result = record->load(parser, getName());
        }
    }
    return result;
}

PResult PShaderProgram::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(codeCount);
    // The count is written while the program's own element is current, before the code records
    // open elements of their own.
    PResult result = parser.setAttributeValue(codeCountId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    for (uint32_t i = 0; i < codeCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = codes[i].save(parser);
    }
    return result;
}

// Copies every code record in depth, while code types and render types are shared by pointer. The
// clone must be a PShaderProgram, since the cast is unchecked. Bindings are not copied, so
// back-ends compile the clone's codes afresh.
PResult PShaderProgram::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    auto* copy = static_cast<PShaderProgram*>(clone);
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->setCodeCount(codeCount);
    }
    for (uint32_t i = 0; i < codeCount && result == PE_RESULT_NO_ERROR; ++i) {
        const PShaderProgramCode& from = codes[i];
        PShaderProgramCode& to = copy->codes[i];
        result = to.setCode(from.code, from.codeSize, from.codeType, from.profileType, from.profile);
        if (result == PE_RESULT_NO_ERROR) {
            result = to.setEntry(from.entry);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = to.setStreamCount(from.streamCount);
        }
        for (uint32_t s = 0; s < from.streamCount && result == PE_RESULT_NO_ERROR; ++s) {
            result =
                to.setStream(s, from.streams[s].name, from.streams[s].renderType, from.streams[s].dataType);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = to.setParameterCount(from.parameterCount);
        }
        for (uint32_t p = 0; p < from.parameterCount && result == PE_RESULT_NO_ERROR; ++p) {
            const PShaderParameterDefinition& parameter = from.parameters[p];
            result = to.parameters[p].assign(parameter.name, parameter.type, parameter.format);
        }
        // Carried over so that a code whose streams and parameters are still to be taken from its
        // bytes is marked the same way in the clone.
        to.flags = from.flags;
    }
    return result;
}

// Checks the arguments and the name before creating anything. The database is used without a null
// test, so it must be valid.
PShaderProgram* createShaderProgram(PDatabase* database, const char* name, const char* code,
                                    const char* entry, uint32_t profile, uint32_t profileType,
                                    PShaderProgramCodeType* codeType, PResult* result, uint32_t size)
{
    PResult outcome = PE_RESULT_NO_ERROR;
    PShaderProgram* program = nullptr;
    if (name == nullptr || code == nullptr) {
        outcome = PE_RESULT_NULL_POINTER_ARGUMENT;
    } else if (database->isNameUsed(name)) {
        outcome = PE_RESULT_NAME_ALREADY_EXISTS;
    } else {
        outcome = database->createObject(name, program);
    }
    if (program != nullptr) {
        PShaderProgramCode* record = program->appendCode(&outcome);
        if (record != nullptr) {
            outcome = PShaderProgram::fillCode(*record, code, entry, profile, profileType, codeType, size);
        }
        // A program whose only code could not be stored is deleted again, so that the caller gets
        // either a complete program or null.
        if (outcome != PE_RESULT_NO_ERROR) {
            delete program;
            program = nullptr;
        }
    }
    if (result != nullptr) {
        *result = outcome;
    }
    return program;
}

} // namespace Ruviv
