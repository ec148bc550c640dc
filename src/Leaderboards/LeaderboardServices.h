#pragma once

#include "Foundation/ForwardingSaveServices.h"

// The save services the leaderboards library answers: the reward manager's start-up hooks (the first
// creates the RewardManagerPC, reading the achievements from "steamstats.xml" of the game root) and the
// leaderboard's per-frame hook (the first creates the LeaderboardManagerPC). Everything else goes to
// the services registered before it. Main thread only.
class LeaderboardServices final : public ForwardingSaveServices
{
public:
    explicit LeaderboardServices(SaveServices& others) : ForwardingSaveServices(others) {}

    void startUpRewards(int hook) override;
    void updateLeaderboards(float dt) override;
};

// Registers the leaderboards library's part of the save services over those registered so far.
// Called once by main.
void registerLeaderboardServices();
