#pragma once

#include <cstdint>

// The in-game phase the other machine of an online game last reported. Main thread only.
class RemoteGameState
{
public:
    virtual ~RemoteGameState() = default;

    // From every received game-state message.
    void setFromMessage(int32_t phase) { remotePhase = phase; }
    int32_t getPhase() const { return remotePhase; }

private:
    int32_t remotePhase = 0;
};
