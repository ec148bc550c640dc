#pragma once

#include "Saves/SavesFixture.h"

#include "Foundation/PlayerProfile.h"
#include "Saves/LevelList.h"
#include "Saves/PlayerProgress.h"

#include <map>
#include <memory>
#include <string>

namespace LeaderboardsTest {

// A game root with a catalogue of two normal levels and one secret level, a user data folder of the
// test's own with the shipped stats definitions, and the assertion reports counted by their text
// (each answered Ignore, so a site reports only its first failure in a run).
class LeaderboardsFixture : public SavesTest::SavesFixture
{
public:
    static std::map<std::string, int> reports;

protected:
    void SetUp() override;
    void TearDown() override;

    std::string statsFile(const std::string& name) const;
    // Runs one frame's callbacks.
    static void frame();

    std::unique_ptr<LevelList> levels;
    PlayerProfile profile{PlayerProfileType::SteamPlayer, L"Ünïcødé Ñame", L"Ünïcødé Ñame"};
    std::unique_ptr<PlayerProgress> progress;
};

} // namespace LeaderboardsTest
