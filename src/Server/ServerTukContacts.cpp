/*
 * Turns region crossings, launches, ended contacts and death into changes of the character, its
 * riders and queued messages. Contacts take the longest path: the base class goes first, then only
 * the driving machine tests the danger circle, kills or fakes a death, and parts riders left in
 * another region. Wherever a rider is parted from the character here, the rider's server state is
 * locked for 1.0 as well. The regions visited, the inhabitant touch and the sent fake death stay
 * in members, so they outlast the single call.
 */
#include "Server/ServerTuk.h"

#include "Application/InGameState.h"
#include "Application/InputManager.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/RewardManager.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SoundPackets.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kWuz = 2;

void unlockReward(int32_t id)
{
    if (RewardManager* rewards = RewardManager::instance()) {
        rewards->unlockReward(id);
    }
}

// The enemy's danger circle, centred on the enemy (a walker: on its feet edge's midpoint), as wide as
// the enemy; false for every other object.
bool findDangerCircle(ServerObject& other, Vector2& centre, float& radius)
{
    // The box is used unchecked, so the caller must have made sure that the object has one.
    PhysicsBox* box = other.getBox();
    switch (ObjectType(other.getObjectType())) {
    case ObjectType::Bouncer:
    case ObjectType::Crow:
        centre = box->getPosition();
        break;
    case ObjectType::Walker:
        centre = Vector2(box->getPosition().x, box->getFeetEdge());
        break;
    default:
        return false;
    }
    // Half the box's width: a box from x 4 to 6 has its centre at 5, which gives a radius of 1.
    radius = centre.x - box->getLeft();
    return true;
}

} // namespace

void ServerTuk::onRegionCrossed(PhysicsBox* crossing, int axis, float x, float y, int cellKind)
{
    const Rectanglei region = getLevelServices().getRegionRect(*box->getLevel(), Vector2(x, y));
    if (std::find(warpRegions.begin(), warpRegions.end(), region) == warpRegions.end()) {
        warpRegions.push_back(region);
        // The clamp keeps a negative count from turning into a huge size_t that could never be
        // reached. With a count of 3 the third distinct region unlocks the reward, and each
        // further new one asks for it again.
        if (warpRegions.size() >= size_t(std::max(REWARDS_WARP_COUNT, 0))) {
            unlockReward(REWARDS_FALLCROBATICS_ID);
        }
    }
    if (axis == 1) {
        throwRidersOff();
    }
    Rider::onRegionCrossed(crossing, axis, x, y, cellKind);
}

// One rider after the other, so with two riders the character is slowed twice.
void ServerTuk::throwRidersOff()
{
    for (ServerObject* rider : getRiders()) {
        rider->lockServerState(1.0f);
        if (auto* riding = dynamic_cast<Rider*>(rider)) {
            riding->stopRiding();
        }
        box->setVelocity(1, box->getVelocity(1) * PHYSICS_TIKTAK_FORCE_REDUCTION);
        if (PhysicsBox* riderBox = rider->getBox()) {
            riderBox->rememberPosition();
            riderBox->setVelocity(1, riderBox->getVelocity(1) * PHYSICS_TIKTAK_FORCE_REDUCTION);
        }
    }
}

void ServerTuk::onLaunched(PhysicsBox* launched, float force)
{
    Rider::onLaunched(launched, force);
    if (!local) {
        lockServerState(1.0f);
    }
}

void ServerTuk::onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    Rider::onContactEnd(other, axis, halfDepth, wasOverlapping);
    // Stands before the early return, so the flag is also cleared on a character the peer drives.
    box->setImmovable(false);
    if (!local || !other->hasBox()) {
        return;
    }
    if (other->getObjectType() == int32_t(ObjectType::Inhabitant)) {
        touchedInhabitant = true;
    }
    Vector2 centre;
    float radius = 0.0f;
    // The circle is filled in only when the first call returns true; the short circuit keeps the
    // zero radius from being tested.
    const bool hit = findDangerCircle(*other, centre, radius) && isTouchedByCircle(centre, radius);
    // The latch is separate from the invulnerable flag: setInvulnerable does not reset it, so
    // switching that off and on brings no second fake death.
    if (hit && invulnerable && !fakeDeathSent) {
        fakeDeathSent = true;
        sendFakeDeath();
    }
    // The two debug switches hold back only the real death; the fake one above is sent regardless
    // of them.
    if (hit && !invulnerable && !isDebugSwitchOn(DEBUGGING_INVULNERABILITY) && !isDebugSwitchOn(DEBUGGING_SOAK_TEST)) {
        kill(0);
    }
    if (other->getObjectType() != int32_t(ObjectType::Tuk)) {
        forceStateUpdate(false);
    }
    detachRidersOfOtherRegion();
}

