#pragma once

#include <cstdint>
#include <string>

// What the input classes need of the state machine and the in-game state: starting a game
// (StateManager::startGame) and the in-game vibration switch (GameState::isRumbleEnabled). The
// application installs them at start-up. Main thread only.
class GameSession
{
public:
    virtual ~GameSession() = default;
    // Play mode 0 local, 1 online; the start kind as the in-game state numbers it; autoAssign is
    // passed on to InputManager::setAutoAssign.
    virtual void startGame(const std::string& levelName, int32_t playMode, int32_t startKind,
                           bool autoAssign) = 0;
    virtual bool isRumbleEnabled() const = 0;
};

// Installs the answers (null: none, so no game starts and vibration stays off; the first call
// then logs once).
void setGameSession(GameSession* session);
GameSession& gameSession();
