#pragma once

#include <cstdint>

class Vector2;

// What positional vibration needs of the client world: the position of a slot's client-side player
// character (ClientObjectCollectionListener::getPlayer of the client's collection listener). The
// client library installs it at start-up. Main thread only.
class ClientPlayers
{
public:
    virtual ~ClientPlayers() = default;
    // False when the slot has no character; position is then left alone.
    virtual bool getPlayerPosition(int32_t slot, Vector2& position) const = 0;
};

// Installs the answers (null: none, so no slot has a character; the first query then logs once).
void setClientPlayers(const ClientPlayers* players);
const ClientPlayers& clientPlayers();
