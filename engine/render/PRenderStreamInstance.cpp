/*
 * Draws geometry whose vertex streams come from a list of data sources and whose indices or
 * primitive come from a separate one. A stream map holds a source number and a stream number per
 * shader input: autoMapStreams fills it by render type, and buildStreamMap turns it into the
 * streams set on the instance. Sources must be in place before map entries, because changing a
 * source clears the entries that name it. Once links complete, the index range is checked against
 * the vertex streams. The multi-instance variant draws the same data a stored number of times.
 */
#include "render/PRenderStreamInstance.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderInterface.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderProgram.h"
#include "render/detail/PLinkArrayPolicy.h"
#include "render/detail/PLocalBlock.h"

#include <vector>

namespace Ruviv {

namespace {

// The attribute tables below hold the addresses of these ids, and the load and save methods pass
// the ids to the parser to name an attribute.
uint32_t sourceCountId = 0;
uint32_t indicesId = 0;
uint32_t sourceLinkId = 0;
uint32_t sourceIndexId = 0;
uint32_t streamIndexId = 0;
uint32_t instanceCountId = 0;

const PAttributeDescriptor kInstanceAttributes[] = {
    {"sourceCount", &sourceCountId, PAttributeType::Integer},
    {"indices", &indicesId, PAttributeType::String},
};
const PAttributeDescriptor kSourceAttributes[] = {
    {"source", &sourceLinkId, PAttributeType::String},
};
const PAttributeDescriptor kStreamMapAttributes[] = {
    {"sourceID", &sourceIndexId, PAttributeType::Integer},
    {"streamID", &streamIndexId, PAttributeType::Integer},
};
const PAttributeDescriptor kMultiInstanceAttributes[] = {
    {"instanceCount", &instanceCountId, PAttributeType::Integer},
};

// Sources of one instance read from a file: more is a damaged count (the array is sized first).
constexpr uint32_t kMaxLoadedSourceCount = 65536;

// Map entries only: assigned inputs at or above this are never taken again.
constexpr int32_t kAssignedInputLimit = 1000;

// One stream that autoMapStreams can give to a shader input. assignedInput is the last input it
// was given to, or -1 while it is unused, which makes unused streams win over used ones.
struct Candidate
{
    uint32_t sourceIndex;
    uint32_t streamIndex;
    const PRenderType* renderType;
    int32_t assignedInput;
};

} // namespace

PClassDescriptor
    PRenderStreamInstance::classDescriptor("RENDERSTREAMINSTANCE", &createInstance<PRenderStreamInstance>,
                                           &PRenderInstance::classDescriptor, kInstanceAttributes,
                                           sizeof(kInstanceAttributes) / sizeof(kInstanceAttributes[0]));
// This descriptor and the next have neither a factory nor a parent class: they describe the child
// elements that save writes and load matches, not objects that can be created.
PClassDescriptor PRenderStreamInstance::sourceClass("RENDERINSTANCESOURCE", nullptr, nullptr,
                                                    kSourceAttributes,
                                                    sizeof(kSourceAttributes) / sizeof(kSourceAttributes[0]));
PClassDescriptor
    PRenderStreamInstance::streamMapClass("RENDERINSTANCESTREAM", nullptr, nullptr, kStreamMapAttributes,
                                          sizeof(kStreamMapAttributes) / sizeof(kStreamMapAttributes[0]));
PClassDescriptor PRenderStreamMultiInstance::classDescriptor("RENDERSTREAMMULTIINSTANCE",
                                                             &createInstance<PRenderStreamMultiInstance>,
                                                             &PRenderStreamInstance::classDescriptor,
                                                             kMultiInstanceAttributes,
                                                             sizeof(kMultiInstanceAttributes) /
                                                                 sizeof(kMultiInstanceAttributes[0]));

PRenderStreamInstance::PRenderStreamInstance(PDatabase* database, const char* name)
    : PRenderInstance(database, name)
{
}

PRenderStreamInstance::~PRenderStreamInstance()
{
    // The links go first, while the sources array that holds them still exists. The map is a raw
    // aligned allocation, so it has to be freed by hand.
    releaseSourceLinks();
    PMemory::freeAligned(streamMap);
}

PRenderDataSource* PRenderStreamInstance::getSource(uint32_t i) const
{
    // Null means either an index past the end or a slot with no source linked; callers that need
    // to tell them apart must check the count.
    PRenderDataSource* const* entry = sources.get(i);
    return entry != nullptr ? *entry : nullptr;
}

PRenderStreamMapEntry PRenderStreamInstance::getStreamMapEntry(uint32_t k) const
{
    // An index past the map gives a default entry, so save and cloneUserData can walk all streams
    // even if the map is shorter.
    return k < streamMapCount ? streamMap[k] : PRenderStreamMapEntry{};
}

// Makes room for at least n entries. The map grows or is freed whole, but is not cut down: with 8
// entries, asking for 5 leaves 8. Existing entries keep their values and new ones start as
// defaults.
PResult PRenderStreamInstance::resizeStreamMap(uint32_t n)
{
    if (n == 0) {
        PMemory::freeAligned(streamMap);
        streamMap = nullptr;
        streamMapCount = 0;
        return PE_RESULT_NO_ERROR;
    }
    if (n <= streamMapCount) {
        return PE_RESULT_NO_ERROR;
    }
    auto* grown = static_cast<PRenderStreamMapEntry*>(
        PMemory::allocateAligned(sizeof(PRenderStreamMapEntry) * n, alignof(PRenderStreamMapEntry)));
    // The old map has not been touched yet, so running out of memory leaves the instance as it
    // was.
    if (grown == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t k = 0; k < n; ++k) {
        grown[k] = k < streamMapCount ? streamMap[k] : PRenderStreamMapEntry{};
    }
    PMemory::freeAligned(streamMap);
    streamMap = grown;
    streamMapCount = n;
    return PE_RESULT_NO_ERROR;
}

// The map is enlarged before the base class takes the new count, so a failed allocation leaves the
// stream count unchanged and the map covers the streams once it has grown. Going from 8 streams to
// 5 skips the map; going to 0 frees it.
PResult PRenderStreamInstance::setStreamCount(uint32_t n)
{
    PResult result = n > getStreamCount() || n == 0 ? resizeStreamMap(n) : PE_RESULT_NO_ERROR;
    return result == PE_RESULT_NO_ERROR ? PRenderInstance::setStreamCount(n) : result;
}

// Releases the links but leaves the slots, so the source count is the same afterwards. Streams set
// on the instance belong to the base class and are not released here.
void PRenderStreamInstance::releaseSourceLinks()
{
    (void)releaseLink(this, indices);
    for (uint32_t i = 0; i < sources.getCount(); ++i) {
        (void)releaseLink(this, *sources.get(i));
    }
}

// With keep false and no growth, every source link is released first, including those in slots
// that remain: going from 4 sources to 3 drops all 4 links, not just the last. load uses it this
// way to start afresh; addSource and cloneUserData pass true.
PResult PRenderStreamInstance::resizeSources(uint32_t n, bool keep)
{
    if (n <= sources.getCount() && !keep) {
        for (uint32_t i = 0; i < sources.getCount(); ++i) {
            (void)releaseLink(this, *sources.get(i));
        }
    }
    detail::PLinkArrayPolicy<PRenderDataSource> policy(this, true);
    return sources.setCount(n, policy);
}

// Appends a slot and fills it through setSource, so the new source must pass the same checks
// against the others. With 2 sources the array grows to 3 and the source goes to index 2; if it is
// refused, the array goes back to 2 and the caller gets the reason for the refusal.
PResult PRenderStreamInstance::addSource(PRenderDataSource* source, PLinkHandler& handler)
{
    const uint32_t count = sources.getCount();
    PResult result = resizeSources(count + 1, true);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    result = setSource(count, source, handler);
    if (result != PE_RESULT_NO_ERROR) {
        (void)resizeSources(count, true);
    }
    return result;
}

PResult PRenderStreamInstance::setStreamMapEntry(uint32_t k, uint32_t sourceIndex, uint32_t streamIndex)
{
    // The index must lie inside both the stream count and the map, because the map can be longer
    // than the stream count. The stream index is not checked here; buildStreamMap finds out
    // whether the source has such a stream.
    if (k >= getStreamCount() || k >= streamMapCount || sourceIndex >= sources.getCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    streamMap[k] = PRenderStreamMapEntry{sourceIndex, streamIndex};
    return PE_RESULT_NO_ERROR;
}

namespace {

// Streams that do not hold vertex data, and per-instance streams (one element per drawn copy),
// neither give the vertex count nor bound the index values.
bool countsAsVertices(const PRenderStream& stream)
{
    // A stream without a render type counts as vertex data.
    const PRenderType* type = stream.getRenderType();
    return type == nullptr || (!type->isNotVertexData() && !type->isPerInstance());
}

} // namespace

// Takes the count of the first vertex stream that has elements, in stream order, not the smallest
// one. If stream 0 is per-instance, stream 1 is empty and stream 2 has 24 elements, the answer is
// 24. Without such a stream it is 0.
uint32_t PRenderStreamInstance::getVertexCount() const
{
    for (uint32_t k = 0; k < getStreamCount(); ++k) {
        const PRenderStream* stream = getArrayEntry(k);
        if (stream == nullptr || !countsAsVertices(*stream)) {
            continue;
        }
        if (const uint32_t count = stream->getElementCount(); count != 0) {
            return count;
        }
    }
    return 0;
}

// Fills the map by matching each shader input to a source stream of the same render type. It
// writes map entries only; the streams themselves change when buildStreamMap runs. With
// requireAll, the first input without a match ends the work, and entries written before it stay
// written. Without it, such an input keeps its old entry.
PResult PRenderStreamInstance::autoMapStreams(bool requireAll)
{
    PShaderGroup* group = getShaderGroup();
    if (group == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    std::vector<Candidate> candidates;
    for (uint32_t i = 0; i < sources.getCount(); ++i) {
        const PRenderDataSource* source = getSource(i);
        // Sources made of packets offer no candidates, so an instance that has only such sources
        // ends with insufficient data.
        if (source == nullptr || source->hasPackets()) {
            continue;
        }
        for (uint32_t j = 0; j < source->getStreamCount(); ++j) {
            if (const PRenderStream* stream = source->getStream(j)) {
                candidates.push_back(Candidate{i, j, stream->getRenderType(), -1});
            }
        }
    }
    if (candidates.empty()) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    // Inputs past the stream count have no map entry.
    const uint32_t inputs =
        std::min(group->getStreamInputCount(), std::min(getStreamCount(), streamMapCount));
    for (uint32_t k = 0; k < inputs; ++k) {
        const PShaderStreamInput* input = group->getStreamInput(k);
        // Picks the matching stream whose last use lies furthest back. With streams A and B of one
        // type and three inputs of that type, input 0 takes A (both at -1, the first wins), input
        // 1 takes B (-1 is below 0), and input 2 takes A again (0 is below 1).
        Candidate* best = nullptr;
        for (Candidate& candidate : candidates) {
            const int32_t limit = best != nullptr ? best->assignedInput : kAssignedInputLimit;
            if (candidate.renderType == input->renderType && candidate.assignedInput < limit) {
                best = &candidate;
            }
        }
        if (best == nullptr) {
            if (requireAll) {
                return PE_RESULT_INSUFFICIENT_INFORMATION;
            }
            continue;
        }
        // Recording the input number is what sends the next input of the same type to another
        // stream. The pointer into the vector stays valid because nothing is added to it during
        // this loop.
        best->assignedInput = static_cast<int32_t>(k);
        streamMap[k] = PRenderStreamMapEntry{best->sourceIndex, best->streamIndex};
    }
    return PE_RESULT_NO_ERROR;
}

// Forgets every map entry that names source i and clears the matching streams, so the instance no
// longer draws from that source. Entries beyond the stream count are reset too, but they have no
// stream to clear.
void PRenderStreamInstance::unmapSource(uint32_t i)
{
    for (uint32_t k = 0; k < streamMapCount; ++k) {
        if (streamMap[k].sourceIndex != i) {
            continue;
        }
        streamMap[k] = PRenderStreamMapEntry{};
        if (k < getStreamCount()) {
            (void)setStream(k, nullptr, getDefaultLinkHandler());
        }
    }
}

// Unmapping comes first because the streams taken from the old source have to go before the slot
// points elsewhere. The index is not checked here, so callers must have done that. Linking the
// same source again also clears its entries, so the map has to be filled anew afterwards.
PResult PRenderStreamInstance::unmapAndLinkSource(uint32_t i, PRenderDataSource* source,
                                                  PLinkHandler& handler)
{
    unmapSource(i);
    return Ruviv::setLink(handler, this, source, *sources.get(i));
}

// Puts a source in a slot after comparing it with every other linked source. Sources must agree in
// packet count and, unless the new one has packets, in the element count of their first streams:
// 24 elements beside 36 is refused. A refusal leaves the slot and the map as they were. A null
// source skips the checks and empties the slot.
PResult PRenderStreamInstance::setSource(uint32_t i, PRenderDataSource* source, PLinkHandler& handler)
{
    if (i >= sources.getCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (source != nullptr) {
        const PRenderStream* first = PRenderDataSource::getFirstStream(source);
        for (uint32_t j = 0; j < sources.getCount(); ++j) {
            const PRenderDataSource* other = getSource(j);
            // The slot being replaced is left out, so a new source need not match the one it
            // pushes out.
            if (j == i || other == nullptr) {
                continue;
            }
            const PRenderStream* otherFirst = PRenderDataSource::getFirstStream(other);
            if (!source->hasPackets() && first != nullptr && otherFirst != nullptr &&
                first->getElementCount() != otherFirst->getElementCount()) {
                return PE_RESULT_INVALID_ARGUMENT;
            }
            if (source->getPacketCount() != other->getPacketCount()) {
                return PE_RESULT_INVALID_ARGUMENT;
            }
        }
    }
    return unmapAndLinkSource(i, source, handler);
}

// The index source is kept apart from the vertex sources: it has no map entry and is not compared
// with their element counts.
PResult PRenderStreamInstance::setIndices(PRenderDataSource* source, PLinkHandler& handler)
{
    return Ruviv::setLink(handler, this, source, indices);
}

// Brings the map and the instance's streams into agreement, in whichever direction is needed. A
// stream already set wins, and its entry is worked out from its place in the owning source. Where
// no stream is set, the entry decides which stream is linked. A map already marked valid is left
// alone.
PResult PRenderStreamInstance::buildStreamMap()
{
    if (isStreamMapValid()) {
        return PE_RESULT_NO_ERROR;
    }
    for (uint32_t k = 0; k < getStreamCount() && k < streamMapCount; ++k) {
        PRenderStreamMapEntry& entry = streamMap[k];
        if (PRenderStream* stream = getArrayEntry(k)) {
            PObject* owner = stream->getOwner();
            // A stream not owned by a data source cannot be expressed as a source and stream
            // number, so its entry stays as it is.
            if (owner == nullptr || !owner->isA(&PRenderDataSource::classDescriptor)) {
                continue;
            }
            const auto* source = static_cast<const PRenderDataSource*>(owner);
            for (uint32_t i = 0; i < sources.getCount(); ++i) {
                if (getSource(i) == source) {
                    entry.sourceIndex = i;
                    break;
                }
            }
            for (uint32_t j = 0; j < source->getStreamCount(); ++j) {
                if (source->getStream(j) == stream) {
                    entry.streamIndex = j;
                    break;
                }
            }
            continue;
        }
        // Stays null for an unmapped entry or a source that is not there, and the input is then
        // left without a stream. A source that exists but lacks the numbered stream is an error
        // instead.
        PRenderStream* mapped = nullptr;
        if (const PRenderDataSource* source = entry.sourceIndex != PRenderStreamMapEntry::kUnmapped
                                                  ? getSource(entry.sourceIndex)
                                                  : nullptr) {
            mapped = source->getStream(entry.streamIndex);
            if (mapped == nullptr) {
                printf("PRenderStreamInstance::buildStreamMap : %s: source %u has no stream %u\n", getName(),
                       entry.sourceIndex, entry.streamIndex);
                return PE_RESULT_INSUFFICIENT_DATA;
            }
        }
        PResult result = setStream(k, mapped, getDefaultLinkHandler());
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PRenderInstance::buildStreamMap();
}

// Clears the streams but keeps the map entries, so a later buildStreamMap can set the streams
// again from them.
void PRenderStreamInstance::clearStreamMap()
{
    if (!isStreamMapValid()) {
        return;
    }
    PRenderInstance::clearStreamMap();
    for (uint32_t k = 0; k < getStreamCount(); ++k) {
        (void)setStream(k, nullptr, getDefaultLinkHandler());
    }
}

// Remaps only when asked to and when the new instance brings a different shader group, since the
// inputs belong to the group. In other cases the base class's result is returned.
PResult PRenderStreamInstance::setShaderInstance(PShaderInstance* instance, bool remap)
{
    // Read before the base call, which can replace the shader instance and with it the group.
    PShaderGroup* oldGroup = getShaderGroup();
    PResult result = PRenderInstance::setShaderInstance(instance, remap);
    if (result != PE_RESULT_NO_ERROR || instance == nullptr || instance->getShaderGroup() == oldGroup ||
        !remap) {
        return result;
    }
    // The new map is worked out before the old streams are cleared, so when an input finds no
    // match the old streams are still set.
    result = autoMapStreams(true);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Clearing has to come before building: buildStreamMap lets a set stream decide its entry, so
    // old streams would overwrite the entries just chosen.
    clearStreamMap();
    return buildStreamMap();
}

// Checks that the indices stay within the shortest vertex stream. With streams of 24 and 36
// elements, index values may run from 0 to 23. Empty streams and those that do not count as
// vertices set no limit. An instance with no streams linked passes, as there is nothing to
// compare.
bool PRenderStreamInstance::validate() const
{
    // An index source without indices draws its vertices in order: there is no range to check.
    const PRenderIndexSource* indexSource = indices != nullptr ? indices->getIndexSource() : nullptr;
    if (indices == nullptr || (indexSource != nullptr && indexSource->getCount() == 0)) {
        return true;
    }
    uint32_t smallest = 0;
    bool linked = false;
    for (uint32_t k = 0; k < getStreamCount(); ++k) {
        const PRenderStream* stream = getArrayEntry(k);
        if (stream == nullptr) {
            continue;
        }
        linked = true;
        const uint32_t count = stream->getElementCount();
        if (countsAsVertices(*stream) && count != 0 && (smallest == 0 || count < smallest)) {
            smallest = count;
        }
    }
    if (!linked) {
        return true;
    }
    bool valid = true;
    // This test also guards the subtraction below: with no vertices, smallest - 1 would wrap to
    // the largest 32-bit value and let any index pass.
    if (smallest == 0) {
        printf("Streams supply no vertices but index source references some\n");
        valid = false;
    } else if (indexSource != nullptr) {
        valid = indexSource->validateIndexRange(0, smallest - 1);
    }
    if (!valid) {
        printf("Render stream instance validation failed\n");
    }
    return valid;
}

PResult PRenderStreamInstance::onCloneComplete()
{
    PResult result = PRenderInstance::onCloneComplete();
    // Checked once: the links of an instance complete once, and the hook may run again for other
    // databases completing.
    if (!validated) {
        // Set before the check runs, so a failed check is not repeated either. The failure is kept
        // in validationFailed and does not change the result returned.
        validated = true;
        validationFailed = !validate();
        if (validationFailed) {
            printf("PRenderStreamInstance: %s is not drawn: its indices do not fit its vertices\n",
                   getName());
        }
    }
    return result;
}

// Ignores its arguments and reports success, as finishHook does.
bool PRenderStreamInstance::prepareHook(uintptr_t, uintptr_t, uintptr_t)
{
    return true;
}

bool PRenderStreamInstance::finishHook(uintptr_t)
{
    return true;
}

// Draws through the index source if there is one, otherwise as plain arrays of the given primitive
// starting at vertex 0. False when there are no indices, or when they offer neither an index
// source nor a primitive.
bool PRenderStreamInstance::drawStreams(PRenderInterface& renderInterface)
{
    const uint32_t vertexCount = getVertexCount();
    if (indices == nullptr) {
        return false;
    }
    if (PRenderIndexSource* indexSource = indices->getIndexSource()) {
        return indexSource->draw(renderInterface, vertexCount);
    }
    if (indices->getPrimitive() != kPrimitiveNone) {
        return renderInterface.drawArrays(indices->getPrimitive(), 0, vertexCount);
    }
    return false;
}

bool PRenderStreamInstance::draw(PRenderInterface& renderInterface)
{
    return isDrawable() && drawStreams(renderInterface);
}

void PRenderStreamInstance::releaseLinks()
{
    PRenderInstance::releaseLinks();
    releaseSourceLinks();
}

// Reads this class's attributes first, then lets the base class load, and only then reads the
// child elements, sources before stream map. save writes in the same order, so the two must be
// changed together.
PResult PRenderStreamInstance::load(PParser& parser)
{
    int32_t count = 0;
    if (!parser.getAttributeValue(sourceCountId, &count)) {
        printf("PRenderStreamInstance::load : %s needs \"sourceCount\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // The sign is tested before the cast. A count of 65536 is still accepted; 65537 and -1 are
    // reported as damaged before anything is allocated.
    if (count < 0 || static_cast<uint32_t>(count) > kMaxLoadedSourceCount) {
        printf("PRenderStreamInstance::load : %s: a source count of %d is damaged\n", getName(), count);
        return PE_RESULT_CORRUPT_DATA;
    }
    // All slots must exist before loadSources runs, because each link request there is given the
    // slot it belongs to.
    PResult result = resizeSources(static_cast<uint32_t>(count), false);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const char* text = nullptr;
    // The indices are optional: without the attribute the link is left alone. An earlier link is
    // released before the new one is requested in its place.
    if (parser.readStringAttribute(indicesId, text)) {
        (void)releaseLink(this, indices);
        result = requestLink(this, text, indices);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    result = PRenderInstance::load(parser);
    if (result == PE_RESULT_NO_ERROR) {
        result = loadSources(parser);
    }
    return result == PE_RESULT_NO_ERROR ? loadStreamMap(parser) : result;
}

// Expects exactly as many source elements as the count announced, one after another. A different
// element in between, or one without a link, counts as damaged data.
PResult PRenderStreamInstance::loadSources(PParser& parser)
{
    for (uint32_t i = 0; i < sources.getCount(); ++i) {
        const char* text = nullptr;
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            return parser.getStatus();
        }
        if (!parser.isCurrentElement(&sourceClass) || !parser.readStringAttribute(sourceLinkId, text)) {
            printf("PRenderStreamInstance::load : %s: source %u of %u is missing or has no \"source\"\n",
                   getName(), i, sources.getCount());
            return PE_RESULT_CORRUPT_DATA;
        }
        PResult result = requestLink(this, text, *sources.get(i));
        if (result == PE_RESULT_NO_ERROR) {
            result = detail::advance(parser, 2, "PRenderStreamInstance::load", getName());
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Expects one entry per stream, so the stream count has to be known by now; load calls this after
// the base class has loaded.
PResult PRenderStreamInstance::loadStreamMap(PParser& parser)
{
    for (uint32_t k = 0; k < getStreamCount(); ++k) {
        int32_t source = 0;
        int32_t stream = 0;
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            return parser.getStatus();
        }
        if (!parser.isCurrentElement(&streamMapClass) || !parser.getAttributeValue(sourceIndexId, &source) ||
            !parser.getAttributeValue(streamIndexId, &stream)) {
            printf("PRenderStreamInstance::load : %s: stream map entry %u of %u is missing or incomplete\n",
                   getName(), k, getStreamCount());
            return PE_RESULT_CORRUPT_DATA;
        }
        // Entries are checked when the map is resolved: a source or stream that is not there maps
        // nothing or fails that step.
        streamMap[k] = PRenderStreamMapEntry{static_cast<uint32_t>(source), static_cast<uint32_t>(stream)};
        PResult result = detail::advance(parser, 2, "PRenderStreamInstance::load", getName());
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Writes what load reads, stopping at the first failure, since both loops test the result before
// each step. The indices attribute is left out when none are linked, which load accepts.
PResult PRenderStreamInstance::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(sources.getCount());
    PResult result = parser.setAttributeValue(sourceCountId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR && indices != nullptr) {
        result = parser.writeLinkAttribute(indicesId, PAttributeType::Link,
                                           PLinkProxy<PRenderDataSource>(&indices));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PRenderInstance::save(parser);
    }
    for (uint32_t i = 0; i < sources.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.beginElement(&sourceClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.writeLinkAttribute(sourceLinkId, PAttributeType::Link,
                                               PLinkProxy<PRenderDataSource>(sources.get(i)));
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    for (uint32_t k = 0; k < getStreamCount() && result == PE_RESULT_NO_ERROR; ++k) {
        const PRenderStreamMapEntry entry = getStreamMapEntry(k);
        const auto source = static_cast<int32_t>(entry.sourceIndex);
        const auto stream = static_cast<int32_t>(entry.streamIndex);
        result = parser.beginElement(&streamMapClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(sourceIndexId, PAttributeType::Integer, &source);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(streamIndexId, PAttributeType::Integer, &stream);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result;
}

// Copies the indices, sources and map entries onto the clone after the base class has done its
// part. Only a base class failure is reported.
PResult PRenderStreamInstance::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PRenderInstance::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The copy's own steps are not reported: a clone keeps what could be copied.
    auto* copy = static_cast<PRenderStreamInstance*>(clone);
    (void)copy->setIndices(indices, handler);
    // Sources go before map entries for two reasons: setSource clears entries that name its slot,
    // and setStreamMapEntry refuses a source index outside the array. The array is sized up front
    // so that each setSource call finds its slot.
    if (copy->resizeSources(sources.getCount(), true) == PE_RESULT_NO_ERROR) {
        for (uint32_t i = 0; i < sources.getCount(); ++i) {
            (void)copy->setSource(i, getSource(i), handler);
        }
    }
    for (uint32_t k = 0; k < getStreamCount(); ++k) {
        const PRenderStreamMapEntry entry = getStreamMapEntry(k);
        (void)copy->setStreamMapEntry(k, entry.sourceIndex, entry.streamIndex);
    }
    return PE_RESULT_NO_ERROR;
}

PRenderStreamMultiInstance::PRenderStreamMultiInstance(PDatabase* database, const char* name)
    : PRenderStreamInstance(database, name)
{
}

// Unlike the base class, does not compare sources with each other, so one with 24 elements can
// stand beside one with 100, as per-instance data needs. Sources with packets are refused.
PResult PRenderStreamMultiInstance::setSource(uint32_t i, PRenderDataSource* source, PLinkHandler& handler)
{
    if (i >= getSourceCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (source != nullptr && source->hasPackets()) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return unmapAndLinkSource(i, source, handler);
}

// Follows the same choice as drawStreams, index source first and plain arrays second, but hands
// the instance count to the instanced calls.
bool PRenderStreamMultiInstance::draw(PRenderInterface& renderInterface)
{
    if (!isDrawable()) {
        return false;
    }
    if (PRenderDataSource* source = getIndices()) {
        if (PRenderIndexSource* indexSource = source->getIndexSource()) {
            return renderInterface.drawIndexSourceInstanced(indexSource, instanceCount);
        }
        if (source->getPrimitive() != kPrimitiveNone) {
            return renderInterface.drawArraysInstanced(source->getPrimitive(), 0, getVertexCount(),
                                                       instanceCount);
        }
    }
    // Reached when there are no indices, or when they have neither an index source nor a
    // primitive.
    return drawStreams(renderInterface);
}

// The instance count is read before the base class loads, because that call moves the parser on to
// the child elements.
PResult PRenderStreamMultiInstance::load(PParser& parser)
{
    int32_t count = 0;
    if (!parser.getAttributeValue(instanceCountId, &count)) {
        printf("PRenderStreamMultiInstance::load : %s needs \"instanceCount\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    instanceCount = static_cast<uint32_t>(count);
    return PRenderStreamInstance::load(parser);
}

PResult PRenderStreamMultiInstance::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(instanceCount);
    PResult result = parser.setAttributeValue(instanceCountId, PAttributeType::Integer, &count);
    return result == PE_RESULT_NO_ERROR ? PRenderStreamInstance::save(parser) : result;
}

PResult PRenderStreamMultiInstance::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PRenderStreamInstance::cloneUserData(clone, handler);
    // The count is copied even if the base class reports a failure, and that failure is still
    // returned.
    static_cast<PRenderStreamMultiInstance*>(clone)->instanceCount = instanceCount;
    return result;
}

} // namespace Ruviv
