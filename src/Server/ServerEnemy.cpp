/*
 * Gives enemies a shared life cycle: a body box, a dying countdown, a soul mirrored to the other
 * side of the ground, and a death message. checkSoulContacts first refreshes soulPosition and
 * soulVisible through computeSoulPosition, then reacts to a touch from the other side; update does
 * not call it itself. onKilled packs the body's state and the last known soul position into one
 * packet, then notes the removal unless the respawn logic cleared the enemy.
 */
#include "Server/ServerEnemy.h"

#include "Application/InGameState.h"
#include "Application/ScoreHelper.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/Rectangle.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectType.h"
#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"
#include "Server/detail/PlayRole.h"
#include "Server/detail/WorldCell.h"

#include <memory>
#include <vector>

namespace {

// The cell kinds the soul's mirror layer is made of: the gates, split, tiktak and machine cells.
const std::vector<int32_t>& solidKinds()
{
    static const std::vector<int32_t> kinds = {4, 5, 6, 1, 3, 2};
    return kinds;
}

// The same six kinds as solidKinds, as a range; the two must change together, since the cast uses
// the list and the later checks use this test.
bool isSolidKind(int32_t kind)
{
    return kind >= 1 && kind <= 6;
}

InGameState* gameState()
{
    return StateManager::getInstance().getInGameState();
}

} // namespace

ServerEnemy::ServerEnemy(Level* level, int32_t objectType, EnemyData* data, const Body& body,
                         int32_t runtimeId)
    : ScriptableObject(level, objectType, data, runtimeId), sizeKind(body.sizeKind),
      finalBoss(data != nullptr && data->isFinalBoss()),
      diamondMultiplier(data != nullptr ? data->getDiamondMultiplier() : 1)
{
    const Vector2 centre = data != nullptr ? data->getPosition() : Vector2();
    box = new PhysicsBox(level, centre, body.size, this);
    box->setMass(body.mass);
    box->setPasserClass(0);
    box->setBounce(body.elasticity);
    soulPosition = centre;

    resetCollisionFilter();
    if (data != nullptr && data->getCollides()) {
        for (ObjectType type : {ObjectType::Bouncer, ObjectType::Walker, ObjectType::Crow}) {
            solidAgainst[size_t(type)] = true;
        }
    }
    solidAgainst[size_t(ObjectType::Inhabitant)] = true;
    touchTypes = {int32_t(ObjectType::Tuk)};

    syncMode = kSyncConstructed;
    setStateRate(NETWORK_ENEMY_UPDATE_RATE);
    if (isAuthority()) {
        // Room for one core and its diamonds per multiplier: with 5 diamonds and a multiplier of
        // 2, (5 + 1) * 2 = 12 ids.
        reserveRuntimeIds((ENEMY_DIAMONDS_SPAWNED_ON_DEATH + 1) * diamondMultiplier);
    }
}

// A dying enemy no longer runs the scripted step, but its countdown and the gate check go on.
void ServerEnemy::update(float dt)
{
    if (dying) {
        dyingTimer -= dt;
        if (dyingTimer <= 0.0f) {
            kill(kDyingOver);
        }
    }
    if (isOnGateTile()) {
        kill(kKilled);
    }
    if (!dying) {
        ScriptableObject::update(dt);
    }
}

void ServerEnemy::onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ScriptableObject::onContactEnd(other, axis, halfDepth, wasOverlapping);
    forceStateUpdate(false);
}

Vector2 ServerEnemy::getSoulAnchor()
{
    return box->getPosition();
}

// Worked through for side 1: an anchor at y 8.5 and a hit at 10.5 in row 10 give a depth of 2 and
// a pastY of 11.5, so the soul lies at 13.5, as far beyond the line y = 11 as the anchor is before
// it. For the other side dir is -1 and the same steps run towards smaller y. The box must have a
// level.
Vector2 ServerEnemy::computeSoulPosition(const Vector2& anchor)
{
    soulVisible = true;
    LevelServices& cells = getLevelServices();
    const Level& level = *box->getLevel();
    const int side = box->getRegionValue();
    const int32_t endRow =
        side == 1 ? cells.getChunkBottomAt(level, anchor.x) - 1 : cells.getChunkTopAt(level, anchor.x);
    const int32_t dir = side == 1 ? 1 : -1;
    const float surfaceY = cells.castForKinds(level, solidKinds(), anchor,
                                              Vector2(anchor.x, float(endRow) + 0.5f), 1);
    if (surfaceY == LevelServices::kNoHit) {
        return anchor;
    }
    const float depth = surfaceY - anchor.y;
    const Vector2i surface = worldToCell(anchor.x, surfaceY);
    // In that example this looks at row 12: if it is solid, the layer is too thick to show a soul.
    if (isSolidKind(cells.getCellKind(level, surface.x, surface.y + 2 * dir))) {
        soulVisible = false;
        return anchor;
    }
    // The centre of the cell just past the surface cell.
    const float pastY = float(surface.y + dir) + 0.5f;
    const Vector2 soul(anchor.x, pastY + depth);
    // The mirror point must be open and must not lie in tiles of the enemy's own side.
    if (isSolidKind(cells.getCellKindAt(level, soul.x, soul.y)) ||
        cells.getTileKindAt(level, soul.x, soul.y) == side) {
        soulVisible = false;
        return anchor;
    }
    return soul;
}

