#pragma once

// What the game asks of the platform service (System), the reward and leaderboard managers and the
// save manager, which live above the foundation. The libraries that hold them register one
// implementation from main; while none is registered each call is logged once and does nothing:
// the platform service counts as ready (no wait), nothing is unlocked, uploaded or saved. Main
// thread only.
class SaveServices
{
public:
    virtual ~SaveServices() = default;

    // The platform service: busy (set-up waits a frame), initialised, its initialisation, its
    // start-up hook and its per-frame update (frameTime in seconds).
    virtual bool isSystemBusy() = 0;
    virtual bool isSystemInitialised() = 0;
    virtual void initialiseSystem() = 0;
    virtual void startUpSystem() = 0;
    virtual void updateSystem(double frameTime) = 0;
    // The reward manager's first (1) and second (2) start-up hooks.
    virtual void startUpRewards(int hook) = 0;
    // The leaderboard manager's per-frame hook, dt in seconds.
    virtual void updateLeaderboards(float dt) = 0;
    // Reads every save file again.
    virtual void reloadAllSaves() = 0;
};

// The registered services, or the empty ones; never null.
SaveServices& getSaveServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setSaveServices(SaveServices* services);
