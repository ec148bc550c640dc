#include "net/LobbyDirectory.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// One input is the text of a lobby file; a file that parses formats and parses again to the same
// entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Platform::LobbyEntry> entry = Platform::parseLobbyEntry(text);
    if (entry) {
        std::optional<Platform::LobbyEntry> again = Platform::parseLobbyEntry(Platform::formatLobbyEntry(*entry));
        if (!again || again->name != entry->name || again->address != entry->address
            || again->heartbeat != entry->heartbeat) {
            __builtin_trap();
        }
    }
    return 0;
}
