/*
 * Builds particle messages and appends them to a list owned elsewhere, in the order of the calls.
 * The death effects differ only in the values they pass to createDeath, and the three gate effects
 * likewise end in createTile; the remaining effects fill their own packet class. The sole state is
 * the pointer to the list, so calls do not depend on each other. Colours are palette coordinates
 * looked up at the moment of the call.
 */
#include "Networking/ParticlePacketFactory.h"

#include "Foundation/Constants.h"
#include "Foundation/Rectangle.h"
#include "Networking/ParticlePackets.h"

namespace {

// The particle kinds of the packets this factory makes.
constexpr uint32_t kDeathKind = 0;
// Each kind number belongs to one packet class. The receiver is handed the base class, so a packet
// with another class's kind would be misread.
constexpr uint32_t kShplutterKind = 1;
constexpr uint32_t kTikTakKind = 2;
constexpr uint32_t kSplitWarpKind = 3;
constexpr uint32_t kWarpTileKind = 4;

// The death kinds the particle factory knows besides the enemies' 0-6.
constexpr int32_t kPlayerDeath = 7;
constexpr int32_t kFinDeath = 8;
constexpr int32_t kBubbleDeath = 9;
constexpr int32_t kDiamondDeath = 10;
constexpr int32_t kDiamondBounce = 11;
constexpr int32_t kCoreDeath = 12;
constexpr int32_t kTripleObjectDeath = 13;
constexpr int32_t kMachineDeath = 14;

// Palette swatches, read when used so a reloaded constants file takes effect.
Vector2i enemiesColour()
{
    return Vector2i(PALETTES_COORDINATE_ENEMIES_X, PALETTES_COORDINATE_ENEMIES_Y);
}

// Shared by the fin's death and its shplutter, so both keep the same colour.
Vector2i finColour()
{
    return Vector2i(PALETTES_COORDINATE_FIN_X, PALETTES_COORDINATE_FIN_Y);
}

// Shared by the diamond's death and bounce and by the core's death.
Vector2i warpGateColour()
{
    return Vector2i(PALETTES_COORDINATE_WARPGATE_X, PALETTES_COORDINATE_WARPGATE_Y);
}

} // namespace

// Keeps the list's address, not a copy, so the owner may fill or empty the list between calls but
// must not destroy or relocate the list object itself.
ParticlePacketFactory::ParticlePacketFactory(std::vector<std::unique_ptr<NetworkMessage>>& destination)
    : destination(&destination)
{
}

// The common end of all death creators. Callers pass zero or default values for what their effect
// has no input for, so each field is set on every path.
void ParticlePacketFactory::createDeath(int32_t deathKind, const Vector2& position, float mass,
                                        const Vector2i& paletteCoordinate, const Vector2& velocity,
                                        float size, bool flag)
{
    auto packet = std::make_unique<DeathParticlePacket>();
    packet->kind = kDeathKind;
    packet->deathKind = deathKind;
    packet->position = position;
    packet->mass = mass;
    packet->paletteCoordinate = paletteCoordinate;
    packet->velocity = velocity;
    packet->size = size;
    packet->flag = flag;
    // Ownership passes to the list here and packet becomes null, so fields must be filled before
    // this step.
    destination->push_back(std::move(packet));
}

void ParticlePacketFactory::createEnemyDeath(const Vector2& position, float mass, const Vector2& velocity,
                                             int32_t sizeKind, bool walker)
{
    // Kinds 4 to 6 are kept for createEnemyDeathEmpty, so they are not let through: sizeKind 2
    // gives death kind 2, while 4 or -1 gives 7.
    const int32_t deathKind = sizeKind >= 0 && sizeKind <= 3 ? sizeKind : kPlayerDeath;
    createDeath(deathKind, position, mass, enemiesColour(), velocity, 0.0f, walker);
}

void ParticlePacketFactory::createEnemyDeathEmpty(const Vector2& position, float mass,
                                                  const Vector2& velocity, int32_t enemyKind, bool walker)
{
    // These starting values are what an unknown enemy kind ends up with. Kind 1 instead gives
    // death kind 5 with the big bouncer's size.
    int32_t deathKind = kPlayerDeath;
    float size = 0.0f;
    switch (enemyKind) {
    case 0:
        deathKind = 4;
        size = ENEMY_SIZE;
        break;
    case 1:
        deathKind = 5;
        size = ENEMY_BIG_BOUNCER_SIZE;
        break;
    case 2:
        deathKind = 6;
        size = ENEMY_HUGE_CRAWLER_WIDTH;
        break;
    default:
        break;
    }
    createDeath(deathKind, position, mass, enemiesColour(), velocity, size, walker);
}

void ParticlePacketFactory::createBubbleDeath(const Vector2& position, float mass, float size)
{
    // The one death outside the enemies' that passes on a size from the caller; it has no swatch
    // of its own and no velocity.
    createDeath(kBubbleDeath, position, mass, Vector2i(), Vector2(), size, false);
}