void ServerEnemy::checkSoulContacts(const Vector2& anchor)
{
    // soulPosition is left as the last check set it, and onKilled still sends it.
    if (dying) {
        soulVisible = false;
        return;
    }
    soulPosition = computeSoulPosition(anchor);
    if (!soulVisible) {
        return;
    }
    const Vector2 size = box->getSize();
    // The soul is as large as the body and centred on soulPosition.
    const Rectanglef soul(soulPosition - size * 0.5f, size);
    const int side = box->getRegionValue();
    // A kill removes this enemy only at the next flush, so the list stays as it is during the walk.
    for (ServerObject* object : Server::getInstance().getFactory()->getObjectList()) {
        const int32_t type = object->getObjectType();
        if ((type != int32_t(ObjectType::Tuk) && type != int32_t(ObjectType::Inhabitant)) ||
            !object->hasAuthority() || !object->isEnabled() || object->getBox() == nullptr) {
            continue;
        }
        PhysicsBox* other = object->getBox();
        if (!other->overlaps(soul) || other->getRegionValue() == side) {
            continue;
        }
        if (sizeKind == 2) {
            auto popped = std::make_unique<HugeCrawlerPoppedPacket>();
            popped->runtimeId = uint32_t(getRuntimeId());
            Server::getInstance().queueMessage(std::move(popped));
        } else {
            kill(kKilled);
        }
    }
}

void ServerEnemy::checkSoulContactsIfVisible()
{
    const Camera* camera = getClientServices().getCamera();
    // Off screen the contacts are skipped too, so an enemy the camera does not see cannot be
    // killed through its soul here.
    if (camera != nullptr && camera->isSpanVisible(box->getPosition().x, box->getSize().x)) {
        checkSoulContacts(box->getPosition());
    } else {
        soulVisible = false;
    }
}

bool ServerEnemy::wasRemovedBefore() const
{
    const InGameState* game = gameState();
    return game != nullptr && game->wasRespawned(getObjectId());
}

void ServerEnemy::onKilled(int cause)
{
    auto death = std::make_unique<EnemyDeathPacket>();
    death->diamondMultiplier = diamondMultiplier;
    death->position = box->getPosition();
    death->soulAnchor = getSoulAnchor();
    death->soulPosition = soulPosition;
    death->mass = box->getMass();
    death->velocity = box->getVelocity();
    death->sizeKind = sizeKind;
    death->walker = isWalker;
    // An enemy that came back after an earlier removal releases nothing, so its diamonds are not
    // handed out twice.
    death->releaseDiamonds = cause != kClearedByRespawn && !wasRemovedBefore();
    death->id = uint32_t(getRuntimeId());
    death->finalBoss = finalBoss;
    // An enemy whose dying countdown ran out can still release diamonds and stays removed, but
    // dies without the effect.
    death->showDeathEffect = cause != kDyingOver;
    death->rememberRemoval = cause != kClearedByRespawn;
    // The released diamonds come into play in the chunk where the enemy dies; an enemy nobody kills
    // adds nothing to a totem's count.
    if (death->releaseDiamonds && diamondMultiplier > 0 && getLevel() != nullptr) {
        if (InGameState* game = gameState()) {
            const std::string chunk = getLevelServices().getChunkNameAt(*getLevel(), box->getPosition().x);
            game->getScoreHelper().addEncountered(chunk, ENEMY_DIAMONDS_SPAWNED_ON_DEATH * diamondMultiplier);
        }
    }
    Server::getInstance().queueMessage(std::move(death));
    syncMode = 0;
    if (cause != kClearedByRespawn) {
        if (InGameState* game = gameState()) {
            game->addRemovedObject(getObjectId());
        }
    }
}
