#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>
#include <vector>

class NetworkMessage;
class Rectanglei;

// The server side's only way to ask for particles: each creator makes one particle message, fills in
// the effect's kind, position, colour and sizes, and appends it to the destination list (the Server's
// outgoing event list), which owns it from then on. Particle messages stay on this machine. No
// creator checks its values. Main thread only.
class ParticlePacketFactory
{
public:
    // destination must outlive the factory.
    explicit ParticlePacketFactory(std::vector<std::unique_ptr<NetworkMessage>>& destination);

    // Death kind = sizeKind for 0-3 (else 7, a player's death), the enemies' colour.
    void createEnemyDeath(const Vector2& position, float mass, const Vector2& velocity, int32_t sizeKind,
                          bool walker);
    // Enemy kind 0, 1, 2: death kind 4, 5, 6 at the size of a crawler, a big bouncer, a huge crawler;
    // any other keeps death kind 7 and size 0.
    void createEnemyDeathEmpty(const Vector2& position, float mass, const Vector2& velocity,
                               int32_t enemyKind, bool walker);
    void createBubbleDeath(const Vector2& position, float mass, float size);
    void createFinDeath(const Vector2& position, float mass);
    void createMachineDeath(const Vector2& position);
    void createDiamondDeath(const Vector2& position, float mass);
    void createTripleObjectDeath(const Vector2& position, float mass);
    void createCoreDeath(const Vector2& position, float mass);
    void createDiamondBounce(const Vector2& position, float mass);
    void createFinShplutter(const Vector2& position);
    // At the tiktak's middle, ((leftX + rightX) / 2, y).
    void createTikTak(float leftX, float rightX, float y, float force);
    // Every value as given; vectorA and vectorB are the two points of the split segment.
    void createSplitWarp(const Vector2& position, const Vector2& vectorA, const Vector2& vectorB,
                         float valueA, float valueB, float valueC, int32_t subKind,
                         const Vector2i& paletteCoordinate);
    // Shimmer over a region of gate cells: tile kind 0 warp gate, 1 Pim's gate, 2 Lox's gate.
    void createWarpGateTile(const Rectanglei& region, const Vector2i& paletteCoordinate);
    void createPimGateTile(const Rectanglei& region, const Vector2i& paletteCoordinate);
    void createLoxGateTile(const Rectanglei& region, const Vector2i& paletteCoordinate);

private:
    void createDeath(int32_t deathKind, const Vector2& position, float mass,
                     const Vector2i& paletteCoordinate, const Vector2& velocity, float size, bool flag);
    // Side 0 is Pim's gate, any other Lox's.
    void createGateTile(const Rectanglei& region, const Vector2i& paletteCoordinate, int32_t side);
    void createTile(int32_t tileKind, const Rectanglei& region, const Vector2i& paletteCoordinate);

    std::vector<std::unique_ptr<NetworkMessage>>* destination;
};
