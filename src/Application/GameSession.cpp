/*
 * Holds the GameSession that callers reach through gameSession. Until one is installed, a fallback
 * ignores requests to start a game and reports rumble as off, logging that no session is there.
 */
#include "Application/GameSession.h"

#include "Application/detail/EmptySeam.h"
#include "Application/detail/SeamSlot.h"

namespace {

class NoGameSession final : public GameSession
{
public:
    void startGame(const std::string&, int32_t, int32_t, bool) override
    {
        logEmptySeam(logged, "game session");
    }
    bool isRumbleEnabled() const override
    {
        logEmptySeam(logged, "game session");
        return false;
    }

private:
    // Mutable because the const rumble query passes it on too.
    mutable bool logged = false;
};

NoGameSession noSession;
SeamSlot<GameSession> slot(noSession);

} // namespace

void setGameSession(GameSession* session)
{
    slot.install(session);
}

GameSession& gameSession()
{
    return slot.get();
}
