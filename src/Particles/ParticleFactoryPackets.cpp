/*
 * Turns a particle packet into an effect. createFromPacket picks a branch by the kind number, asks
 * asKind whether the packet really has the class for that kind, and then calls the creator, chosen
 * by sub-kind where there are several; deaths go on to createDeathFromPacket, which chooses by
 * deathKind. An unknown kind draws nothing. Positions, forces and scales pass to the creators as
 * they came, and the emitters returned are dropped.
 */
#include "Particles/ParticleFactory.h"

#include "Networking/ParticlePackets.h"

namespace {

// Particle kinds of the messages.
constexpr uint32_t kDeathKind = 0;
constexpr uint32_t kShplutterKind = 1;
constexpr uint32_t kTikTakKind = 2;
constexpr uint32_t kSplitWarpKind = 3;
constexpr uint32_t kWarpTileKind = 4;
// Kind 5 has no branch, so a packet with it falls to the default and makes nothing.
constexpr uint32_t kSoulKind = 6;

// Each field is read only when the packet is of its kind's class: a packet of another class with
// that kind number is dropped, so nothing is read past the class it really is.
template <typename Packet> const Packet* asKind(const ParticlePacket& packet)
{
    // The pointer form of dynamic_cast gives null on a class mismatch, where the reference form
    // would throw; callers therefore test the result before they read a field.
    return dynamic_cast<const Packet*>(&packet);
}

} // namespace

void ParticleFactory::createFromPacket(const ParticlePacket& packet)
{
    switch (packet.kind) {
    case kDeathKind:
        if (const auto* death = asKind<DeathParticlePacket>(packet)) {
            createDeathFromPacket(*death);
        }
        return;
    case kShplutterKind:
        if (const auto* p = asKind<ShplutterParticlePacket>(packet)) {
            const Vector2i cell = p->paletteCoordinate;
            // Sub-kind 0, the fin splash, takes no force, so the packet's force goes unused there.
            // A sub-kind past 2 draws nothing.
            switch (p->subKind) {
            case 0:
                (void)createFinShplutter(p->position.x, p->position.y, cell.x, cell.y);
                break;
            case 1:
                (void)createLandingShplutter(p->position.x, p->position.y, cell.x, cell.y, p->force);
                break;
            case 2:
                (void)createHeadShplutter(p->position.x, p->position.y, cell.x, cell.y, p->force);
                break;
            default:
                break;
            }
        }
        return;
    case kTikTakKind:
        if (const auto* p = asKind<TikTakParticlePacket>(packet)) {
            (void)createTikTakEffect(p->position.x, p->position.y, p->leftX, p->rightX, p->force);
        }
        return;
    case kSplitWarpKind:
        if (const auto* p = asKind<SplitWarpParticlePacket>(packet)) {
            (void)createSplitWarp(p->position.x, p->position.y, p->getSettings(),
                                  static_cast<uint32_t>(p->subKind), p->paletteCoordinate.x,
                                  p->paletteCoordinate.y);
        }
        return;
    case kWarpTileKind:
        if (const auto* p = asKind<WarpTileParticlePacket>(packet)) {
            const Vector2i cell = p->paletteCoordinate;
            // The flag doubles as the orientation: 0 measures the strip along x, any other value
            // along y.
            const auto orientation = static_cast<uint32_t>(p->vertical);
            switch (p->subKind) {
            case 0:
                (void)createNeutralWarpTile(p->topLeft, p->bottomRight, cell.x, cell.y, orientation);
                break;
            case 1:
                (void)createPimWarpTile(p->topLeft, p->bottomRight, cell.x, cell.y, orientation);
                break;
            case 2:
                (void)createLoxWarpTile(p->topLeft, p->bottomRight, cell.x, cell.y, orientation);
                break;
            default:
                break;
            }
        }
        return;
    case kSoulKind:
        if (const auto* p = asKind<SoulParticlePacket>(packet)) {
            (void)createSoul(p->position.x, p->position.y, p->target, p->value);
        }
        return;
    default:
        return;
    }
}

void ParticleFactory::createDeathFromPacket(const DeathParticlePacket& p)
{
    const float x = p.position.x;
    const float y = p.position.y;
    // The packet's mass serves as the scale; kinds 13 and 14 take none.
    const float scale = p.mass;
    const int32_t column = p.paletteCoordinate.x;
    const int32_t row = p.paletteCoordinate.y;
    switch (p.deathKind) {
    // Kinds 0 to 3 are the variants themselves, so deathKind is passed on unchanged, with the
    // enemy texture switched on.
    case 0:
    case 1:
    case 2:
    case 3:
        (void)createEnemyDeath(x, y, scale, column, row, p.velocity, p.deathKind, p.flag, true);
        break;
    // Kinds 4 to 6 shift down to variants 0 to 2: deathKind 5 becomes variant 1.
    case 4:
    case 5:
    case 6:
        (void)createEnemyDeathEmpty(x, y, scale, column, row, p.velocity, p.deathKind - 4, p.flag);
        break;
    case 7:
        (void)createPlayerDeath(x, y, scale, column, row, p.velocity);
        break;
    case 8:
        (void)createFinDeath(x, y, scale, column, row);
        break;
    // The bubble takes its radius from the packet's size, and the packet's palette cell is left
    // unused.
    case 9:
        (void)createBubbleDeath(x, y, scale, p.size);
        break;
    case 10:
        (void)createDiamondDeath(x, y, scale, column, row);
        break;
    case 11:
        (void)createDiamondBounce(x, y, scale, column, row);
        break;
    case 12:
        (void)createCoreDeath(x, y, scale, column, row);
        break;
    case 13:
        createTripleObjectDeath(x, y);
        break;
    case 14:
        (void)createMachineDeath(x, y, column, row);
        break;
    default:
        break;
    }
}
