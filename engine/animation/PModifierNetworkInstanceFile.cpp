/*
 * Reads and writes a modifier network instance through the parser and brings a loaded one into a
 * usable state. load takes the attributes, requests the link to the network and lets loadChildren,
 * loadCompile and the packet readers follow the element order that save and its helpers write. The
 * compile element holds a stored build and is optional. Checks that need the network or the
 * sources wait for onCloneComplete, which derives the shader map, compares counts with the network
 * and lets checkLoadedBuild test the stored build.
 */
#include "animation/PModifierNetworkInstance.h"

#include "animation/PModifier.h"
#include "animation/PModifierNetwork.h"
#include "base/PPrint.h"
#include "core/PClassDescriptor.h"
#include "core/PDataType.h"
#include "core/PLinkProxy.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderParameter.h"

namespace Ruviv {

namespace {

// Larger counts in a file are damage; they are refused before anything is allocated for them.
constexpr uint32_t kMaxLoadedCount = 65536;

// The attribute tables below take the addresses of these ids, so they are variables and not
// constants. The code here just reads them, to name an attribute to the parser.
uint32_t dynamicStreamCountId = 0;
uint32_t modifierInputCountId = 0;
uint32_t parameterCountId = 0;
uint32_t modifierCountId = 0;
uint32_t packetModifierCountId = 0;
uint32_t networkId = 0;
uint32_t sourceId = 0;
uint32_t streamId = 0;
uint32_t idId = 0;
uint32_t uniqueInputCountId = 0;
uint32_t maxElementCountId = 0;
uint32_t memorySizeForProcessId = 0;
uint32_t indexCountForProcessId = 0;
uint32_t packetCountId = 0;
uint32_t uniqueInputSourceId = 0;
uint32_t uniqueInputStreamId = 0;
uint32_t uniqueInputElementSizeId = 0;
uint32_t typeId = 0;
uint32_t maxPacketOutputSizeId = 0;
uint32_t maxPacketIndexOutputSizeId = 0;
uint32_t maxTemporaryBufferSizeId = 0;
uint32_t totalInputPacketSizeId = 0;
uint32_t packetSizeCountId = 0;
uint32_t packetModifierInputCountId = 0;
uint32_t packetInputSourceId = 0;
uint32_t packetInputListId = 0;

// parameterCount, modifierCount and packetModifierCount may be missing in a file; load insists on
// the other three.
const PAttributeDescriptor kInstanceAttributes[] = {
    {"dynamicStreamCount", &dynamicStreamCountId, PAttributeType::Integer},
    {"modifierInputCount", &modifierInputCountId, PAttributeType::Integer},
    {"parameterCount", &parameterCountId, PAttributeType::Integer},
    {"modifierCount", &modifierCountId, PAttributeType::Integer},
    {"packetModifierCount", &packetModifierCountId, PAttributeType::Integer},
    {"network", &networkId, PAttributeType::String},
};
const PAttributeDescriptor kModifierInputAttributes[] = {
    {"source", &sourceId, PAttributeType::Integer},
    {"stream", &streamId, PAttributeType::Integer},
};
const PAttributeDescriptor kDynamicStreamAttributes[] = {{"id", &idId, PAttributeType::Integer}};
// One table covers both kinds of build. The first four attributes serve either kind, and the
// presence of packetCount tells loadCompile to expect the packet ones.
const PAttributeDescriptor kCompileAttributes[] = {
    {"uniqueInputCount", &uniqueInputCountId, PAttributeType::Integer},
    {"maxElementCount", &maxElementCountId, PAttributeType::Integer},
    {"memorySizeForProcess", &memorySizeForProcessId, PAttributeType::Integer},
    {"s_indexCountForProcess", &indexCountForProcessId, PAttributeType::Integer},
    {"packetCount", &packetCountId, PAttributeType::Integer},
    {"maxPacketOutputSize", &maxPacketOutputSizeId, PAttributeType::Integer},
    {"maxPacketIndexOutputSize", &maxPacketIndexOutputSizeId, PAttributeType::Integer},
    {"maxTemporaryBufferSize", &maxTemporaryBufferSizeId, PAttributeType::Integer},
    {"totalInputPacketSize", &totalInputPacketSizeId, PAttributeType::Integer},
    {"packetSizeCount", &packetSizeCountId, PAttributeType::Integer},
    {"packetModifierInputCount", &packetModifierInputCountId, PAttributeType::Integer},
};
const PAttributeDescriptor kUniqueInputAttributes[] = {
    {"uniqueInputSource", &uniqueInputSourceId, PAttributeType::Integer},
    {"uniqueInputStream", &uniqueInputStreamId, PAttributeType::Integer},
    {"uniqueInputElementSize", &uniqueInputElementSizeId, PAttributeType::Integer},
};
// Render types are compared by address at run time, so the file stores the name and loadCompile
// looks the object up again.
const PAttributeDescriptor kStreamTypeAttributes[] = {{"type", &typeId, PAttributeType::String}};
const PAttributeDescriptor kPacketAttributes[] = {
    {"packetInputSource", &packetInputSourceId, PAttributeType::Integer},
    {"packetInputList", &packetInputListId, PAttributeType::Integer},
};

// Takes the count from the array type, so a table and the number passed with it cannot drift
// apart. Passing a pointer does not compile.
template <size_t N> constexpr uint32_t countOf(const PAttributeDescriptor (&)[N])
{
    return N;
}

// Meant for values that size arrays. A missing, negative or too large number returns false and
// leaves value as it was: 65536 is accepted, 65537 is not.
bool readCount(const PParser& parser, uint32_t id, uint32_t& value)
{
    int32_t read = 0;
    if (!parser.getAttributeValue(id, &read) || read < 0 || static_cast<uint32_t>(read) > kMaxLoadedCount) {
        return false;
    }
    value = static_cast<uint32_t>(read);
    return true;
}

// Takes the 32 bits over without a range check, so a stored -1 becomes 4294967295. Indices and
// byte sizes read this way have to be checked where they are used.
bool readWord(const PParser& parser, uint32_t id, uint32_t& value)
{
    int32_t read = 0;
    if (!parser.getAttributeValue(id, &read)) {
        return false;
    }
    value = static_cast<uint32_t>(read);
    return true;
}

// Steps past an element without children.
PResult stepPast(PParser& parser)
{
    // The first move goes from the element to its end marker, the second to whatever follows. A
    // failed move for which the parser has no error status is reported as corrupt data, so the
    // caller does not take it for success.
    if (parser.nextElement(true) && parser.nextElement(true)) {
        return PE_RESULT_NO_ERROR;
    }
    return parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : PE_RESULT_CORRUPT_DATA;
}

// The attribute is a signed integer, so a value above 2147483647 is written as a negative number.
// readWord restores it, while readCount refuses it.
PResult writeInteger(PParser& parser, uint32_t id, uint32_t value)
{
    const auto written = static_cast<int32_t>(value);
    return parser.setAttributeValue(id, PAttributeType::Integer, &written);
}

// Reads the count unsigned words of a data element into destination when one of that class stands
// here, and steps past it; present tells whether it did.
PResult readWords(PParser& parser, const PClassDescriptor* element, void* destination, uint32_t count,
                  bool& present)
{
    // Absence is not an error at this level, as some arrays are optional; the caller decides with
    // present.
    present = parser.isCurrentElement(element);
    if (!present) {
        return PE_RESULT_NO_ERROR;
    }
    // With a count of 0 nothing is read, but the element is still stepped past, or the next check
    // would meet it again. destination must hold count 32-bit words.
    const PResult result = count != 0 ? parser.readData(getRenderDataType(kDataTypeUint), destination, count)
                                      : PE_RESULT_NO_ERROR;
    return result == PE_RESULT_NO_ERROR ? stepPast(parser) : result;
}

// Counterpart of readWords, which gets its count from the caller. The length of an array written
// here therefore has to follow from attributes or array sizes known at load.
PResult writeWords(PParser& parser, const PClassDescriptor* element, const void* data, uint32_t count)
{
    PResult result = parser.beginElement(element);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeData(getRenderDataType(kDataTypeUint), data, count);
    }
    return result == PE_RESULT_NO_ERROR ? parser.endElement(element) : result;
}

// |value| of a signed 32-bit word, without overflow at its most negative value.
uint32_t magnitude(int32_t value)
{
    // Negation in unsigned arithmetic is defined for the whole range: -16 gives 16, and
    // -2147483648 gives 2147483648, which int32_t could not hold.
    return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

} // namespace

// The instance's own descriptor has a create function and a base class. The element descriptors
// after it pass null for both, since load reads those elements straight into the instance's arrays
// and streams.
PClassDescriptor PModifierNetworkInstance::classDescriptor("MODIFIERNETWORKINSTANCE",
                                                           &createInstance<PModifierNetworkInstance>,
                                                           &PRenderStreamInstance::classDescriptor,
                                                           kInstanceAttributes, countOf(kInstanceAttributes));
PClassDescriptor PModifierNetworkInstance::modifierInputClass("MODIFIERNETWORKINSTANCEMODIFIERINPUT", nullptr,
                                                              nullptr, kModifierInputAttributes,
                                                              countOf(kModifierInputAttributes));
PClassDescriptor PModifierNetworkInstance::dynamicStreamClass("MODIFIERNETWORKINSTANCEDYNAMICSTREAM", nullptr,
                                                              nullptr, kDynamicStreamAttributes,
                                                              countOf(kDynamicStreamAttributes));
PClassDescriptor PModifierNetworkInstance::compileClass("MODIFIERNETWORKINSTANCECOMPILE", nullptr, nullptr,
                                                        kCompileAttributes, countOf(kCompileAttributes));
PClassDescriptor PModifierNetworkInstance::uniqueInputClass("MODIFIERNETWORKINSTANCEUNIQUEINPUT", nullptr,
                                                            nullptr, kUniqueInputAttributes,
                                                            countOf(kUniqueInputAttributes));
// Needs no attributes: the content is a plain list of words, one per network input.
PClassDescriptor
    PModifierNetworkInstance::uniqueModifierInputClass("MODIFIERNETWORKINSTANCEUNIQUEMODIFIERINPUT", nullptr,
                                                       nullptr, nullptr, 0);
PClassDescriptor PModifierNetworkInstance::dynamicStreamTypeClass("MODIFIERNETWORKINSTANCEDYNAMICSTREAMTYPE",
                                                                  nullptr, nullptr, kStreamTypeAttributes,
                                                                  countOf(kStreamTypeAttributes));
// One word per unique input, whereas the three other word lists of a packet plan hold one per
// packet modifier input.
PClassDescriptor PModifierNetworkInstance::packetSizeIdsClass("MODIFIERNETWORKINSTANCEPACKETSIZEIDS", nullptr,
                                                              nullptr, nullptr, 0);
PClassDescriptor PModifierNetworkInstance::packetSizeSourcesClass("MODIFIERNETWORKINSTANCEPACKETSIZESOURCES",
                                                                  nullptr, nullptr, nullptr, 0);
PClassDescriptor PModifierNetworkInstance::packetClass("MODIFIERNETWORKINSTANCEPACKET", nullptr, nullptr,
                                                       kPacketAttributes, countOf(kPacketAttributes));
PClassDescriptor PModifierNetworkInstance::inputElementSizesClass("MODIFIERNETWORKINSTANCEINPUTELEMENTSIZES",
                                                                  nullptr, nullptr, nullptr, 0);
PClassDescriptor PModifierNetworkInstance::inputRealignFlagsClass("MODIFIERNETWORKINSTANCEINPUTREALIGNFLAGS",
                                                                  nullptr, nullptr, nullptr, 0);

// Reads the attributes, sizes what the children will fill and then moves on to them. The network
// is requested as a link and not dereferenced here, so the counts from the file are compared with
// it later, in onCloneComplete and buildStreamMap.
PResult PModifierNetworkInstance::load(PParser& parser)
{
    uint32_t dynamicCount = 0;
    uint32_t inputCount = 0;
    const char* networkText = nullptr;
    if (!readCount(parser, dynamicStreamCountId, dynamicCount) ||
        !readCount(parser, modifierInputCountId, inputCount) ||
        !parser.readStringAttribute(networkId, networkText)) {
        printf("PModifierNetworkInstance::load : an instance needs \"dynamicStreamCount\", "
               "\"modifierInputCount\" and \"network\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    uint32_t parameters = 0;
    // The plain read tells whether the attribute exists, and readCount below checks its range. A
    // missing count is therefore allowed, while one that is negative or too large ends the load.
    const bool hasParameters = parser.getAttributeValue(parameterCountId, &parameters);
    uint32_t modifiers = 0;
    uint32_t packetModifiers = 0;
    // The same two steps as for the parameter count: missing leaves 0, present but out of range is
    // corrupt data.
    if (parser.getAttributeValue(modifierCountId, &modifiers) &&
        !readCount(parser, modifierCountId, modifiers)) {
        return PE_RESULT_CORRUPT_DATA;
    }
    (void)readWord(parser, packetModifierCountId, packetModifiers);
    if (hasParameters && !readCount(parser, parameterCountId, parameters)) {
        return PE_RESULT_CORRUPT_DATA;
    }
    // The output streams must exist before loadChildren sets their ids, and the parameter storage
    // before it loads values into it.
    PResult result = resizeOutputStreams(dynamicCount);
    if (result == PE_RESULT_NO_ERROR && hasParameters) {
        result = setParameterCount(parameters, this);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PLinkResolver::requestLink(this, networkText, PLinkProxy<PModifierNetwork>(&network));
    }
    if (result == PE_RESULT_NO_ERROR) {
        // The base class reads after the attributes of this class and before its children, the
        // order in which save writes them.
        result = PRenderStreamInstance::load(parser);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    modifierCount = modifiers;
    packetModifierCount = packetModifiers;
    // Each network input has one source pair and one index into the unique inputs, so both arrays
    // take inputCount.
    if (uniqueInputOfInput.setCount(inputCount) != PE_RESULT_NO_ERROR ||
        modifierRecords.setCount(modifiers) != PE_RESULT_NO_ERROR ||
        modifierInputs.setCount(inputCount) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t m = 0; m < modifiers; ++m) {
        *modifierRecords.get(m) = {};
    }
    return loadChildren(parser, dynamicCount, parameters);
}

// Takes the children in the fixed order of save: modifier inputs, dynamic streams, parameter
// values, then the compile element. It tests the current element and does not search, so a
// required element that is out of place ends the load.
PResult PModifierNetworkInstance::loadChildren(PParser& parser, uint32_t dynamicCount, uint32_t)
{
    for (uint32_t i = 0; i < modifierInputs.getCount(); ++i) {
        uint32_t source = 0;
        uint32_t stream = 0;
        if (!parser.isCurrentElement(&modifierInputClass) || !readWord(parser, sourceId, source) ||
            !readWord(parser, streamId, stream)) {
            printf("PModifierNetworkInstance::load : %s: network input %u has no "
                   "MODIFIERNETWORKINSTANCEMODIFIERINPUT with \"source\" and \"stream\"\n",
                   getName(), i);
            return PE_RESULT_CORRUPT_DATA;
        }
        *modifierInputs.get(i) = {source, stream};
        PResult result = stepPast(parser);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // The id is a network output index. It is taken as read here, and layoutOutputBlock later
    // refuses an id for which the network has no output.
    for (uint32_t d = 0; d < dynamicCount; ++d) {
        uint32_t id = 0;
        if (!parser.isCurrentElement(&dynamicStreamClass) || !readWord(parser, idId, id)) {
            printf("PModifierNetworkInstance::load : %s: dynamic stream %u has no "
                   "MODIFIERNETWORKINSTANCEDYNAMICSTREAM with \"id\"\n",
                   getName(), d);
            return PE_RESULT_CORRUPT_DATA;
        }
        PResult result = setDynamicStreamId(d, id);
        if (result == PE_RESULT_NO_ERROR) {
            result = stepPast(parser);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // Value elements are read just when the instance has parameters; without any, the parser stays
    // in front of them.
    while (getParameterCount() != 0 && parser.isCurrentElement(&PShaderParameterValue::inputClass)) {
        PResult result = loadValues(parser, this, 1);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // Without a compile element the load still succeeds, and no stored build is taken over.
    return parser.isCurrentElement(&compileClass) ? loadCompile(parser) : PE_RESULT_NO_ERROR;
}

// Takes over the result of an earlier buildStreamMap. The attributes, packet sizes included, must
// be read before the parser moves on to the child elements. It ends with the same
// PRenderInstance::buildStreamMap call as a new build. Whether the stored data still fits the
// sources is tested later by checkLoadedBuild.
PResult PModifierNetworkInstance::loadCompile(PParser& parser)
{
    uint32_t uniqueCount = 0;
    uint32_t memorySize = 0;
    uint32_t indexCount = 0;
    if (!readCount(parser, uniqueInputCountId, uniqueCount) ||
        !readWord(parser, maxElementCountId, maxElementCount) ||
        !readWord(parser, memorySizeForProcessId, memorySize)) {
        printf(
            "PModifierNetworkInstance::load : %s: MODIFIERNETWORKINSTANCECOMPILE needs \"uniqueInputCount\", "
            "\"maxElementCount\" and \"memorySizeForProcess\"\n",
            getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    (void)readWord(parser, indexCountForProcessId, indexCount);
    setMemorySizeForProcess(memorySize);
    // The sign is kept, because a negative count stands for ushort indices, as in setupStorage.
    setDynamicIndexCount(static_cast<int32_t>(indexCount));
    // Whatever an earlier build held is released before its lists are resized and overwritten.
    releaseUniqueInputLinks();
    clearPacketPlan();
    if (uniqueInputs.setCount(uniqueCount) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The presence of packetCount marks a packet build, even if its value is 0; the
    // packetModifierCount attribute plays no part in this choice.
    const bool packetMode = parser.getAttributeValue(packetCountId, &packetCount);
    if (packetMode) {
        // The sign tells the index width and is no part of the capacity: -16 and 16 both give 16.
        indexCapacity = magnitude(static_cast<int32_t>(indexCount));
        // Has to follow the sizing of uniqueInputs, as packetSizeIds takes its length from there.
        PResult result = loadPacketSizes(parser);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // Leaves the attributes of the compile element behind and goes to its first child.
    if (!parser.nextElement(true)) {
        return PE_RESULT_CORRUPT_DATA;
    }
    // This sum is not stored, so it is made again from the element sizes: 12, 12 and 4 give 28.
    inputBytesPerElement = 0;
    for (uint32_t u = 0; u < uniqueCount; ++u) {
        PModifierUniqueInput& unique = *uniqueInputs.get(u);
        // The file holds no link to the source stream; linkUniqueInputs makes it when
        // checkLoadedBuild runs.
        unique = {};
        if (!parser.isCurrentElement(&uniqueInputClass) ||
            !readWord(parser, uniqueInputSourceId, unique.source) ||
            !readWord(parser, uniqueInputStreamId, unique.stream) ||
            !readWord(parser, uniqueInputElementSizeId, unique.elementSize)) {
            printf("PModifierNetworkInstance::load : %s: unique input %u is missing or incomplete\n",
                   getName(), u);
            return PE_RESULT_CORRUPT_DATA;
        }
        inputBytesPerElement += unique.elementSize;
        PResult result = stepPast(parser);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    bool present = false;
    // The length comes from modifierInputCount. The index values are taken as read; for an
    // instance with output or write-back streams checkLoadedBuild compares them with the number of
    // unique inputs.
    PResult result = readWords(parser, &uniqueModifierInputClass, uniqueInputOfInput.getData(),
                               uniqueInputOfInput.getCount(), present);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // One type element per output stream, in stream order. The lookup sits inside the condition so
    // that a missing attribute and an unknown name take the same error path.
    for (uint32_t d = 0; d < outputStreams.getCount(); ++d) {
        const char* name = nullptr;
        const PRenderType* renderType = nullptr;
        if (!parser.isCurrentElement(&dynamicStreamTypeClass) || !parser.readStringAttribute(typeId, name) ||
            (renderType = PRenderType::findRenderType(name)) == nullptr) {
            printf("PModifierNetworkInstance::load : %s: output stream %u has no known render type\n",
                   getName(), d);
            return PE_RESULT_CORRUPT_DATA;
        }
        result = setDynamicStreamRenderType(d, renderType);
        if (result == PE_RESULT_NO_ERROR) {
            result = stepPast(parser);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    if (packetMode) {
        result = loadPacketPlan(parser);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // The parser has to stand at the end marker of the compile element, so a surplus or unknown
    // child makes the load fail. The second move steps past the element.
    if (parser.getCurrentElement() != PParser::getEndMarker() || !parser.nextElement(true)) {
        return parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : PE_RESULT_CORRUPT_DATA;
    }
    (void)PRenderInstance::buildStreamMap();
    return PE_RESULT_NO_ERROR;
}

// The packet sizes of the compile element; the arrays they size are filled by loadPacketPlan.
PResult PModifierNetworkInstance::loadPacketSizes(PParser& parser)
{
    // These two size arrays and so go through readCount and its limit, unlike the byte sizes.
    uint32_t sizeCount = 0;
    uint32_t inputCount = 0;
    // All five are required, and saveCompile writes them even when they are 0.
    // maxPacketIndexOutputSize is left out at 0 and is therefore read below without a check.
    if (!readWord(parser, maxPacketOutputSizeId, maxPacketOutputSize) ||
        !readWord(parser, maxTemporaryBufferSizeId, maxTemporaryBufferSize) ||
        !readWord(parser, totalInputPacketSizeId, totalInputPacketSize) ||
        !readCount(parser, packetSizeCountId, sizeCount) ||
        !readCount(parser, packetModifierInputCountId, inputCount)) {
        printf(
            "PModifierNetworkInstance::load : %s: MODIFIERNETWORKINSTANCECOMPILE of a packet instance needs "
            "\"maxPacketOutputSize\", \"maxTemporaryBufferSize\", \"totalInputPacketSize\", "
            "\"packetSizeCount\" and \"packetModifierInputCount\"\n",
            getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    (void)readWord(parser, maxPacketIndexOutputSizeId, maxPacketIndexOutputSize);
    // packetSizeIds has one word per unique input, packetInputs one entry per packet size, and the
    // other three have one word per packet modifier input. With 3 unique inputs, 2 packet sizes
    // and 5 modifier inputs the lengths are 3, 2, 5, 5 and 5.
    if (packetSizeIds.setCount(uniqueInputs.getCount()) != PE_RESULT_NO_ERROR ||
        packetInputs.setCount(sizeCount) != PE_RESULT_NO_ERROR ||
        packetSizeSources.setCount(inputCount) != PE_RESULT_NO_ERROR ||
        inputElementSizes.setCount(inputCount) != PE_RESULT_NO_ERROR ||
        inputRealignFlags.setCount(inputCount) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    return PE_RESULT_NO_ERROR;
}

// The packet arrays after the stream types. Element sizes and realign flags may be left out; the
// completion computes them then.
PResult PModifierNetworkInstance::loadPacketPlan(PParser& parser)
{
    bool present = false;
    PResult result =
        readWords(parser, &packetSizeIdsClass, packetSizeIds.getData(), packetSizeIds.getCount(), present);
    // An empty array may lack its element, because savePacketPlan writes none for it; an array
    // with entries must have one.
    if (result == PE_RESULT_NO_ERROR && !present && packetSizeIds.getCount() != 0) {
        printf("PModifierNetworkInstance::load : %s: the packet plan has no "
               "MODIFIERNETWORKINSTANCEPACKETSIZEIDS\n",
               getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = readWords(parser, &packetSizeSourcesClass, packetSizeSources.getData(),
                           packetSizeSources.getCount(), present);
    }
    if (result == PE_RESULT_NO_ERROR && !present && packetSizeSources.getCount() != 0) {
        printf("PModifierNetworkInstance::load : %s: the packet plan has no "
               "MODIFIERNETWORKINSTANCEPACKETSIZESOURCES\n",
               getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // A failed step ends the loop through result, and the tests below then skip the rest and
    // return it.
    for (uint32_t c = 0; c < packetInputs.getCount() && result == PE_RESULT_NO_ERROR; ++c) {
        PModifierPacketInput& packetInput = *packetInputs.get(c);
        if (!parser.isCurrentElement(&packetClass) ||
            !readWord(parser, packetInputSourceId, packetInput.source) ||
            !readWord(parser, packetInputListId, packetInput.list)) {
            printf("PModifierNetworkInstance::load : %s: packet size %u has no MODIFIERNETWORKINSTANCEPACKET "
                   "with "
                   "\"packetInputSource\" and \"packetInputList\"\n",
                   getName(), c);
            return PE_RESULT_CORRUPT_DATA;
        }
        result = stepPast(parser);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = readWords(parser, &inputElementSizesClass, inputElementSizes.getData(),
                           inputElementSizes.getCount(), present);
    }
    // An empty array marks the sizes as missing. Keeping the count set by loadPacketSizes would
    // pass off words that were not read as loaded ones.
    if (result == PE_RESULT_NO_ERROR && !present) {
        inputElementSizes.shrink(0);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = readWords(parser, &inputRealignFlagsClass, inputRealignFlags.getData(),
                           inputRealignFlags.getCount(), present);
    }
    // Same rule as for the element sizes; either list can be left out without the other.
    if (result == PE_RESULT_NO_ERROR && !present) {
        inputRealignFlags.shrink(0);
    }
    return result;
}

// Writes what load reads, in the same order: attributes, base class, modifier inputs, dynamic
// streams, parameter values and last the compile element. Each step runs just while result is
// still free of errors, so the first failure is the one returned.
PResult PModifierNetworkInstance::save(PParser& parser)
{
    PResult result = writeInteger(parser, dynamicStreamCountId, outputStreams.getCount());
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, modifierInputCountId, modifierInputs.getCount());
    }
    // Left out at 0, which load takes as an instance without parameters.
    if (result == PE_RESULT_NO_ERROR && getParameterCount() != 0) {
        result = writeInteger(parser, parameterCountId, getParameterCount());
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, modifierCountId, modifierCount);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, packetModifierCountId, packetModifierCount);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeLinkAttribute(networkId, PAttributeType::Link,
                                           PLinkProxy<PModifierNetwork>(&network));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PRenderStreamInstance::save(parser);
    }
    // loadChildren expects exactly as many elements as modifierInputCount says, so the attribute
    // above and this loop must use the same array.
    for (uint32_t i = 0; i < modifierInputs.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.beginElement(&modifierInputClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = writeInteger(parser, sourceId, modifierInputs.get(i)->source);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = writeInteger(parser, streamId, modifierInputs.get(i)->stream);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    for (uint32_t d = 0; d < outputStreams.getCount() && result == PE_RESULT_NO_ERROR; ++d) {
        result = parser.beginElement(&dynamicStreamClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = writeInteger(parser, idId, outputStreams.getStream(d)->getId());
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = saveValues(parser);
    }
    // A build is stored just while the stream map is valid; otherwise the file holds the bindings
    // alone.
    if (result == PE_RESULT_NO_ERROR && isStreamMapValid() && network != nullptr) {
        result = saveCompile(parser);
    }
    return result;
}

// Counterpart of loadCompile. The attributes come before the first child element, and the children
// follow as unique inputs, input indices, stream types and packet plan.
PResult PModifierNetworkInstance::saveCompile(PParser& parser)
{
    PResult result = parser.beginElement(&compileClass);
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, uniqueInputCountId, uniqueInputs.getCount());
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, maxElementCountId, maxElementCount);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, memorySizeForProcessId, getMemorySizeForProcess());
    }
    // Left out at 0, the value loadCompile starts from. A count for ushort indices is written with
    // its minus sign.
    if (result == PE_RESULT_NO_ERROR && getIndexCountForProcess() != 0) {
        result =
            writeInteger(parser, indexCountForProcessId, static_cast<uint32_t>(getIndexCountForProcess()));
    }
    // A written packetCount makes loadCompile read a packet build, so this block has to be skipped
    // for an instance without packet modifiers.
    if (packetModifierCount != 0) {
        const struct
        {
            uint32_t id;
            uint32_t value;
        } sizes[] = {{packetCountId, packetCount},
                     {maxPacketOutputSizeId, maxPacketOutputSize},
                     {maxPacketIndexOutputSizeId, maxPacketIndexOutputSize},
                     {maxTemporaryBufferSizeId, maxTemporaryBufferSize},
                     {totalInputPacketSizeId, totalInputPacketSize},
                     {packetSizeCountId, packetInputs.getCount()},
                     {packetModifierInputCountId, packetSizeSources.getCount()}};
        for (const auto& size : sizes) {
            // Zeros are written too, because loadPacketSizes fails on a missing value.
            // maxPacketIndexOutputSize is the exception and may be absent.
            if (result == PE_RESULT_NO_ERROR && (size.value != 0 || size.id != maxPacketIndexOutputSizeId)) {
                result = writeInteger(parser, size.id, size.value);
            }
        }
    }
    for (uint32_t u = 0; u < uniqueInputs.getCount() && result == PE_RESULT_NO_ERROR; ++u) {
        const PModifierUniqueInput& unique = *uniqueInputs.get(u);
        result = parser.beginElement(&uniqueInputClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = writeInteger(parser, uniqueInputSourceId, unique.source);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = writeInteger(parser, uniqueInputStreamId, unique.stream);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = writeInteger(parser, uniqueInputElementSizeId, unique.elementSize);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        // Written even without inputs; loadCompile then reads no words and steps past the element.
        result = writeWords(parser, &uniqueModifierInputClass, uniqueInputOfInput.getData(),
                            uniqueInputOfInput.getCount());
    }
    // The type names come from the block, where layoutOutputBlock or loadCompile has put the
    // render types.
    PDataBlock* block = outputStreams.getBlock();
    for (uint32_t d = 0; d < outputStreams.getCount() && result == PE_RESULT_NO_ERROR; ++d) {
        const PDataBlockStream* definition = block != nullptr ? block->getStream(d) : nullptr;
        result = parser.beginElement(&dynamicStreamTypeClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(typeId, PAttributeType::String,
                                              definition != nullptr ? definition->renderType->getName() : "");
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    if (result == PE_RESULT_NO_ERROR && packetModifierCount != 0) {
        result = savePacketPlan(parser);
    }
    return result == PE_RESULT_NO_ERROR ? parser.endElement(&compileClass) : result;
}

// Arrays without entries get no element, which loadPacketPlan accepts. The lengths of the others
// follow from the unique input count and the sizes saveCompile has written.
PResult PModifierNetworkInstance::savePacketPlan(PParser& parser)
{
    PResult result = PE_RESULT_NO_ERROR;
    if (packetSizeIds.getCount() != 0) {
        result = writeWords(parser, &packetSizeIdsClass, packetSizeIds.getData(), packetSizeIds.getCount());
    }
    if (result == PE_RESULT_NO_ERROR && packetSizeSources.getCount() != 0) {
        result = writeWords(parser, &packetSizeSourcesClass, packetSizeSources.getData(),
                            packetSizeSources.getCount());
    }
    for (uint32_t c = 0; c < packetInputs.getCount() && result == PE_RESULT_NO_ERROR; ++c) {
        result = parser.beginElement(&packetClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = writeInteger(parser, packetInputSourceId, packetInputs.get(c)->source);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = writeInteger(parser, packetInputListId, packetInputs.get(c)->list);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    if (result == PE_RESULT_NO_ERROR && inputElementSizes.getCount() != 0) {
        result = writeWords(parser, &inputElementSizesClass, inputElementSizes.getData(),
                            inputElementSizes.getCount());
    }
    if (result == PE_RESULT_NO_ERROR && inputRealignFlags.getCount() != 0) {
        result = writeWords(parser, &inputRealignFlagsClass, inputRealignFlags.getData(),
                            inputRealignFlags.getCount());
    }
    return result;
}

// Brings a loaded or cloned instance in line with its network. The order matters: first the shader
// map, the records and the packet path, then parameters and write-back streams, then the base
// class, and last the check of the stored build. Without a network just the base class step runs.
PResult PModifierNetworkInstance::onCloneComplete()
{
    PResult result = PE_RESULT_NO_ERROR;
    if (network != nullptr) {
        if (shaderMap.getCount() == 0) {
            // Loaded: the shader inputs find their output streams by render type, the others keep
            // the stored source streams.
            deriveShaderMap();
        }
        // A network input without a source pair could not be fed, so fewer pairs than inputs is an
        // error; surplus pairs are accepted at this point.
        if (modifierInputs.getCount() < network->getNetworkInputCount()) {
            return PE_RESULT_NOT_INITIALIZED;
        }
        // The network decides the number of modifiers. When the count from the file differs, the
        // records are resized and all of them reset.
        if (modifierRecords.getCount() != network->getModifierCount()) {
            if (modifierRecords.setCount(network->getModifierCount()) != PE_RESULT_NO_ERROR) {
                return PE_RESULT_OUT_OF_MEMORY;
            }
            for (uint32_t m = 0; m < modifierRecords.getCount(); ++m) {
                *modifierRecords.get(m) = {};
            }
        }
        if (packetModifierCount != network->getPacketModifierCount()) {
            // The network decides the draw path; a build stored for the other one is made again.
            packetModifierCount = network->getPacketModifierCount();
            clearStreamMap();
        }
        // Parameter storage made for another number of unique parameters does not fit the network
        // and is sized again.
        if (parameterDefinitionCount != network->getUniqueParameterCount()) {
            result = sizeParameters();
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = setupWritebackStreams();
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PRenderStreamInstance::onCloneComplete();
    }
    if (result != PE_RESULT_NO_ERROR || network == nullptr) {
        return result;
    }
    // deriveShaderMap returns nothing, so a failure to size the map shows up here, as an empty map
    // for a shader that has stream inputs.
    if (getShaderGroup() != nullptr && getShaderGroup()->getStreamInputCount() != 0 &&
        shaderMap.getCount() == 0) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    // A build that does not pass its checks is dropped, so the instance is not drawn with it; a
    // later build makes it again from the sources.
    result = checkLoadedBuild();
    // The error is still returned after the clearing, so the caller learns that the stored build
    // was dropped.
    if (result != PE_RESULT_NO_ERROR) {
        clearStreamMap();
    }
    return result;
}

// Tests a stored build against the sources and the network as they are now, then makes what the
// file does not hold: links, descriptor size and parameter scratch. Later steps use values that
// earlier ones have tested, so the order must be kept.
PResult PModifierNetworkInstance::checkLoadedBuild()
{
    for (uint32_t u = 0; u < uniqueInputs.getCount(); ++u) {
        PModifierUniqueInput& unique = *uniqueInputs.get(u);
        const PRenderDataSource* source = getSource(unique.source);
        const PRenderStream* stream = source != nullptr ? source->getStream(unique.stream) : nullptr;
        const PDataType* type = stream != nullptr ? stream->getDataType() : nullptr;
        // A missing source, stream or data type leaves type null and counts as a mismatch, just
        // like another element size.
        if (type == nullptr || type->getSize() != unique.elementSize) {
            printf("PModifierNetworkInstance : %s: unique input %u no longer matches its source stream\n",
                   getName(), u);
            return PE_RESULT_CORRUPT_DATA;
        }
        if (stream->getElementCount() < maxElementCount) {
            // A stored build that would read past its sources is made again from them.
            clearStreamMap();
            // The map had to be cleared before this call, since buildStreamMap returns at once on
            // a valid one. The new build then goes through the same checks.
            PResult result = buildStreamMap();
            return result == PE_RESULT_NO_ERROR ? checkLoadedBuild() : result;
        }
    }
    PResult result = packetModifierCount != 0 ? checkLoadedPacketPlan() : PE_RESULT_NO_ERROR;
    if (result == PE_RESULT_NO_ERROR) {
        // Has to run before the data type loop below, which reads renderStream of the unique
        // inputs.
        result = linkUniqueInputs();
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (modifierInputs.getCount() != 0 && uniqueInputOfInput.getCount() != modifierInputs.getCount()) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    // The inputs of an instance that runs jobs are checked, also with write-back streams alone: its
    // jobs index the unique inputs with these values.
    const bool runsJobs = outputStreams.getCount() != 0 || writebackStreams.getCount() != 0;
    for (uint32_t i = 0; runsJobs && i < uniqueInputOfInput.getCount(); ++i) {
        // These indices come from the file. The test must stay ahead of the next loop, which uses
        // them on uniqueInputs, and the result of getNetworkInput, without a test of its own. With
        // 3 unique inputs an index of 2 passes and 3 is refused.
        if (*uniqueInputOfInput.get(i) >= uniqueInputs.getCount() || network->getNetworkInput(i) == nullptr) {
            printf("PModifierNetworkInstance : %s: network input %u has no unique input\n", getName(), i);
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    if (outputStreams.getCount() != 0) {
        for (uint32_t i = 0; i < uniqueInputOfInput.getCount(); ++i) {
            const PModifierNetworkStream* input = network->getNetworkInput(i);
            const PRenderStream* stream = uniqueInputs.get(*uniqueInputOfInput.get(i))->renderStream;
            const uint32_t wanted =
                network->getEntry(input->modifier)->modifier->getInput(input->index)->dataTypeId;
            // The element sizes were compared above, but two data types can have the same size, so
            // the ids are compared as well.
            if (stream == nullptr || stream->getDataType() == nullptr ||
                stream->getDataType()->getId() != wanted) {
                printf(
                    "PModifierNetworkInstance : %s: network input %u reads a stream of another data type\n",
                    getName(), i);
                return PE_RESULT_CORRUPT_DATA;
            }
        }
        // The stored memory size serves as the limit, where a new build uses the one it has just
        // computed.
        result = layoutOutputBlock(getMemorySizeForProcess());
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // Not part of the file. It counts unique and packet inputs, so it is computed after both have
    // passed their checks.
    descriptorSize = computeDescriptorSize();
    // Scratch that is already there is kept. A failed allocation is returned at the end, after the
    // stream map has been applied.
    if (parameterScratch == nullptr) {
        result = allocateParameterScratch();
    }
    applyStreamMap();
    updateStreamHash();
    countOutputs();
    return result;
}

} // namespace Ruviv
