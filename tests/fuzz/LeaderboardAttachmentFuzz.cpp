#include "Leaderboards/LeaderboardManagerPC.h"

#include <cstdlib>

// One input: a downloaded "leaderboard.dat". Whatever it holds, parsing ends, the arrays hold no more
// elements than the bytes could, and the entry read writes back and reads again unchanged.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Callbacks = LeaderboardManagerPC::SteamCallbacks;
    LeaderboardEntryData entry = Callbacks::parseEntry(data, size, 7, L"name", 3, 3);
    size_t elements = entry.levelUnlocked.size() + entry.secretLevelUnlocked.size() + entry.secretDiamond.size() +
                      4 * (entry.levelBest.size() + entry.levelLast.size());
    if (elements > size) {
        std::abort();
    }
    std::vector<uint8_t> bytes = Callbacks::serializeEntry(entry);
    if (!(Callbacks::parseEntry(bytes.data(), bytes.size(), 7, L"name", 3, 3) == entry)) {
        std::abort();
    }
    return 0;
}
