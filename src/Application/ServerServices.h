#pragma once

#include <cstdint>

// What the application asks of the server-side simulation, which lives above it. The server library
// registers its implementation from main; while none is registered each call is logged once and does
// nothing (no characters, no messages). Main thread only.
class ServerServices
{
public:
    virtual ~ServerServices() = default;

    // The server's start-up hook.
    virtual void startUp() = 0;
    // The server's player characters, by index from 0 (the first) below getPlayerCount: a character's
    // state value (2 dead, else 0), killing it with a kill cause, restarting its timed state.
    virtual int32_t getPlayerCount() = 0;
    virtual int32_t getPlayerState(int32_t index) = 0;
    virtual void killPlayer(int32_t index, int32_t cause) = 0;
    virtual void restartTimedState(int32_t index, float factor) = 0;
    // The trophy counts of the player characters: kTrophyFins or kTrophyHeaders.
    virtual int32_t getTrophyCount(int32_t kind) = 0;

    static constexpr int32_t kTrophyFins = 0;
    static constexpr int32_t kTrophyHeaders = 1;
};

// The registered services, or the empty ones; never null.
ServerServices& getServerServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setServerServices(ServerServices* services);