void ServerTuk::detachRidersOfOtherRegion()
{
    const int region = box->getRegionValue();
    for (ServerObject* rider : getRiders()) {
        if (!rider->hasBox() || rider->getBox()->getRegionValue() == region) {
            continue;
        }
        if (auto* riding = dynamic_cast<Rider*>(rider)) {
            riding->stopRiding();
        }
        rider->lockServerState(1.0f);
        // The character's own state is locked along with the rider's, but only when a rider really
        // was in another region.
        lockServerState(1.0f);
    }
}

// Works on the distances between centres, so one quarter stands for all four corners. With half
// sizes 0.5 and 1, radius 1 and distances 1.3 and 1.8, the first test passes, but the corner gaps
// are 0.8 and 0.8: 1.28 exceeds 1, so there is no touch.
bool ServerTuk::isTouchedByCircle(const Vector2& centre, float radius) const
{
    const Vector2 position = box->getPosition();
    const Vector2 half = box->getSize() / 2.0f;
    const float dx = std::fabs(centre.x - position.x);
    const float dy = std::fabs(centre.y - position.y);
    if (dx > half.x + radius || dy > half.y + radius) {
        return false;
    }
    // The centre lies level with a side, so the gap runs along one axis only, and the test above
    // has already found it within the radius.
    if (dx <= half.x || dy <= half.y) {
        return true;
    }
    const float cornerX = dx - half.x;
    const float cornerY = dy - half.y;
    return cornerX * cornerX + cornerY * cornerY <= radius * radius;
}

void ServerTuk::sendFakeDeath()
{
    auto packet = std::make_unique<FakeDeathPacket>();
    packet->runtimeId = uint32_t(getRuntimeId());
    packet->position = box->getPosition();
    packet->mass = box->getMass();
    packet->velocity = box->getVelocity();
    Server::getInstance().queueMessage(std::move(packet));
}

bool ServerTuk::checkOffLimits()
{
    // For Pim and Lox the short circuit skips the base check altogether.
    return characterIndex == kWuz && ServerObject::checkOffLimits();
}

void ServerTuk::onKilled(int /*cause*/)
{
    if (characterIndex != kWuz) {
        auto music = std::make_unique<MusicEffectPacket>();
        music->setEffect(1);
        Server::getInstance().queueMessage(std::move(music));
        vibrateForDeath();
    }
    auto death = std::make_unique<DeathPacket>();
    death->position = box->getPosition();
    death->velocity = box->getVelocity();
    death->weight = getWeight();
    // Clamped before narrowing, since an index of -1 would otherwise be sent as 255.
    death->characterIndex = uint8_t(std::clamp(characterIndex, 0, kWuz));
    Server::getInstance().queueMessage(std::move(death));
    if (auto* game = StateManager::getInstance().getInGameState()) {
        game->setPacketFlag(true);
    }
}

// Whichever of them died, both Pim's and Lox's players feel it.
void ServerTuk::vibrateForDeath()
{
    for (ServerObject* player : Server::getInstance().getFactory()->getPlayers()) {
        const auto* character = dynamic_cast<const ServerTuk*>(player);
        // Skips players that are not of this class, and Wuz, so only the indices of Pim and Lox
        // select a player's vibrations.
        if (character == nullptr || character->getCharacterIndex() == kWuz) {
            continue;
        }
        InputManager::getInstance()
            .getPlayerVibrations(character->getCharacterIndex())
            .addVibration(GAME_TIME_TO_DEATH, 0.0f, 0.0f, VIBRATION_WAITING_DEATH_SM_INTENSITY,
                          VIBRATION_WAITING_DEATH_LM_INTENSITY);
    }
}