void ParticlePacketFactory::createFinDeath(const Vector2& position, float mass)
{
    createDeath(kFinDeath, position, mass, finColour(), Vector2(), 0.0f, false);
}

void ParticlePacketFactory::createMachineDeath(const Vector2& position)
{
    // The caller gives no mass, so a fixed 1 is sent.
    createDeath(kMachineDeath, position, 1.0f,
                Vector2i(PALETTES_COORDINATE_SPLIT_X, PALETTES_COORDINATE_SPLIT_Y), Vector2(), 0.0f, false);
}

void ParticlePacketFactory::createDiamondDeath(const Vector2& position, float mass)
{
    createDeath(kDiamondDeath, position, mass, warpGateColour(), Vector2(), 0.0f, false);
}

void ParticlePacketFactory::createTripleObjectDeath(const Vector2& position, float mass)
{
    // Uses a default palette coordinate instead of a named swatch, as the bubble does.
    createDeath(kTripleObjectDeath, position, mass, Vector2i(), Vector2(), 0.0f, false);
}

void ParticlePacketFactory::createCoreDeath(const Vector2& position, float mass)
{
    createDeath(kCoreDeath, position, mass, warpGateColour(), Vector2(), 0.0f, false);
}

void ParticlePacketFactory::createDiamondBounce(const Vector2& position, float mass)
{
    createDeath(kDiamondBounce, position, mass, warpGateColour(), Vector2(), 0.0f, false);
}

// Sends sub-kind 0 with no force; position is the only input.
void ParticlePacketFactory::createFinShplutter(const Vector2& position)
{
    auto packet = std::make_unique<ShplutterParticlePacket>();
    packet->kind = kShplutterKind;
    packet->subKind = 0;
    packet->position = position;
    packet->paletteCoordinate = finColour();
    packet->force = 0.0f;
    destination->push_back(std::move(packet));
}

void ParticlePacketFactory::createTikTak(float leftX, float rightX, float y, float force)
{
    auto packet = std::make_unique<TikTakParticlePacket>();
    packet->kind = kTikTakKind;
    // Ends at 100 and 140 give a middle of 120. Both ends are sent as well, so the width is not
    // lost.
    packet->position = Vector2((leftX + rightX) / 2.0f, y);
    packet->leftX = leftX;
    packet->rightX = rightX;
    packet->force = force;
    packet->paletteCoordinate = Vector2i(PALETTES_COORDINATE_TIKTAK_X, PALETTES_COORDINATE_TIKTAK_Y);
    destination->push_back(std::move(packet));
}

void ParticlePacketFactory::createSplitWarp(const Vector2& position, const Vector2& vectorA,
                                            const Vector2& vectorB, float valueA, float valueB, float valueC,
                                            int32_t subKind, const Vector2i& paletteCoordinate)
{
    auto packet = std::make_unique<SplitWarpParticlePacket>();
    packet->kind = kSplitWarpKind;
    packet->position = position;
    packet->subKind = subKind;
    packet->paletteCoordinate = paletteCoordinate;
    // The two points and three values must stay in their own fields, since getSettings later puts
    // them in a fixed order.
    packet->vectorA = vectorA;
    packet->valueA = valueA;
    packet->valueB = valueB;
    packet->valueC = valueC;
    packet->vectorB = vectorB;
    destination->push_back(std::move(packet));
}

void ParticlePacketFactory::createWarpGateTile(const Rectanglei& region, const Vector2i& paletteCoordinate)
{
    createTile(0, region, paletteCoordinate);
}

void ParticlePacketFactory::createPimGateTile(const Rectanglei& region, const Vector2i& paletteCoordinate)
{
    createGateTile(region, paletteCoordinate, 0);
}

void ParticlePacketFactory::createLoxGateTile(const Rectanglei& region, const Vector2i& paletteCoordinate)
{
    createGateTile(region, paletteCoordinate, 1);
}

// Translates a side into a tile kind, which is one higher because 0 is the warp gate: side 0 gives
// 1, side 1 gives 2.
void ParticlePacketFactory::createGateTile(const Rectanglei& region, const Vector2i& paletteCoordinate,
                                           int32_t side)
{
    createTile(side == 0 ? 1 : 2, region, paletteCoordinate);
}

// Turns the integer region into two float corners and notes its direction. A region from left 2 to
// right 4 and top 1 to bottom 7 is 2 wide and 6 tall, so vertical is 1; a square also gives 1.
void ParticlePacketFactory::createTile(int32_t tileKind, const Rectanglei& region,
                                       const Vector2i& paletteCoordinate)
{
    auto packet = std::make_unique<WarpTileParticlePacket>();
    packet->kind = kWarpTileKind;
    packet->subKind = tileKind;
    packet->topLeft = Vector2(float(region.left), float(region.top));
    packet->bottomRight = Vector2(float(region.right), float(region.bottom));
    packet->paletteCoordinate = paletteCoordinate;
    // In 64 bits, so regions of any size give no overflow.
    packet->vertical = int64_t(region.right) - region.left <= int64_t(region.bottom) - region.top ? 1 : 0;
    destination->push_back(std::move(packet));
}
