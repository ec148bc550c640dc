/*
 * Prepares and clears the Steam and save state that the leaderboard and reward tests share. Set-up
 * builds the catalogue, then the progress made from it, then a Steam with fresh stats; teardown
 * undoes this in reverse around the base fixture's own work.
 */
#include "LeaderboardsFixture.h"

#include "dialog/MessageBox.h"
#include "steam/SteamUserStats.h"

#include <fstream>
#include <iterator>

namespace LeaderboardsTest {

std::map<std::string, int> LeaderboardsFixture::reports;

namespace {

// The text is cut before the file details, so a report is counted under its message alone; without
// that marker the whole text is the key.
Platform::MessageBoxAnswer countReport(const Platform::MessageBoxRequest& request)
{
    ++LeaderboardsFixture::reports[request.text.substr(0, request.text.find("\nFile:"))];
    return Platform::MessageBoxAnswer::Ignore;
}

} // namespace

void LeaderboardsFixture::SetUp()
{
    SavesFixture::SetUp();
    reports.clear();
    Platform::setMessageBoxResponder(countReport);
    writeCatalogue({"a.txt", "b.txt"}, {"s.txt"});
    levels = std::make_unique<LevelList>("test_list");
    progress = PlayerProgress::createDefault(&profile, *levels);
    Platform::resetSteamStats();
    Platform::setSteamStatsDefinitions((std::string(PIMLOX_SOURCE_DIR) + "/data/steamstats.xml").c_str());
    frame();
}

void LeaderboardsFixture::TearDown()
{
    // Lets pending callbacks finish before the stats are reset.
    frame();
    Platform::resetSteamStats();
    Platform::setMessageBoxResponder(nullptr);
    progress.reset();
    levels.reset();
    SavesFixture::TearDown();
}

// A missing file reads as an empty string, so tests can compare with "" when nothing was written.
std::string LeaderboardsFixture::statsFile(const std::string& name) const
{
    std::ifstream in(userFolder() + "/stats/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void LeaderboardsFixture::frame()
{
    SteamAPI_RunCallbacks();
}

} // namespace LeaderboardsTest
