#pragma once

#include "Server/ServerObject.h"
#include "Server/ServerObjectHandle.h"

#include <memory>

class DiamondLocationData;
class Level;

// A prize hanging where the level places it (object type 6). The first player character or
// inhabitant to touch it collects it for good: the CollectedDiamondRainPacket it sends makes its
// DIAMOND_RAIN_NR_DIAMONDS diamonds erupt round the collector, with the runtime ids the rain keeps
// right after its own on both machines. Main thread only.
class ServerDiamondRain : public ServerObject
{
public:
    static constexpr int kCollected = 0;

    // Takes a new runtime id R and keeps R + 1 .. R + DIAMOND_RAIN_NR_DIAMONDS for its diamonds, which
    // join the available diamonds of the chunk under it.
    ServerDiamondRain(Level* level, const DiamondLocationData* data);

    void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    void onKilled(int cause) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;

private:
    ServerObjectHandle collector;
};
