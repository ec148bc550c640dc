/*
 * Keeps the process-wide leaderboard slot and the do-nothing defaults that an implementation may
 * override.
 */
#include "Foundation/LeaderboardManager.h"

namespace {

LeaderboardManager* current = nullptr;

} // namespace

int32_t LeaderboardManager::getEntryCount(int kind) const
{
    // The test keeps kind inside the two-element array; kind 2 or -1 gives 0.
    return kind == kFriends || kind == kGlobal ? entryCount[kind] : 0;
}

void LeaderboardManager::cancelRequest(LeaderboardCallback*) {}

void LeaderboardManager::update(float) {}

void LeaderboardManager::setInstance(LeaderboardManager* manager)
{
    current = manager;
}

LeaderboardManager* LeaderboardManager::instance()
{
    return current;
}

void LeaderboardManager::destroyInstance()
{
    delete current;
    current = nullptr;
}
