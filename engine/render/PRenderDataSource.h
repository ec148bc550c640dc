#pragma once

#include "base/PCompactArray.h"
#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>

namespace Ruviv {

class PDataBlock;
class PRenderIndexSource;
class PRenderInterface;
class PRenderStream;
class PRenderType;
struct PDataBlockStreamType;

// One drawable piece of geometry ("RENDERDATASOURCE"): its render streams (vertex attributes,
// owned), an optional index source (owned), the primitive kind for drawing without indices, and
// optional packet tables that split the elements into packets for the modifier networks. Main
// thread, under the database's lock.
class PRenderDataSource : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor packetsClass;
    static PClassDescriptor packetSourceClass;

    // The packet list of a stream that follows none.
    static constexpr uint32_t kNoPacketList = 0xFFFFFFFFu;

    PRenderDataSource(PDatabase* database, const char* name);
    // Deletes its index source and its streams and frees its packet tables.
    ~PRenderDataSource() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Stream i; null when i is not below the count.
    PRenderStream* getStream(uint32_t i) const;
    uint32_t getStreamCount() const { return streams.getCount(); }
    // The first non-null stream of a source; null for a null source or one without streams.
    static PRenderStream* getFirstStream(const PRenderDataSource* source);
    // 3 when i is out of range, 5 for a stream another object owns; else this source owns it (the
    // owner change's failure is returned) and it is stored. The stream at i before is kept alive.
    [[nodiscard]] PResult setStream(uint32_t i, PRenderStream* stream);
    // The first index at or after start whose stream has that render type; the count when none.
    uint32_t findStream(const PRenderType* renderType, uint32_t start) const;
    // n entries; with keep the first streams are carried over; streams not carried over are
    // deleted. 13 without memory when growing (nothing changed).
    [[nodiscard]] PResult resizeStreams(uint32_t n, bool keep);
    // resizeStreams, then for each new index a stream "stream..." pointing at sub-stream 0 of its
    // own new data block "block..." with one blank definition. The first failure.
    [[nodiscard]] PResult setStreamCount(uint32_t n, bool keep);
    // n streams on the n interleaved streams of one new data block "block..." defined from the
    // pairs for elementCount elements. 1 for null pairs; the first failure (a block whose
    // definition failed is deleted).
    [[nodiscard]] PResult setInterleavedStreams(uint32_t n, const PDataBlockStreamType* pairs, uint32_t elementCount);
    // Gives up the previous index source (its owner is cleared) and owns the new one.
    void setIndexSource(PRenderIndexSource* source);
    virtual PRenderIndexSource* getIndexSource() const { return indexSource; }
    uint32_t getPrimitive() const { return primitive; }
    void setPrimitive(uint32_t kind) { primitive = kind; }
    // Binds (unbinds) the index source and every stream's data block; 0.
    [[nodiscard]] PResult bindAll(PRenderInterface& renderInterface);
    [[nodiscard]] PResult unbindAll(PRenderInterface& renderInterface);

    // Packets. 4 when a count is 0; 13 without memory (all packet tables freed). Replaces the
    // tables held before: zeroed sizes and maxima, streams following no list.
    [[nodiscard]] PResult allocatePackets(uint32_t packetCount, uint32_t packetListCount);
    // 3 for a list out of range; the list's maximum and every packet size become n.
    [[nodiscard]] PResult setPacketListElementCount(uint32_t list, uint32_t n);
    // 1 null sizes, 3 out of range; copies packet-count sizes and records their maximum.
    [[nodiscard]] PResult setPacketList(uint32_t list, const uint32_t* sizes);
    // 3 when the stream or the list is out of range (or the stream came after the packets).
    [[nodiscard]] PResult setStreamPacketList(uint32_t stream, uint32_t list);
    bool hasPackets() const { return packetCount != 0 && packetListCount != 0; }
    uint32_t getPacketCount() const { return packetCount; }
    uint32_t getPacketListCount() const { return packetListCount; }
    // Packet-count sizes of a list; null out of range.
    const uint32_t* getPacketSizes(uint32_t list) const { return list < packetListCount ? packetSizes[list] : nullptr; }
    uint32_t getPacketListMaximum(uint32_t list) const { return list < packetListCount ? packetListMaxima[list] : 0; }
    uint32_t getStreamPacketList(uint32_t stream) const
    {
        return stream < streamPacketListCount && stream < streams.getCount() ? streamPacketLists[stream]
                                                                               : kNoPacketList;
    }

    // 6 for a missing "streamCount", a child that is not a render stream, packet elements missing
    // or short, or a "packetSource" not below "packetListCount"; else a child's failure.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    void freePackets();
    [[nodiscard]] PResult createStream(uint32_t i, PDataBlock*& block);
    [[nodiscard]] PResult loadStreams(PParser& parser, uint32_t count);
    [[nodiscard]] PResult loadPackets(PParser& parser, uint32_t count, uint32_t listCount);
    [[nodiscard]] PResult savePackets(PParser& parser);

    PCompactArray<PRenderStream*> streams;
    uint32_t primitive;
    PRenderIndexSource* indexSource = nullptr;
    uint32_t** packetSizes = nullptr;
    uint32_t* packetListMaxima = nullptr;
    uint32_t* streamPacketLists = nullptr;
    uint32_t packetCount = 0;
    uint32_t packetListCount = 0;
    // Entries of streamPacketLists (the stream count when the packets were allocated).
    uint32_t streamPacketListCount = 0;
};

} // namespace Ruviv
