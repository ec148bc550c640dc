#pragma once

#include <cstdint>

// The game's achievements, unlocked by reward id (the REWARDS_*_ID settings). The instance belongs to
// the library that registers it; while none is registered nothing is unlocked. Main thread only.
class RewardManager
{
public:
    virtual ~RewardManager() = default;

    // Unlocks the reward; the answer only says whether the platform took it, and nobody needs it.
    virtual bool unlockReward(int32_t id) = 0;
    // The application's two start-up hooks around the platform service's start-up.
    virtual void beginStartup() = 0;
    virtual void finishStartup() = 0;

    // The process-wide instance (not owned); null while none is registered.
    static void setInstance(RewardManager* manager);
    static RewardManager* instance();
};
