#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// Start of an evaluation packet: where its parameter area begins and how many transfer entries
// come before it.
struct PAnimationPacketHeader
{
    uint32_t parameterOffset = 0;
    uint32_t transferCount = 0;
    uint32_t reserved[2] = {};
};

// One memory range an evaluation reads: byteCount bytes from address. The evaluation reads the
// ranges in place through these addresses.
struct PAnimationTransfer
{
    uint32_t byteCount = 0;
    const void* address = nullptr;
};

// The per-frame record a data source builds on the main thread for its evaluation: the header,
// the transfer list (padded to a multiple of 16 bytes) and a node-specific parameter area rounded
// up to 16 bytes. Packets live in the per-frame allocator and are never freed one by one.
class PAnimationPacket
{
public:
    // Bytes of a packet with `transferCount` entries and `parameterBytes` of parameters.
    static uint32_t getSize(uint32_t transferCount, uint32_t parameterBytes);
    // A new packet from the per-frame allocator with its header written and its transfer list and
    // parameters zeroed; null (and size 0) when the allocator has no memory. Main thread only.
    static void* allocate(uint32_t transferCount, uint32_t parameterBytes, uint32_t& size);

    static PAnimationTransfer* getTransfers(void* packet)
    {
        return reinterpret_cast<PAnimationTransfer*>(static_cast<unsigned char*>(packet) +
                                                     sizeof(PAnimationPacketHeader));
    }
    static const PAnimationTransfer* getTransfers(const void* packet)
    {
        return reinterpret_cast<const PAnimationTransfer*>(static_cast<const unsigned char*>(packet) +
                                                           sizeof(PAnimationPacketHeader));
    }
    static uint32_t getTransferCount(const void* packet)
    {
        return static_cast<const PAnimationPacketHeader*>(packet)->transferCount;
    }
    static void* getParameters(void* packet)
    {
        return static_cast<unsigned char*>(packet) +
               static_cast<PAnimationPacketHeader*>(packet)->parameterOffset;
    }
    static const void* getParameters(const void* packet)
    {
        return static_cast<const unsigned char*>(packet) +
               static_cast<const PAnimationPacketHeader*>(packet)->parameterOffset;
    }
};

} // namespace Ruviv
