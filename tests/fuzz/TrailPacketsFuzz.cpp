#include "Application/ServerServices.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ObjectEventPackets.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/Trail.h"
#include "Particles/TrailManager.h"

#include "Foundation/Random.h"
#include "Foundation/Vector2.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// One input is a received buffer read message after message by the message factory; every trail
// message it gives is applied as the peer's to a trail manager whose characters 0 and 1 exist (so
// their trails have emitters) and 2 does not, with a frame of the trails and the particle manager
// after every message. A message may change only the trail of its own index, never to a position
// that is not finite, and an index outside 0-2 changes none.

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Pim and Lox stand in the level; the third slot is empty.
class TwoCharacters final : public ServerServices
{
public:
    void startUp() override {}
    bool getPlayerPosition(int32_t slot, Vector2& position) override
    {
        if (slot < 0 || slot > 1) {
            return false;
        }
        position = Vector2(10.0f * static_cast<float>(slot + 1), 5.0f);
        return true;
    }
};

struct TrailSnapshot
{
    Vector2 position;
    bool active = false;
    ParticleEmitter* emitter = nullptr;
};

TrailSnapshot snapshotOf(const Trail& trail)
{
    return {trail.getPosition(), trail.isActive(), trail.getEmitter()};
}

bool same(const TrailSnapshot& a, const TrailSnapshot& b)
{
    // Bitwise for the position: a trail that did not change holds the very same value.
    return std::memcmp(&a.position, &b.position, sizeof a.position) == 0 && a.active == b.active &&
           a.emitter == b.emitter;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TwoCharacters characters;
    setServerServices(&characters);
    seedRandom(1);
    ParticleManager manager;
    ParticleFactory factory(&manager);
    TrailManager trails(&factory);
    trails.update(kFrame);

    NetworkBuffer received(data, size, false);
    for (;;) {
        std::unique_ptr<NetworkMessage> message = createMessage(received);
        if (message == nullptr) {
            break;
        }
        const auto* packet = dynamic_cast<const TrailPacket*>(message.get());
        if (packet == nullptr) {
            continue;
        }
        TrailSnapshot before[TrailManager::kTrailCount];
        for (int32_t index = 0; index < TrailManager::kTrailCount; ++index) {
            before[index] = snapshotOf(*trails.getTrail(index));
        }
        trails.applyTrailPacket(*packet);
        for (int32_t index = 0; index < TrailManager::kTrailCount; ++index) {
            const TrailSnapshot after = snapshotOf(*trails.getTrail(index));
            if (index != packet->getCharacterIndex() && !same(before[index], after)) {
                std::abort();
            }
            if (!std::isfinite(after.position.x) || !std::isfinite(after.position.y)) {
                std::abort();
            }
        }
        trails.update(kFrame);
        manager.update(kFrame);
        if (manager.getEmitters().size() != 2) {
            std::abort();
        }
    }
    setServerServices(nullptr);
    return 0;
}
