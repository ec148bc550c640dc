#include "Networking/NetworkMessage.h"
#include "Networking/Steam/SteamLobby.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One input is one peer-to-peer packet as a lobby member sent it: the type byte, the time stamp and
// the payload, taken apart and its message decoded as the lobby reads it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    std::unique_ptr<NetworkMessage> message;
    int8_t type = 0;
    double stamp = 0;
    std::vector<uint8_t> payload;
    const bool decoded = SteamLobby::decodePacket(bytes, message, type, stamp, payload);
    if (decoded && (!std::isfinite(stamp) || payload.size() + SteamLobby::kHeaderSize != size)) {
        __builtin_trap();
    }
    // On the Steam channels: a packet is read on one channel at most, and only one that decodes.
    int channels = 0;
    for (int channel = 0; channel < 3; ++channel) {
        std::unique_ptr<NetworkMessage> onChannel;
        channels += SteamLobby::decodePacket(bytes, onChannel, type, stamp, payload, channel) ? 1 : 0;
    }
    if (channels > (decoded ? 1 : 0)) {
        __builtin_trap();
    }
    return 0;
}
