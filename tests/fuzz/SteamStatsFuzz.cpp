#include "steam/SteamStatsFiles.h"

#include <cstdlib>
#include <string_view>

// One input: its first byte picks the board file, the achievements file or the definitions file for
// the rest. Whatever it holds, every row or name kept passes the checks, and what is kept writes back
// and reads again unchanged.

namespace {

bool sameRow(const Platform::SteamBoardRow& a, const Platform::SteamBoardRow& b)
{
    return a.user == b.user && a.score == b.score && a.name == b.name && a.attachment == b.attachment;
}

void readBoard(std::string_view text)
{
    std::vector<Platform::SteamBoardRow> rows;
    Platform::readSteamBoardRows(text, rows);
    std::vector<Platform::SteamBoardRow> again;
    if (!Platform::readSteamBoardRows(Platform::writeSteamBoardRows(rows), again) || again.size() != rows.size()) {
        std::abort();
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!Platform::isSteamStatsName(rows[i].name) || !sameRow(rows[i], again[i])) {
            std::abort();
        }
    }
}

void readAchievements(std::string_view text)
{
    std::vector<std::string> names;
    Platform::readSteamAchievementNames(text, names);
    std::vector<std::string> again;
    if (!Platform::readSteamAchievementNames(Platform::writeSteamAchievementNames(names), again) || again != names) {
        std::abort();
    }
}

void readDefinitions(std::string_view text)
{
    Platform::SteamStatsDefinitions definitions;
    Platform::readSteamStatsDefinitions(text, definitions);
    for (const std::string& name : definitions.achievements) {
        if (!Platform::isSteamStatsName(name)) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0:
        readBoard(text);
        break;
    case 1:
        readAchievements(text);
        break;
    default:
        readDefinitions(text);
        break;
    }
    return 0;
}
