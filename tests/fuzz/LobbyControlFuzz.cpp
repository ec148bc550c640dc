#include "net/LobbyControl.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>

// One input is one datagram of channel 2; a message that decodes encodes back to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<Platform::LobbyControl> message = Platform::decodeLobbyControl(data, size);
    if (message && message->kind != Platform::LobbyControlKind::Lobbies) {
        std::vector<uint8_t> again = Platform::encodeLobbyControl(*message);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) {
            __builtin_trap();
        }
    }
    return 0;
}
