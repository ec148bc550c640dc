#pragma once

#include "Particles/Trail.h"

#include "Foundation/Timer.h"
#include "Foundation/Vector2.h"

#include <cstdint>
#include <map>
#include <memory>

class ParticleFactory;
class TrailPacket;

// The three trails (0 Pim, 1 Lox, 2 Wuz, each in its character's palette cell): updates them every
// frame of play, sends this machine's own trail to the peer every TRAIL_PACKET_DELAY seconds in online
// play and applies the peer's, and tells the trail particles where each trail is. The last manager
// built is the current one the trail particles read. Main thread only.
class TrailManager
{
public:
    static constexpr int32_t kTrailCount = 3;

    // The trails make their emitters in the factory, which must outlive the manager.
    explicit TrailManager(ParticleFactory* factory);
    virtual ~TrailManager();
    TrailManager(const TrailManager&) = delete;
    TrailManager& operator=(const TrailManager&) = delete;

    // Nothing under DEBUGGING_DISABLE_TRAIL.
    void update(float dt);
    // A peer's message: a trail index outside 0-2 or a position that is not finite changes nothing.
    void applyTrailPacket(const TrailPacket& packet);
    // Queues the message of this machine's own trail: 1 on the guest, else 0.
    void sendOwnTrailPacket();
    void sendTrailPacket(int32_t index);
    // Zero for an index outside 0-2.
    Vector2 getTrailPosition(int32_t index) const;
    // Every trail made anew, not set up (the old emitters go with the old trails).
    void recreateTrails();
    // Puts the next trail (1 first) back on its character.
    void resetNextTrail();

    // Null for an index outside 0-2.
    Trail* getTrail(int32_t index) const;
    const Timer& getPacketTimer() const { return packetTimer; }

    // The manager the trail particles read; null while there is none.
    static TrailManager* getCurrent();

private:
    void buildTrails();

    ParticleFactory* factory;
    std::map<int32_t, std::unique_ptr<Trail>> trails;
    int32_t resetCursor = 0;
    Timer packetTimer;
};
