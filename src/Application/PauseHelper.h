#pragma once

#include "Application/SystemListener.h"

#include <cstdint>

// Opens the pause popup for the player slot that pressed pause, or for slot 0 when the platform
// service's overlay opens during a level, with a short cooldown that runs only while the popup is
// closed. Main thread only.
class PauseHelper : public SystemListener
{
public:
    static constexpr float kCooldown = 0.3f;

    // Listens to the platform events 1 and 2.
    PauseHelper();
    ~PauseHelper() override;
    PauseHelper(const PauseHelper&) = delete;
    PauseHelper& operator=(const PauseHelper&) = delete;

    // From the play frame, dt in seconds.
    void update(float dt);
    void onSystemEvent(int32_t id) override;
    // Only that slot's input drives the game and the menus until control is released.
    void openPause(int32_t slot);
    // The pause popup shows over a game played on this machine alone (online, the peer's game goes
    // on behind it).
    static bool isLocalGamePaused();

private:
    float pauseCooldown = kCooldown;
};
