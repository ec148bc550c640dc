/*
 * Holds the ClientPlayers that queries go to. Until one is installed, a fallback answers that a
 * slot has no character, leaves the position untouched and logs the missing installation.
 */
#include "Application/ClientPlayers.h"

#include "Application/detail/EmptySeam.h"
#include "Application/detail/SeamSlot.h"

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
SeamSlot<const ClientPlayers> slot(noPlayers);

} // namespace

void setClientPlayers(const ClientPlayers* players)
{
    slot.install(players);
}

const ClientPlayers& clientPlayers()
{
    return slot.get();
}
