#include "Application/ClientPlayers.h"

#include "Application/detail/EmptySeam.h"

namespace {

class NoClientPlayers final : public ClientPlayers
{
public:
    bool getPlayerPosition(int32_t, Vector2&) const override
    {
        logEmptySeam(logged, "client players");
        return false;
    }

private:
    mutable bool logged = false;
};

NoClientPlayers noPlayers;
const ClientPlayers* installed = nullptr;

} // namespace

void setClientPlayers(const ClientPlayers* players)
{
    installed = players;
}

const ClientPlayers& clientPlayers()
{
    return installed != nullptr ? *installed : noPlayers;
}
