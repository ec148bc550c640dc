/*
 * Groups an optional index source, an array of render streams and optional tables of packet sizes
 * under one owner. Streams are created on data blocks, with one block each or one interleaved
 * block shared by them all, or they are gathered from a file or cloned. The packet tables are
 * sized from the stream count at the time of allocation, so load and clone set up the streams
 * first. Load reads the children in the order in which save writes them: index source, streams,
 * packet lists, then one packet source per stream.
 */
#include "render/PRenderDataSource.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDatabase.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"
#include "core/PUniqueName.h"
#include "render/detail/PLocalBlock.h"
#include "render/PDataBlock.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

// Load and save name an attribute by these ids and the tables below hold their addresses, so a new
// attribute needs both an id here and a row in the table of its class.
uint32_t streamCountAttributeId = 0;
uint32_t packetCountAttributeId = 0;
uint32_t packetListCountAttributeId = 0;
uint32_t primitiveAttributeId = 0;
uint32_t maxElementCountAttributeId = 0;
uint32_t packetSourceAttributeId = 0;

const PAttributeDescriptor kSourceAttributes[] = {
    {"streamCount", &streamCountAttributeId, PAttributeType::Integer},
    {"packetCount", &packetCountAttributeId, PAttributeType::Integer},
    {"packetListCount", &packetListCountAttributeId, PAttributeType::Integer},
    {"primitive", &primitiveAttributeId, PAttributeType::String},
};
const PAttributeDescriptor kPacketsAttributes[] = {
    {"maxElementCount", &maxElementCountAttributeId, PAttributeType::Integer},
};
const PAttributeDescriptor kPacketSourceAttributes[] = {
    {"packetSource", &packetSourceAttributeId, PAttributeType::Integer},
};

// Rows of the packet-size table hold the packet count rounded up to a multiple of 4.
uint32_t packetRowLength(uint32_t packetCount)
{
    // Adding 3 and clearing the two low bits rounds up: 5 becomes 8, and 8 becomes 11 and then 8
    // again.
    return (packetCount + 3u) & ~3u;
}

// Packet sizes are read and written through this one type, which keeps the file's elements in step
// with the uint32_t rows in memory.
const PDataType* uintType()
{
    return getRenderDataType(kDataTypeUint);
}

} // namespace

PClassDescriptor PRenderDataSource::classDescriptor("RENDERDATASOURCE", &createInstance<PRenderDataSource>,
                                                    &PObject::classDescriptor, kSourceAttributes,
                                                    sizeof(kSourceAttributes) / sizeof(kSourceAttributes[0]));
// These two have no factory: they describe child elements of the file and are never created as
// objects. The literal 1 must follow the length of their attribute tables.
PClassDescriptor PRenderDataSource::packetsClass("RENDERDATASOURCEPACKETS", nullptr, nullptr, kPacketsAttributes, 1);
PClassDescriptor PRenderDataSource::packetSourceClass("RENDERDATAPACKETSOURCE", nullptr, nullptr,
                                                      kPacketSourceAttributes, 1);

PRenderDataSource::PRenderDataSource(PDatabase* database, const char* name)
    : PObject(database, name), primitive(kPrimitiveNone)
{
}

// The source owns its index source and its streams and deletes them here. The array has to outlive
// the loop, because each stream's destructor reaches back into it.
PRenderDataSource::~PRenderDataSource()
{
    delete indexSource;
    indexSource = nullptr;
    for (uint32_t i = 0; i < streams.getCount(); ++i) {
        // The stream's destructor clears its entry.
        delete streams.getData()[i];
    }
    freePackets();
}

PRenderStream* PRenderDataSource::getStream(uint32_t i) const
{
    // An index past the end and an empty entry both come back as null, so a caller cannot tell
    // them apart.
    const PRenderStream* const* entry = streams.get(i);
    return entry != nullptr ? const_cast<PRenderStream*>(*entry) : nullptr;
}

// Accepts a null source and passes over empty entries, so null means that there is no stream at
// all.
PRenderStream* PRenderDataSource::getFirstStream(const PRenderDataSource* source)
{
    if (source == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < source->getStreamCount(); ++i) {
        if (PRenderStream* stream = source->getStream(i)) {
            return stream;
        }
    }
    return nullptr;
}

