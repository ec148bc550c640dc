#pragma once

#include "Foundation/ForwardingSaveServices.h"

// The save services the leaderboards library answers: making the RewardManagerPC (reading the
// achievements from "steamstats.xml" of the game root) and the LeaderboardManagerPC, the reward
// manager's start-up hooks and the leaderboard's per-frame hook. Everything else goes to the services
// registered before it. Main thread only.
class LeaderboardServices final : public ForwardingSaveServices
{
public:
    explicit LeaderboardServices(SaveServices& others) : ForwardingSaveServices(others) {}

    void createRewardManager() override;
    void createLeaderboardManager() override;
    void startUpRewards(int hook) override;
    void updateLeaderboards(float dt) override;
};

// Registers the leaderboards library's part of the save services over those registered so far.
// Called once by main.
void registerLeaderboardServices();
