#include "ClientWorldFuzz.h"

#include "Client/Client.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ParticlePackets.h"
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticlePacketDispatch.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// One input is a received buffer of particle messages, each a byte choosing the message class
// (modulo 8: death, shplutter, tiktak, split warp, warp tile, smoke, soul, region) and then that
// class's bytes as written. Particle messages never come from the peer, so the message factory does
// not rebuild them; the classes' own reads stand in for it. Each message is applied, through the
// registered dispatch, to the particle factory of a started client world, with a frame of the
// particle manager after every message. No emitter may hold more than the factory's cap.

namespace {

constexpr size_t kMessagesPerInput = 64;
constexpr uint8_t kClasses = 8;

std::unique_ptr<ParticlePacket> makePacket(uint8_t selector)
{
    switch (selector % kClasses) {
    case 0:
        return std::make_unique<DeathParticlePacket>();
    case 1:
        return std::make_unique<ShplutterParticlePacket>();
    case 2:
        return std::make_unique<TikTakParticlePacket>();
    case 3:
        return std::make_unique<SplitWarpParticlePacket>();
    case 4:
        return std::make_unique<WarpTileParticlePacket>();
    case 5:
        return std::make_unique<SmokeParticlePacket>();
    case 6:
        return std::make_unique<SoulParticlePacket>();
    default:
        return std::make_unique<RegionParticlePacket>();
    }
}

void checkEmitters(const ParticleManager& manager)
{
    for (const ParticleEmitter* emitter : manager.getEmitters()) {
        if (emitter->getParticleCount() < 1 ||
            emitter->getParticleCount() > ParticleFactory::kMaxEmitterParticles) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every layer up to the particle layer, so emitters get their render data as in play.
    startFuzzClientWorld("fuzzParticles", static_cast<size_t>(std::max(DRAW_ORDER_PARTICLES, 1)) + 1);
    registerParticlePacketDispatch([] { return Client::getInstance().getParticleFactory(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParticleManager& manager = *Client::getInstance().getParticleManager();
    manager.clear();
    seedRandom(1);
    NetworkBuffer received(data, size, false);
    for (size_t i = 0; i < kMessagesPerInput; ++i) {
        const uint8_t selector = received.readUInt8();
        std::unique_ptr<ParticlePacket> packet = makePacket(selector);
        packet->read(received);
        if (received.hasFailed()) {
            break;
        }
        packet->apply(1.0f / 60.0f);
        checkEmitters(manager);
        manager.update(1.0f / 60.0f);
        Client::getInstance().update(1.0f / 60.0f);
    }
    checkEmitters(manager);
    manager.clear();
    return 0;
}