// Takes ownership of the stream before storing it; a null stream clears the entry. The stream must
// have no owner or already belong to this source, and any refusal leaves the array unchanged. A
// former entry is overwritten, not deleted, which is why the callers here fill empty entries only.
PResult PRenderDataSource::setStream(uint32_t i, PRenderStream* stream)
{
    if (i >= streams.getCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (stream != nullptr) {
        if (stream->getOwner() != nullptr && stream->getOwner() != this) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
        PResult result = stream->setOwner(this);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    streams.getData()[i] = stream;
    return PE_RESULT_NO_ERROR;
}

// Returns the stream count when nothing matches, which is also the result for a start past the
// end. To visit every match, call it again with the last result plus 1.
uint32_t PRenderDataSource::findStream(const PRenderType* renderType, uint32_t start) const
{
    for (uint32_t i = start; i < streams.getCount(); ++i) {
        const PRenderStream* stream = streams.getData()[i];
        if (stream != nullptr && stream->getRenderType() == renderType) {
            return i;
        }
    }
    return streams.getCount();
}

// Changes the length of the array without creating streams, so new entries stay empty for the
// caller to fill. With keep, going from 4 entries to 2 deletes streams 2 and 3; without keep all
// four are deleted.
PResult PRenderDataSource::resizeStreams(uint32_t n, bool keep)
{
    const uint32_t old = streams.getCount();
    // Growing can fail, so it comes before any stream is deleted.
    if (n > old) {
        PResult result = streams.grow(n);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    for (uint32_t i = keep ? n : 0; i < old; ++i) {
        delete streams.getData()[i];
        streams.getData()[i] = nullptr;
    }
    // The array is cut only after the deletions, since a stream's destructor still clears its own
    // entry.
    streams.shrink(n);
    return PE_RESULT_NO_ERROR;
}

// A new stream at index i on sub-stream 0 of `block`, or of a new block with one blank
// definition when `block` is null (it is then set to that block).
PResult PRenderDataSource::createStream(uint32_t i, PDataBlock*& block)
{
    PDatabase* database = getDatabase();
    PRenderStream* stream = nullptr;
    PResult result = database->createObject(PUniqueName(database, "stream").c_str(), stream);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Until this succeeds nobody else would delete the stream, hence the delete on failure.
    // Afterwards it belongs to the source, and a later failure leaves it in its entry.
    result = setStream(i, stream);
    if (result != PE_RESULT_NO_ERROR) {
        delete stream;
        return result;
    }
    if (block == nullptr) {
        result = database->createObject(PUniqueName(database, "block").c_str(), block);
        if (result == PE_RESULT_NO_ERROR) {
            // The stream is set to sub-stream 0 below, so a new block needs one definition first.
            result = block->setStreamCount(1);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return stream->setDataBlock(block, 0, getDefaultLinkHandler());
}

// Creates streams only for entries that resizeStreams left empty. Going from 2 to 5 with keep
// creates entries 2, 3 and 4; without keep all 5 are new; shrinking with keep creates none.
PResult PRenderDataSource::setStreamCount(uint32_t n, bool keep)
{
    const uint32_t old = streams.getCount();
    PResult result = resizeStreams(n, keep);
    for (uint32_t i = keep ? old : 0; i < n && result == PE_RESULT_NO_ERROR; ++i) {
        // Reset on each pass so that every stream gets a block of its own.
        PDataBlock* block = nullptr;
        result = createStream(i, block);
    }
    return result;
}

// Puts n streams on one shared block, stream i on sub-stream i. Streams already present below n
// are kept and moved to the new block, and those at n and above are deleted. A failure after the
// resize does not restore the old length.
PResult PRenderDataSource::setInterleavedStreams(uint32_t n, const PDataBlockStreamType* pairs, uint32_t elementCount)
{
    if (pairs == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PResult result = resizeStreams(n, true);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    PDatabase* database = getDatabase();
    PDataBlock* block = nullptr;
    result = database->createObject(PUniqueName(database, "block").c_str(), block);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    result = block->setStreamsFromTypes(elementCount, n, pairs);
    if (result != PE_RESULT_NO_ERROR) {
        // No stream refers to the block yet, so it can be deleted here. Once the loop below has
        // started, streams may point at it and it has to stay.
        delete block;
        return result;
    }
    for (uint32_t i = 0; i < n && result == PE_RESULT_NO_ERROR; ++i) {
        // Kept streams skip the creation. A created one starts on sub-stream 0, and the call below
        // then moves it to its own index.
        if (streams.getData()[i] == nullptr) {
            result = createStream(i, block);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = streams.getData()[i]->setDataBlock(block, static_cast<int32_t>(i), getDefaultLinkHandler());
        }
    }
    return result;
}

// Releases the former index source from this owner without deleting it. Setting the same source
// again skips that release. Null leaves the source without indices.
void PRenderDataSource::setIndexSource(PRenderIndexSource* source)
{
    if (indexSource != nullptr && indexSource != source) {
        (void)indexSource->setOwner(nullptr);
    }
    if (source != nullptr) {
        (void)source->setOwner(this);
    }
    indexSource = source;
}

// The index source is optional and stream entries may be empty; both cases are passed over.
PResult PRenderDataSource::bindAll(PRenderInterface& renderInterface)
{
    if (indexSource != nullptr) {
        (void)indexSource->bind(renderInterface);
    }
    for (uint32_t i = 0; i < streams.getCount(); ++i) {
        if (PRenderStream* stream = streams.getData()[i]) {
            stream->bind(renderInterface);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Mirrors bindAll, in the same order and with the same gaps passed over.
PResult PRenderDataSource::unbindAll(PRenderInterface& renderInterface)
{
    if (indexSource != nullptr) {
        indexSource->unbind(renderInterface);
    }
    for (uint32_t i = 0; i < streams.getCount(); ++i) {
        if (PRenderStream* stream = streams.getData()[i]) {
            stream->unbind(renderInterface);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Returns to the state without packets. The rows share one block with the row pointers, so freeing
// packetSizes releases them too. The counts go to 0 with the pointers, so the range checks in the
// setters then refuse every list.
void PRenderDataSource::freePackets()
{
    PMemory::freeAligned(packetSizes);
    PMemory::freeAligned(packetListMaxima);
    PMemory::freeAligned(streamPacketLists);
    packetSizes = nullptr;
    packetListMaxima = nullptr;
    streamPacketLists = nullptr;
    packetCount = 0;
    packetListCount = 0;
    streamPacketListCount = 0;
}

// Replaces all packet tables with fresh ones: every size and maximum is 0 and no stream follows a
// list. A zero count is refused before the old tables are touched, but running out of memory
// leaves the source with no tables.
PResult PRenderDataSource::allocatePackets(uint32_t count, uint32_t listCount)
{
    if (count == 0 || listCount == 0) {
        return PE_RESULT_EMPTY_STRING;
    }
    freePackets();
    // At least one entry is made even without streams, so the allocation is never empty.
    const uint32_t streamCount = std::max<uint32_t>(1, streams.getCount());
    // Sizes are computed in size_t so that large counts do not overflow 32 bits. A row for 5
    // packets holds 8 values, or 32 bytes.
    const size_t rowBytes = size_t{packetRowLength(count)} * sizeof(uint32_t);
    // One block: the row pointers, then the rows at the local-data alignment.
    const size_t tableBytes = (size_t{listCount} * sizeof(uint32_t*) + detail::kLocalBlockAlignment - 1) &
                              ~(detail::kLocalBlockAlignment - 1);
    streamPacketLists = static_cast<uint32_t*>(PMemory::allocate(size_t{streamCount} * sizeof(uint32_t)));
    packetListMaxima = static_cast<uint32_t*>(PMemory::allocate(size_t{listCount} * sizeof(uint32_t)));
    auto* table = static_cast<uint8_t*>(
        PMemory::allocateAligned(tableBytes + size_t{listCount} * rowBytes, detail::kLocalBlockAlignment));
    packetSizes = reinterpret_cast<uint32_t**>(table);
    // Any one failure drops all three tables, so the source has either a full set or none.
    if (streamPacketLists == nullptr || packetListMaxima == nullptr || table == nullptr) {
        freePackets();
        return PE_RESULT_OUT_OF_MEMORY;
    }
    std::fill(streamPacketLists, streamPacketLists + streamCount, kNoPacketList);
    streamPacketListCount = streamCount;
    std::fill(packetListMaxima, packetListMaxima + listCount, 0u);
    // Clears the padding at the end of the rows as well. The setters write packetCount values
    // only, so with 5 packets the last 3 of the 8 stay 0.
    std::memset(table + tableBytes, 0, size_t{listCount} * rowBytes);
    for (uint32_t list = 0; list < listCount; ++list) {
        // Row addresses start after the rounded-up pointer area, one row length apart.
        packetSizes[list] = reinterpret_cast<uint32_t*>(table + tableBytes + list * rowBytes);
    }
    packetCount = count;
    packetListCount = listCount;
    return PE_RESULT_NO_ERROR;
}

// Gives every packet of the list the same size, which is then also the list's maximum.
PResult PRenderDataSource::setPacketListElementCount(uint32_t list, uint32_t n)
{
    if (list >= packetListCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    packetListMaxima[list] = n;
    std::fill(packetSizes[list], packetSizes[list] + packetCount, n);
    return PE_RESULT_NO_ERROR;
}

// Reads packetCount values from sizes and derives the maximum from them: 3, 7, 5 stores 7.
PResult PRenderDataSource::setPacketList(uint32_t list, const uint32_t* sizes)
{
    if (sizes == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (list >= packetListCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    std::memcpy(packetSizes[list], sizes, size_t{packetCount} * sizeof(uint32_t));
    // max_element needs at least one value. A list that passed the range check implies a
    // packetCount above 0, since allocatePackets refuses 0.
    packetListMaxima[list] = *std::max_element(sizes, sizes + packetCount);
    return PE_RESULT_NO_ERROR;
}

PResult PRenderDataSource::setStreamPacketList(uint32_t stream, uint32_t list)
{
    // Both stream checks are needed because the stream array can change length after the tables
    // were allocated. kNoPacketList has all bits set, so it fails the list check and cannot be
    // stored this way.
    if (stream >= streamPacketListCount || stream >= streams.getCount() || list >= packetListCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    streamPacketLists[stream] = list;
    return PE_RESULT_NO_ERROR;
}

// Reads the element's own attributes first, then lets PObject::load run, and only then looks at
// the children.
PResult PRenderDataSource::load(PParser& parser)
{
    int32_t countValue = 0;
    if (!parser.getAttributeValue(streamCountAttributeId, &countValue)) {
        printf("PRenderDataSource::load : a render data source needs \"streamCount\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    const char* text = nullptr;
    primitive = parser.readStringAttribute(primitiveAttributeId, text)
                    ? static_cast<uint32_t>(enumValueFromName(getPrimitiveTable(), text))
                    : kPrimitiveNone;
    int32_t packets = 0;
    int32_t lists = 0;
    // Packets are read only when both counts are given; one alone is ignored.
    const bool withPackets = parser.getAttributeValue(packetCountAttributeId, &packets) &&
                             parser.getAttributeValue(packetListCountAttributeId, &lists);
    PResult result = PObject::load(parser);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    // A dynamic index source is an index source too: save writes whichever the source holds.
    if (parser.isCurrentElementA(&PRenderIndexSource::classDescriptor)) {
        PObject* object = nullptr;
        result = getDatabase()->loadObject(parser, object);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // Handed over at once, so that the source's destructor deletes it if a later step fails.
        setIndexSource(static_cast<PRenderIndexSource*>(object));
        result = detail::advance(parser, 1, "PRenderDataSource::load", getName());
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    result = loadStreams(parser, static_cast<uint32_t>(countValue));
    // The streams must be in place first: loadPackets expects one packet source per stream.
    if (result == PE_RESULT_NO_ERROR && withPackets) {
        result = loadPackets(parser, static_cast<uint32_t>(packets), static_cast<uint32_t>(lists));
    }
    return result;
}

// The streams are gathered before the array is sized, so a count the file does not back costs
// nothing; a loaded stream is owned only once it is stored (until then the database keeps it).
PResult PRenderDataSource::loadStreams(PParser& parser, uint32_t count)
{
    // The count comes straight from the file, and a negative one turns into a huge unsigned
    // number. The loop then ends with an error at the first stream that cannot be read.
    detail::PGrowingArray<PRenderStream*> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        PObject* object = nullptr;
        PResult result = parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus()
                                                                  : getDatabase()->loadObject(parser, object);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (object == nullptr || !object->isA(&PRenderStream::classDescriptor)) {
            printf("PRenderDataSource::load : %s: stream %u of %u is not a render stream\n", getName(), i, count);
            return PE_RESULT_CORRUPT_DATA;
        }
        if (!loaded.append(static_cast<PRenderStream*>(object))) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        result = detail::advance(parser, 1, "PRenderDataSource::load", getName());
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // Old streams are deleted only after every new one has loaded, so a file error during the loop
    // leaves them in place.
    PResult result = resizeStreams(count, false);
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        result = setStream(i, loaded[i]);
    }
    return result;
}

// A zero count means no packets and is no error. Otherwise everything is collected in temporary
// arrays, and the source's own tables are replaced only once the whole packet part has been read.
PResult PRenderDataSource::loadPackets(PParser& parser, uint32_t count, uint32_t listCount)
{
    if (count == 0 || listCount == 0) {
        return PE_RESULT_NO_ERROR;
    }
    // Each list's sizes are read before the tables are made, so they never outgrow the file.
    detail::PGrowingArray<uint8_t*> rows;
    detail::PGrowingArray<uint32_t> maxima;
    detail::PGrowingArray<uint32_t> sources;
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t list = 0; list < listCount && result == PE_RESULT_NO_ERROR; ++list) {
        int32_t maximum = 0;
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            result = parser.getStatus();
        } else if (!parser.isCurrentElement(&packetsClass) ||
                   !parser.getAttributeValue(maxElementCountAttributeId, &maximum)) {
            printf("PRenderDataSource::load : %s: packet list %u is missing or has no \"maxElementCount\"\n",
                   getName(), list);
            result = PE_RESULT_CORRUPT_DATA;
        } else {
            uint8_t* row = nullptr;
            result = detail::readLocalBlock(parser, uintType(), count, row);
            // The cleanup at the end sees only rows that were appended, so a row that could not be
            // added is freed here.
            if (result == PE_RESULT_NO_ERROR && !rows.append(row)) {
                PMemory::freeAligned(row);
                result = PE_RESULT_OUT_OF_MEMORY;
            }
            if (result == PE_RESULT_NO_ERROR) {
                // The maximum is taken from the file as given, not computed from the row.
                result = maxima.append(static_cast<uint32_t>(maximum)) ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY;
            }
            if (result == PE_RESULT_NO_ERROR) {
                result = detail::advance(parser, 2, "PRenderDataSource::load", getName());
            }
        }
    }
    // With 2 lists, a stream may name list 0, list 1 or none; 2 is refused.
    for (uint32_t i = 0; i < streams.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        int32_t source = 0;
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            result = parser.getStatus();
        } else if (!parser.isCurrentElement(&packetSourceClass) ||
                   !parser.getAttributeValue(packetSourceAttributeId, &source) ||
                   (static_cast<uint32_t>(source) >= listCount && static_cast<uint32_t>(source) != kNoPacketList)) {
            // The modifier networks index the lists with it; "none" (all bits set) is what a
            // stream that follows no list holds.
            printf("PRenderDataSource::load : %s: stream %u has no \"packetSource\" below %u\n", getName(), i,
                   listCount);
            result = PE_RESULT_CORRUPT_DATA;
        } else {
            result = sources.append(static_cast<uint32_t>(source)) ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY;
            if (result == PE_RESULT_NO_ERROR) {
                result = detail::advance(parser, 2, "PRenderDataSource::load", getName());
            }
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = allocatePackets(count, listCount);
    }
    // Each temporary row holds exactly count values, and the padding of the destination row keeps
    // its zeros.
    for (uint32_t list = 0; list < listCount && result == PE_RESULT_NO_ERROR; ++list) {
        std::memcpy(packetSizes[list], rows[list], size_t{count} * sizeof(uint32_t));
        packetListMaxima[list] = maxima[list];
    }
    // Written directly because setStreamPacketList would refuse kNoPacketList. There is one source
    // per stream, and allocatePackets made room for that many.
    for (uint32_t i = 0; i < sources.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        streamPacketLists[i] = sources[i];
    }
    // Runs whatever the result is, because the temporary rows were copied, not handed over.
    for (uint32_t i = 0; i < rows.getCount(); ++i) {
        PMemory::freeAligned(rows[i]);
    }
    return result;
}

// Attributes are set before PObject::save and the children follow it, matching the order in which
// load reads them.
PResult PRenderDataSource::save(PParser& parser)
{
    const auto countValue = static_cast<int32_t>(streams.getCount());
    const auto packets = static_cast<int32_t>(packetCount);
    const auto lists = static_cast<int32_t>(packetListCount);
    PResult result = parser.setAttributeValue(streamCountAttributeId, PAttributeType::Integer, &countValue);
    // The two packet counts are written as a pair or not at all, as load needs both.
    if (result == PE_RESULT_NO_ERROR && hasPackets()) {
        result = parser.setAttributeValue(packetCountAttributeId, PAttributeType::Integer, &packets);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(packetListCountAttributeId, PAttributeType::Integer, &lists);
        }
    }
    const char* name = enumNameFromValue(getPrimitiveTable(), static_cast<int32_t>(primitive));
    // The name is looked up again so that only one found in the table is written. Without the
    // attribute, load falls back to kPrimitiveNone.
    if (result == PE_RESULT_NO_ERROR && primitive != kPrimitiveNone && findEnumEntryByName(getPrimitiveTable(), name)->name != nullptr) {
        result = parser.setAttributeValue(primitiveAttributeId, PAttributeType::String, name);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    if (result == PE_RESULT_NO_ERROR && indexSource != nullptr) {
        result = indexSource->saveElement(parser);
    }
    for (uint32_t i = 0; i < streams.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        PRenderStream* stream = streams.getData()[i];
        // A stream deleted from under the source would leave the file a child short.
        result = stream != nullptr ? stream->saveElement(parser) : PE_RESULT_NOT_INITIALIZED;
    }
    return result == PE_RESULT_NO_ERROR && hasPackets() ? savePackets(parser) : result;
}

// Writes one element per list, with its maximum and sizes, then one empty element per stream
// naming its list.
PResult PRenderDataSource::savePackets(PParser& parser)
{
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t list = 0; list < packetListCount && result == PE_RESULT_NO_ERROR; ++list) {
        const auto maximum = static_cast<int32_t>(packetListMaxima[list]);
        result = parser.beginElement(&packetsClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(maxElementCountAttributeId, PAttributeType::Integer, &maximum);
        }
        if (result == PE_RESULT_NO_ERROR) {
            // Only packetCount values go out, without the row's padding, which is the amount
            // loadPackets reads back.
            result = parser.writeData(uintType(), packetSizes[list], packetCount);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endElement(&packetsClass);
        }
    }
    for (uint32_t i = 0; i < streams.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        // kNoPacketList becomes -1 in the file, and the cast in loadPackets turns it back into all
        // bits set.
        const auto source = static_cast<int32_t>(getStreamPacketList(i));
        result = parser.beginElement(&packetSourceClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(packetSourceAttributeId, PAttributeType::Integer, &source);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result;
}

// Copies the index source and the streams through the handler and the packet tables by value. On
// failure, what was already attached stays with the clone.
PResult PRenderDataSource::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PRenderDataSource*>(clone);
    if (indexSource != nullptr) {
        PObject* sourceCopy = nullptr;
        result = handler.cloneObject(indexSource, copy->getDatabase(), sourceCopy);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        copy->setIndexSource(static_cast<PRenderIndexSource*>(sourceCopy));
    }
    // Has to come before allocatePackets, which sizes the table of packet sources from the clone's
    // stream count.
    result = copy->resizeStreams(streams.getCount(), false);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    copy->primitive = primitive;
    for (uint32_t i = 0; i < streams.getCount(); ++i) {
        PRenderStream* stream = streams.getData()[i];
        // An empty entry stays empty in the clone, so the other streams keep their indices.
        if (stream == nullptr) {
            continue;
        }
        PObject* streamCopy = nullptr;
        result = handler.cloneObject(stream, copy->getDatabase(), streamCopy);
        if (result == PE_RESULT_NO_ERROR) {
            result = copy->setStream(i, static_cast<PRenderStream*>(streamCopy));
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    if (!hasPackets()) {
        return PE_RESULT_NO_ERROR;
    }
    result = copy->allocatePackets(packetCount, packetListCount);
    for (uint32_t list = 0; list < packetListCount && result == PE_RESULT_NO_ERROR; ++list) {
        result = copy->setPacketList(list, packetSizes[list]);
    }
    for (uint32_t i = 0; i < streams.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        // The clone's entries already start as kNoPacketList, and setStreamPacketList would return
        // an error for that value.
        if (getStreamPacketList(i) != kNoPacketList) {
            result = copy->setStreamPacketList(i, getStreamPacketList(i));
        }
    }
    return result;
}

} // namespace Ruviv
