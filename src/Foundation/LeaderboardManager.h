#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry of the leaderboard: the player, the score and rank, and the per-level record its
// attachment carries (normal levels and secret levels in level-list order).
struct LeaderboardEntryData
{
    std::wstring name;
    int32_t score = 0;
    // 1 for the best; the menu uses -1 for a placeholder row.
    int32_t rank = 0;
    int32_t displayRank = 0;
    std::vector<bool> levelUnlocked;
    std::vector<bool> secretLevelUnlocked;
    std::vector<bool> secretDiamond;
    std::vector<int32_t> levelBest;
    std::vector<int32_t> levelLast;

    bool operator==(const LeaderboardEntryData&) const = default;
};

// Receives the entries of one request.
class LeaderboardCallback
{
public:
    virtual ~LeaderboardCallback() = default;
    virtual void onLeaderboardEntries(std::vector<LeaderboardEntryData> entries) = 0;
};

// The online leaderboard: uploads the local player's entry, downloads pages of entries. The instance
// belongs to the global slot (destroyInstance deletes it); while none is set nothing is uploaded. Main
// thread only.
class LeaderboardManager
{
public:
    // Request kinds.
    static constexpr int kFriends = 0;
    static constexpr int kGlobal = 1;
    // Ranks asked for beyond the first rank of a request.
    static constexpr int32_t kPageSize = 14;

    virtual ~LeaderboardManager() = default;

    // Uploads the local player's score and record.
    virtual void uploadScore() = 0;
    // Asks for the entries of kind from rank first on; callback (not owned) receives them once, unless
    // a later request replaces it first.
    virtual void requestEntries(LeaderboardCallback* callback, int first, int kind) = 0;
    // The callback, when it waits for a delivery, is forgotten and never called: its owner is going
    // away. The request stays in flight and its entries are dropped.
    virtual void cancelRequest(LeaderboardCallback* callback);
    // The size of kind's list as the last download of that kind reported; 0 for another kind.
    virtual int32_t getEntryCount(int kind) const;
    virtual void update(float dt);
    // True from requestEntries until its delivery.
    virtual bool isBusy() const = 0;

    int32_t getPageSize() const { return pageSize; }

    // The process-wide instance; setInstance takes ownership.
    static void setInstance(LeaderboardManager* manager);
    static LeaderboardManager* instance();
    // Deletes the instance and clears the slot.
    static void destroyInstance();

protected:
    int32_t pageSize = kPageSize;
    int32_t entryCount[2] = {0, 0};
};
