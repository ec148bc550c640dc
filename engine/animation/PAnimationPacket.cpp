/*
 * Sizes and allocates per-frame evaluation packets: a header, a transfer list and a parameter
 * area, the last two each padded to 16 bytes.
 */
#include "animation/PAnimationPacket.h"

#include "base/PFrameAllocator.h"

#include <cstring>

namespace Ruviv {

namespace {

// Widened to 64 bits so that adding 15 cannot wrap: 0 stays 0, 16 stays 16, 17 becomes 32.
uint32_t roundUp16(uint64_t value)
{
    return static_cast<uint32_t>((value + 15) & ~uint64_t(15));
}

} // namespace

uint32_t PAnimationPacket::getSize(uint32_t transferCount, uint32_t parameterBytes)
{
    return static_cast<uint32_t>(sizeof(PAnimationPacketHeader)) +
           roundUp16(uint64_t(transferCount) * sizeof(PAnimationTransfer)) + roundUp16(parameterBytes);
}

void* PAnimationPacket::allocate(uint32_t transferCount, uint32_t parameterBytes, uint32_t& size)
{
    size = 0;
    const uint32_t bytes = getSize(transferCount, parameterBytes);
    void* packet = perFrameAllocate(bytes);
    if (packet == nullptr) {
        return nullptr;
    }
    std::memset(packet, 0, bytes);
    auto* header = static_cast<PAnimationPacketHeader*>(packet);
    // Must use the same padding as getSize, or the parameters would run past the allocation.
    header->parameterOffset = static_cast<uint32_t>(sizeof(PAnimationPacketHeader)) +
                              roundUp16(uint64_t(transferCount) * sizeof(PAnimationTransfer));
    header->transferCount = transferCount;
    size = bytes;
    return packet;
}

} // namespace Ruviv
