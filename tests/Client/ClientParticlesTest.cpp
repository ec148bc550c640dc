#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Levels/LevelParticles.h"
#include "Networking/ParticlePackets.h"
#include "Particles/LevelParticleDispatch.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticlePacketDispatch.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

using ClientTest::ClientWorld;

// A particle message applied as the program wires it reaches the client world's own factory, whose
// emitters the client's manager holds.
TEST_F(ClientWorld, ParticleMessagesBecomeEmittersOfTheClientsManager)
{
    // The fixture's scene has three layers; the particles draw in the first.
    const int32_t drawOrder = DRAW_ORDER_PARTICLES;
    DRAW_ORDER_PARTICLES = 0;
    Client& client = Client::getInstance();
    ASSERT_NE(client.getParticleFactory(), nullptr);
    EXPECT_EQ(client.getParticleFactory()->getManager(), client.getParticleManager());
    registerParticlePacketDispatch([] { return Client::getInstance().getParticleFactory(); });
    DeathParticlePacket death;
    death.kind = 0;
    death.deathKind = 14;
    death.position = Vector2(4.0f, 6.0f);
    death.apply(1.0f / 60.0f);
    ASSERT_EQ(client.getParticleManager()->getEmitters().size(), 1u);
    client.getParticleManager()->clear();
    registerParticlePacketDispatch(nullptr);
    DRAW_ORDER_PARTICLES = drawOrder;
}

// A firework the level asks for bursts three times in the client world's factory; with the seam
// emptied again it makes nothing.
TEST_F(ClientWorld, TheLevelsFireworksBurstInTheClientsFactory)
{
    const int32_t drawOrder = DRAW_ORDER_PARTICLES;
    DRAW_ORDER_PARTICLES = 0;
    Client& client = Client::getInstance();
    registerLevelParticles([] { return Client::getInstance().getParticleFactory(); });
    getLevelParticles().createTripleObjectDeath(Vector2(4.0f, 6.0f));
    EXPECT_EQ(client.getParticleManager()->getEmitters().size(), 3u);
    client.getParticleManager()->clear();
    registerLevelParticles(nullptr);
    getLevelParticles().createTripleObjectDeath(Vector2(4.0f, 6.0f));
    EXPECT_TRUE(client.getParticleManager()->getEmitters().empty());
    DRAW_ORDER_PARTICLES = drawOrder;
}
