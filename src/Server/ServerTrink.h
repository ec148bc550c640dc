#pragma once

#include "Server/ServerObject.h"

#include <memory>
#include <string>

class Level;
class TrinkData;

// A secret diamond floating where the level hides it (object type 12). A player character or an
// inhabitant touching it collects it once, and the CollectedSecretDiamondPacket it sends names the
// theme it is counted under. Each machine collects its own copy. Main thread only.
class ServerTrink : public ServerObject
{
public:
    static constexpr int kCollected = 1;

    ServerTrink(Level* level, const TrinkData* data);

    void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    // Only a collection sends the message; leaving the level sends nothing.
    void onKilled(int cause) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;

    const std::string& getTheme() const { return theme; }

private:
    std::string theme;
};
