#pragma once

#include "steam/Steam.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The readers and writers of the stats files (see SteamUserStats.h). Each reader keeps what came
// before the first bad line and answers false when it met one. Any thread.
namespace Platform {

constexpr size_t kMaxSteamStatsName = 64;

struct SteamBoardRow
{
    SteamUserId user = 0;
    int32_t score = 0;
    std::string name; // UTF-8
    UGCHandle_t attachment = k_UGCHandleInvalid;
};

struct SteamBoardDefinition
{
    std::string name;
    int32_t sort = 2;    // ELeaderboardSortMethod
    int32_t display = 1; // ELeaderboardDisplayType
};

struct SteamStatsDefinitions
{
    std::vector<std::string> achievements;
    std::vector<SteamBoardDefinition> boards;
};

// 1 to 64 bytes of valid UTF-8 without control characters.
bool isSteamStatsName(std::string_view name);
// One name a line.
bool readSteamAchievementNames(std::string_view text, std::vector<std::string>& names);
std::string writeSteamAchievementNames(const std::vector<std::string>& names);
// "<user id>\t<score>\t<name>\t<attachment handle>" a line; a user appears once.
bool readSteamBoardRows(std::string_view text, std::vector<SteamBoardRow>& rows);
std::string writeSteamBoardRows(const std::vector<SteamBoardRow>& rows);
// <SteamStats> holding <Achievement><Name>..</Name><Title>..</Title></Achievement> and
// <Leaderboard><Name>..</Name><Sort>descending|ascending</Sort><Display>numeric|seconds|milliseconds
// </Display></Leaderboard> elements; stops at the first element it cannot take. A document nested
// deeper than 16 elements is refused.
bool readSteamStatsDefinitions(std::string_view xml, SteamStatsDefinitions& definitions);

} // namespace Platform
