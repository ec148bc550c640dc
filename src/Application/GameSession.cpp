#include "Application/GameSession.h"

#include "Application/detail/EmptySeam.h"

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
    mutable bool logged = false;
};

NoGameSession noSession;
GameSession* installed = nullptr;

} // namespace

void setGameSession(GameSession* session)
{
    installed = session;
}

GameSession& gameSession()
{
    return installed != nullptr ? *installed : noSession;
}
